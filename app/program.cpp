// The vendor directory's start: globals, procedures, the file binding, start-up.
#include "app/program.h"

#include <cstring>
#include <memory>

#include "app/globals.h"
#include "app/procedure.h"
#include "app/vendor_file.h"
#include "core/symbol_builder.h"
#include "datafile/data_file.h"
#include "runtime/dump.h"
#include "runtime/engine_states.h"
#include "runtime/file_statements.h"
#include "runtime/procedures.h"
#include "runtime/start_up.h"

namespace vdr::app {

namespace {

// Every registered procedure's local table, and its header in the runtime's
// procedure table: each row's code reference names its registered code.
std::vector<std::unique_ptr<ProcedureLocals>> RegisterProcedures(
    Globals& g, const std::function<void(Globals&)>& main) {
    std::vector<std::unique_ptr<ProcedureLocals>> locals;
    runtime::Procedures().Clear();
    for (const Globals::Procedure& p : g.procedures) {
        ProcedureLocals& l = *locals.emplace_back(p.row->build(g, p.symbol));
        std::function<void()> code = [&g, &l, body = p.row->body] { body(g, l); };
        if (main && &p == &g.procedures.front()) {
            code = [&g, &main] {
                main(g);
                runtime::ReturnFromProcedure();
            };
        }
        const std::uint32_t ref = runtime::Procedures().Register(
            {std::string(p.row->name), &l.space, std::move(code), &l.pool});
        WriteLong(g.space.data.data() + p.data + runtime::kCodeReference, ref);
    }
    return locals;
}

// The dump names each open file by what it is to the vendor file: the data file
// with its open state and attributes, its memo file, its key files; any other
// file (a report's output, a transaction's log) is of no kind.
class VendorFileDescriber final : public runtime::OpenFileDescriber {
  public:
    explicit VendorFileDescriber(const datafile::DataFile& file) : file_(file) {}

    runtime::OpenFileDescription Describe(const datafile::FileOpenTable::Entry& e) const override {
        runtime::OpenFileDescription d;
        if (e.handle == file_.handle) {
            d.kind = kKindFile;
            d.open_state = file_.open_state;
            d.attributes = file_.attributes;
        } else if (e.handle == file_.memo_handle) {
            d.kind = kKindMemo;
        } else {
            for (const datafile::KeyControl& k : file_.keys) {
                if (e.handle == k.handle) d.kind = kKindKey;
            }
        }
        return d;
    }

  private:
    const datafile::DataFile& file_;
};

}  // namespace

int RunVendorDirectory(const std::vector<std::string>& args,
                       const std::function<void(Globals&)>& main) {
    // Everything the run needs lives here until the program ends: the engines'
    // states first, then what the procedures and the data file engine point into
    // (the engine keeps the addresses of the file record and of its buffers).
    const runtime::EngineStates engine_states;
    auto globals = std::make_unique<Globals>(BuildGlobals());
    Globals& g = *globals;
    const auto locals = RegisterProcedures(g, main);

    auto file =
        std::make_unique<datafile::DataFile>(VendorFile(), g.RecordBuffer(), g.MemoBuffer());
    file->symbol = g.file.Argument();
    runtime::UnbindAllFiles();
    runtime::BindFile(g.file, *file);
    for (std::size_t k = 0; k < g.keys.size(); ++k) {
        runtime::BindKey(g.keys[k], datafile::KeyRef{file.get(), static_cast<int>(k)});
    }

    const VendorFileDescriber describer(*file);
    const runtime::OpenFileDescriberRegistration described(describer);
    const int code = runtime::StartUp(args, runtime::MainModuleEntry(&g.space));
    runtime::UnbindAllFiles();
    return code;
}

}  // namespace vdr::app
