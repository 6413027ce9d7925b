// The symbol table builder: entry layouts as they are appended, data allocation,
// groups and the data file's record, keys, memo and declaration block.
#include "core/symbol_builder.h"

#include <cstring>
#include <stdexcept>

#include "core/file_entry.h"
#include "core/packed_decimal.h"
#include "core/symbol_reference.h"

namespace vdr {
namespace {

// Builds a symbol space in two growing byte vectors: table_ holds the entries and data_ the
// storage they refer to through three-byte references. The variable, array and parameter methods
// reserve data first, then append an entry holding its offset and return a symbol for later
// entries to name. Values not known when an entry is appended, such as group lengths, a file's
// record and memo symbols and array descriptions, are patched in afterwards. A file is built in
// the order BeginFile, fields, EndRecord, keys and memo, EndFile. Finish comes last and refuses to
// run while a group or file is open.
constexpr std::size_t kMaxTable = 0x8000;
// 16 MiB is the reach of a three-byte offset, the size of the references that PutRef writes.
constexpr std::size_t kMaxData = 0x1000000;

// Low byte first: 0x1234 is stored as 34 12.
void PutWord(std::vector<std::uint8_t>& v, std::uint16_t w) {
    v.push_back(static_cast<std::uint8_t>(w));
    v.push_back(static_cast<std::uint8_t>(w >> 8));
}

void PutRef(std::vector<std::uint8_t>& v, std::optional<std::uint32_t> offset) {
    std::uint8_t r[3];
    SymbolReference::Write(r, offset);
    v.insert(v.end(), r, r + 3);
}

// Longer text is cut and shorter text filled with spaces, so the result has exactly `length`
// bytes. "AB" at length 4 gives "AB" and two spaces.
std::vector<std::uint8_t> Padded(std::string_view text, std::size_t length) {
    std::vector<std::uint8_t> out(length, ' ');
    std::memcpy(out.data(), text.data(), std::min(text.size(), length));
    return out;
}

}  // namespace

// The symbol the next appended entry will get: its byte offset in the table, marked as global when
// this builder makes the global table.
std::uint16_t SymbolBuilder::Next() const {
    auto offset = static_cast<std::uint16_t>(table_.size());
    return global_ ? GlobalSymbol(offset) : offset;
}

// The symbol is taken before the bytes go in, because it must name the entry's first byte. The
// size test comes first, so a full table is left unchanged.
std::uint16_t SymbolBuilder::Append(std::span<const std::uint8_t> entry) {
    if (table_.size() + entry.size() > kMaxTable) throw std::length_error("symbol table full");
    std::uint16_t symbol = Next();
    table_.insert(table_.end(), entry.begin(), entry.end());
    return symbol;
}

// Reserves data and returns its offset. Normally the area grows and the new bytes get `fill`.
// Inside an overlay group cursor_ is set: the bytes already exist, keep their contents, and the
// cursor just steps over them. With cursor_ at 10, a 4-byte field gets offset 10 and the next one
// 14.
std::uint32_t SymbolBuilder::Allocate(std::size_t length, std::uint8_t fill) {
    if (cursor_) {
        std::uint32_t at = *cursor_;
        // An overlay can redefine existing storage but cannot extend it.
        if (at + length > data_.size()) throw std::logic_error("group overlay past its data");
        *cursor_ += static_cast<std::uint32_t>(length);
        return at;
    }
    if (data_.size() + length > kMaxData) throw std::length_error("data area full");
    auto at = static_cast<std::uint32_t>(data_.size());
    data_.resize(data_.size() + length, fill);
    return at;
}

// Counts towards the innermost open group alone; outside a group nothing is counted. EndGroup
// stores the total in the group's entry.
void SymbolBuilder::CountField(std::uint16_t) {
    if (!groups_.empty()) ++groups_.back().fields;
}

// Common layout of the scalar variables: kind byte, three-byte data reference, then the type's own
// tail, such as digit counts, a string length or a picture symbol.
std::uint16_t SymbolBuilder::Variable(std::uint8_t kind, std::size_t length, std::uint8_t fill,
                                      std::span<const std::uint8_t> tail) {
    std::vector<std::uint8_t> e{kind};
    PutRef(e, Allocate(length, fill));
    e.insert(e.end(), tail.begin(), tail.end());
    std::uint16_t symbol = Append(e);
    CountField(symbol);
    return symbol;
}

// Reserves the elements as one block and appends an entry with two references, the first to the
// elements and the second to a six-byte description. ShortArray(10) reserves 20 bytes and its
// description holds the words 1, 2 and 10.
std::uint16_t SymbolBuilder::Array(std::uint8_t kind, std::size_t element_length,
                                   std::uint16_t count, std::uint8_t fill,
                                   std::span<const std::uint8_t> tail, std::size_t entry_length) {
    std::vector<std::uint8_t> e{kind};
    PutRef(e, Allocate(element_length * count, fill));
    // The description (dimension count, element length, element count) is written
    // after all variables by Finish, so that a group's fields stay contiguous.
    std::vector<std::uint8_t> description(6);
    WriteWord(description.data(), 1);
    WriteWord(description.data() + 2, static_cast<std::uint16_t>(element_length));
    WriteWord(description.data() + 4, count);
    // The table's size is the offset this entry is about to get, so it has to be recorded before
    // Append. Finish uses it to find the entry again.
    descriptions_.push_back({table_.size(), std::move(description)});
    // Placeholder for the description's reference, at byte 4 of the entry, after the kind byte and
    // the data reference.
    PutRef(e, std::nullopt);
    e.insert(e.end(), tail.begin(), tail.end());
    e.resize(entry_length, 0);
    std::uint16_t symbol = Append(e);
    CountField(symbol);
    return symbol;
}

std::uint16_t SymbolBuilder::ProgramEntry(std::uint16_t main_procedure, std::uint16_t row_count) {
    std::vector<std::uint8_t> e{kKindProgram};
    PutWord(e, main_procedure);
    PutWord(e, row_count);
    return Append(e);
}

std::uint16_t SymbolBuilder::Module(std::uint8_t procedure_count,
                                    std::optional<std::uint32_t> row) {
    std::vector<std::uint8_t> e{kKindModule, procedure_count, 0};
    PutRef(e, row);
    PutWord(e, 0xFFFF);
    return Append(e);
}

// Besides the entry, one zeroed data byte is reserved for each parameter. Without parameters
// nothing is reserved and the reference is written as unset. The parameter symbols follow in the
// order given, so those entries must be appended before this one.
std::uint16_t SymbolBuilder::ProcedureHeader(std::uint16_t own_global_symbol,
                                             std::span<const std::uint16_t> parameters,
                                             bool function) {
    std::vector<std::uint8_t> e{function ? kKindFunctionHeader : kKindProcedureHeader};
    PutWord(e, own_global_symbol);
    e.push_back(static_cast<std::uint8_t>(parameters.size()));
    PutRef(e, parameters.empty() ? std::nullopt
                                 : std::optional<std::uint32_t>(Allocate(parameters.size(), 0)));
    for (std::uint16_t p : parameters) PutWord(e, p);
    return Append(e);
}

std::uint16_t SymbolBuilder::ProcedureEntry(std::uint16_t code_area,
                                            std::optional<std::uint32_t> entry,
                                            std::uint16_t module) {
    std::vector<std::uint8_t> e{kKindProcedureEntry};
    PutWord(e, code_area);
    PutRef(e, entry);
    PutWord(e, module);
    return Append(e);
}

std::uint16_t SymbolBuilder::ByteConst(std::uint8_t v) {
    return Append({kKindByteConst, v});
}

std::uint16_t SymbolBuilder::ShortConst(std::int16_t v) {
    std::vector<std::uint8_t> e{kKindShortConst};
    PutWord(e, static_cast<std::uint16_t>(v));
    return Append(e);
}

std::uint16_t SymbolBuilder::LongConst(std::int32_t v) {
    std::vector<std::uint8_t> e(5);
    e[0] = kKindLongConst;
    WriteLong(e.data() + 1, static_cast<std::uint32_t>(v));
    return Append(e);
}

// The value is copied as raw bytes because it starts at byte 1 of the entry, where a double would
// not be aligned.
std::uint16_t SymbolBuilder::RealConst(double v) {
    std::vector<std::uint8_t> e(9);
    e[0] = kKindRealConst;
    std::memcpy(e.data() + 1, &v, 8);
    return Append(e);
}

// The length is stored in one byte, hence the cut at 255: a text of 300 characters keeps its first
// 255.
std::uint16_t SymbolBuilder::StringConst(std::string_view text) {
    text = text.substr(0, 255);
    std::vector<std::uint8_t> e{kKindStringConst, static_cast<std::uint8_t>(text.size())};
    e.insert(e.end(), text.begin(), text.end());
    return Append(e);
}

// Accepts a buffer longer than the picture itself; EntryLength finds where the entry ends and the
// bytes after it are dropped.
std::uint16_t SymbolBuilder::Picture(std::span<const std::uint8_t> compiled) {
    auto length = EntryLength(compiled.data(), compiled.size());
    if (compiled.empty() || compiled[0] != kKindPicture || !length) {
        throw std::invalid_argument("not a compiled picture");
    }
    return Append(compiled.first(*length));
}

std::uint16_t SymbolBuilder::ByteVar() {
    return Variable(kKindByteVar, 1, 0);
}
std::uint16_t SymbolBuilder::ShortVar() {
    return Variable(kKindShortVar, 2, 0);
}
std::uint16_t SymbolBuilder::LongVar() {
    return Variable(kKindLongVar, 4, 0);
}
std::uint16_t SymbolBuilder::RealVar() {
    return Variable(kKindRealVar, 8, 0);
}

// The two digit counts follow the reference in the entry, and PackedLength derives the storage
// size from them.
std::uint16_t SymbolBuilder::DecimalVar(std::uint8_t integer_digits, std::uint8_t places) {
    const std::uint8_t tail[] = {integer_digits, places};
    return Variable(kKindDecimalVar, PackedLength(integer_digits, places), 0, tail);
}

// The storage is exactly `length` bytes, filled with spaces; the length itself is kept in the
// entry, not in the data.
std::uint16_t SymbolBuilder::StringVar(std::uint8_t length) {
    const std::uint8_t tail[] = {length};
    return Variable(kKindStringVar, length, ' ', tail);
}

// The picture must already be appended to this builder, because the variable's length is read from
// byte 1 of the picture's entry. The offset is checked against the table's size before the kind
// byte is read.
std::uint16_t SymbolBuilder::PictureVar(std::uint16_t picture_symbol) {
    if (IsGlobalSymbol(picture_symbol) != global_ ||
        table_.size() <= SymbolOffset(picture_symbol) ||
        table_[SymbolOffset(picture_symbol)] != kKindPicture) {
        throw std::invalid_argument("picture variable needs a picture of the same table");
    }
    std::uint8_t length = table_[SymbolOffset(picture_symbol) + 1];
    // The picture's symbol, low byte first as PutWord would store it.
    const std::uint8_t tail[] = {static_cast<std::uint8_t>(picture_symbol),
                                 static_cast<std::uint8_t>(picture_symbol >> 8)};
    return Variable(kKindPictureVar, length, ' ', tail);
}

// Reserves a 32-byte binding in the data. Like a variable, a parameter counts as a field of the
// open group.
std::uint16_t SymbolBuilder::Parameter(std::uint8_t declared_kind) {
    std::vector<std::uint8_t> e{kKindParameter, declared_kind};
    // The binding starts as "not passed" (all 0xFF).
    PutRef(e, Allocate(32, 0xFF));
    std::uint16_t symbol = Append(e);
    CountField(symbol);
    return symbol;
}

// In the array methods the last argument is the entry's full size: 7 for the kind byte and two
// references, 8 with a string length, 9 with two digit counts or a picture symbol.
std::uint16_t SymbolBuilder::ByteArray(std::uint16_t count) {
    return Array(kKindByteArray, 1, count, 0, {}, 7);
}
std::uint16_t SymbolBuilder::ShortArray(std::uint16_t count) {
    return Array(kKindShortArray, 2, count, 0, {}, 7);
}
std::uint16_t SymbolBuilder::LongArray(std::uint16_t count) {
    return Array(kKindLongArray, 4, count, 0, {}, 7);
}
std::uint16_t SymbolBuilder::RealArray(std::uint16_t count) {
    return Array(kKindRealArray, 8, count, 0, {}, 7);
}
std::uint16_t SymbolBuilder::DecimalArray(std::uint8_t integer_digits, std::uint8_t places,
                                          std::uint16_t count) {
    const std::uint8_t tail[] = {integer_digits, places};
    return Array(kKindDecimalArray, PackedLength(integer_digits, places), count, 0, tail, 9);
}
std::uint16_t SymbolBuilder::StringArray(std::uint8_t length, std::uint16_t count) {
    const std::uint8_t tail[] = {length};
    return Array(kKindStringArray, length, count, ' ', tail, 8);
}
// The same precondition as PictureVar: the picture is looked up in this table, and its byte 1
// becomes the element length.
std::uint16_t SymbolBuilder::PictureArray(std::uint16_t picture_symbol, std::uint16_t count) {
    if (IsGlobalSymbol(picture_symbol) != global_ ||
        table_.size() <= SymbolOffset(picture_symbol) ||
        table_[SymbolOffset(picture_symbol)] != kKindPicture) {
        throw std::invalid_argument("picture array needs a picture of the same table");
    }
    std::uint8_t length = table_[SymbolOffset(picture_symbol) + 1];
    const std::uint8_t tail[] = {static_cast<std::uint8_t>(picture_symbol),
                                 static_cast<std::uint8_t>(picture_symbol >> 8)};
    return Array(kKindPictureArray, length, count, ' ', tail, 9);
}

// Opens a group, either on new data or, with `over`, on top of data already allocated. The entry's
// length and field count start at 0 and are filled in by EndGroup.
std::uint16_t SymbolBuilder::BeginGroup(std::optional<std::uint32_t> over) {
    OpenGroup g;
    g.entry = table_.size();
    g.has_saved_cursor = over.has_value();
    g.saved_cursor = cursor_;
    if (over) {
        if (*over > data_.size()) throw std::logic_error("group overlay outside the data");
        cursor_ = *over;
    }
    // Taken after the cursor has moved, so that an overlay group starts at the overlaid offset and
    // not at the end of the data.
    g.start = NextData();
    std::vector<std::uint8_t> e{kKindGroup};
    PutRef(e, g.start);
    PutWord(e, 0);
    PutWord(e, 0);
    std::uint16_t symbol = Append(e);
    // Counted before the push, so a nested group is one field of its parent and not a field of
    // itself.
    CountField(symbol);
    groups_.push_back(g);
    return symbol;
}

// The first 8 bytes have the same layout as a group entry, which lets EndGroup close it too.
// Unlike BeginGroup it does not add to the field count of an enclosing group.
std::uint16_t SymbolBuilder::BeginMemoryTable() {
    OpenGroup g;
    g.entry = table_.size();
    g.start = NextData();
    g.saved_cursor = cursor_;
    std::vector<std::uint8_t> e{kKindMemoryTable};
    PutRef(e, g.start);
    PutWord(e, 0);
    PutWord(e, 0);
    e.resize(11, 0);
    std::uint16_t symbol = Append(e);
    groups_.push_back(g);
    return symbol;
}

// Closes the innermost group. Its length is the distance travelled since its start: a group begun
// at 100 with the next data at 130 gets 30, stored at byte 4, with the field count at byte 6.
void SymbolBuilder::EndGroup() {
    if (groups_.empty()) throw std::logic_error("EndGroup without a group");
    OpenGroup g = groups_.back();
    groups_.pop_back();
    std::uint32_t length = NextData() - g.start;
    WriteWord(table_.data() + g.entry + 4, static_cast<std::uint16_t>(length));
    WriteWord(table_.data() + g.entry + 6, g.fields);
    // After an overlay, allocation resumes where it stood before, so the overlaid fields add
    // nothing to the parent's length. A plain group nested in an overlay leaves the cursor
    // advanced, and the parent continues behind it.
    if (g.has_saved_cursor) cursor_ = g.saved_cursor;
}

// The bytes go in unexamined and are not counted as a field of an open group.
std::uint16_t SymbolBuilder::Raw(std::span<const std::uint8_t> entry) {
    return Append(entry);
}

std::uint32_t SymbolBuilder::Data(std::size_t length, std::uint8_t fill) {
    return Allocate(length, fill);
}

// Overwrites data that has already been allocated; the area is not enlarged, and a range reaching
// past its end throws.
void SymbolBuilder::SetData(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    if (offset + bytes.size() > data_.size()) throw std::out_of_range("data outside the area");
    std::memcpy(data_.data() + offset, bytes.data(), bytes.size());
}

// `at` is a byte position within the entry, not within the table.
void SymbolBuilder::SetWord(std::uint16_t symbol, std::size_t at, std::uint16_t value) {
    std::size_t offset = EntryAt(symbol) + at;
    if (offset + 2 > table_.size()) throw std::out_of_range("word outside the table");
    WriteWord(table_.data() + offset, value);
}

// Appends the file entry with placeholders and opens the record as a group directly behind it. One
// file can be open at a time. The result is the file's symbol; the record's comes from EndRecord.
std::uint16_t SymbolBuilder::BeginFile(const FileSpec& desc) {
    if (file_) throw std::logic_error("a file is already open in the builder");
    OpenFile f;
    f.entry = table_.size();
    f.desc = desc;
    f.in_record = true;
    std::vector<std::uint8_t> e{kKindFile};
    PutRef(e, std::nullopt);  // the declaration block, written by EndFile
    PutWord(e, desc.name_symbol);
    PutWord(e, desc.attributes);
    PutWord(e, 0xFFFF);  // record group
    // Stays 0xFFFF when the file gets no memo.
    PutWord(e, 0xFFFF);  // memo
    std::uint16_t symbol = Append(e);
    file_ = f;
    std::uint16_t record = BeginGroup();
    SetWord(symbol, file_entry::kRecordSymbol, record);
    return symbol;
}

// The variable has already been appended when this runs, so a failure there leaves no stray name.
// EndFile writes the names in this order. A variable added to the record through StringVar or its
// siblings is counted as a field but gets no name.
std::uint16_t SymbolBuilder::NamedField(std::string_view name, std::uint16_t symbol) {
    file_->field_names.emplace_back(name);
    return symbol;
}

// Must run before NamedField, which uses file_ without testing it. The do/while form makes the
// macro a single statement.
#define VDR_REQUIRE_RECORD()                                                       \
    do {                                                                           \
        if (!file_ || !file_->in_record) throw std::logic_error("no open record"); \
    } while (0)

std::uint16_t SymbolBuilder::StringField(std::string_view name, std::uint8_t length) {
    VDR_REQUIRE_RECORD();
    return NamedField(name, StringVar(length));
}
// `digits` is the total including the decimal places, while DecimalVar wants the integer digits: 9
// digits with 2 places becomes DecimalVar(7, 2).
std::uint16_t SymbolBuilder::DecimalField(std::string_view name, std::uint8_t digits,
                                          std::uint8_t places) {
    VDR_REQUIRE_RECORD();
    return NamedField(name, DecimalVar(static_cast<std::uint8_t>(digits - places), places));
}
std::uint16_t SymbolBuilder::ByteField(std::string_view name) {
    VDR_REQUIRE_RECORD();
    return NamedField(name, ByteVar());
}
std::uint16_t SymbolBuilder::ShortField(std::string_view name) {
    VDR_REQUIRE_RECORD();
    return NamedField(name, ShortVar());
}
std::uint16_t SymbolBuilder::LongField(std::string_view name) {
    VDR_REQUIRE_RECORD();
    return NamedField(name, LongVar());
}
std::uint16_t SymbolBuilder::RealField(std::string_view name) {
    VDR_REQUIRE_RECORD();
    return NamedField(name, RealVar());
}

#undef VDR_REQUIRE_RECORD

// EndGroup closes the innermost group, so groups nested in the record must be ended first.
// Clearing in_record is what allows Key, Memo and EndFile.
std::uint16_t SymbolBuilder::EndRecord() {
    if (!file_ || !file_->in_record) throw std::logic_error("no open record");
    EndGroup();
    file_->in_record = false;
    return ReadWord(table_.data() + file_->entry + file_entry::kRecordSymbol);
}

// The name goes to the data area as a padded block, and the entry holds its reference, the owning
// file's symbol, the flags, the total key length and the component symbols in key order.
// Components of 10 and 4 bytes give a key length of 14.
std::uint16_t SymbolBuilder::Key(std::string_view name, std::uint8_t flags,
                                 std::span<const std::uint16_t> components, bool index) {
    if (!file_ || file_->in_record) throw std::logic_error("keys follow the record");
    std::uint32_t name_block = Allocate(file_entry::kNameLength, ' ');
    auto padded = Padded(name, file_entry::kNameLength);
    std::memcpy(data_.data() + name_block, padded.data(), padded.size());
    std::uint16_t key_length = 0;
    for (std::uint16_t c : components) {
        std::size_t at = SymbolOffset(c);
        // An offset past the table counts as length 0, so it is rejected in the same way as an
        // entry that is not a field.
        auto length = at < table_.size() ? file_entry::FieldLength(table_.data() + at) : 0;
        if (length == 0) throw std::invalid_argument("key component is not a field");
        key_length = static_cast<std::uint16_t>(key_length + length);
    }
    std::vector<std::uint8_t> e{index ? kKindIndex : kKindKey};
    PutRef(e, name_block);
    // The stored entry position is a bare offset, so the global mark has to be put back to make it
    // a symbol.
    PutWord(e,
            static_cast<std::uint16_t>(
                global_ ? GlobalSymbol(static_cast<std::uint16_t>(file_->entry)) : file_->entry));
    e.push_back(flags);
    PutWord(e, key_length);
    e.push_back(static_cast<std::uint8_t>(components.size()));
    for (std::uint16_t c : components) PutWord(e, c);
    return Append(e);
}

// Reserves a buffer of `length` spaces and links both ways: the memo entry names its file, and the
// file entry's placeholder is overwritten with the memo's symbol. The name is kept for EndFile,
// which writes it into the declaration block.
std::uint16_t SymbolBuilder::Memo(std::string_view name, std::uint16_t length,
                                  std::uint16_t line_width, std::uint16_t second_word) {
    if (!file_ || file_->in_record) throw std::logic_error("the memo follows the record");
    std::vector<std::uint8_t> e{kKindMemo};
    PutRef(e, Allocate(length, ' '));
    PutWord(e, length);
    PutWord(e,
            static_cast<std::uint16_t>(
                global_ ? GlobalSymbol(static_cast<std::uint16_t>(file_->entry)) : file_->entry));
    PutWord(e, second_word);
    PutWord(e, line_width);
    e.resize(18, 0);
    std::uint16_t symbol = Append(e);
    file_->memo_name = std::string(name);
    WriteWord(table_.data() + file_->entry + file_entry::kMemoSymbol, symbol);
    return symbol;
}

// Builds the declaration block from fixed-width, space-padded texts: 42 bytes for prefix, extra
// prefix, record name, memo name and label, then one name per field. A file without a memo has 12
// spaces in the memo's place.
void SymbolBuilder::EndFile() {
    if (!file_ || file_->in_record) throw std::logic_error("no file to end");
    const OpenFile& f = *file_;
    std::vector<std::uint8_t> block;
    auto add = [&block](std::string_view text, std::size_t length) {
        auto padded = Padded(text, length);
        block.insert(block.end(), padded.begin(), padded.end());
    };
    add(f.desc.prefix, 3);
    add(f.desc.prefix_extra, 3);
    add(f.desc.record_name, 12);
    add(f.memo_name, 12);
    add(f.desc.label, 12);
    for (const auto& n : f.field_names) add(n, file_entry::kNameLength);
    std::uint32_t at = Allocate(block.size(), ' ');
    std::memcpy(data_.data() + at, block.data(), block.size());
    SymbolReference::Write(table_.data() + f.entry + file_entry::kBlockRef, at);
    // Has to come last, because `f` refers to the object inside file_.
    file_.reset();
}

// Adds the array descriptions behind the other data and completes the array entries, then copies
// table and data into the result.
SymbolSpace SymbolBuilder::Finish() {
    if (!groups_.empty() || file_) throw std::logic_error("unfinished group or file");
    for (const auto& [entry, bytes] : descriptions_) {
        std::uint32_t at = Allocate(bytes.size(), 0);
        std::memcpy(data_.data() + at, bytes.data(), bytes.size());
        // Byte 4 is the second reference of the array entry, left unset by Array.
        SymbolReference::Write(table_.data() + entry + 4, at);
    }
    // Without this, another call would allocate the descriptions a second time.
    descriptions_.clear();
    SymbolSpace space;
    space.table = SymbolTable(table_);
    space.data = data_;
    return space;
}

}  // namespace vdr
