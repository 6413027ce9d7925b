// The file statements as the procedures call them: a file or key symbol, and
// operands for record numbers, counts and start values. Each runs the data file
// engine's statement on the `DataFile` bound to the symbol and leaves the engine's
// result in the runtime's error code; soft results (end of file, record not found,
// duplicate key) do not stop the program, raised errors unwind as `RuntimeError`s.
//
// Invariants: a symbol is bound to one file or one key before any statement names
// it (the application binds its file and keys at start); an unbound symbol is the
// engine's wrong-kind error (47). The error code is cleared by every statement.
#pragma once

#include <cstdint>

#include "core/symbol_reference.h"
#include "datafile/file_statements.h"

namespace vdr::runtime {

// Binds a global or local file symbol to its open-file record, and a key symbol to
// its key. Rebinding replaces; `UnbindAllFiles` forgets them all.
void BindFile(Symbol file_symbol, datafile::DataFile& file);
void BindKey(Symbol key_symbol, datafile::KeyRef key);
void UnbindAllFiles();
// The file or key bound to a symbol (nullptr / a key with no file when unbound).
datafile::DataFile* BoundFile(Symbol symbol);
datafile::KeyRef BoundKey(Symbol symbol);

void OpenFile(Symbol file);
void CreateFile(Symbol file);
void BuildKeys(Symbol file);
// key or file; value -1 (start of the order), the key symbol itself (the key value
// of the record buffer) or a number operand; record -1 or a record number operand.
void SetPosition(Symbol key_or_file, Symbol value = kNone, Symbol record = kNone);
void NextRecord(Symbol file);
void PreviousRecord(Symbol file);
// file with a record number operand or a key symbol; key with an ordinal operand.
void GetRecord(Symbol file_or_key, Symbol record_or_key);
void AddRecord(Symbol file);
void PutRecord(Symbol file);
void DeleteRecord(Symbol file);
void SkipRecords(Symbol file, Symbol count);
// HOLD of the record last read, for a change or delete beside other programs
// that share the file set (0, 43 or 33 as the error code); RELEASE ends it.
void HoldRecord(Symbol file);
void ReleaseRecord(Symbol file);
// Push on the integer stack.
void RecordCount(Symbol file_or_key);
void RecordPointer(Symbol file);
void AtEndOfFile(Symbol file);
void AtStartOfFile(Symbol file);
// The key caches: `share` is a real operand (the browses pass 0.25). Each write has
// already gone to the key file, so releasing a cache writes nothing back.
void OpenKeyCache(Symbol key, Symbol share);
void ReleaseKeyCache(Symbol key);

}  // namespace vdr::runtime
