// Find: whether a text occurs anywhere on a vendor record, as the clerk sees it.
//
// One rule for the browses' Ctrl+F and the data tool's find: the text, its
// trailing blanks dropped, occurs without regard to case inside one field as the
// form shows it, or inside one line of the notes. A string field is its stored
// characters; a number is its picture's text (212-555-1234, 800-555-1234,
// 62701-1234, 01/05/26) and also that text's bare digits (2125551234), so a
// telephone number is found typed with or without its dashes. A match never runs
// from one field, or one notes line, into the next.
//
// Case is folded through the language block's letter sets, so the letters an
// options file declares fold too.
//
// Invariants: the record and the notes are only read; nothing is allocated per
// record once the scratch text has grown to a record's size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/picture.h"

namespace vdr::app {

class RecordFind {
  public:
    // `text` in the program's character set (CP437).
    explicit RecordFind(std::string_view text);

    // Nothing to find: the text was blank.
    bool Empty() const { return text_.empty(); }
    // The text, upper-cased, as it is looked for.
    const std::string& Text() const { return text_; }

    // Whether the text is on the record (kVendorRecordSize bytes) or in its notes
    // (kVendorMemoSize bytes; null for none).
    bool Matches(const std::uint8_t* record, const std::uint8_t* memo) const;

  private:
    std::array<std::uint8_t, 256> upper_{};
    std::string text_;
    std::vector<CompiledPicture> pictures_;  // by field number - 1; empty for strings
    // Whether the text can be inside a number as shown: only when all its
    // characters are digits or the pictures' own (the dashes, the slashes).
    bool numbers_ = false;
    mutable std::string shown_;  // the record as shown, pieces 0-separated
};

}  // namespace vdr::app
