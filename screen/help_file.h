// The help file: its two stored formats, read by the help viewer and written by
// the help compiler, kept side by side so that both always agree on every byte.
//
// A help file is a 6-byte header (magic, index offset), the topic records, and
// the index from its offset to the end of the file: 12-byte entries (8-byte
// upper-case blank-padded name, 4-byte record offset) in ascending name order.
// A topic record is an 11-byte header, its link entries, then block 1 (the
// characters and colours) and block 2 (the flag bytes), each run-length coded in
// the way of its format. All numbers are little-endian.
//
// Invariants: decoding never reads outside the bytes it is given and always
// yields exactly the cells the topic's width and height ask for (missing bytes
// read as 0, surplus bytes are ignored), so a damaged file can show rubbish but
// never crash; the writer's output decodes back to exactly what it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vdr::screen::help {

inline constexpr std::uint16_t kMagicA = 0x49DE;
inline constexpr std::uint16_t kMagicB = 0x49E0;
inline constexpr std::size_t kFileHeaderSize = 6;
inline constexpr std::size_t kIndexEntrySize = 12;
inline constexpr std::size_t kTopicHeaderSize = 11;
inline constexpr std::size_t kSingleLinkSize = 10;
inline constexpr std::size_t kLinkEntrySize = 14;
inline constexpr std::size_t kNameSize = 8;
// The lowest index offset a usable file can have.
inline constexpr std::int32_t kLowestIndexOffset = 7;

// Format A: 2-byte units, escape 0xFF. Format B: 1-byte units, escape 0x00,
// characters and colours in two planes.
enum class Format { kA, kB };

// Flag bits of a cell (block 2).
inline constexpr std::uint8_t kFlagReverseB = 0x02;     // format B: reverse (mode 2)
inline constexpr std::uint8_t kFlagIntensity = 0x04;    // format B, transparent colour
inline constexpr std::uint8_t kFlagBlink = 0x08;        // format B, transparent colour
inline constexpr std::uint8_t kFlagTransparent = 0x20;  // format B
inline constexpr std::uint8_t kFlagKeepColour = 0x40;   // format B with bit 5: stored colour
inline constexpr std::uint8_t kFlagReverseA = 0x40;     // format A: reverse (mode 2)

// Link highlight rule bits (byte 4 of a link entry).
inline constexpr std::uint8_t kRuleUseColour = 0x01;
inline constexpr std::uint8_t kRuleReverse = 0x02;
inline constexpr std::uint8_t kRuleIntensity = 0x04;
inline constexpr std::uint8_t kRuleBlink = 0x08;

struct FileHeader {
    Format format = Format::kA;
    std::uint32_t index_offset = 0;
};
// The header of a usable file: a known magic and an index offset of at least 7
// (read as a signed number, so a negative one is refused too).
std::optional<FileHeader> ParseFileHeader(std::span<const std::uint8_t> bytes);

struct IndexEntry {
    std::string name;  // 8 characters, upper case, blank-padded
    std::uint32_t offset = 0;
    std::uint8_t last_link = 1;  // the link last followed from the topic (in memory only)
};
// Whole 12-byte entries; a piece shorter than an entry at the end is ignored.
std::vector<IndexEntry> ParseIndex(std::span<const std::uint8_t> bytes);

struct TopicHeader {
    std::uint16_t block1_length = 0;
    std::uint16_t block2_length = 0;
    std::uint16_t unused = 0;
    std::uint8_t height = 0;
    std::uint8_t width = 0;
    std::uint8_t place = 0;  // bit 7: fixed, bits 0-6 its top row
    std::uint8_t left = 0;   // left column of a fixed window
    std::uint8_t link_count = 0;

    bool Fixed() const { return (place & 0x80) != 0; }
    int Top() const { return place & 0x7F; }
};
TopicHeader ParseTopicHeader(std::span<const std::uint8_t> bytes);  // 11 bytes, 0 past the end
// The bytes the link entries of a topic with `count` links take: none for 0, one
// 10-byte entry for 1, count - 1 entries of 14 bytes from 2 on.
std::size_t LinkBytes(std::uint8_t count);
// The whole record's length as its header gives it.
std::size_t RecordLength(const TopicHeader& header);

struct Link {
    std::uint8_t row = 1;  // within the window, 1-based
    std::uint8_t column = 1;
    std::uint8_t width = 1;
    std::uint8_t highlight = 0;  // used when the rule has bit 0
    std::uint8_t rule = 0;       // kRule* bits
    std::uint8_t hot = ' ';      // blank: the first non-blank character of the link's text
    std::string target;          // 8 characters, blank-padded
};

// A topic as the file holds it, its blocks decoded: W x H characters, colours
// and flag bytes, row by row.
struct Topic {
    TopicHeader header;
    std::vector<Link> links;    // the c - 1 entries of a topic with c >= 2
    std::string single_target;  // the target of a c = 1 topic, else empty
    std::vector<std::uint8_t> chars, colours, flags;

    int Width() const { return header.width; }
    int Height() const { return header.height; }
};
// Decodes a topic record (`bytes` from the record's first byte on; a record cut
// short decodes as if its missing bytes were 0).
Topic ParseTopic(Format format, std::span<const std::uint8_t> bytes);

// The run coding of each format. `wanted` is the length of the decoded bytes.
// Format A: 0xFF, a 2-byte unit and a 1-byte count stand for the unit repeated
// count times; any other unit stands for itself (so a unit whose first byte is
// 0xFF is written as a run of one). Format B: the block's first byte is 0 when
// the rest is stored plainly; otherwise 0x00, a byte and a count stand for the
// byte repeated, and any other byte for itself. That first byte counts in the
// block's stored length.
std::vector<std::uint8_t> DecodeRunsA(std::span<const std::uint8_t> stored, std::size_t wanted);
std::vector<std::uint8_t> DecodeRunsB(std::span<const std::uint8_t> stored, std::size_t wanted);
// `bytes` of an even length.
std::vector<std::uint8_t> EncodeRunsA(std::span<const std::uint8_t> bytes);
// Plain or coded, whichever is shorter.
std::vector<std::uint8_t> EncodeRunsB(std::span<const std::uint8_t> bytes);

// A topic to be written: its name (cut or padded to 8 and upper-cased by the
// writer), its window and its links.
struct TopicSource {
    std::string name;
    bool fixed = false;
    int top = 1;  // fixed windows only
    int left = 1;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> chars, colours, flags;  // W x H each
    std::vector<Link> links;                          // placed links: c = their number + 1
    std::string single_target;                        // or one target that Enter follows: c = 1
};

// The 8-character index name of a topic name: cut or padded, upper-cased (ASCII).
std::string IndexName(std::string_view name);
// A whole help file. Throws std::invalid_argument for a topic the format cannot
// hold (a block longer than 65535 bytes, more than 254 links, two topics of one
// name).
std::vector<std::uint8_t> WriteHelpFile(Format format, const std::vector<TopicSource>& topics);

}  // namespace vdr::screen::help
