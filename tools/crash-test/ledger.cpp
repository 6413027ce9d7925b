/*
 * Makes vendor records whose fields all repeat one name and tag, and later checks a file set
 * against ledgers of the changes made to it. Because the fields repeat each other, a record mixing
 * two writes shows by itself, without knowing which write was meant. The ledgers are then replayed
 * into the states each name may be in at the end. CheckSet brings this together: it reads the
 * ledgers, walks the records and the keys, compares what it found with what is allowed, and runs
 * the tool's own check if nothing was wrong.
 */
#include "tools/crash-test/ledger.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/key_value.h"

namespace vdr::crash {

using namespace vdr::datafile;

// Two pairs for name AB and tag 00012 give "AB 00012 AB 00012 ". Disagreement splits this at
// blanks, so a name must not contain any.
std::string NotesOf(const Made& m) {
    std::string notes;
    for (int i = 0; i < m.pairs; ++i) notes += m.name + " " + m.tag + " ";
    return notes;
}

void FillMade(Vendor& v, const Made& m) {
    v.Clear();
    v.Put(app::kProduct, m.name);
    v.Put(app::kClass, m.tag);
    v.Put(app::kCompany, m.tag + " " + m.name);
    const std::string notes = NotesOf(m);
    // Notes longer than the memo are cut at its size. A cut inside a pair would later be taken for
    // a torn record, so the pairs have to fit.
    std::memcpy(v.memo.data(), notes.data(), std::min(notes.size(), v.memo.size()));
}

std::string TagOf(unsigned n) {
    char tag[8];
    // Always five digits, as Disagreement demands: 42 gives "00042". The remainder keeps the
    // number within the buffer, and tags repeat after 100000.
    std::snprintf(tag, sizeof tag, "%05u", n % 100000);
    return tag;
}

// Gives "" when all fields belong to one write, else the first thing that does not fit. `made` is
// filled only on agreement and may be null.
std::string Disagreement(const std::string& product, const std::string& klass,
                         const std::string& company, const std::string& notes, Made* made) {
    // Comes first because the other messages begin with the product's name.
    if (product.empty()) return "a blank PRODUCT";
    if (klass.size() != 5 || klass.find_first_not_of("0123456789") != std::string::npos)
        return product + ": CLASS \"" + klass + "\" is not a tag";
    if (company != klass + " " + product)
        return product + ": COMPANY \"" + company + "\" is not of CLASS " + klass;
    std::istringstream words(notes);
    std::string name, tag;
    int pairs = 0;
    while (words >> name) {
        // A name without a tag behind it fails too, so notes that stop in the middle of a pair are
        // noticed. Empty notes pass with 0 pairs.
        if (!(words >> tag) || name != product || tag != klass)
            return product + " (CLASS " + klass + "): its notes are another's: \"" +
                   notes.substr(0, 80) + "\"";
        ++pairs;
    }
    if (made != nullptr) *made = {product, klass, pairs};
    return "";
}

std::string Disagreement(const Vendor& v, Made* made) {
    return Disagreement(v.Get(app::kProduct), v.Get(app::kClass), v.Get(app::kCompany), v.Notes(),
                        made);
}

bool Note(int fd, const std::string& line) {
    const std::string text = line + "\n";
    // One write without a buffer in the process: a line that was noted stays in the file even if
    // the writer is killed right after. A short write counts as failure.
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// `value_` takes its size from `last_`, so `last_` must be declared before it in the class.
KeyOrder::KeyOrder(int key)
    : key_(key),
      last_(static_cast<std::size_t>(app::VendorFile().keys[key].Length())),
      value_(last_.size()) {}

std::string KeyOrder::Next(const Vendor& v, std::uint32_t record) {
    const KeyDeclaration& key = app::VendorFile().keys[static_cast<std::size_t>(key_)];
    BuildKeyValue(key, v.record.data(), value_.data());
    // The first entry has nothing before it and always passes. After that each must compare
    // strictly greater than the last, with record numbers passed along with the key values; a
    // result of 0 is out of order too.
    const bool in_order = !have_ || CompareKeyEntries(last_.data(), last_record_, value_.data(),
                                                      record, static_cast<int>(value_.size())) < 0;
    const std::string name = v.Get(app::kProduct);
    // The swap keeps the new value for the next call and leaves the old buffer to be overwritten,
    // so nothing is allocated per entry.
    last_.swap(value_);
    last_record_ = record;
    have_ = true;
    if (in_order) return "";
    return key.name + " out of order at record " + std::to_string(record) + " (" + name + ")";
}

namespace {

// What a name may be found as at the end: each state one that may be there
// (none: the record is not there).
using States = std::vector<std::optional<Made>>;

struct Pending {
    char kind = 'A';
    Made made;
};

// Replays each ledger line by line. A, C and D lines wait in `pending` until a K, N or X line
// settles them together. States carry over from one ledger to the next, so their order matters
// where they share names. Gives "" or the reason a ledger cannot be read.
std::string ReadLedgers(const std::vector<Ledger>& ledgers, std::map<std::string, States>* out) {
    std::map<std::string, States>& expect = *out;
    for (const Ledger& ledger : ledgers) {
        std::ifstream in(ledger.path);
        std::vector<Pending> pending;
        auto settle = [&](char how) {
            for (const Pending& p : pending) {
                States& states = expect[p.made.name];
                // A name met for the first time was not there before, so "gone" is its starting
                // state. This also holds for a refused change.
                if (states.empty()) states.push_back(std::nullopt);
                std::optional<Made> after;
                if (p.kind != 'D') after = p.made;
                // K leaves the new state as the only one allowed, X adds it to those already
                // allowed, and N changes nothing. An add settled by K and then a change settled by
                // X allow both the added and the changed record; an add settled by X alone allows
                // the record or none.
                if (how == 'K') states = {after};
                if (how == 'X') states.push_back(after);
            }
            pending.clear();
        };
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            Pending p;
            words >> p.kind;
            if (p.kind == 'K' || p.kind == 'N' || p.kind == 'X') {
                settle(p.kind);
                continue;
            }
            words >> p.made.name;
            // A deletion carries only the name; tag and number of pairs are read for the other
            // kinds.
            if (p.kind != 'D') words >> p.made.tag >> p.made.pairs;
            // A line cut short fails here as well, because reading a missing field puts the stream
            // in a failed state.
            if (!words || (p.kind != 'A' && p.kind != 'C' && p.kind != 'D'))
                return ledger.path.string() + ": a line that is not a change: " + line;
            pending.push_back(p);
        }
        if (!pending.empty()) {
            if (!ledger.killed)
                return ledger.path.string() +
                       " ends with changes neither acknowledged nor refused, though its writer "
                       "was not killed";
            // A killed writer may have died before or after its last changes took effect, so
            // either outcome is allowed.
            settle('X');
        }
    }
    return "";
}

std::string Describe(const Made& m) {
    return m.name + " CLASS " + m.tag + " with " + std::to_string(m.pairs) + " pairs of notes";
}

}  // namespace

// Gives "" when the set is as the ledgers allow. Faults in the contents are collected so that one
// run shows many of them, while a bad ledger, a set that does not open or a raised error ends the
// check at once. `records` may be null and is set once the set has been read through.
std::string CheckSet(const std::vector<Ledger>& ledgers, const std::string& tool,
                     std::size_t* records) {
    std::map<std::string, States> expect;
    if (std::string why = ReadLedgers(ledgers, &expect); !why.empty()) return why;
    std::vector<std::string> problems;
    std::map<std::string, std::vector<Made>> seen;
    std::size_t live = 0;
    {
        Vendor v;
        try {
            const int err = OpenAsTheProgram(v);
            if (err != 0) {
                CloseAllFiles();
                return "the set does not open: " + std::to_string(err) + " " + ErrorText();
            }
            for (std::uint32_t r = 1; r <= v.file.record_count; ++r) {
                GetRecord(v.file, r);
                // A number that gives no readable record is passed over and not counted in `live`.
                if (ErrorCode() != 0) continue;
                ++live;
                Made m;
                if (std::string why = Disagreement(v, &m); !why.empty())
                    problems.push_back("record " + std::to_string(r) + " is torn: " + why);
                seen[m.name].push_back(m);
            }
            // The count the engine reports has to match what the walk over all record numbers
            // found.
            if (RecordCount(v.file) != live)
                problems.push_back("RECORDS says " + std::to_string(RecordCount(v.file)) +
                                   ", the file holds " + std::to_string(live));
            // Each key is walked from its start to the first error, which ends the loop. The
            // number of entries must equal the live records, so a record missing from a key shows
            // even when the order is right.
            for (int key : {app::kByProduct, app::kByClass, app::kByCompany}) {
                KeyOrder order(key);
                std::size_t entries = 0;
                SetPosition(KeyRef{&v.file, key});
                for (NextRecord(v.file); ErrorCode() == 0; NextRecord(v.file)) {
                    ++entries;
                    if (std::string why = order.Next(v, RecordPointer(v.file)); !why.empty()) {
                        problems.push_back(why);
                        break;
                    }
                }
                if (entries != live)
                    problems.push_back(app::VendorFile().keys[key].name + " holds " +
                                       std::to_string(entries) + " records of " +
                                       std::to_string(live));
            }
            CloseAllFiles();
        } catch (const RuntimeError& e) {
            // The files are closed on this path too, so that a later check does not find them
            // still open.
            CloseAllFiles();
            return "raised " + std::to_string(e.Number()) + " " +
                   std::string(ErrorMessage(e.Number())) + ": " + e.Extra();
        }
    }
    if (records != nullptr) *records = live;
    for (const auto& [name, found] : seen) {
        if (found.size() > 1)
            problems.push_back(name + " is there " + std::to_string(found.size()) + " times");
        const auto it = expect.find(name);
        if (it == expect.end()) {
            problems.push_back(name + " is there but no writer was adding it");
            continue;
        }
        bool allowed = false;
        // One allowed state that equals the record is enough; an empty state means "gone" and
        // never matches a record that is there.
        for (const std::optional<Made>& s : it->second) allowed = allowed || (s && *s == found[0]);
        if (!allowed) {
            std::string want;
            for (const std::optional<Made>& s : it->second)
                want += (want.empty() ? "" : " or ") + (s ? Describe(*s) : std::string("gone"));
            problems.push_back(Describe(found[0]) + " is there, acknowledged: " + want);
        }
    }
    // The other direction: a name that was not found must have "gone" among its states, or an
    // acknowledged record was lost.
    for (const auto& [name, states] : expect) {
        if (seen.count(name) != 0) continue;
        bool may_be_gone = false;
        for (const std::optional<Made>& s : states) may_be_gone = may_be_gone || !s;
        if (!may_be_gone) problems.push_back(name + " was acknowledged and is gone");
    }
    // The tool runs only when the checks above found nothing, and by then the files are closed.
    // Its output goes to check.out in the current folder, and at most 1024 characters of it are
    // passed on.
    if (problems.empty()) {
        const std::string cmd = "'" + tool + "' check >check.out 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            std::ifstream in("check.out");
            return "vdr1-tool check is not clean:\n" +
                   std::string(std::istreambuf_iterator<char>(in), {}).substr(0, 1024);
        }
        return "";
    }
    std::string text;
    // At most 12 problems are written out: 15 give "15 problems:", twelve lines and "... 3 more".
    for (std::size_t i = 0; i < problems.size() && i < 12; ++i) text += "\n  " + problems[i];
    if (problems.size() > 12) text += "\n  ... " + std::to_string(problems.size() - 12) + " more";
    return std::to_string(problems.size()) + " problems:" + text;
}

}  // namespace vdr::crash
