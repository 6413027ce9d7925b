// File statements: symbol binding, operand reading and the engine calls.
#include "runtime/file_statements.h"

#include <map>

#include "core/conversion.h"
#include "core/eval_stack.h"
#include "datafile/engine_error.h"
#include "datafile/node_cache.h"
#include "datafile/rebuild.h"
#include "runtime/context.h"
#include "runtime/runtime_state.h"

namespace vdr::runtime {
namespace {

// Carries out file statements by translating symbols into bound data files and keys and calling
// the data file engine on them. BindFile and BindKey fill two maps in the runtime's engine state,
// and FileOf and KeyOf look symbols up there or raise the wrong-kind error. Each statement makes
// its engine call inside Run, which clears the error codes first and copies the engine's code back
// at the end. Queries push their answer on the integer stack once Run has returned. Binding must
// come before use, and a bound file must outlive its binding.
std::map<std::uint16_t, datafile::DataFile*>& Files() {
    return RuntimeEngine().files;
}
std::map<std::uint16_t, datafile::KeyRef>& Keys() {
    return RuntimeEngine().keys;
}

std::uint16_t Sym(Symbol arg) {
    return arg.Number();
}

// Only the key map is consulted, so a symbol bound both ways counts as a key. An unbound symbol
// counts as a file here and is then rejected by FileOf.
bool IsKey(Symbol symbol) {
    return Keys().count(Sym(symbol)) != 0;
}

// The dereference relies on RaiseWrongKind leaving by an exception. The caption names the
// statement for that error.
datafile::DataFile& FileOf(Symbol symbol, std::string_view caption) {
    datafile::DataFile* f = BoundFile(symbol);
    if (f == nullptr) datafile::RaiseWrongKind(caption);
    return *f;
}

// A KeyRef whose file is null is the mark of an unbound key, as returned by BoundKey.
datafile::KeyRef KeyOf(Symbol symbol, std::string_view caption) {
    const datafile::KeyRef k = BoundKey(symbol);
    if (k.file == nullptr) datafile::RaiseWrongKind(caption);
    return k;
}

// Every statement leaves the engine's result as the runtime's error code.
void Settle() {
    State().error_code = datafile::ErrorCode();
}

// Runs a statement with the error code cleared first and settled after, also when
// it raises (the halt reason then replaces it).
template <typename F>
auto Run(F&& statement) {
    // Both codes are cleared, the engine's and the runtime's, so a result left by the previous
    // statement cannot be taken for this one's.
    datafile::ResetErrorCode();
    State().error_code = 0;
    // The destructor runs on a normal return and during unwinding alike, so the engine's code is
    // copied on both paths. On a normal return the result has already been computed by then.
    struct Settler {
        ~Settler() { Settle(); }
    } settler;
    return statement();
}

}  // namespace

void BindFile(Symbol file_symbol, datafile::DataFile& file) {
    // Stores the address only; the map does not own the file. Binding the same symbol again
    // replaces the pointer.
    Files()[Sym(file_symbol)] = &file;
}
void BindKey(Symbol key_symbol, datafile::KeyRef key) {
    Keys()[Sym(key_symbol)] = key;
}
// Empties the maps without calling the engine, so nothing is closed here.
void UnbindAllFiles() {
    Files().clear();
    Keys().clear();
}

// Uses find rather than the index operator, which would add a null entry for each unknown symbol.
datafile::DataFile* BoundFile(Symbol symbol) {
    const auto it = Files().find(Sym(symbol));
    return it == Files().end() ? nullptr : it->second;
}

datafile::KeyRef BoundKey(Symbol symbol) {
    const auto it = Keys().find(Sym(symbol));
    return it == Keys().end() ? datafile::KeyRef{} : it->second;
}

void OpenFile(Symbol file) {
    // The symbol is looked up inside Run, so a wrong-kind error also passes through the clearing
    // and settling of the codes.
    Run([&] { return datafile::OpenFile(FileOf(file, datafile::caption::kOpen)); });
}

void CreateFile(Symbol file) {
    Run([&] { return datafile::CreateFile(FileOf(file, datafile::caption::kCreate)); });
}

void BuildKeys(Symbol file) {
    Run([&] {
        // Both returns must have the same type, because the lambda's return type is deduced from
        // them.
        if (IsKey(file)) return datafile::BuildKeys(KeyOf(file, datafile::caption::kBuild));
        return datafile::BuildKeys(FileOf(file, datafile::caption::kBuild));
    });
}

// The operands select one of six engine calls: a key or a file, each with no value, with a key
// symbol or with a number. The record operand matters only in the two forms that pass a key symbol
// as the value; the others ignore it.
void SetPosition(Symbol key_or_file, Symbol value, Symbol record) {
    // The record operand is resolved first: it was computed last.
    const std::uint32_t rec = record.IsNone() ? 0 : static_cast<std::uint32_t>(LongOf(record));
    Run([&] {
        if (IsKey(key_or_file)) {
            const datafile::KeyRef key = KeyOf(key_or_file, datafile::caption::kSet);
            if (value.IsNone()) {
                datafile::SetPosition(key);
            } else if (Sym(value) == Sym(key_or_file)) {
                // Naming the key itself as the value means its value in the record buffer. With a
                // record operand of 12 the engine gets StartValue{12}; without one it gets
                // StartValue{0}.
                datafile::SetPosition(key, datafile::StartValue{rec});
            } else {
                datafile::SetPosition(key, static_cast<std::uint32_t>(LongOf(value)));
            }
            return;
        }
        datafile::DataFile& f = FileOf(key_or_file, datafile::caption::kSet);
        if (value.IsNone()) {
            datafile::SetPosition(f);
        } else if (IsKey(value)) {
            // The key test must come before LongOf, which would otherwise try to read the key
            // symbol as a number.
            datafile::SetPosition(f, KeyOf(value, datafile::caption::kSet), rec);
        } else {
            datafile::SetPosition(f, static_cast<std::uint32_t>(LongOf(value)));
        }
    });
}

void NextRecord(Symbol file) {
    Run([&] { datafile::NextRecord(FileOf(file, datafile::caption::kNext)); });
}

void PreviousRecord(Symbol file) {
    Run([&] { datafile::PreviousRecord(FileOf(file, datafile::caption::kPrevious)); });
}

void GetRecord(Symbol file_or_key, Symbol record_or_key) {
    Run([&] {
        // A key as first operand takes the number as an ordinal in that key. For a file, the
        // second operand decides: a bound key passes that key on, anything else is read as a
        // record number.
        if (IsKey(file_or_key)) {
            const datafile::KeyRef key = KeyOf(file_or_key, datafile::caption::kGet);
            datafile::GetRecord(key, static_cast<std::uint32_t>(LongOf(record_or_key)));
            return;
        }
        datafile::DataFile& f = FileOf(file_or_key, datafile::caption::kGet);
        if (IsKey(record_or_key)) {
            datafile::GetRecord(f, KeyOf(record_or_key, datafile::caption::kGet));
        } else {
            datafile::GetRecord(f, static_cast<std::uint32_t>(LongOf(record_or_key)));
        }
    });
}

void AddRecord(Symbol file) {
    Run([&] { datafile::AddRecord(FileOf(file, datafile::caption::kAdd)); });
}

void PutRecord(Symbol file) {
    Run([&] { datafile::PutRecord(FileOf(file, datafile::caption::kPut)); });
}

void DeleteRecord(Symbol file) {
    Run([&] { datafile::DeleteRecord(FileOf(file, datafile::caption::kDelete)); });
}

void HoldRecord(Symbol file) {
    // HOLD has no caption of its own here and shares the one of PUT, as does ReleaseRecord, so a
    // wrong-kind error from either carries that caption.
    Run([&] { datafile::HoldRecord(FileOf(file, datafile::caption::kPut)); });
}

void ReleaseRecord(Symbol file) {
    Run([&] { datafile::ReleaseRecord(FileOf(file, datafile::caption::kPut)); });
}

void SkipRecords(Symbol file, Symbol count) {
    // Read before Run clears the codes, and kept signed, so a negative count reaches the engine as
    // such.
    const std::int32_t n = LongOf(count);
    Run([&] { datafile::SkipRecords(FileOf(file, datafile::caption::kSkip), n); });
}

void RecordCount(Symbol file_or_key) {
    // The count is held in a local and pushed only after Run has settled the error code. If the
    // statement raises, nothing is pushed and the integer stack gains no entry.
    const std::uint32_t n = Run([&] {
        if (IsKey(file_or_key)) return datafile::RecordCount(KeyOf(file_or_key, "RECORDS"));
        return datafile::RecordCount(FileOf(file_or_key, "RECORDS"));
    });
    Stacks().PushInteger(static_cast<std::int32_t>(n));
}

// Takes a key or a file like RecordCount, and likewise pushes only after a normal return.
void RecordPointer(Symbol file) {
    const std::uint32_t n = Run([&] {
        if (IsKey(file)) return datafile::RecordPointer(KeyOf(file, datafile::caption::kPointer));
        return datafile::RecordPointer(FileOf(file, datafile::caption::kPointer));
    });
    Stacks().PushInteger(static_cast<std::int32_t>(n));
}

void AtEndOfFile(Symbol file) {
    const bool end =
        Run([&] { return datafile::AtEndOfFile(FileOf(file, datafile::caption::kEof)); });
    // The condition becomes the integer 1 or 0, since logical results travel on the integer stack
    // too.
    Stacks().PushInteger(end ? 1 : 0);
}

void AtStartOfFile(Symbol file) {
    const bool start =
        Run([&] { return datafile::AtStartOfFile(FileOf(file, datafile::caption::kBof)); });
    Stacks().PushInteger(start ? 1 : 0);
}

void OpenKeyCache(Symbol key, Symbol share) {
    Operand op = ResolveOperand(Context(), Sym(share), true);
    // The share is read as a real, so fractions survive; LongOf would give a whole number. This
    // happens before Run, while the key is checked inside it.
    const double s = ReadReal(Context(), op);
    Run([&] {
        const datafile::KeyRef k = KeyOf(key, datafile::caption::kCache);
        datafile::CacheKeyNodes(k, s);
    });
}

void ReleaseKeyCache(Symbol key) {
    // Needs a symbol bound as a key; a file symbol ends in the wrong-kind error, because KeyOf
    // does not look at the file map.
    Run([&] {
        const datafile::KeyRef k = KeyOf(key, datafile::caption::kCache);
        datafile::FreeKeyCache(k);
    });
}

}  // namespace vdr::runtime
