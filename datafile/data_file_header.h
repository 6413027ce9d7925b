// The stored header of a data file and its descriptors, and owner scrambling.
//
// The header is one 85-byte unit at offset 0, followed by the field descriptors,
// the key descriptors with their components, the picture entries and the array
// entries. With the owner attribute, header bytes 4..84 and every descriptor are
// XOR-scrambled word by word with the `OwnerKey` (a final odd byte stays as it is);
// a key descriptor and its components are scrambled as one unit. The checksum of a
// scrambled header is the 16-bit sum of the 85 plain header bytes taken as bytes,
// with the checksum field counted as 0.
//
// Fixed once for every file this engine reads or writes:
// - the signature word is 0x3156 (the bytes "V1" at offset 0);
// - the OwnerKey sum starts from 0x5A3C.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "datafile/data_file.h"
#include "datafile/declaration.h"

namespace vdr::datafile {

constexpr std::uint16_t kDataFileSignature = 0x3156;
constexpr std::uint16_t kOwnerKeyInitial = 0x5A3C;

// The 85-byte `DataFileHeader` as it lies on disk (fields at the offsets below).
using DataFileHeader = std::array<std::uint8_t, kHeaderSize>;

// Stored sizes of the descriptors that follow the header.
constexpr int kFieldDescriptorSize = 27;  // `FieldDescriptor`
constexpr int kKeyDescriptorSize = 19;    // `KeyDescriptor`, then its components
constexpr int kKeyComponentSize = 6;      // `KeyComponent`

// Header field offsets.
namespace header {
constexpr int kSignature = 0;
constexpr int kAttributes = 2;
constexpr int kKeyCount = 4;
constexpr int kRecordCount = 5;
constexpr int kDeletedCount = 9;
constexpr int kFieldCount = 13;
constexpr int kPictureCount = 15;
constexpr int kArrayCount = 17;
constexpr int kRecordLength = 19;
constexpr int kDataOffset = 21;
constexpr int kHighestLive = 25;
constexpr int kLowestLive = 29;
constexpr int kChainHead = 33;
constexpr int kRecordName = 37;
constexpr int kMemoName = 49;
constexpr int kPrefix = 61;
constexpr int kPrefixExtra = 64;
constexpr int kMemoLength = 67;
constexpr int kMemoWord2 = 69;
constexpr int kTransactionMark = 71;
constexpr int kChangeTime = 75;
constexpr int kChangeDate = 79;
constexpr int kChecksum = 83;
}  // namespace header

// The OwnerKey of an owner string: the initial value plus, modulo 65536, every
// little-endian word of consecutive character pairs, trailing blanks removed
// first; a final odd character is not used.
std::uint16_t OwnerKeyOf(std::string_view owner);
// XORs each whole 16-bit word of `bytes` with `key`; its own inverse.
void Scramble(std::span<std::uint8_t> bytes, std::uint16_t key);
// The 16-bit byte sum of a plain header with its checksum field counted as 0.
std::uint16_t HeaderChecksum(const DataFileHeader& plain);

// The plain header of `file` as it stands (checksum 0, not scrambled).
DataFileHeader EncodeHeader(const DataFile& file);
// The header as stored: with the owner attribute the checksum is filled in and
// bytes 4..84 scrambled.
DataFileHeader StoredHeader(const DataFile& file);
// Undoes the owner scrambling of a stored header in place.
void UnscrambleHeader(DataFileHeader& bytes, std::uint16_t key);
// Copies the header's changing fields (counts, bounds, chain head, stamps,
// attribute word) into `file`.
void CopyHeaderFields(const DataFileHeader& plain, DataFile& file);

// The descriptors of a declaration as stored (scrambled unit by unit when
// `owner_key` is given), in their file order.
std::vector<std::uint8_t> EncodeDescriptors(const FileDeclaration& decl, bool scramble,
                                            std::uint16_t owner_key);

// Little-endian helpers.
std::uint16_t Word(const std::uint8_t* p);
std::uint32_t DWord(const std::uint8_t* p);
void PutWord(std::uint8_t* p, std::uint16_t v);
void PutDWord(std::uint8_t* p, std::uint32_t v);

}  // namespace vdr::datafile
