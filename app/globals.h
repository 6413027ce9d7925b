// The program's global symbol table and data area: the program entry, the
// procedure table (made from the procedure registry: a module row for every
// module of a registered procedure and a 32-byte row per procedure), the vendor
// file `VDR1` with its record, keys and memo, and the global work variables the
// procedures share.
//
// Invariants: built once, before start-up; the data area never moves afterwards,
// so the record buffer and the memo buffer the data file engine holds stay valid
// for the whole run. Every variable has one home: its bytes in this data area.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/procedure.h"
#include "core/symbol_reference.h"
#include "core/symbol_table.h"

namespace vdr::app {

struct Globals {
    SymbolSpace space;

    // A registered procedure: its row in the registry, its global procedure entry
    // and its 32-byte row in the data area.
    struct Procedure {
        const ProcedureRow* row = nullptr;
        Symbol symbol;
        std::uint32_t data = 0;
    };

    Symbol program{0};  // the program entry (offset 0)
    std::vector<Procedure> procedures;
    Symbol help_file;  // the string constant "Vdr1.hlp"

    // The vendor file.
    Symbol file;
    Symbol file_name;  // the string constant "VDR1.DAT"
    Symbol record;     // the record group "RECORD"
    std::array<Symbol, 17> fields{};
    std::array<Symbol, 7> keys{};
    Symbol memo;
    Symbol memo_lines;              // the notes page: 20 strings of 60
    std::uint32_t record_data = 0;  // offset of the record in the data area
    std::uint32_t memo_data = 0;    // offset of the memo variable

    // Global work variables: the browses' entry mode, and the report settings
    // that the reports menu and the destination window fill.
    Symbol entry_mode;
    Symbol report_group;
    Symbol destination;                 // string 30: a file or device, blank the standard printer
    Symbol line_counter, page_counter;  // 3-digit decimals the reports keep
    Symbol selection;                   // string 30: the value a report's key field must equal
    Symbol message;                     // the form's message line, 30 characters

    // Find (FIND_TEXT and the browses): the text, kept from one find to the next;
    // the key of the browse (its place among `keys`); 1 to search again at once
    // (F3), 0 to ask first; the record the search starts after, and the record
    // found (0: none).
    Symbol find_text;    // string 30
    Symbol find_key;     // short
    Symbol find_again;   // short
    Symbol find_record;  // long

    std::span<std::uint8_t> RecordBuffer();
    std::span<std::uint8_t> MemoBuffer();
    // The procedure entry of a registered procedure (nullopt when the program
    // has none of that name).
    std::optional<Symbol> FindProcedure(std::string_view name) const;
};

// Builds a fresh global table with the procedures of `procedures` (the registry's
// by default; the tests build their own).
Globals BuildGlobals(std::span<const ProcedureRow> procedures = ProgramProcedures());

}  // namespace vdr::app
