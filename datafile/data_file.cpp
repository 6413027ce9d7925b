// Construction of the run-time file record from its declaration.
//
// Everything the header will later confirm or replace starts as the declaration
// says, so CREATE can write a header from a fresh `DataFile` directly.
#include "datafile/data_file.h"

#include "datafile/commit_log.h"
#include "datafile/file_statements.h"
#include "datafile/set_sharing.h"

namespace vdr::datafile {

DataFile::DataFile(const FileDeclaration& declaration, std::span<std::uint8_t> record_buffer,
                   std::span<std::uint8_t> memo_buffer)
    : decl(&declaration), record(record_buffer), memo(memo_buffer) {
    ResetFromDeclaration();
}

std::uint8_t ReadWriteMode() {
    return dos::DosVersion().major >= 3
               ? static_cast<std::uint8_t>(dos::kReadWrite | dos::kDenyNone)
               : static_cast<std::uint8_t>(dos::kReadWrite);
}

std::uint8_t DataFile::SetMode() const {
    const std::uint8_t mode = ReadWriteMode();
    return IsReadOnly() ? static_cast<std::uint8_t>(mode & ~dos::kAccessMask) : mode;
}

DataFile::~DataFile() {
    if (!IsOpen()) return;
    try {
        CloseFile(*this);
    } catch (...) {
        // Nothing can be reported from here; the handles are closed either way.
    }
}

void DataFile::ResetFromDeclaration() {
    const FileDeclaration& declaration = *decl;
    attributes = declaration.attributes;
    descriptor_length = declaration.DescriptorLength();
    data_offset = declaration.DataOffset();
    field_count = static_cast<std::uint16_t>(declaration.fields.size());
    picture_count = static_cast<std::uint16_t>(declaration.pictures.size());
    array_count = static_cast<std::uint16_t>(declaration.arrays.size());
    record_length = static_cast<std::uint16_t>(declaration.StoredRecordLength());
    key_count = static_cast<std::uint8_t>(declaration.keys.size());
    memo_length = 0;
    memo_word2 = 0;
    if (declaration.memo) {
        memo_length = declaration.memo->length;
        memo_word2 = declaration.memo->second_word;
    }
    owner_key = 0;
    open_state = 0;
    flags = 0;
    prefix.fill(0);
    current_record = 0;
    sequence_position = 0;
    sequence_kind = SequenceKind::kNone;
    sequence_key = -1;
    record_count = 0;
    deleted_count = 0;
    chain_head = 0;
    highest_live = 0;
    lowest_live = 0;
    change_time = 0;
    change_date = 0;
    header_rolled_back = false;
    cache = RecordCache{};
}

}  // namespace vdr::datafile
