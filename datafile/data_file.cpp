// Construction of the run-time file record from its declaration.
//
// Everything the header will later confirm or replace starts as the declaration
// says, so CREATE can write a header from a fresh `DataFile` directly.
#include "datafile/data_file.h"

namespace vdr::datafile {

DataFile::DataFile(const FileDeclaration& declaration, std::span<std::uint8_t> record_buffer,
                   std::span<std::uint8_t> memo_buffer)
    : decl(&declaration), record(record_buffer), memo(memo_buffer) {
    attributes = declaration.attributes;
    descriptor_length = declaration.DescriptorLength();
    data_offset = declaration.DataOffset();
    field_count = static_cast<std::uint16_t>(declaration.fields.size());
    picture_count = static_cast<std::uint16_t>(declaration.pictures.size());
    array_count = static_cast<std::uint16_t>(declaration.arrays.size());
    record_length = static_cast<std::uint16_t>(declaration.StoredRecordLength());
    key_count = static_cast<std::uint8_t>(declaration.keys.size());
    if (declaration.memo) {
        memo_length = declaration.memo->length;
        memo_word2 = declaration.memo->second_word;
    }
}

}  // namespace vdr::datafile
