// The help compiler's source: a readable text of topics that compiles into a
// help file of either format, and the same text written back from a compiled
// topic (`--show`) or a whole file (`--show-all`).
//
// The source, line by line (a line starting with "#" is a comment, blank lines
// are skipped; words are separated by blanks):
//
//   format B                    once, before the first topic: A or B (default B)
//   topic NAME                  a section; NAME up to 8 characters
//   size W x H                  the window: 1-80 columns, 1-25 rows
//   place fixed ROW COLUMN      a window at a fixed place, or
//   place field                 beside the field the user is in
//   colour 1F                   the colour of unmarked cells (hex; default 07)
//   mark y 1E                   cells marked y: that colour (hex) ...
//   mark t 07 flags 20          ... and those flag bits (hex; default 0)
//   window                      then H lines "|...|", W characters between the
//                               bars: the window as drawn, box characters as
//                               their Unicode glyphs (any CP437 glyph may stand)
//   marks                       optional, then H lines "|...|": a mark letter per
//                               cell, a blank for an unmarked one
//   link ROW COL WIDTH TARGET [hot C] [highlight HH | modify reverse intensity blink]
//                               a link (row and column in the window, 1-based)
//   enter TARGET                or: no links, Enter goes to TARGET
//   end                         closes the section
//
// Invariants: a source that parses compiles into a file the viewer draws cell
// for cell as the source draws it; every error names the line it is on.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "screen/help_file.h"

namespace vdr::tools::help {

namespace hf = vdr::screen::help;

struct SourceError : std::runtime_error {
    SourceError(int line_number, const std::string& what)
        : std::runtime_error(what), line(line_number) {}
    int line;
};

// Something the source may hold but that is likely a slip: a link or an
// "enter" that names a topic the source lacks (the viewer then says "No help
// for this topic can be found"; help files are found with such links, and one
// topic written back by --show links to topics it does not hold).
struct SourceWarning {
    int line;
    std::string what;
};

struct HelpSource {
    std::optional<hf::Format> format;  // as the source asks, if it does
    std::vector<hf::TopicSource> topics;
    std::vector<SourceWarning> warnings;  // in the order of their lines
};

// Throws SourceError for the first fault, naming its line.
HelpSource ParseHelpSource(std::string_view text);

// A name as the file holds it (blank-padded to 8) without its padding.
std::string Trimmed(std::string name);

// A compiled topic written back as a source section (`name` as the index has it).
std::string TopicAsSource(const std::string& name, const hf::Topic& topic);

}  // namespace vdr::tools::help
