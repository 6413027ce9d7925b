// The global symbol table of the vendor directory, declared through the table
// builder so that the bytes are exactly those of the stored layout.
#include "app/globals.h"

#include <cstring>
#include <vector>

#include "app/browse_layouts.h"
#include "app/vendor_file.h"
#include "core/symbol_builder.h"
#include "runtime/procedures.h"

namespace vdr::app {

std::span<std::uint8_t> Globals::RecordBuffer() {
    return {space.data.data() + record_data, kVendorRecordSize};
}

std::span<std::uint8_t> Globals::MemoBuffer() {
    return {space.data.data() + memo_data, kVendorMemoSize};
}

Globals BuildGlobals() {
    Globals g;
    SymbolBuilder b(true);

    // Program entry and procedure table: one module row and one procedure row for
    // every procedure built so far (the row count is patched once known).
    g.program = b.ProgramEntry(0, 0);
    const std::uint32_t module_row = b.Data(runtime::kProcedureEntrySize, 0);
    const std::uint16_t vdr1_module = b.Module(2, module_row);
    g.vdr1_row = static_cast<std::uint32_t>(b.Data(runtime::kProcedureEntrySize, 0));
    g.vdr1_proc = b.ProcedureEntry(0xFFFF, g.vdr1_row, vdr1_module);
    g.g_openfiles_row = static_cast<std::uint32_t>(b.Data(runtime::kProcedureEntrySize, 0));
    g.g_openfiles_proc = b.ProcedureEntry(0xFFFF, g.g_openfiles_row, vdr1_module);
    const std::uint32_t menu_module_row = b.Data(runtime::kProcedureEntrySize, 0);
    const std::uint16_t menu_module = b.Module(1, menu_module_row);
    g.main_menu_row = static_cast<std::uint32_t>(b.Data(runtime::kProcedureEntrySize, 0));
    g.main_menu_proc = b.ProcedureEntry(0xFFFF, g.main_menu_row, menu_module);
    const std::uint32_t browse_module_row = b.Data(runtime::kProcedureEntrySize, 0);
    const std::uint16_t browse_module = b.Module(6, browse_module_row);
    for (std::size_t i = 0; i < g.browse_procs.size(); ++i) {
        g.browse_rows[i] = static_cast<std::uint32_t>(b.Data(runtime::kProcedureEntrySize, 0));
        g.browse_procs[i] = b.ProcedureEntry(0xFFFF, g.browse_rows[i], browse_module);
    }
    const std::uint32_t form_module_row = b.Data(runtime::kProcedureEntrySize, 0);
    const std::uint16_t form_module = b.Module(2, form_module_row);
    g.upd_vdr1_row = static_cast<std::uint32_t>(b.Data(runtime::kProcedureEntrySize, 0));
    g.upd_vdr1_proc = b.ProcedureEntry(0xFFFF, g.upd_vdr1_row, form_module);
    g.add_notes_row = static_cast<std::uint32_t>(b.Data(runtime::kProcedureEntrySize, 0));
    g.add_notes_proc = b.ProcedureEntry(0xFFFF, g.add_notes_row, form_module);
    b.SetWord(g.program, 1, g.vdr1_proc);
    b.SetWord(g.program, 3, 15);  // rows: 4 modules, 11 procedures
    g.help_file = b.StringConst("Vdr1.hlp");

    // The vendor file, field for field as its declaration gives it.
    const datafile::FileDeclaration& decl = VendorFile();
    g.file_name = b.StringConst(decl.name);
    g.file = b.BeginFile({decl.label, g.file_name, decl.prefix, decl.prefix_extra, decl.record_name,
                          decl.attributes});
    g.record_data = b.NextData();
    for (std::size_t i = 0; i < decl.fields.size(); ++i) {
        const datafile::FieldDeclaration& f = decl.fields[i];
        g.fields[i] = f.type == datafile::kFieldDecimal
                          ? b.DecimalField(f.name, f.digits, f.places)
                          : b.StringField(f.name, static_cast<std::uint8_t>(f.length));
    }
    g.record = b.EndRecord();
    for (std::size_t k = 0; k < decl.keys.size(); ++k) {
        std::vector<std::uint16_t> components;
        for (const datafile::KeyComponent& c : decl.keys[k].components) {
            components.push_back(g.fields[c.field - 1]);
        }
        g.keys[k] = b.Key(decl.keys[k].name, decl.keys[k].flags, components);
    }
    g.memo_data = b.NextData();
    g.memo =
        b.Memo(decl.memo->name, decl.memo->length, decl.memo->line_width, decl.memo->second_word);
    b.BeginGroup(g.memo_data);
    g.memo_lines = b.StringArray(kVendorMemoLineWidth, kVendorMemoLines);
    b.EndGroup();
    b.EndFile();

    g.entry_mode = b.ShortVar();
    g.report_group = b.BeginGroup();
    b.StringVar(30);
    b.DecimalVar(3, 0);
    b.DecimalVar(3, 0);
    b.StringVar(30);
    b.StringVar(8);
    g.message = b.StringVar(30);
    b.StringVar(30);
    b.EndGroup();

    g.space = b.Finish();
    std::memcpy(g.space.data.data() + module_row, "VDR1.PRO", 8);
    std::memcpy(g.space.data.data() + g.vdr1_row, "VDR1", 4);
    std::memcpy(g.space.data.data() + g.g_openfiles_row, "G_OPENFILES", 11);
    std::memcpy(g.space.data.data() + menu_module_row, "VDR101.PRO", 10);
    std::memcpy(g.space.data.data() + g.main_menu_row, "MAIN_MENU", 9);
    std::memcpy(g.space.data.data() + browse_module_row, "VDR102.PRO", 10);
    for (std::size_t i = 0; i < g.browse_rows.size(); ++i) {
        const std::string_view name = BrowseLayouts()[i].name;
        std::memcpy(g.space.data.data() + g.browse_rows[i], name.data(), name.size());
    }
    std::memcpy(g.space.data.data() + form_module_row, "VDR114.PRO", 10);
    std::memcpy(g.space.data.data() + g.upd_vdr1_row, "UPD_VDR1", 8);
    std::memcpy(g.space.data.data() + g.add_notes_row, "ADD_NOTES", 9);
    return g;
}

}  // namespace vdr::app
