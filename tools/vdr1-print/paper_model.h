// What printer output puts on paper: the bytes a report writes, read as a printer
// of the PC era reads them, turned into pages of lines.
//
// A printable byte marks the paper at the print position and moves it one column
// right; CR returns to the left margin, LF moves one line down (keeping the
// column), a form feed ejects the page and starts the next at its top, a tab moves
// to the next multiple of 8 and a backspace one column left. A byte printed where
// one is already stands on the paper beside the first, as with a line printed
// again after a CR: each line keeps layers, the first byte of each cell in layer
// 0, a second in layer 1, and so on. Other control bytes mark nothing.
//
// Invariants: a page's lines hold only CP437 bytes of 0x20 and above, blank
// padded, trailing blanks dropped; the last page is kept only when something is
// printed on it, so trailing form feeds make no empty last page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdr::print {

struct PaperLine {
    std::vector<std::string> layers;  // CP437 bytes; layer 0 first
    bool Blank() const;
};

struct PaperPage {
    std::vector<PaperLine> lines;  // from the top of the page
};

std::vector<PaperPage> ReadPrinterOutput(const std::string& bytes);

// The widest line (in columns) and the most lines of any page.
std::size_t WidestLine(const std::vector<PaperPage>& pages);
std::size_t LongestPage(const std::vector<PaperPage>& pages);

// One strip of continuous label stock cut into labels of `lines_per_label` lines
// each, the pages read one after the other; empty labels at the end dropped.
std::vector<PaperPage> CutLabels(const std::vector<PaperPage>& pages, std::size_t lines_per_label);

}  // namespace vdr::print
