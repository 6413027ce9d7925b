// The program's global symbol table and data area: the program entry, the
// procedure table (a module row for every module with a built procedure and a
// 32-byte row per procedure), the vendor file `VDR1` with its record, keys and
// memo, and the global work variables the procedures share.
//
// Invariants: built once, before start-up; the data area never moves afterwards,
// so the record buffer and the memo buffer the data file engine holds stay valid
// for the whole run. Every variable has one home: its bytes in this data area.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/symbol_table.h"

namespace vdr::app {

struct Globals {
    SymbolSpace space;

    std::uint16_t program = 0;    // the program entry (offset 0)
    std::uint16_t vdr1_proc = 0;  // the procedure entry of VDR1
    std::uint32_t vdr1_row = 0;   // its 32-byte row in the data area
    std::uint16_t g_openfiles_proc = 0;
    std::uint32_t g_openfiles_row = 0;
    std::uint16_t main_menu_proc = 0;
    std::uint32_t main_menu_row = 0;
    std::uint16_t upd_vdr1_proc = 0;
    std::uint32_t upd_vdr1_row = 0;
    std::uint16_t add_notes_proc = 0;
    std::uint32_t add_notes_row = 0;
    std::uint16_t help_file = 0;  // the string constant "Vdr1.hlp"
    // The six browses, in main menu order, and their rows.
    std::array<std::uint16_t, 6> browse_procs{};
    std::array<std::uint32_t, 6> browse_rows{};

    // The vendor file.
    std::uint16_t file = 0;
    std::uint16_t file_name = 0;  // the string constant "VDR1.DAT"
    std::uint16_t record = 0;     // the record group "RECORD"
    std::array<std::uint16_t, 17> fields{};
    std::array<std::uint16_t, 7> keys{};
    std::uint16_t memo = 0;
    std::uint16_t memo_lines = 0;   // the notes page: 20 strings of 60
    std::uint32_t record_data = 0;  // offset of the record in the data area
    std::uint32_t memo_data = 0;    // offset of the memo variable

    // Global work variables: the browses' entry mode, and the report settings
    // that the reports menu and the destination window fill.
    std::uint16_t entry_mode = 0;
    std::uint16_t report_group = 0;
    std::uint16_t message = 0;  // the form's message line, 30 characters

    std::span<std::uint8_t> RecordBuffer();
    std::span<std::uint8_t> MemoBuffer();
};

// Builds a fresh global table (the tests build their own).
Globals BuildGlobals();

}  // namespace vdr::app
