// The file statements: OPEN, CREATE, CLOSE, SET, NEXT, PREVIOUS, SKIP, GET, ADD,
// PUT, DELETE, EOF, BOF, POINTER and RECORDS, named as the statements name them.
//
// Each works on a `DataFile` (a file symbol) or on a `KeyRef` (a key symbol: the
// file and the key's position in its declaration). Every statement first sets the
// engine error code to 0; a soft outcome leaves its number there and returns, a
// raised one leaves as a `RuntimeError` with the file's path or the statement's
// caption as its text.
//
// Invariants kept across statements:
// - the header on disk equals the file's header copies after every ADD, DELETE
//   and every PUT that changed a key;
// - the record buffer changes only when a live record was read whole;
// - a failing open leaves the file closed and nothing of it in the FileOpenTable.
#pragma once

#include <cstdint>
#include <string_view>

#include "datafile/data_file.h"

namespace vdr::datafile {

// A key or index of a file, as a key symbol names it.
struct KeyRef {
    DataFile* file = nullptr;
    int index = 0;  // 0-based position among the file's keys and indexes
};

// The start value of SET(key, key): the key value is built from the record buffer,
// with `record` as the tie-break among equal values when non-zero.
struct StartValue {
    std::uint32_t record = 0;
};

// OPEN and CREATE return the engine error code they leave.
int OpenFile(DataFile& file, OpenMode mode = kOpenStatement);
int CreateFile(DataFile& file);
int CloseFile(DataFile& file);

// SET(file), SET(file, n), SET(file, key [, record]).
void SetPosition(DataFile& file);
void SetPosition(DataFile& file, std::uint32_t start_record);
void SetPosition(DataFile& file, KeyRef start_key, std::uint32_t record = 0);
// SET(key), SET(key, key [, record]), SET(key, n).
void SetPosition(KeyRef key);
void SetPosition(KeyRef key, StartValue start);
void SetPosition(KeyRef key, std::uint32_t ordinal);

void NextRecord(DataFile& file);
void PreviousRecord(DataFile& file);
void SkipRecords(DataFile& file, std::int32_t count);

// GET(file, n), GET(file, key), GET(key, n).
void GetRecord(DataFile& file, std::uint32_t record);
void GetRecord(DataFile& file, KeyRef key);
void GetRecord(KeyRef key, std::uint32_t ordinal);

void AddRecord(DataFile& file);
void PutRecord(DataFile& file);
void DeleteRecord(DataFile& file);

// HOLD: the current record is held for this copy (until released, another is
// held, or the file is closed), so no other copy that shares the set changes
// or deletes it; it is read again when another copy changed it since it was
// read. Returns (and leaves) 0, 43 when another copy holds it, or 33 when
// there is no current record or another copy deleted it.
int HoldRecord(DataFile& file);
// RELEASE: the hold ends.
void ReleaseRecord(DataFile& file);

bool AtEndOfFile(DataFile& file);
bool AtStartOfFile(DataFile& file);
std::uint32_t RecordPointer(DataFile& file);
std::uint32_t RecordPointer(KeyRef key);
std::uint32_t RecordCount(DataFile& file);
std::uint32_t RecordCount(KeyRef key);

// A statement given a symbol of the wrong kind: raises 47 with its caption.
[[noreturn]] void RaiseWrongKind(std::string_view caption);

// Program end: closes every file still in the FileOpenTable.
void CloseAllFiles();

}  // namespace vdr::datafile
