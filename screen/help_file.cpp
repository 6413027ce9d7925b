// Reading and writing the help file's header, index, topic records and the run
// coding of both formats.
//
// Where the stored layout leaves a choice, these are the readings used, by the
// reader and the writer alike:
// - Format A's escape is the single byte 0xFF followed by the 2-byte unit and a
//   1-byte count; a literal unit whose first byte is 0xFF is written as a run of
//   one, since it would otherwise read as an escape.
// - Format A's block 2 holds W x H flag bytes in 2-byte units: when W x H is odd
//   the last unit carries one more byte, which is ignored.
// - Format B's block begins with one byte that says whether the rest is coded
//   (0: stored plainly, anything else: coded); the writer writes 1 for coded and
//   picks whichever form is shorter. That byte counts in the stored length.
// - A count of 0 in an escape stands for nothing.
// - Header bytes 4-5 of a topic record are not read; the writer puts 0 there.
#include "screen/help_file.h"

#include <algorithm>
#include <stdexcept>

namespace vdr::screen::help {
namespace {

constexpr std::uint8_t kEscapeA = 0xFF;
constexpr std::uint8_t kEscapeB = 0x00;
constexpr std::uint8_t kPlainB = 0x00;
constexpr std::uint8_t kCodedB = 0x01;
// A run's count is stored in one byte, so a longer run has to be split over several escapes.
constexpr std::size_t kMaxRun = 255;
// A topic header holds each block's length in 2 bytes.
constexpr std::size_t kMaxBlock = 0xFFFF;
// The count byte holds the number of placed links plus 1, so 254 links give 255, the highest value
// it can take.
constexpr std::size_t kMaxLinks = 254;

// The decoding functions read through this bounds check, or test the index first, which is what
// lets a record cut short decode as if zeros followed.
std::uint8_t At(std::span<const std::uint8_t> b, std::size_t i) {
    return i < b.size() ? b[i] : 0;
}
std::uint16_t Word(std::span<const std::uint8_t> b, std::size_t i) {
    return static_cast<std::uint16_t>(At(b, i) | (At(b, i + 1) << 8));
}
std::uint32_t Long(std::span<const std::uint8_t> b, std::size_t i) {
    return static_cast<std::uint32_t>(Word(b, i)) |
           (static_cast<std::uint32_t>(Word(b, i + 2)) << 16);
}
// Bytes past the end come out as NUL characters, not blanks, so a name that is cut short does not
// equal its blank-padded form.
std::string Name(std::span<const std::uint8_t> b, std::size_t i) {
    std::string s(kNameSize, ' ');
    for (std::size_t k = 0; k < kNameSize; ++k) s[k] = static_cast<char>(At(b, i + k));
    return s;
}
std::span<const std::uint8_t> Piece(std::span<const std::uint8_t> b, std::size_t from,
                                    std::size_t length) {
    // This test must come first: the subtraction below is unsigned and would wrap if `from` lay
    // past the end.
    if (from >= b.size()) return {};
    return b.subspan(from, std::min(length, b.size() - from));
}

// Keeps only the low 16 bits of the value, so a caller must check the range beforehand, as
// WriteHelpFile does for block lengths.
void PutWord(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void PutLong(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutWord(out, value & 0xFFFF);
    PutWord(out, value >> 16);
}
void PutName(std::vector<std::uint8_t>& out, std::string_view name) {
    const std::string n = IndexName(name);
    out.insert(out.end(), n.begin(), n.end());
}

// The bytes of `cells` cells of 2 bytes, padded with a 0 byte to whole units.
std::vector<std::uint8_t> Padded(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> v(bytes.begin(), bytes.end());
    // EncodeRunsA works in whole 2-byte units and would drop an odd last byte; 25 flag bytes
    // therefore become 26.
    if (v.size() % 2) v.push_back(0);
    return v;
}

}  // namespace

std::optional<FileHeader> ParseFileHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kFileHeaderSize) return std::nullopt;
    FileHeader h;
    const std::uint16_t magic = Word(bytes, 0);
    if (magic == kMagicA) {
        h.format = Format::kA;
    } else if (magic == kMagicB) {
        h.format = Format::kB;
    } else {
        return std::nullopt;
    }
    // Read as signed, so stored bytes FF FF FF FF give -1 and fail the test below instead of
    // passing as a huge offset.
    const auto offset = static_cast<std::int32_t>(Long(bytes, 2));
    if (offset < kLowestIndexOffset) return std::nullopt;
    h.index_offset = static_cast<std::uint32_t>(offset);
    return h;
}

std::vector<IndexEntry> ParseIndex(std::span<const std::uint8_t> bytes) {
    std::vector<IndexEntry> index;
    index.reserve(bytes.size() / kIndexEntrySize);
    // Testing the end of the entry rather than its start leaves out a partial last one: 30 bytes
    // yield two entries and the last 6 are ignored.
    for (std::size_t at = 0; at + kIndexEntrySize <= bytes.size(); at += kIndexEntrySize) {
        index.push_back({Name(bytes, at), Long(bytes, at + kNameSize), 1});
    }
    return index;
}

TopicHeader ParseTopicHeader(std::span<const std::uint8_t> b) {
    TopicHeader h;
    h.block1_length = Word(b, 0);
    h.block2_length = Word(b, 2);
    h.unused = Word(b, 4);
    h.height = At(b, 6);
    h.width = At(b, 7);
    h.place = At(b, 8);
    h.left = At(b, 9);
    h.link_count = At(b, 10);
    return h;
}

std::size_t LinkBytes(std::uint8_t count) {
    if (count == 0) return 0;
    if (count == 1) return kSingleLinkSize;
    // From 2 on the count is one more than the number of entries: a count of 3 means 2 entries, 28
    // bytes.
    return (static_cast<std::size_t>(count) - 1) * kLinkEntrySize;
}

// For example, a link count of 3 with blocks of 100 and 20 bytes gives 11 + 28 + 100 + 20 = 159.
std::size_t RecordLength(const TopicHeader& header) {
    return kTopicHeaderSize + LinkBytes(header.link_count) + header.block1_length +
           header.block2_length;
}

// Expands units until `wanted` bytes are reached or the input ends. FF 41 07 03 yields 41 07 41 07
// 41 07, and a literal 42 07 is copied as it is.
std::vector<std::uint8_t> DecodeRunsA(std::span<const std::uint8_t> stored, std::size_t wanted) {
    std::vector<std::uint8_t> out;
    // Units are appended whole, so an odd `wanted` can be overshot by one byte before the final
    // resize.
    out.reserve(wanted + 2);
    std::size_t at = 0;
    while (out.size() < wanted && at < stored.size()) {
        if (stored[at] == kEscapeA) {
            const std::uint8_t lo = At(stored, at + 1), hi = At(stored, at + 2);
            std::size_t n = At(stored, at + 3);
            // Moves on before the run is written out, so a count of 0 still advances and the loop
            // cannot stall on it.
            at += 4;
            while (n-- > 0 && out.size() < wanted) {
                out.push_back(lo);
                out.push_back(hi);
            }
        } else {
            out.push_back(stored[at]);
            out.push_back(At(stored, at + 1));
            at += 2;
        }
    }
    // Settles the exact length both ways: pads with zeros if the input ran out, cuts the extra
    // byte if a unit overshot.
    out.resize(wanted, 0);
    return out;
}

// An empty block takes the coded branch, where the loop never starts, and comes out as `wanted`
// zeros.
std::vector<std::uint8_t> DecodeRunsB(std::span<const std::uint8_t> stored, std::size_t wanted) {
    std::vector<std::uint8_t> out;
    out.reserve(wanted);
    if (!stored.empty() && stored[0] == kPlainB) {
        const auto plain = stored.subspan(1);
        out.assign(plain.begin(),
                   plain.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, plain.size())));
    } else {
        std::size_t at = 1;
        while (out.size() < wanted && at < stored.size()) {
            if (stored[at] == kEscapeB) {
                const std::uint8_t value = At(stored, at + 1);
                // The count is capped at the room left, so a run that is too long cannot push the
                // output past `wanted`.
                const std::size_t n =
                    std::min<std::size_t>(At(stored, at + 2), wanted - out.size());
                out.insert(out.end(), n, value);
                at += 3;
            } else {
                out.push_back(stored[at++]);
            }
        }
    }
    out.resize(wanted, 0);
    return out;
}

// Greedy: each pass takes the longest run of equal units from `i`, up to 255. 300 equal units
// become two escapes, of 255 and 45.
std::vector<std::uint8_t> EncodeRunsA(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    const std::size_t units = bytes.size() / 2;
    std::size_t i = 0;
    while (i < units) {
        const std::uint8_t lo = bytes[2 * i], hi = bytes[2 * i + 1];
        std::size_t n = 1;
        while (i + n < units && n < kMaxRun && bytes[2 * (i + n)] == lo &&
               bytes[2 * (i + n) + 1] == hi)
            ++n;
        // Three units or more are shorter as a run; a unit that starts with the
        // escape byte can only be written as one.
        if (n >= 3 || lo == kEscapeA) {
            out.insert(out.end(), {kEscapeA, lo, hi, static_cast<std::uint8_t>(n)});
        } else {
            for (std::size_t k = 0; k < n; ++k) out.insert(out.end(), {lo, hi});
        }
        i += n;
    }
    return out;
}

std::vector<std::uint8_t> EncodeRunsB(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> coded{kCodedB};
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t v = bytes[i];
        std::size_t n = 1;
        while (i + n < bytes.size() && n < kMaxRun && bytes[i + n] == v) ++n;
        // An escape costs 3 bytes, so only a run of 4 or more gains by it. A zero byte always
        // needs one, even alone, because the decoder would take it for the start of an escape.
        if (n >= 4 || v == kEscapeB) {
            coded.insert(coded.end(), {kEscapeB, v, static_cast<std::uint8_t>(n)});
        } else {
            coded.insert(coded.end(), n, v);
        }
        i += n;
    }
    // Both sizes include the leading form byte. A tie goes to the plain form, and so does empty
    // input, which is stored as the single byte 0.
    if (coded.size() < bytes.size() + 1) return coded;
    std::vector<std::uint8_t> plain{kPlainB};
    plain.insert(plain.end(), bytes.begin(), bytes.end());
    return plain;
}

Topic ParseTopic(Format format, std::span<const std::uint8_t> bytes) {
    Topic t;
    t.header = ParseTopicHeader(bytes);
    const std::size_t cells = static_cast<std::size_t>(t.header.width) * t.header.height;
    std::size_t at = kTopicHeaderSize;
    const std::uint8_t c = t.header.link_count;
    if (c == 1) {
        // The name follows 2 bytes that are skipped here; the writer fills them with 0.
        t.single_target = Name(bytes, at + 2);
    } else if (c >= 2) {
        // Written as `i + 1 < c` because the count is one above the number of entries: a count of
        // 3 reads entries 0 and 1.
        for (std::size_t i = 0; i + 1 < c; ++i) {
            const std::size_t e = at + i * kLinkEntrySize;
            t.links.push_back({At(bytes, e), At(bytes, e + 1), At(bytes, e + 2), At(bytes, e + 3),
                               At(bytes, e + 4), At(bytes, e + 5), Name(bytes, e + 6)});
        }
    }
    // The blocks start right after the link entries, so this size must agree with the entries read
    // above and with what the writer puts out.
    at += LinkBytes(c);
    const auto block1 = Piece(bytes, at, t.header.block1_length);
    const auto block2 = Piece(bytes, at + t.header.block1_length, t.header.block2_length);
    if (format == Format::kA) {
        // Format A stores character and colour side by side, one unit per cell, so the decoded
        // pairs are split into two arrays.
        const auto pairs = DecodeRunsA(block1, 2 * cells);
        t.chars.resize(cells);
        t.colours.resize(cells);
        for (std::size_t i = 0; i < cells; ++i) {
            t.chars[i] = pairs[2 * i];
            t.colours[i] = pairs[2 * i + 1];
        }
        // Decodes whole units and then drops the filler: a window of 25 cells decodes 26 bytes and
        // keeps 25.
        t.flags = DecodeRunsA(block2, cells + cells % 2);
        t.flags.resize(cells);
    } else {
        const auto planes = DecodeRunsB(block1, 2 * cells);
        // Format B stores all characters first and then all colours; DecodeRunsB returns exactly 2
        // x cells bytes, so the second half is the colour plane.
        t.chars.assign(planes.begin(), planes.begin() + static_cast<std::ptrdiff_t>(cells));
        t.colours.assign(planes.begin() + static_cast<std::ptrdiff_t>(cells), planes.end());
        t.flags = DecodeRunsB(block2, cells);
    }
    return t;
}

std::string IndexName(std::string_view name) {
    std::string n(name.substr(0, kNameSize));
    n.resize(kNameSize, ' ');
    // Only a to z change; other bytes, accented letters included, stay as they are.
    for (char& ch : n) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return n;
}

std::vector<std::uint8_t> WriteHelpFile(Format format, const std::vector<TopicSource>& topics) {
    std::vector<std::uint8_t> out;
    PutWord(out, format == Format::kA ? kMagicA : kMagicB);
    PutLong(out, 0);  // the index offset, filled in at the end
    std::vector<std::pair<std::string, std::uint32_t>> index;

    for (const TopicSource& t : topics) {
        // A negative size wraps in this product, but the sign tests come first in the condition
        // below and throw before the product is used.
        const std::size_t cells = static_cast<std::size_t>(t.width) * t.height;
        if (t.width < 0 || t.height < 0 || t.width > 255 || t.height > 255 ||
            t.chars.size() != cells || t.colours.size() != cells || t.flags.size() != cells)
            throw std::invalid_argument("topic " + t.name + ": the window's cells do not fit it");
        if (t.links.size() > kMaxLinks)
            throw std::invalid_argument("topic " + t.name + ": more than 254 links");
        if (!t.links.empty() && !t.single_target.empty())
            throw std::invalid_argument("topic " + t.name + ": both links and a single target");

        std::vector<std::uint8_t> block1, block2;
        if (format == Format::kA) {
            std::vector<std::uint8_t> pairs;
            pairs.reserve(2 * cells);
            for (std::size_t i = 0; i < cells; ++i)
                pairs.insert(pairs.end(), {t.chars[i], t.colours[i]});
            block1 = EncodeRunsA(pairs);
            block2 = EncodeRunsA(Padded(t.flags));
        } else {
            std::vector<std::uint8_t> planes(t.chars);
            planes.insert(planes.end(), t.colours.begin(), t.colours.end());
            block1 = EncodeRunsB(planes);
            block2 = EncodeRunsB(t.flags);
        }
        // This can happen within the size limits: a 255 x 255 window has 130050 bytes of
        // characters and colours before coding.
        if (block1.size() > kMaxBlock || block2.size() > kMaxBlock)
            throw std::invalid_argument("topic " + t.name + ": a block longer than 65535 bytes");

        const std::string name = IndexName(t.name);
        // Compares the cut and upper-cased names, so two topics that differ only after the eighth
        // character or only in case are refused as well.
        for (const auto& [other, offset] : index) {
            if (other == name) throw std::invalid_argument("two topics named " + name);
        }
        // Must run before the record's first byte is written, since the current output size is the
        // record's offset.
        index.emplace_back(name, static_cast<std::uint32_t>(out.size()));

        PutWord(out, block1.size());
        PutWord(out, block2.size());
        PutWord(out, 0);
        // One placed link is stored as 2, because 1 is kept for the single target that has no
        // position.
        const std::uint8_t count =
            !t.single_target.empty()
                ? 1
                : (t.links.empty() ? 0 : static_cast<std::uint8_t>(t.links.size() + 1));
        // Bit 7 of the third byte marks a fixed window, so the top row is masked to the 7 bits
        // left. A fixed window with top 5 stores 0x85.
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(t.height), static_cast<std::uint8_t>(t.width),
                    static_cast<std::uint8_t>(t.fixed ? (0x80 | (t.top & 0x7F)) : 0),
                    static_cast<std::uint8_t>(t.fixed ? t.left : 0), count});
        if (count == 1) {
            PutWord(out, 0);
            PutName(out, t.single_target);
        }
        for (const Link& l : t.links) {
            // The order of these six bytes must match the one ParseTopic reads them in.
            out.insert(out.end(), {l.row, l.column, l.width, l.highlight, l.rule, l.hot});
            PutName(out, l.target);
        }
        out.insert(out.end(), block1.begin(), block1.end());
        out.insert(out.end(), block2.begin(), block2.end());
    }

    // Pairs sort by name first, and names are unique by now, so the offsets never decide the
    // order.
    std::sort(index.begin(), index.end());
    const auto index_offset = static_cast<std::uint32_t>(out.size());
    for (const auto& [name, offset] : index) {
        out.insert(out.end(), name.begin(), name.end());
        PutLong(out, offset);
    }
    // Overwrites the four zero bytes after the magic, low byte first: an offset of 0x1234 is
    // stored as 34 12 00 00.
    for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<std::uint8_t>(index_offset >> (8 * i));
    return out;
}

}  // namespace vdr::screen::help
