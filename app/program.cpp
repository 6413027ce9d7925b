// The vendor directory's start: globals, procedures, the file binding, start-up.
#include "app/program.h"

#include <cstring>
#include <memory>

#include "app/globals.h"
#include "app/vdr1.h"
#include "app/vendor_file.h"
#include "core/symbol_builder.h"
#include "datafile/data_file.h"
#include "runtime/engines.h"
#include "runtime/file_statements.h"
#include "runtime/procedures.h"
#include "runtime/start_up.h"

namespace vdr::app {
namespace {

// A procedure's local table: its header (no parameters) and nothing else yet.
SymbolSpace LocalSpace(std::uint16_t own_global_symbol) {
    SymbolBuilder b;
    b.ProcedureHeader(own_global_symbol, {});
    return b.Finish();
}

}  // namespace

int RunVendorDirectory(const std::vector<std::string>& args) {
    // Everything the run needs lives here until the program ends; the data file
    // engine keeps the addresses of the file record and of its buffers.
    auto globals = std::make_unique<Globals>(BuildGlobals());
    Globals& g = *globals;
    SymbolSpace vdr1_local = LocalSpace(g.vdr1_proc);

    runtime::Procedures().Clear();
    const std::uint32_t vdr1_ref =
        runtime::Procedures().Register({"VDR1", &vdr1_local, [&g] { Vdr1(g); }});
    WriteLong(g.space.data.data() + g.vdr1_row + runtime::kCodeReference, vdr1_ref);

    auto file =
        std::make_unique<datafile::DataFile>(VendorFile(), g.RecordBuffer(), g.MemoBuffer());
    file->symbol = g.file;
    runtime::UnbindAllFiles();
    runtime::BindFile(g.file, *file);
    for (std::size_t k = 0; k < g.keys.size(); ++k) {
        runtime::BindKey(g.keys[k], datafile::KeyRef{file.get(), static_cast<int>(k)});
    }

    runtime::InstallEngines();
    const int code = runtime::StartUp(args, runtime::MainModuleEntry(&g.space));
    runtime::UnbindAllFiles();
    return code;
}

}  // namespace vdr::app
