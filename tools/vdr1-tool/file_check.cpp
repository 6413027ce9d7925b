// The file set integrity walk of the data tool.
//
// The data file is read through a handle of its own (read access, nobody
// denied), never through OPEN: a damaged header must become a finding in words,
// not a raised error, and nothing may be written. Key files are opened by the
// engine's own key open in the same read-only mode, so the tree walk and the node
// reads are exactly those the program uses.
#include "tools/vdr1-tool/file_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_names.h"
#include "datafile/file_open_table.h"
#include "datafile/key_check.h"
#include "datafile/key_control.h"
#include "datafile/key_value.h"
#include "datafile/memo_check.h"
#include "datafile/memo_file.h"

namespace vdr::tool {
namespace {

using namespace vdr::datafile;

// Holds one file set against its declaration and gathers problems and summary notes in a
// CheckResult. CheckFileSet opens the data file, and CheckDataFile goes from header to descriptors
// to records, filling the DataSet with the layout, the status bytes and the links. The key and
// memo checks depend on those, so they run only after that walk succeeds. Each key's leaf entries
// are then compared with values rebuilt from the live records, and the memo chains are followed
// from the live records' links.
constexpr std::uint8_t kReadShared = dos::kRead | dos::kDenyNone;
// How many findings of one repeating kind are shown before they are only counted.
constexpr int kShownPerKind = 10;
// Bytes read at a time while walking the records.
constexpr std::size_t kChunkBytes = 64 * 1024;

// Without a slash the whole text is the name; "data/A.DAT" gives "A.DAT".
std::string BaseName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Describe(int number) {
    return std::to_string(number) + " " + std::string(ErrorMessage(number));
}

// `digits` is a minimum, filled with zeros: Hex(27, 2) gives "0x1B". The buffer has room for all
// eight digits of a 32-bit value.
std::string Hex(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
    return buf;
}

// The findings about one file. A finding that can repeat record by record is
// shown for the first few records of its kind and then counted.
class Findings {
  public:
    // Keeps a reference to the list, which must outlive this object.
    Findings(std::vector<std::string>& out, std::string file) : out_(out), file_(std::move(file)) {}
    // A copy would write the closing "more" lines a second time.
    Findings(const Findings&) = delete;
    Findings& operator=(const Findings&) = delete;
    // The remainder is known only when the check is over, so it is written here: 13 findings of a
    // kind leave ten lines and "... and 3 more". The object must therefore be gone before another
    // file's findings begin or the problems are counted.
    ~Findings() {
        for (const auto& [kind, count] : counts_)
            if (count > kShownPerKind)
                Add("... and " + std::to_string(count - kShownPerKind) + " more " + kind);
    }

    void Add(const std::string& text) { out_.push_back(file_ + ": " + text); }
    // `kind` is both the key for counting and the wording after "more", so it must be a fixed
    // plural phrase. With a record number in it, every finding would be a kind of its own and the
    // limit would not work.
    void Repeated(const std::string& kind, const std::string& text) {
        auto it = std::find_if(counts_.begin(), counts_.end(),
                               [&](const auto& c) { return c.first == kind; });
        if (it == counts_.end()) it = counts_.insert(counts_.end(), {kind, 0});
        if (++it->second <= kShownPerKind) Add(text);
    }

  private:
    std::vector<std::string>& out_;
    std::string file_;
    // A list rather than a map, so the closing lines come in the order the kinds first appeared.
    std::vector<std::pair<std::string, int>> counts_;
};

// A file opened for reading only, entered in the FileOpenTable so that a read
// error names it.
class ReadOnlyFile {
  public:
    ReadOnlyFile() = default;
    // Two owners would close the same handle twice.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    // The table entry goes first, so it does not name a handle that is already closed and may be
    // given out again.
    ~ReadOnlyFile() {
        if (handle_ == kNoHandle) return;
        if (registered_) OpenFiles().Remove(handle_);
        dos::Close(handle_);
    }
    // Returns 0 or the error number. For one call per object: a second would overwrite the open
    // handle without closing it.
    int Open(const std::string& path) {
        int err = dos::Open(path, kReadShared, &handle_, dos::Links::kRegular);
        if (err != 0) {
            // The destructor takes any other value for an open file.
            handle_ = kNoHandle;
            return err;
        }
        // A failed table entry is no error here: the file can still be read, and `registered_`
        // keeps the destructor from removing what was never added.
        registered_ = OpenFiles().Add(handle_, path, 0) == 0;
        return 0;
    }
    dos::Handle Handle() const { return handle_; }
    // Found by seeking to the end, which moves the file position; the reads here pass their own
    // offset. A failed seek raises an error instead of returning a size.
    std::uint32_t Size() const {
        std::uint32_t size = 0;
        int err = dos::Seek(handle_, 0, dos::Whence::kEnd, &size);
        if (err != 0) RaiseDosError(err, handle_, caption::kReadIo);
        return size;
    }

  private:
    dos::Handle handle_ = kNoHandle;
    bool registered_ = false;
};

// The data file as the walk has found it.
struct DataSet {
    explicit DataSet(const FileDeclaration& d) : decl(d) {}
    // Only referred to, so the declaration must outlive the walk.
    const FileDeclaration& decl;
    std::string path;
    ReadOnlyFile data;
    // TakeRecordArea sets this and the record length from the header; both are 0 until then, and
    // ForEachRecord divides by the length.
    std::uint32_t data_offset = 0;
    std::uint16_t record_length = 0;
    // ReadDataHeader sets this and `encrypt`; the key is 0 when the declaration names no owner.
    std::uint16_t owner_key = 0;
    bool encrypt = false;
    // Records 1..walked lie whole in the file and within the record count.
    std::uint32_t walked = 0;
    std::vector<std::uint8_t> status;  // per record, index n - 1
    // The status decides the meaning: in a deleted record it is the next deleted one, with 0 at
    // the end; in a live record it starts the memo chain.
    std::vector<std::uint32_t> link;   // the prefix's memo block or deleted link

    // n must be from 1 to `walked`, and CheckPrefixes must have filled the status list; 0 would
    // index before its start.
    bool Live(std::uint32_t n) const { return (status[n - 1] & kStatusDeleted) == 0; }
};

// Calls `fn(n, data)` for every record 1..walked, `data` being the plain record
// data (unscrambled with the encrypt attribute) after its prefix.
template <typename Fn>
void ForEachRecord(DataSet& ds, Fn fn) {
    // With records of 500 bytes a chunk takes 131 of them, 65500 bytes. Reading whole records only
    // means none is split between two chunks.
    const std::size_t per_chunk = std::max<std::size_t>(1, kChunkBytes / ds.record_length);
    std::vector<std::uint8_t> chunk(per_chunk * ds.record_length);
    for (std::uint32_t first = 1; first <= ds.walked;) {
        const std::uint32_t count =
            static_cast<std::uint32_t>(std::min<std::size_t>(per_chunk, ds.walked - first + 1));
        const std::size_t bytes = static_cast<std::size_t>(count) * ds.record_length;
        // Reckoned in 64 bits, as the product can pass 32. With offset 1000 and length 500, record
        // 132 starts at 1000 + 131 * 500 = 66500.
        const std::uint64_t at =
            ds.data_offset + static_cast<std::uint64_t>(first - 1) * ds.record_length;
        // `walked` counts only records that lay whole in the file when it was measured, so a short
        // read means the file no longer matches that, and the walk stops by an error the caller
        // turns into a finding.
        if (ReadAt(ds.data.Handle(), at, chunk.data(), bytes, caption::kReadIo) != bytes)
            Raise(kErrInvalidDataFile, ds.path);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t* raw = chunk.data() + static_cast<std::size_t>(i) * ds.record_length;
            // The prefix is stored plain; only the bytes after it are unscrambled, in the chunk
            // and not in the file.
            if (ds.encrypt)
                Scramble(std::span<std::uint8_t>(raw + kRecordPrefixSize,
                                                 ds.record_length - kRecordPrefixSize),
                         ds.owner_key);
            // The pointer is to the prefix: status at byte 0, link from byte 1, the record's
            // fields from kRecordPrefixSize on. It is good only during the call, since the chunk
            // is reused.
            fn(first + i, raw);
        }
        first += count;
    }
}

// A header field held against the program's declaration.
struct HeaderField {
    const char* name;
    int offset;
    // Also the number of bytes compared, so it must be the field's full stored size.
    int width;  // 1, 2 or 4: a number; otherwise text
};
// Holds only what the declaration fixes. Record counts, live bounds and the head of the deleted
// chain change with use and are checked against the records instead.
constexpr HeaderField kDeclaredHeaderFields[] = {
    {"key count", header::kKeyCount, 1},
    {"field count", header::kFieldCount, 2},
    {"picture count", header::kPictureCount, 2},
    {"array count", header::kArrayCount, 2},
    {"record length", header::kRecordLength, 2},
    {"data offset", header::kDataOffset, 4},
    {"record structure name", header::kRecordName, 12},
    {"memo name", header::kMemoName, 12},
    {"field-name prefix", header::kPrefix, 3},
    {"bytes after the prefix", header::kPrefixExtra, 3},
    {"memo length", header::kMemoLength, 2},
    {"second memo word", header::kMemoWord2, 2},
};

// Bytes outside printable ASCII appear as escapes, so a name ending in a zero byte shows \x00 and
// two values that differ only there can be told apart.
std::string ShowHeaderField(const DataFileHeader& h, const HeaderField& f) {
    const std::uint8_t* p = &h[static_cast<std::size_t>(f.offset)];
    if (f.width == 1) return std::to_string(p[0]);
    if (f.width == 2) return std::to_string(Word(p));
    if (f.width == 4) return std::to_string(DWord(p));
    std::string text = "\"";
    for (int i = 0; i < f.width; ++i)
        text += p[i] >= 0x20 && p[i] < 0x7F ? std::string(1, static_cast<char>(p[i]))
                                            : "\\x" + Hex(p[i], 2).substr(2);
    return text + "\"";
}

// The descriptor units of a declaration in file order, named for messages.
std::vector<std::pair<std::string, std::size_t>> DescriptorUnits(const FileDeclaration& d) {
    // Order and lengths must match what EncodeDescriptors writes: CheckDescriptors adds up the
    // lengths to find each unit, so one wrong length would shift the blame to every unit after it.
    std::vector<std::pair<std::string, std::size_t>> units;
    for (const FieldDeclaration& f : d.fields)
        units.emplace_back("field " + f.name, kFieldDescriptorSize);
    for (const KeyDeclaration& k : d.keys)
        units.emplace_back("key " + k.name,
                           kKeyDescriptorSize + kKeyComponentSize * k.components.size());
    // Each picture takes two bytes before its text and one after it: five characters fill 8 bytes.
    for (std::size_t i = 0; i < d.pictures.size(); ++i)
        units.emplace_back("picture " + std::to_string(i + 1), 2 + d.pictures[i].text.size() + 1);
    for (std::size_t i = 0; i < d.arrays.size(); ++i)
        units.emplace_back("array " + std::to_string(i + 1), d.arrays[i].bytes.size());
    return units;
}

// The header as read, unscrambled, with its attribute word as stored.
struct ReadHeaderResult {
    DataFileHeader h{};
    // Taken before unscrambling, so later checks see the word just as the file holds it.
    std::uint16_t attrs = 0;
};

// 1. The header: there whole, this program's signature and scrambling, its
// checksum. Nothing when the rest of the file cannot be read with it.
std::optional<ReadHeaderResult> ReadDataHeader(DataSet& ds, std::uint32_t size, Findings& f) {
    const FileDeclaration& d = ds.decl;
    ReadHeaderResult r;
    DataFileHeader& h = r.h;
    if (ReadAt(ds.data.Handle(), 0, h.data(), h.size(), caption::kReadIo) != h.size()) {
        f.Add("the header is cut short: the file has " + std::to_string(size) + " bytes");
        return std::nullopt;
    }
    // Signature and attributes are read before any unscrambling, since the attributes decide
    // whether there is some to undo.
    if (Word(&h[header::kSignature]) != kDataFileSignature) {
        f.Add("not a data file of this program: the signature word is " +
              Hex(Word(&h[header::kSignature]), 4));
        return std::nullopt;
    }
    r.attrs = Word(&h[header::kAttributes]);
    constexpr std::uint16_t kScrambling = kAttrOwner | kAttrEncrypt;
    // Fatal, unlike other differences: with the wrong scrambling every later field would read as
    // noise and yield a flood of meaningless findings.
    if ((r.attrs & kScrambling) != (d.attributes & kScrambling)) {
        f.Add("the owner and encrypt attributes " + Hex(r.attrs & kScrambling, 4) +
              " differ from the program's " + Hex(d.attributes & kScrambling, 4) +
              "; nothing more can be read");
        return std::nullopt;
    }
    ds.owner_key = d.owner ? OwnerKeyOf(*d.owner) : 0;
    ds.encrypt = (r.attrs & kAttrEncrypt) != 0;
    if (r.attrs & kAttrOwner) {
        UnscrambleHeader(h, ds.owner_key);
        // Can only be tested on the unscrambled header. A wrong sum is reported but does not stop
        // the walk, so the fields that follow are still compared one by one.
        if (Word(&h[header::kChecksum]) != HeaderChecksum(h)) f.Add("the header checksum is wrong");
    }
    return r;
}

// 2. What the program declares, field by field, and the attributes.
void CheckDeclaredHeader(const DataSet& ds, const ReadHeaderResult& r, Findings& f) {
    const FileDeclaration& d = ds.decl;
    const DataFileHeader& h = r.h;
    // The expected header comes from the engine's own encoder, applied to a model built from the
    // declaration, so its layout is not repeated here. This buffer stands in for the program's
    // record and must outlive the model.
    std::vector<std::uint8_t> record(d.record_size);
    const DataFile model(d, record);
    const DataFileHeader want = EncodeHeader(model);
    for (const HeaderField& field : kDeclaredHeaderFields) {
        const auto at = static_cast<std::ptrdiff_t>(field.offset);
        if (!std::equal(h.begin() + at, h.begin() + at + field.width, want.begin() + at))
            f.Add("the header's " + std::string(field.name) + " is " + ShowHeaderField(h, field) +
                  ", the program declares " + ShowHeaderField(want, field));
    }
    // Attribute bits outside this mask are not compared. A difference in owner or encrypt has
    // already ended the check in ReadDataHeader.
    constexpr std::uint16_t kCompared = kAttrMemo | kAttrOwner | kAttrEncrypt | kAttrReclaim;
    if ((r.attrs & kCompared) != (d.attributes & kCompared))
        f.Add("the header's attributes " + Hex(r.attrs, 4) + " differ from the program's " +
              Hex(d.attributes, 4));
    if (r.attrs & kAttrRefused)
        f.Add("the header carries the refused attribute 0x0010, so OPEN refuses the file");
    // Either sign is enough: the attribute bit, or a mark that is not zero.
    if ((r.attrs & kAttrTransaction) || DWord(&h[header::kTransactionMark]) != 0)
        f.Add("the header marks a logged transaction that was never finished");
}

// 3. The descriptors, unit by unit.
void CheckDescriptors(const DataSet& ds, const ReadHeaderResult& r, Findings& f) {
    const FileDeclaration& d = ds.decl;
    // Encoded with the file's own owner setting and key, so both sides are compared in stored form
    // and nothing needs unscrambling.
    const std::vector<std::uint8_t> want_desc =
        EncodeDescriptors(d, (r.attrs & kAttrOwner) != 0, ds.owner_key);
    std::vector<std::uint8_t> desc(want_desc.size());
    const std::size_t got =
        ReadAt(ds.data.Handle(), kHeaderSize, desc.data(), desc.size(), caption::kReadIo);
    std::size_t at = 0;
    for (const auto& [name, length] : DescriptorUnits(d)) {
        // Only the first unit that is not whole is named. With units of 20 bytes and 50 bytes
        // read, the third would end at 60, so the check stops there.
        if (at + length > got) {
            f.Add("the descriptors are cut short from the " + name + " on");
            break;
        }
        if (!std::equal(desc.begin() + static_cast<std::ptrdiff_t>(at),
                        desc.begin() + static_cast<std::ptrdiff_t>(at + length),
                        want_desc.begin() + static_cast<std::ptrdiff_t>(at)))
            f.Add("the descriptor of the " + name + " differs from the program's declaration");
        at += length;
    }
}

// 4. The records' place and length, and the counts against the file's size: the
// records that lie whole in the file and within the count are the ones walked.
// False when the records cannot be walked with the program's layout.
bool TakeRecordArea(DataSet& ds, const DataFileHeader& h, std::uint32_t size, Findings& f) {
    const FileDeclaration& d = ds.decl;
    ds.record_length = Word(&h[header::kRecordLength]);
    ds.data_offset = DWord(&h[header::kDataOffset]);
    // The length must match exactly, because key values are taken from the declared positions. The
    // offset may lie further on than declared, but not inside the header and descriptors.
    if (ds.record_length != d.StoredRecordLength() || ds.data_offset < d.DataOffset()) {
        f.Add("the records are not checked: their place or length is not the program's");
        return false;
    }
    const std::uint32_t record_count = DWord(&h[header::kRecordCount]);
    const std::uint32_t deleted_count = DWord(&h[header::kDeletedCount]);
    std::uint32_t whole = 0;
    // Tested first, since the unsigned subtraction below would otherwise wrap to a huge size.
    if (size < ds.data_offset) {
        f.Add("the file ends at byte " + std::to_string(size) + ", before its data offset " +
              std::to_string(ds.data_offset));
    } else {
        // With 10250 bytes, offset 1000 and length 500, 9250 bytes remain: 18 whole records and
        // 250 bytes of another.
        whole = (size - ds.data_offset) / ds.record_length;
        const std::uint32_t rest = (size - ds.data_offset) % ds.record_length;
        if (rest != 0)
            f.Add("the file ends with " + std::to_string(rest) + " bytes of a record cut short");
    }
    if (deleted_count > record_count)
        f.Add("the header counts " + std::to_string(deleted_count) + " deleted records of " +
              std::to_string(record_count) + " in all");
    if (whole < record_count)
        f.Add("the header counts " + std::to_string(record_count) + " records, the file holds " +
              std::to_string(whole) + "; the records past " + std::to_string(whole) +
              " are not checked");
    if (whole > record_count)
        f.Add("the file holds " + std::to_string(whole - record_count) +
              " whole records past the header's record count " + std::to_string(record_count));
    // Takes the smaller figure: a count of 20 with 18 whole records walks 18, and a count of 15
    // walks 15. Later checks use it as the bound for record numbers.
    ds.walked = std::min(whole, record_count);
    return true;
}

// 5. Every record's prefix, and the header's counts and live bounds against them;
// the number of deleted records.
std::uint32_t CheckPrefixes(DataSet& ds, const DataFileHeader& h, Findings& f) {
    // Sized before the walk, which stores record n at index n - 1.
    ds.status.resize(ds.walked);
    ds.link.resize(ds.walked);
    std::uint32_t deleted = 0, low = 0, high = 0;
    constexpr std::uint8_t kKnownStatus =
        kStatusAdded | kStatusChanged | kStatusDeleted | kStatusHeld;
    ForEachRecord(ds, [&](std::uint32_t n, const std::uint8_t* raw) {
        const std::uint8_t status = raw[0];
        ds.status[n - 1] = status;
        ds.link[n - 1] = DWord(raw + 1);
        if (status & ~kKnownStatus)
            f.Repeated("records with status bits never written",
                       "record " + std::to_string(n) + " has the status byte " + Hex(status, 2) +
                           ", with bits that are never written");
        if (status & kStatusDeleted) {
            ++deleted;
            // A deleted record takes no part in the live bounds or in the test for ADD.
            return;
        }
        if (!(status & kStatusAdded))
            f.Repeated("live records never written by ADD",
                       "record " + std::to_string(n) + " is live but its status byte " +
                           Hex(status, 2) + " was never written by ADD");
        // Records arrive in ascending order, so the first live one is the lowest and the last one
        // seen the highest: live records 2, 3 and 5 give 2 and 5. With none live both stay 0.
        if (low == 0) low = n;
        high = n;
    });
    const std::uint32_t record_count = DWord(&h[header::kRecordCount]);
    const std::uint32_t deleted_count = DWord(&h[header::kDeletedCount]);
    const std::uint32_t highest = DWord(&h[header::kHighestLive]);
    const std::uint32_t lowest = DWord(&h[header::kLowestLive]);
    // If some counted records could not be walked, totals and bounds would differ for that reason
    // alone, so they are compared only after a full walk.
    const bool all = ds.walked == record_count;
    if (all && deleted != deleted_count)
        f.Add("the header counts " + std::to_string(deleted_count) + " deleted records, " +
              std::to_string(deleted) + " are marked deleted");
    if (all && high != highest)
        f.Add("the header's highest live record is " + std::to_string(highest) + ", it should be " +
              std::to_string(high));
    if (all && low != lowest)
        f.Add("the header's lowest live record is " + std::to_string(lowest) + ", it should be " +
              std::to_string(low));
    return deleted;
}

// 6. The deleted chain: every link a deleted record, no record twice, and every
// deleted record on it.
void CheckDeletedChain(const DataSet& ds, const DataFileHeader& h, Findings& f) {
    const std::uint32_t record_count = DWord(&h[header::kRecordCount]);
    const std::uint32_t deleted_count = DWord(&h[header::kDeletedCount]);
    const std::uint32_t chain_head = DWord(&h[header::kChainHead]);
    // One longer than the number of records, so a record number is its own index and 0 stays
    // unused.
    std::vector<bool> on_chain(ds.walked + 1, false);
    std::uint32_t length = 0;
    bool whole_chain = true;
    // Ends even on a damaged chain: each pass either marks a record not met before or breaks off.
    // The range test must come first, because the other two index by n.
    for (std::uint32_t n = chain_head; n != 0;) {
        std::string where = n == chain_head ? "the deleted chain starts at record "
                                            : "the deleted chain links to record ";
        if (n > ds.walked) {
            f.Add(where + std::to_string(n) +
                  (n > record_count ? ", beyond the record count" : ", which the file lacks"));
            whole_chain = false;
            break;
        }
        if (on_chain[n]) {
            f.Add("the deleted chain comes back to record " + std::to_string(n));
            whole_chain = false;
            break;
        }
        // The link of a live record leads to its memo, so following it would leave the chain.
        if (ds.Live(n)) {
            f.Add(where + std::to_string(n) + ", which is not deleted");
            whole_chain = false;
            break;
        }
        on_chain[n] = true;
        ++length;
        n = ds.link[n - 1];
    }
    // After a break the length is only part of the chain, and comparing it would add findings that
    // merely follow from the first one.
    if (whole_chain && length != deleted_count)
        f.Add("the deleted chain holds " + std::to_string(length) + " records, the header counts " +
              std::to_string(deleted_count) + " deleted");
    if (whole_chain)
        for (std::uint32_t n = 1; n <= ds.walked; ++n)
            if (!ds.Live(n) && !on_chain[n])
                f.Repeated(
                    "deleted records off the deleted chain",
                    "record " + std::to_string(n) + " is deleted but not on the deleted chain");
}

// The header and descriptors, then every record's prefix and the deleted chain.
// Returns false when the records cannot be walked with the program's layout.
bool CheckDataFile(DataSet& ds, Findings& f, CheckResult& result) {
    // Each step needs what the one before it put into the DataSet. Findings on declared fields and
    // descriptors do not stop the walk; an unreadable header or a foreign record layout does.
    const std::uint32_t size = ds.data.Size();
    const std::optional<ReadHeaderResult> read = ReadDataHeader(ds, size, f);
    if (!read) return false;
    CheckDeclaredHeader(ds, *read, f);
    CheckDescriptors(ds, *read, f);
    if (!TakeRecordArea(ds, read->h, size, f)) return false;
    const std::uint32_t deleted = CheckPrefixes(ds, read->h, f);
    CheckDeletedChain(ds, read->h, f);
    result.notes.push_back(BaseName(ds.path) + ": " + std::to_string(ds.walked - deleted) +
                           " live records, " + std::to_string(deleted) + " deleted, " +
                           std::to_string(DWord(&read->h[header::kRecordCount])) + " in all");
    return true;
}

// Why a key file's header keeps it from being opened, in words.
void DescribeKeyHeader(const KeyControl& key, Findings& f) {
    ReadOnlyFile file;
    // Returns silently, because CheckKey has already reported that the file cannot be opened.
    if (file.Open(key.path) != 0) return;
    std::uint8_t raw[kKeyFileHeaderSize];
    if (ReadAt(file.Handle(), 0, raw, sizeof raw, caption::kReadIo) != sizeof raw) {
        f.Add("the header is cut short: the file has " + std::to_string(file.Size()) + " bytes");
        return;
    }
    KeyFileHeader h;
    h.Decode(raw);
    // An entry is the key value with a record number of four bytes.
    if (h.entry_size != key.EntrySize())
        f.Add("the header's entry size is " + std::to_string(h.entry_size) +
              ", the key's length + 4 is " + std::to_string(key.EntrySize()));
    constexpr std::uint8_t kCompared = kKeyDuplicates | kKeyCaseInsensitive | kKeyIncludeEmpty;
    if ((h.flags & kCompared) != (key.declared_flags & kCompared))
        f.Add("the header's key flags " + Hex(h.flags, 2) + " differ from the program's " +
              Hex(key.declared_flags, 2));
    if (h.max_entries != MaxEntriesFor(key.key_length))
        f.Add("the header's entries per node is " + std::to_string(h.max_entries) +
              ", it should be " + std::to_string(MaxEntriesFor(key.key_length)));
    // Nodes are numbered from 1, so 0 names none and the node count is the highest valid number.
    if (h.root == 0 || h.root > h.node_count)
        f.Add("the header's root " + std::to_string(h.root) + " lies outside its " +
              std::to_string(h.node_count) + " nodes");
    if (h.last_leaf == 0 || h.last_leaf > h.node_count)
        f.Add("the header's last leaf " + std::to_string(h.last_leaf) + " lies outside its " +
              std::to_string(h.node_count) + " nodes");
    if (h.levels == 0) f.Add("the header's level count is 0");
    if (file.Size() % kKeyNodeSize != 0)
        f.Add("the file ends with " + std::to_string(file.Size() % kKeyNodeSize) +
              " bytes of a node cut short");
    // One block more than the nodes, for the header: three nodes need four blocks. In 64 bits, so
    // the largest damaged count cannot wrap to 0.
    const std::uint64_t want = (static_cast<std::uint64_t>(h.node_count) + 1) * kKeyNodeSize;
    if (file.Size() < want)
        f.Add("the file holds " + std::to_string(file.Size()) + " bytes, the header's node count " +
              std::to_string(h.node_count) + " needs " + std::to_string(want));
}

struct FoundEntry {
    std::uint32_t record;
    // All bytes of the key's length, zero bytes included; nothing is trimmed.
    std::string value;
};

// Every entry along the leaf chain, leftmost leaf first. False (with a finding)
// when the chain cannot be followed to its end.
bool WalkLeaves(KeyControl& key, std::vector<FoundEntry>& out, Findings& f) {
    // First goes down the leftmost entries from the root, then to the right from leaf to leaf.
    // When it returns false, `out` may hold the entries met so far and must not be compared.
    const KeyFileHeader& h = key.header;
    const int es = key.EntrySize();
    const int m = key.MaxEntries();
    KeyNodeBuffer buf{};
    KeyNodeReader nodes(key);
    std::uint32_t n = h.root;
    try {
        // One step down for each level but the last: with one level the root is itself the leaf,
        // with three there are two steps.
        for (std::uint32_t depth = 1; depth < h.levels; ++depth) {
            nodes.Read(n, buf.data());
            const int count = NodeEntryCount(buf.data());
            // An empty upper node has no child to follow. The depth test bounds the way down when
            // the level count is damaged, since a path cannot be longer than there are nodes.
            if (count == 0 || count > m || depth > h.node_count) {
                f.Add("the way down to the first leaf stops at node " + std::to_string(n));
                return false;
            }
            // In a node above the leaves an entry's number names a child node, not a record.
            n = EntryNumber(NodeEntry(buf.data(), 0, es));
        }
        // A set, not a table by node count: a damaged count may be anything.
        std::unordered_set<std::uint32_t> seen;
        while (n != 0) {
            // insert reports false for a number already held, so a chain that loops back stops at
            // the repeated node instead of running forever.
            if (n > h.node_count || !seen.insert(n).second) {
                f.Add("the leaf chain cannot be followed past node " + std::to_string(n));
                return false;
            }
            nodes.Read(n, buf.data());
            const int count = NodeEntryCount(buf.data());
            // More entries than a node can hold would be read past the buffer's end. An empty leaf
            // is accepted and only passed through.
            if (count > m) {
                f.Add("the leaf chain stops at node " + std::to_string(n) + ", which holds " +
                      std::to_string(count) + " entries");
                return false;
            }
            for (int s = 0; s < count; ++s) {
                const std::uint8_t* e = NodeEntry(buf.data(), s, es);
                out.push_back(
                    {EntryNumber(e), std::string(reinterpret_cast<const char*>(EntryValue(e)),
                                                 static_cast<std::size_t>(key.key_length))});
            }
            n = NodeRight(buf.data());
        }
    } catch (const RuntimeError& e) {
        // n changes only after a successful read, so here it still names the node that failed.
        f.Add("the leaf chain cannot be followed: node " + std::to_string(n) + " cannot be read (" +
              Describe(e.Number()) + ")");
        return false;
    }
    return true;
}

// The entries found in the key against those the live records give.
void CompareEntries(DataSet& ds, const KeyDeclaration& kd, int key_length,
                    std::vector<FoundEntry>& found, Findings& f) {
    std::vector<std::string> expected(ds.walked + 1);
    // Kept apart from the values, so that "no entry expected" does not depend on what a value
    // holds.
    std::vector<bool> has(ds.walked + 1, false);
    std::vector<std::uint8_t> value(static_cast<std::size_t>(key_length));
    ForEachRecord(ds, [&](std::uint32_t n, const std::uint8_t* raw) {
        if (!ds.Live(n)) return;
        const std::uint8_t* data = raw + kRecordPrefixSize;
        // The engine's own rule decides which records the key omits; an entry found for one of
        // them becomes a finding below.
        if (KeyLeavesOut(kd, data)) return;
        BuildKeyValue(kd, data, value.data());
        expected[n].assign(value.begin(), value.end());
        has[n] = true;
    });
    std::vector<std::uint8_t> entries(ds.walked + 1, 0);
    for (const FoundEntry& e : found) {
        const std::string r = std::to_string(e.record);
        // Must come before the other tests, which index by the record number. Deleted records come
        // next because they have no expected value.
        if (e.record == 0 || e.record > ds.walked) {
            f.Repeated("entries naming records the file lacks",
                       "an entry names record " + r + ", which the file does not hold");
        } else if (!ds.Live(e.record)) {
            f.Repeated("entries naming deleted records",
                       "an entry names record " + r + ", which is deleted");
        } else if (!has[e.record]) {
            f.Repeated("entries of records with an empty value",
                       "an entry names record " + r + ", whose key value is empty");
        } else {
            // Testing for exactly 2 keeps a third entry from adding another line for the same
            // record.
            if (++entries[e.record] == 2)
                f.Repeated("records with more than one entry",
                           "record " + r + " has more than one entry");
            if (e.value != expected[e.record])
                f.Repeated(
                    "entries with a stale value",
                    "the entry of record " + r + " carries another value than the record gives");
        }
    }
    // Runs after all entries are counted; before that, a record could look as if it had none.
    for (std::uint32_t n = 1; n <= ds.walked; ++n)
        if (has[n] && entries[n] == 0)
            f.Repeated("records without an entry", "record " + std::to_string(n) + " has no entry");

    if (kd.flags & kKeyDuplicates) return;
    // Brings equal values next to each other, so comparing neighbours is enough. Values shared by
    // records 4, 7 and 9 give two findings: 4 with 7, and 7 with 9. The caller's list is
    // reordered, and it does not use it again.
    std::sort(found.begin(), found.end(), [](const FoundEntry& a, const FoundEntry& b) {
        return a.value != b.value ? a.value < b.value : a.record < b.record;
    });
    for (std::size_t i = 1; i < found.size(); ++i)
        if (found[i].value == found[i - 1].value)
            f.Repeated("equal values in a key without duplicates",
                       "records " + std::to_string(found[i - 1].record) + " and " +
                           std::to_string(found[i].record) +
                           " carry the same value in a key without duplicates");
}

void CheckKey(DataSet& ds, std::size_t index, CheckResult& result) {
    const KeyDeclaration& kd = ds.decl.keys[index];
    // Key files are numbered from 1 while the index starts at 0, hence index + 1 in the extension.
    KeyControl key(kd,
                   CompanionPath(ds.path, KeyExtension(static_cast<int>(index + 1), kd.IsIndex())));
    const std::string name = BaseName(key.path);
    const std::size_t before = result.problems.size();
    // Adds this key's findings to the key total however the function is left. It is declared
    // before `f` and so destroyed after it, which lets the closing "more" lines be counted too.
    struct Counter {
        CheckResult& result;
        std::size_t before;
        ~Counter() { result.key_problems += result.problems.size() - before; }
    } counter{result, before};
    Findings f(result.problems, name);
    dos::FindResult exists;
    if (dos::FindFirst(key.path, &exists) != 0 || !exists.exists) {
        // An INDEX is only there once it has been built.
        if (!kd.IsIndex()) f.Add("missing; rebuild makes it anew");
        return;
    }
    int err = 0;
    try {
        // A failure may come back as a number or be raised; both end up in `err` and are reported
        // alike.
        err = OpenKeyFile(key, kReadShared);
    } catch (const RuntimeError& e) {
        err = e.Number();
    }
    if (err != 0) {
        // The open may fail after the handle was obtained. It is released before DescribeKeyHeader
        // opens the same file again.
        if (key.open) CloseKeyFile(key);
        f.Add("cannot be opened: " + Describe(err));
        DescribeKeyHeader(key, f);
        return;
    }
    // Closes the key on every way out, a raised error included. It is declared only once the open
    // has succeeded, so the failure path above does not close twice.
    struct Closer {
        KeyControl& key;
        ~Closer() { CloseKeyFile(key); }
    } closer{key};

    const KeyFileHeader& h = key.header;
    std::uint32_t size = 0;
    // When the size cannot be had, only the size checks are left out; the tree is still examined.
    if (dos::Seek(key.handle, 0, dos::Whence::kEnd, &size) == 0) {
        const std::uint64_t want = (static_cast<std::uint64_t>(h.node_count) + 1) * kKeyNodeSize;
        if (size % kKeyNodeSize != 0)
            f.Add("the file ends with " + std::to_string(size % kKeyNodeSize) +
                  " bytes of a node cut short");
        // Compared in whole blocks when there are too many: a node count of 9 needs 10, so a file
        // of 12 is reported as 2 past the count. A partial block at the end has its own finding.
        if (size < want)
            f.Add("the file holds " + std::to_string(size / kKeyNodeSize) +
                  " blocks, the header's node count " + std::to_string(h.node_count) + " needs " +
                  std::to_string(want / kKeyNodeSize));
        else if (size / kKeyNodeSize > want / kKeyNodeSize)
            f.Add("the file holds " + std::to_string(size / kKeyNodeSize - want / kKeyNodeSize) +
                  " blocks past the header's node count " + std::to_string(h.node_count));
    }
    for (const std::string& problem : CheckKeyFile(key)) f.Add(problem);

    std::vector<FoundEntry> found;
    // After a broken walk, every entry not reached would look missing from the key, so the
    // comparison is left out and one line says so.
    if (WalkLeaves(key, found, f))
        CompareEntries(ds, kd, key.key_length, found, f);
    else
        f.Add("its entries are not held against the records");
    result.notes.push_back(name + " (" + kd.name + "): " + std::to_string(h.entries) +
                           " entries, " + std::to_string(h.node_count) + " nodes, " +
                           std::to_string(h.levels) + " levels");
}

void CheckMemo(DataSet& ds, CheckResult& result) {
    if (!(ds.decl.attributes & kAttrMemo) || !ds.decl.memo) return;
    const std::string path = CompanionPath(ds.path, ".MEM");
    Findings f(result.problems, BaseName(path));
    ReadOnlyFile memo;
    if (int err = memo.Open(path); err != 0) {
        f.Add("cannot be opened: " + Describe(err));
        return;
    }
    std::vector<MemoChainStart> chains;
    // Deleted records are skipped because their link belongs to the deleted chain. A link of 0 is
    // handed on as it is.
    for (std::uint32_t n = 1; n <= ds.walked; ++n)
        if (ds.Live(n)) chains.push_back({n, ds.link[n - 1]});
    try {
        for (const std::string& problem :
             CheckMemoChains(memo.Handle(), ds.decl.memo->length, chains))
            f.Add(problem);
    } catch (const RuntimeError& e) {
        f.Add("cannot be read: " + Describe(e.Number()));
    }
}

}  // namespace

// Problems do not end the check unless the later steps would have nothing sound to work with.
// `unusable` is set only when the path cannot be built or the data file cannot be opened; a
// damaged header is reported with it still unset.
CheckResult CheckFileSet(const FileDeclaration& decl) {
    CheckResult result;
    DataSet ds(decl);
    int err = BuildDataFilePath(decl.name, &ds.path);
    if (err != 0) {
        result.problems.push_back(decl.name + ": " + Describe(err));
        result.unusable = true;
        return result;
    }
    const std::string name = BaseName(ds.path);
    if (err = ds.data.Open(ds.path); err != 0) {
        result.problems.push_back(name + ": cannot be opened: " + Describe(err));
        result.unusable = true;
        return result;
    }
    bool records = false;
    {
        // The inner block ends this object's life before the keys are checked, so its "more" lines
        // stand with the data file's findings and count for no key.
        Findings f(result.problems, name);
        try {
            records = CheckDataFile(ds, f, result);
        } catch (const RuntimeError& e) {
            // `records` is still false after a raised error, so the keys and the memo are skipped
            // as they are for an unusable layout.
            f.Add("cannot be read: " + Describe(e.Number()));
        }
    }
    if (!records) {
        result.problems.push_back(name + ": the key files and the memo file are not checked");
        return result;
    }
    for (std::size_t i = 0; i < decl.keys.size(); ++i) {
        // Caught for each key separately, so a read failure in one does not keep the remaining
        // keys and the memo from being checked.
        try {
            CheckKey(ds, i, result);
        } catch (const RuntimeError& e) {
            result.problems.push_back(name + ": reading failed while checking key " +
                                      decl.keys[i].name + ": " + Describe(e.Number()));
        }
    }
    CheckMemo(ds, result);
    return result;
}

}  // namespace vdr::tool
