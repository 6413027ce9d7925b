// The report statements: output opening, page header, page footer, details,
// filling items and closing.
#include "report/report_engine.h"

#include <new>
#include <set>
#include <string>

#include "core/conversion.h"
#include "core/runtime_error.h"
#include "core/symbol_reference.h"
#include "datafile/file_names.h"
#include "datafile/file_open_table.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "report/report_image.h"
#include "report/report_state.h"

namespace vdr::report {

namespace {

// The error code of the statement in progress.
int& Code() {
    // The code lives in the engine's state: each public statement clears it first and returns it
    // last, and helpers such as Emit and OpenDestination set it in between.
    return ReportEngine().code;
}

// The reports whose page header or page footer is being written.
std::set<const std::uint8_t*>& HeadersRunning() {
    return ReportEngine().headers;
}
std::set<const std::uint8_t*>& FootersRunning() {
    return ReportEngine().footers;
}

// Marks a report as busy for the life of a scope. Only the guard whose insert succeeded erases the
// key, so a nested guard for the same report leaves the outer one's mark in place.
struct Guard {
    std::set<const std::uint8_t*>& set;
    const std::uint8_t* key;
    bool entered;
    Guard(std::set<const std::uint8_t*>& s, const std::uint8_t* k)
        : set(s), key(k), entered(s.insert(k).second) {}
    ~Guard() {
        if (entered) set.erase(key);
    }
};

// Identifies a symbol by its table as well as its offset, so a local and a global symbol at the
// same offset do not compare equal.
struct Place {
    SymbolSpace* space;
    std::uint16_t offset;
    bool operator==(const Place&) const = default;
};

Place PlaceOf(OperandContext& context, std::uint16_t symbol) {
    SymbolSpace* space = IsGlobalSymbol(symbol) ? context.global : context.local;
    if (space == nullptr || IsSpecialOperand(symbol)) throw RuntimeError(kErrMissingOperand);
    return {space, SymbolOffset(symbol)};
}

// A report bound to its entry and output record.
struct Report {
    OperandContext& context;
    Place place;
    const std::uint8_t* entry;
    ReportEntry r;
    std::uint8_t* output;

    // The word is stored unsigned and read as signed, so 0xFFFF comes back as -1.
    std::int16_t Handle() const {
        return static_cast<std::int16_t>(ReadWord(output + layout::kOutputHandle));
    }
    void SetHandle(std::int16_t h) const {
        WriteWord(output + layout::kOutputHandle, static_cast<std::uint16_t>(h));
    }
    // Lines used on the current page, which decide page breaks. They are kept apart from the line
    // counter, which is a symbol of the program and may be absent.
    int Lines() const { return ReadWord(output + layout::kOutputLines); }
    void SetLines(int n) const {
        WriteWord(output + layout::kOutputLines, static_cast<std::uint16_t>(n));
    }
    bool Is(std::uint16_t section, Place p) const {
        return section != kNoSymbol && PlaceOf(context, section) == p;
    }
};

// Checks that the entry decodes as a report and that the whole output record lies inside the data
// area, so the accessors of Report need no bounds checks of their own.
Report Bind(OperandContext& context, std::uint16_t symbol) {
    const Place p = PlaceOf(context, symbol);
    const std::uint8_t* entry = p.space->table.Entry(p.offset);
    std::optional<ReportEntry> r = DecodeReport(entry);
    if (!r || r->output + layout::kOutputSize > p.space->data.size())
        throw RuntimeError(kErrNotReadable);
    return Report{context, p, entry, *r, p.space->data.data() + r->output};
}

// Adds `delta` to a counter (or sets it when `set`), when the report has one.
void Count(const Report& rep, std::uint16_t counter, std::int32_t value, bool set) {
    if (counter == kNoSymbol) return;
    // The last argument is false for an operand to be written and true for one to be read; adding
    // needs both, setting only the first.
    Operand op = ResolveOperand(rep.context, counter, false);
    if (!set) {
        Operand now = ResolveOperand(rep.context, counter, true);
        value += ReadLong(rep.context, now);
    }
    WriteLong(rep.context, op, value);
}

// Writes all of `bytes`; false with the error code set when the write failed or
// came back short (a full disk).
bool Emit(std::int16_t handle, const std::string& bytes) {
    std::size_t done = 0;
    const int err = dos::Write(handle, bytes.data(), bytes.size(), &done);
    // A short write counts as a failure even without an error: 60 of 100 bytes written with err 0
    // gives kAccessDenied.
    if (err != 0 || done != bytes.size()) {
        Code() = err != 0 ? err : dos::kAccessDenied;
        // The first loss of the output is kept, to be told when the report closes.
        const dos::ShortWrite short_write = dos::LastShortWrite();
        const std::string why = err != 0
                                    ? std::to_string(err) + " " + std::string(ErrorMessage(err))
                                : short_write == dos::ShortWrite::kFileTooLarge ? "file too large"
                                                                                : "disk full";
        std::string path = dos::PathOf(handle);
        if (path.empty()) path = handle == dos::kStdPrinter ? "PRN" : "the output";
        // Filed under the handle until CloseReport for that handle moves it to `incomplete`;
        // try_emplace leaves an earlier entry as it is.
        ReportEngine().failed.try_emplace(handle, IncompleteReport{path, why});
        return false;
    }
    return true;
}

// Fills the section's places from their sources and gives its text.
std::string FilledText(OperandContext& context, Place section, const SectionEntry& s) {
    std::optional<std::vector<std::pair<std::uint16_t, ItemEntry>>> items =
        SectionItems(section.space->table, section.offset);
    if (!items) throw RuntimeError(kErrNotReadable);
    for (const auto& [offset, item] : *items) {
        if (item.kind == kKindStringVar) continue;  // a constant piece of the text
        Operand source = ResolveOperand(context, item.source, true);
        // The item is itself the target: Convert writes the value over the section's stored text,
        // so the text may be copied out only after the loop.
        Operand place = ResolveEntry(context, *section.space, offset, false);
        Convert(context, source, place);
    }
    const std::uint8_t* text = section.space->data.data() + s.text;
    if (s.text + s.length > section.space->data.size()) throw RuntimeError(kErrNotReadable);
    return std::string(reinterpret_cast<const char*>(text), s.length);
}

SectionEntry SectionAt(Place p) {
    std::optional<SectionEntry> s = DecodeSection(p.space->table.Entry(p.offset));
    if (!s) throw RuntimeError(kErrNotReadable);
    return *s;
}

std::string Trimmed(std::string s) {
    const std::size_t first = s.find_first_not_of(' ');
    // All blanks must return here, since substr would throw on npos. Otherwise "  PRN " has first
    // 2 and last 4, which gives 3 characters.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The report must have a destination; both callers test for kNoSymbol first. The value is read
// afresh on each call, so opening and closing may see different texts.
std::string DestinationText(const Report& rep) {
    Operand op = ResolveOperand(rep.context, rep.r.destination, true);
    return TextOf(rep.context, op);
}

void SetRaw(dos::Handle h, bool raw) {
    // The standard handles up to kStdErr keep their mode, and so does a handle that is not a
    // device. The mode is written only when it differs.
    if (h <= dos::kStdErr) return;
    std::uint16_t word = 0;
    if (dos::GetDeviceInfo(h, &word) != 0 || !(word & dos::kDeviceIsDevice)) return;
    if (((word & dos::kDeviceRaw) != 0) == raw) return;
    word = static_cast<std::uint16_t>(raw ? word | dos::kDeviceRaw : word & ~dos::kDeviceRaw);
    if (int err = dos::SetDeviceInfo(h, word); err != 0) Code() = err;
}

// The name a destination is entered under in the table of open files.
std::string TableName(const std::string& name) {
    const std::string device = dos::detail::DeviceName(name);
    return device.empty() ? datafile::FullPathOf(name) : device;
}

// Opens the destination; the handle, the standard printer when it cannot be
// opened (with the error code set).
dos::Handle OpenDestination(const Report& rep) {
    if (rep.r.destination == kNoSymbol) return dos::kStdPrinter;
    std::string name = DestinationText(rep);
    // For a name of blanks only, find_last_not_of gives npos, and adding 1 wraps to 0, so the
    // whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    // A leading plus asks to append: "+ LOG" becomes "LOG".
    const bool append = !name.empty() && name[0] == '+';
    if (append) name = Trimmed(name.substr(1));
    const std::string table_name = TableName(name);
    if (!name.empty() && datafile::OpenFiles().Contains(table_name)) {
        Code() = kErrFileAlreadyOpen;
        return dos::kStdPrinter;
    }
    dos::Handle h = -1;
    bool opened = false;
    if (append && dos::Open(name, dos::kWrite, &h) == 0) {
        std::uint32_t end = 0;
        dos::Seek(h, 0, dos::Whence::kEnd, &end);
        opened = true;
    }
    // Also reached when an append could not open its file, so appending to a file that does not
    // exist creates it.
    if (!opened) {
        if (int err = dos::Create(name, &h); err != 0) {
            Code() = err;
            return dos::kStdPrinter;
        }
    }
    std::uint8_t* output = rep.output;
    int added = 0;
    try {
        added = datafile::OpenFiles().Add(h, table_name, rep.place.offset, [output, h] {
            // The program ends with the report open: close it, no footer.
            if (h != dos::kStdPrinter) dos::Close(h);
            WriteWord(output + layout::kOutputHandle, 0xFFFF);
        });
    } catch (const std::bad_alloc&) {
        dos::Close(h);
        throw RuntimeError(kErrInsufficientMemory);
    }
    // A refused entry has no callback to close the handle later, so it is closed here before
    // falling back to the printer.
    if (added != 0) {
        dos::Close(h);
        Code() = added;
        return dos::kStdPrinter;
    }
    return h;
}

// Declared ahead because EnsureOpen and PageHeader call each other.
bool PageHeader(const Report& rep);

// Opens the output unless it is open; writes the first page header.
void EnsureOpen(const Report& rep) {
    if (rep.Handle() != kClosed) return;
    rep.SetLines(0);
    const dos::Handle h = OpenDestination(rep);
    SetRaw(h, true);
    // The handle must be stored before PageHeader runs, because PageHeader calls EnsureOpen again
    // and has to find the report open.
    rep.SetHandle(static_cast<std::int16_t>(h));
    Count(rep, rep.r.line_counter, 1, true);
    Count(rep, rep.r.page_counter, 0, true);
    PageHeader(rep);
}

// False when a write failed.
bool PageHeader(const Report& rep) {
    Guard guard(HeadersRunning(), rep.entry);
    // When printing the header is what opens the report, EnsureOpen calls back into this function.
    // The inner call stops here and the outer one goes on, so the page counter goes from 0 to 1,
    // not 2.
    if (!guard.entered) return true;
    const bool has = rep.r.header != kNoSymbol;
    if (has) EnsureOpen(rep);
    // Counted before the header's text is filled, so a page number in the header is that of the
    // new page.
    Count(rep, rep.r.page_counter, 1, false);
    Count(rep, rep.r.line_counter, 1, true);
    bool ok = true;
    if (has) {
        const Place p = PlaceOf(rep.context, rep.r.header);
        const SectionEntry s = SectionAt(p);
        ok = Emit(rep.Handle(), FilledText(rep.context, p, s));
        // The counter names the next line to print: after a header of 3 lines it is 4.
        if (ok) Count(rep, rep.r.line_counter, s.lines + 1, true);
    }
    // The header's own lines are not charged to the page length; with a length of 60, 60 lines
    // remain for what follows.
    rep.SetLines(0);
    return ok;
}

bool PageFooter(const Report& rep) {
    Guard guard(FootersRunning(), rep.entry);
    if (!guard.entered || rep.r.footer == kNoSymbol) return true;
    EnsureOpen(rep);
    const int length = rep.r.page_length;
    const int lines = rep.Lines();
    // Blank lines that push the footer to the bottom: length 60 with 50 lines used gives 10.
    // Without paging, or on a page already past its length, there are none.
    const int padding = length != 0 && lines <= length ? length - lines : 0;
    // Advanced before FilledText, so a line number printed in the footer includes the padding.
    Count(rep, rep.r.line_counter, padding, false);
    const Place p = PlaceOf(rep.context, rep.r.footer);
    const SectionEntry s = SectionAt(p);
    std::string bytes = "\r" + std::string(static_cast<std::size_t>(padding), '\n');
    bytes += FilledText(rep.context, p, s);
    if (!Emit(rep.Handle(), bytes)) return false;
    Count(rep, rep.r.line_counter, s.lines, false);
    // With 50 lines, 10 of padding and a footer of 3 this stores 63, above the length of 60, which
    // tells Detail that the footer is already printed.
    rep.SetLines(lines + s.lines + padding);
    return true;
}

void Detail(const Report& rep, Place p) {
    EnsureOpen(rep);
    const SectionEntry s = SectionAt(p);
    const int length = rep.r.page_length;
    // A section may fill the page exactly: at length 60 with 58 lines used, 2 more lines fit and 3
    // start a new page.
    if (length != 0 && length < rep.Lines() + s.lines) {
        if (rep.Lines() <= length && !PageFooter(rep)) return;
        if (!PageHeader(rep)) return;
    }
    // Filled only after any page break, so page and line counters used as fields show the new
    // page. A failed write leaves the counts below unchanged.
    if (!Emit(rep.Handle(), FilledText(rep.context, p, s))) return;
    Count(rep, rep.r.line_counter, s.lines, false);
    rep.SetLines(rep.Lines() + s.lines);
}

}  // namespace

// A report that is already open is left as it is and gives 0. If the destination cannot be opened,
// the report still opens on the standard printer and the error code is returned.
int OpenReport(OperandContext& context, std::uint16_t report) {
    Code() = 0;
    EnsureOpen(Bind(context, report));
    return Code();
}

int PrintItem(OperandContext& context, std::uint16_t item) {
    Code() = 0;
    const std::uint8_t* entry = nullptr;
    Place p{};
    // A special operand has no table entry, so `entry` stays null and the operand is printed as a
    // plain value at the end.
    if (!IsSpecialOperand(item)) {
        p = PlaceOf(context, item);
        entry = p.space->table.Entry(p.offset);
    }
    if (entry != nullptr && entry[0] == kKindReportGroup) {
        const SectionEntry s = SectionAt(p);
        if (s.report == kNoSymbol) {
            Emit(dos::kStdPrinter, FilledText(context, p, s));
            return Code();
        }
        const Report rep = Bind(context, s.report);
        // Header and footer are known only by the report's words that name them; the section entry
        // is not asked. Printing the header this way starts a new page without a footer before it.
        if (rep.Is(rep.r.header, p)) {
            PageHeader(rep);
        } else if (rep.Is(rep.r.footer, p)) {
            PageFooter(rep);
        } else {
            Detail(rep, p);
        }
        return Code();
    }
    Operand value = ResolveOperand(context, item, true);
    Emit(dos::kStdPrinter, TextOf(context, value));
    return Code();
}

int CloseReport(OperandContext& context, std::uint16_t report) {
    Code() = 0;
    const Report rep = Bind(context, report);
    const dos::Handle h = rep.Handle();
    if (h == kClosed) return 0;
    // Judged by the destination's value at closing time, so a program can set it to start with '*'
    // after opening to leave out the last footer.
    const bool quiet = rep.r.destination != kNoSymbol && DestinationText(rep).starts_with('*');
    if (!quiet) PageFooter(rep);
    SetRaw(h, false);
    if (h != dos::kStdPrinter) {
        datafile::OpenFiles().Remove(h);
        if (int err = dos::Close(h); err != 0) Code() = err;
    }
    rep.SetHandle(kClosed);
    auto& failed = ReportEngine().failed;
    // Looked up after the footer, so a loss while writing it is reported too. Erasing the entry
    // keeps it from being blamed on a later report that gets the same handle number.
    if (auto it = failed.find(h); it != failed.end()) {
        ReportEngine().incomplete = it->second;
        failed.erase(it);
    }
    return Code();
}

std::optional<IncompleteReport> TakeIncomplete() {
    std::optional<IncompleteReport> taken;
    // The swap leaves the engine's copy empty, so each loss is handed out once.
    taken.swap(ReportEngine().incomplete);
    return taken;
}

}  // namespace vdr::report
