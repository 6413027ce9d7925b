// A declarative builder of symbol tables: C++ code lists a table's entries
// (program entry, modules, procedures, constants, pictures, variables, groups,
// arrays, the data file with its record, keys and memo) and gets the table bytes in
// their stored layout together with the data area the entries' references point
// into, each variable's data allocated there once.
//
// Invariants: every method appends exactly one entry (the file methods also fill the
// file's declaration block) and returns the entry's symbol number, with bit 15 set
// when the builder builds the global table. The fields of a group follow the group
// entry directly and lie contiguously in the data area, in declaration order.
//
// The layouts of the file (37), key (39, 40) and memo (41) entries and of the data
// they point to are those that DecodeFileEntry (core/file_entry.h) reads back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/symbol_table.h"

namespace vdr {

class SymbolBuilder {
  public:
    explicit SymbolBuilder(bool global = false) : global_(global) {}

    // The symbol number the next entry will get.
    std::uint16_t Next() const;
    // The data-area offset the next variable will get.
    std::uint32_t NextData() const {
        return cursor_ ? *cursor_ : static_cast<std::uint32_t>(data_.size());
    }

    // Structure.
    std::uint16_t ProgramEntry(std::uint16_t main_procedure, std::uint16_t row_count);
    std::uint16_t Module(std::uint8_t procedure_count, std::optional<std::uint32_t> row);
    // The header of a procedure's own table (kind 4, 5 for a function); allocates
    // one passed flag per parameter.
    std::uint16_t ProcedureHeader(std::uint16_t own_global_symbol,
                                  std::span<const std::uint16_t> parameters, bool function = false);
    std::uint16_t ProcedureEntry(std::uint16_t code_area, std::optional<std::uint32_t> entry,
                                 std::uint16_t module);

    // Constants: the value lies in the entry.
    std::uint16_t ByteConst(std::uint8_t v);
    std::uint16_t ShortConst(std::int16_t v);
    std::uint16_t LongConst(std::int32_t v);
    std::uint16_t RealConst(double v);
    std::uint16_t StringConst(std::string_view text);  // at most 255 characters
    // A compiled picture (kind 19), copied as it stands.
    std::uint16_t Picture(std::span<const std::uint8_t> compiled);

    // Variables: strings start as blanks, numbers as zero.
    std::uint16_t ByteVar();
    std::uint16_t ShortVar();
    std::uint16_t LongVar();
    std::uint16_t RealVar();
    std::uint16_t DecimalVar(std::uint8_t integer_digits, std::uint8_t places);
    std::uint16_t StringVar(std::uint8_t length);
    // A variable holding its value as the text of the picture (its display length).
    std::uint16_t PictureVar(std::uint16_t picture_symbol);
    // A by-reference parameter (kind 20) with its binding (declared kind 0 = any).
    std::uint16_t Parameter(std::uint8_t declared_kind = 0);

    // Arrays of `count` elements; the symbol names the first element.
    std::uint16_t ByteArray(std::uint16_t count);
    std::uint16_t ShortArray(std::uint16_t count);
    std::uint16_t LongArray(std::uint16_t count);
    std::uint16_t RealArray(std::uint16_t count);
    std::uint16_t DecimalArray(std::uint8_t integer_digits, std::uint8_t places,
                               std::uint16_t count);
    std::uint16_t StringArray(std::uint8_t length, std::uint16_t count);
    std::uint16_t PictureArray(std::uint16_t picture_symbol, std::uint16_t count);

    // A group: the variables declared until EndGroup are its fields. With `over`
    // the group and its fields lie over data already allocated at that offset (the
    // memo seen as lines) instead of taking new data.
    std::uint16_t BeginGroup(std::optional<std::uint32_t> over = std::nullopt);
    void EndGroup();

    // A memory table whose entry variables are the fields declared until EndGroup.
    std::uint16_t BeginMemoryTable();

    // Entries whose layouts other engines own (screens, reports): appended as given.
    std::uint16_t Raw(std::span<const std::uint8_t> entry);
    // Reserves `length` bytes of data (a report's text, an output record); returns
    // their offset. `fill` is the initial byte.
    std::uint32_t Data(std::size_t length, std::uint8_t fill = 0);
    void SetData(std::uint32_t offset, std::span<const std::uint8_t> bytes);

    // Overwrites the word at `at` of the entry of `symbol` (forward references).
    void SetWord(std::uint16_t symbol, std::size_t at, std::uint16_t value);

    // ---- the data file ----------------------------------------------------
    struct FileSpec {
        std::string label;              // "VDR1"
        std::uint16_t name_symbol = 0;  // a string constant or variable: "VDR1.DAT"
        std::string prefix;             // "VDR"
        std::string prefix_extra = "   ";
        std::string record_name = "RECORD";
        std::uint16_t attributes = 0;
    };
    // Starts the file: the file entry, then its record group.
    std::uint16_t BeginFile(const FileSpec& desc);
    // Record fields (between BeginFile and EndRecord), named with prefix and colon.
    std::uint16_t StringField(std::string_view name, std::uint8_t length);
    std::uint16_t DecimalField(std::string_view name, std::uint8_t digits, std::uint8_t places = 0);
    std::uint16_t ByteField(std::string_view name);
    std::uint16_t ShortField(std::string_view name);
    std::uint16_t LongField(std::string_view name);
    std::uint16_t RealField(std::string_view name);
    // Ends the record; the record group's symbol.
    std::uint16_t EndRecord();
    // A key (or an index) over record fields, in component order.
    std::uint16_t Key(std::string_view name, std::uint8_t flags,
                      std::span<const std::uint16_t> components, bool index = false);
    std::uint16_t Memo(std::string_view name, std::uint16_t length, std::uint16_t line_width = 0,
                       std::uint16_t second_word = 0);
    // Ends the file: writes its declaration block.
    void EndFile();

    // The finished table and data area.
    SymbolSpace Finish();

  private:
    std::uint16_t Append(std::span<const std::uint8_t> entry);
    std::uint16_t Append(std::initializer_list<std::uint8_t> entry) {
        return Append(std::span<const std::uint8_t>(entry.begin(), entry.size()));
    }
    std::uint32_t Allocate(std::size_t length, std::uint8_t fill);
    std::uint16_t Variable(std::uint8_t kind, std::size_t length, std::uint8_t fill,
                           std::span<const std::uint8_t> tail = {});
    std::uint16_t Array(std::uint8_t kind, std::size_t element_length, std::uint16_t count,
                        std::uint8_t fill, std::span<const std::uint8_t> tail,
                        std::size_t entry_length);
    std::uint16_t NamedField(std::string_view name, std::uint16_t symbol);
    std::size_t EntryAt(std::uint16_t symbol) const { return symbol & 0x7FFF; }
    void CountField(std::uint16_t symbol);

    struct OpenGroup {
        std::size_t entry;
        std::uint32_t start;
        std::uint16_t fields = 0;
        std::optional<std::uint32_t> saved_cursor;
        bool has_saved_cursor = false;
    };
    struct OpenFile {
        std::size_t entry;
        FileSpec desc;
        std::vector<std::string> field_names;
        std::string memo_name;
        bool in_record = false;
    };

    bool global_;
    std::vector<std::uint8_t> table_;
    std::vector<std::uint8_t> data_;
    std::optional<std::uint32_t> cursor_;  // allocation inside an overlaid group
    std::vector<OpenGroup> groups_;
    std::optional<OpenFile> file_;
    // Array descriptions waiting for Finish: the entry's offset and the bytes.
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> descriptions_;
};

}  // namespace vdr
