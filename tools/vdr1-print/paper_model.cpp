// Printer output read as a printer reads it.
#include "tools/vdr1-print/paper_model.h"

#include <algorithm>

namespace vdr::print {

// A line with no layers is blank too; Mark creates such lines when it skips rows.
bool PaperLine::Blank() const {
    for (const std::string& l : layers)
        if (l.find_first_not_of(' ') != std::string::npos) return false;
    return true;
}

namespace {

// Puts c in the first layer whose cell is still blank. "AB\rA" gives layer 0 "AB" and layer 1 "A".
// A blank cell counts as free, so c must not be a space.
void Mark(PaperPage& page, std::size_t row, std::size_t col, char c) {
    // The page grows before the reference into it is taken, since a resize may move the lines.
    if (page.lines.size() <= row) page.lines.resize(row + 1);
    std::vector<std::string>& layers = page.lines[row].layers;
    for (std::string& layer : layers) {
        if (layer.size() <= col) layer.resize(col + 1, ' ');
        if (layer[col] == ' ') {
            layer[col] = c;
            return;
        }
    }
    layers.emplace_back(col + 1, ' ');
    layers.back()[col] = c;
}

bool Empty(const PaperPage& page) {
    return std::all_of(page.lines.begin(), page.lines.end(),
                       [](const PaperLine& l) { return l.Blank(); });
}

// In an all-blank layer the search gives npos, and npos + 1 wraps to 0, so the whole layer is
// erased.
void Trim(PaperPage& page) {
    for (PaperLine& line : page.lines)
        for (std::string& layer : line.layers) layer.erase(layer.find_last_not_of(' ') + 1);
}

}  // namespace

std::vector<PaperPage> ReadPrinterOutput(const std::string& bytes) {
    std::vector<PaperPage> pages(1);
    std::size_t row = 0, col = 0;
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\r':
                col = 0;
                break;
            case '\n':
                ++row;
                break;
            case '\f':
                pages.emplace_back();
                // Only the row restarts; the column carries over, so in "AB\fC" the C lands in
                // column 2 of the new page.
                row = 0;
                break;
            case '\t':
                // Columns 0 to 7 go to 8, and column 8 goes to 16.
                col = (col / 8 + 1) * 8;
                break;
            case '\b':
                if (col > 0) --col;
                break;
            default:
                if (c == ' ') {
                    // A space moves without marking, so it neither wipes what is printed there nor
                    // adds a line to the page.
                    ++col;
                } else if (c > ' ' && c != 0x7F) {
                    Mark(pages.back(), row, col, ch);
                    ++col;
                }
                break;
        }
    }
    // A page ejected by a last form feed, with nothing printed on it after, is no page.
    if (pages.size() > 1 && Empty(pages.back())) pages.pop_back();
    // Trimming waits until all marks are made; WidestLine relies on it, as it takes layer sizes
    // for widths.
    for (PaperPage& p : pages) Trim(p);
    return pages;
}

std::size_t WidestLine(const std::vector<PaperPage>& pages) {
    std::size_t widest = 0;
    for (const PaperPage& p : pages)
        for (const PaperLine& l : p.lines)
            for (const std::string& layer : l.layers) widest = std::max(widest, layer.size());
    return widest;
}

std::size_t LongestPage(const std::vector<PaperPage>& pages) {
    std::size_t longest = 0;
    for (const PaperPage& p : pages) longest = std::max(longest, p.lines.size());
    return longest;
}

// lines_per_label must be above zero, or the loop never advances. With 6, a strip of 14 lines
// gives labels of 6, 6 and 2 lines. Empty labels between printed ones stay, because Render places
// each label by its index.
std::vector<PaperPage> CutLabels(const std::vector<PaperPage>& pages, std::size_t lines_per_label) {
    std::vector<PaperLine> strip;
    for (const PaperPage& p : pages) strip.insert(strip.end(), p.lines.begin(), p.lines.end());
    std::vector<PaperPage> labels;
    for (std::size_t at = 0; at < strip.size(); at += lines_per_label) {
        PaperPage label;
        const std::size_t end = std::min(strip.size(), at + lines_per_label);
        label.lines.assign(strip.begin() + static_cast<std::ptrdiff_t>(at),
                           strip.begin() + static_cast<std::ptrdiff_t>(end));
        labels.push_back(std::move(label));
    }
    while (!labels.empty() && Empty(labels.back())) labels.pop_back();
    return labels;
}

}  // namespace vdr::print
