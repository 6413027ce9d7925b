// The vendor directory's start: globals, procedures, the file binding, start-up.
#include "app/program.h"

#include <cstring>
#include <memory>

#include "app/add_notes.h"
#include "app/browse.h"
#include "app/g_openfiles.h"
#include "app/globals.h"
#include "app/main_menu.h"
#include "app/upd_vdr1.h"
#include "app/vdr1.h"
#include "app/vendor_file.h"
#include "core/symbol_builder.h"
#include "datafile/data_file.h"
#include "runtime/dump.h"
#include "runtime/engines.h"
#include "runtime/file_statements.h"
#include "runtime/procedures.h"
#include "runtime/start_up.h"

namespace vdr::app {

int RunVendorDirectory(const std::vector<std::string>& args) {
    // Everything the run needs lives here until the program ends; the data file
    // engine keeps the addresses of the file record and of its buffers.
    auto globals = std::make_unique<Globals>(BuildGlobals());
    Globals& g = *globals;
    Vdr1Locals vdr1 = BuildVdr1Locals(g.vdr1_proc);
    GOpenFilesLocals g_openfiles = BuildGOpenFilesLocals(g.g_openfiles_proc);
    MainMenuLocals main_menu = BuildMainMenuLocals(g.main_menu_proc);
    UpdVdr1Locals upd_vdr1 = BuildUpdVdr1Locals(g, g.upd_vdr1_proc);
    AddNotesLocals add_notes = BuildAddNotesLocals(g, g.add_notes_proc);

    // The procedure table: each row's code reference names its registered code.
    runtime::Procedures().Clear();
    auto define = [&g](std::uint32_t row, runtime::ProcedureHeader header) {
        const std::uint32_t ref = runtime::Procedures().Register(std::move(header));
        WriteLong(g.space.data.data() + row + runtime::kCodeReference, ref);
    };
    define(g.vdr1_row, {"VDR1", &vdr1.space, [&] { Vdr1(g, vdr1); }});
    define(g.g_openfiles_row,
           {"G_OPENFILES", &g_openfiles.space, [&] { GOpenFiles(g, g_openfiles); }});
    define(g.main_menu_row,
           {"MAIN_MENU", &main_menu.space, [&] { MainMenu(g, main_menu); }, &main_menu.pool});
    define(g.upd_vdr1_row,
           {"UPD_VDR1", &upd_vdr1.space, [&] { UpdVdr1(g, upd_vdr1); }, &upd_vdr1.pool});
    define(g.add_notes_row,
           {"ADD_NOTES", &add_notes.space, [&] { AddNotes(g, add_notes); }, &add_notes.pool});
    std::vector<std::unique_ptr<BrowseLocals>> browses;
    const BrowseCalls browse_calls{g.upd_vdr1_proc, g.add_notes_proc};
    for (std::size_t i = 0; i < g.browse_procs.size(); ++i) {
        browses.push_back(std::make_unique<BrowseLocals>(
            BuildBrowseLocals(BrowseLayouts()[i], g.browse_procs[i])));
        BrowseLocals& b = *browses.back();
        define(g.browse_rows[i],
               {std::string(b.layout->name), &b.space,
                [&g, &b, &browse_calls] { Browse(g, b, browse_calls); }, &b.pool});
    }

    auto file =
        std::make_unique<datafile::DataFile>(VendorFile(), g.RecordBuffer(), g.MemoBuffer());
    file->symbol = g.file;
    runtime::UnbindAllFiles();
    runtime::BindFile(g.file, *file);
    for (std::size_t k = 0; k < g.keys.size(); ++k) {
        runtime::BindKey(g.keys[k], datafile::KeyRef{file.get(), static_cast<int>(k)});
    }

    // The dump names each open file by what it is to the vendor file: the data
    // file with its open state and attributes, its memo file, its key files.
    runtime::SetOpenFileDescriber([&file](const datafile::FileOpenTable::Entry& e) {
        runtime::OpenFileDescription d;
        if (e.handle == file->handle) {
            d.kind = kKindFile;
            d.open_state = file->open_state;
            d.attributes = file->attributes;
        } else if (e.handle == file->memo_handle) {
            d.kind = kKindMemo;
        } else {
            for (const datafile::KeyControl& k : file->keys) {
                if (e.handle == k.handle) d.kind = kKindKey;
            }
        }
        return d;
    });
    runtime::InstallEngines();
    const int code = runtime::StartUp(args, runtime::MainModuleEntry(&g.space));
    runtime::SetOpenFileDescriber({});
    runtime::UnbindAllFiles();
    return code;
}

}  // namespace vdr::app
