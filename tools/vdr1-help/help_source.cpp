// Parsing the help source and writing a compiled topic back as source.
#include "tools/vdr1-help/help_source.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "platform/cp437.h"

namespace vdr::tools::help {
namespace {

// Splits at white space, so a run of blanks counts as one separator and a blank line gives an
// empty vector. A word therefore cannot contain a blank.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

using platform::DecodeUtf8;

// Takes bare digits, with no sign or prefix, and gives nullopt for anything else. Six characters
// at most keep the value within int: 999999 in decimal, FFFFFF in hex. "1F" in base 16 runs 1,
// then 1 * 16 + 15 = 31.
std::optional<int> Number(const std::string& w, int base = 10) {
    if (w.empty() || w.size() > 6) return std::nullopt;
    int v = 0;
    for (char ch : w) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        if (base == 16 && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        if (base == 16 && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (d < 0) return std::nullopt;
        v = v * base + d;
    }
    return v;
}

// What a mark letter gives to each cell it covers in the marks grid.
struct Mark {
    std::uint8_t colour = 0x07;
    std::uint8_t flags = 0;
};

// A link as written, checked once every topic is known.
struct PendingTarget {
    // Kept with the target because the check runs after the last line is read, when number_ has
    // moved on.
    int line;
    std::string target;
};

// Reads the source in one pass and is used once: the constructor splits the text into lines, Parse
// handles the top level, and Topic consumes a section up to its "end". at_ is the index of the
// next unread line and number_ the line that Fail reports, counted from 1. A check that finds an
// error late must therefore set number_ back to the faulty line before it calls Fail.
class Parser {
  public:
    explicit Parser(std::string_view text) {
        std::size_t start = 0;
        // A last line feed ends the last line; it starts no empty one.
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        // The <= keeps an empty last line. "a\n\n" has lost one line feed by now, leaving size 2:
        // the first pass takes "a" and sets start to 2, the second takes an empty line and sets
        // start to 3, which ends the loop.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines_.emplace_back(line);
            start = end + 1;
        }
    }

    // Reads the top level until the lines run out, then checks the link targets. That check has to
    // wait because a link may name a topic defined further down. A target without a topic gives a
    // warning, while the other problems throw.
    HelpSource Parse() {
        while (Next()) {
            // Next skips lines without words, so w[0] exists.
            const auto w = Words(line_);
            if (w[0] == "format") {
                if (!source_.topics.empty() || in_topic_)
                    Fail("format must come before the first topic");
                if (w.size() != 2 || (w[1] != "A" && w[1] != "B")) Fail("format takes A or B");
                source_.format = w[1] == "A" ? hf::Format::kA : hf::Format::kB;
            } else if (w[0] == "topic") {
                Topic(w);
            } else {
                Fail("expected \"topic NAME\", found \"" + w[0] + "\"");
            }
        }
        if (source_.topics.empty()) Fail("the source holds no topic");
        std::set<std::string> names;
        // Names and targets are compared in their IndexName form, the same form the duplicate
        // check in Topic uses.
        for (const auto& t : source_.topics) names.insert(hf::IndexName(t.name));
        for (const PendingTarget& p : targets_) {
            const std::string name = hf::IndexName(p.target);
            // RETURN is accepted as a target without a topic of that name; the two blanks fill it
            // up to eight characters.
            if (name != "RETURN  " && !names.count(name))
                source_.warnings.push_back(
                    {p.line, "the link goes to \"" + p.target +
                                 "\", which is no topic of this source (the viewer says "
                                 "\"No help for this topic can be found\" there)"});
        }
        return source_;
    }

  private:
    [[noreturn]] void Fail(const std::string& what) const { throw SourceError(number_, what); }

    // The next line that is not blank or a comment, in line_; false at the end.
    bool Next() {
        while (at_ < lines_.size()) {
            line_ = lines_[at_++];
            // at_ has already moved past the line, which makes it the line's number counted from
            // 1.
            number_ = static_cast<int>(at_);
            const auto w = Words(line_);
            // A "#" makes a comment only at the start of the first word; further along it is
            // ordinary text.
            if (w.empty() || w[0][0] == '#') continue;
            return true;
        }
        // Errors found at the end of the text, such as a missing "end", are reported at the last
        // line.
        number_ = static_cast<int>(lines_.size());
        return false;
    }

    // Checks the length in bytes and returns the word unchanged, without padding or a change of
    // case.
    std::string Name(const std::string& w, const char* what) const {
        if (w.size() > hf::kNameSize)
            Fail(std::string(what) + " \"" + w + "\" is longer than 8 characters");
        return w;
    }

    // Number lets up to six digits through, so the range test here is what rejects "100"; "7" and
    // "007" both give 7.
    std::uint8_t Hex(const std::string& w, const char* what) const {
        const auto v = Number(w, 16);
        if (!v || *v > 0xFF)
            Fail(std::string(what) + " must be a hex byte (00-FF), not \"" + w + "\"");
        return static_cast<std::uint8_t>(*v);
    }

    // Both bounds are allowed values. Link relies on them when it narrows the result to a byte.
    int Decimal(const std::string& w, const char* what, int low, int high) const {
        const auto v = Number(w);
        if (!v || *v < low || *v > high)
            Fail(std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                 std::to_string(high) + ", not \"" + w + "\"");
        return *v;
    }

    // H lines of "|...|" with W code points between the bars.
    std::vector<std::u32string> Grid(const char* what) {
        // Rows are read straight from lines_ and not through Next, so a blank line or one starting
        // with "#" is not skipped inside a grid; it fails the test for bars instead.
        std::vector<std::u32string> rows;
        for (int y = 0; y < topic_.height; ++y) {
            if (at_ >= lines_.size()) {
                number_ = static_cast<int>(lines_.size());
                Fail(std::string(what) + " has " + std::to_string(y) +
                     " lines, the size asks for " + std::to_string(topic_.height));
            }
            line_ = lines_[at_++];
            number_ = static_cast<int>(at_);
            // The view points into line_ and is good until the next row replaces it. Trimming
            // stops at the bars, so blanks between them remain as cells.
            std::string_view s = line_;
            while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
            // The size test rejects a lone "|", which would otherwise pass as both first and last
            // character. Only the outer bars are cut off, so a bar between them is a cell like the
            // others.
            if (s.size() < 2 || s.front() != '|' || s.back() != '|')
                Fail(std::string(what) + " lines must start and end with \"|\"");
            const auto cells = DecodeUtf8(s.substr(1, s.size() - 2));
            if (!cells) Fail("the line is not UTF-8");
            // The width counts code points, not bytes: a line-drawing character takes three bytes
            // in UTF-8 but fills one cell.
            if (static_cast<int>(cells->size()) != topic_.width)
                Fail(std::string(what) + " line has " + std::to_string(cells->size()) +
                     " characters between the bars, the size asks for " +
                     std::to_string(topic_.width));
            rows.push_back(*cells);
        }
        return rows;
    }

    // Collects one section into topic_ and local variables, then checks and converts what depends
    // on the whole section. The grids need the size before them, and the marks grid needs its
    // letters defined above it. Links, colours and characters are settled after "end", so a
    // "colour" line may follow the window.
    void Topic(const std::vector<std::string>& w) {
        if (w.size() != 2) Fail("\"topic\" takes one name");
        // A fresh value, so nothing of the previous topic carries over.
        topic_ = hf::TopicSource{};
        topic_.name = Name(w[1], "the topic name");
        for (const auto& t : source_.topics) {
            if (hf::IndexName(t.name) == hf::IndexName(topic_.name))
                Fail("a second topic named \"" + topic_.name + "\"");
        }
        in_topic_ = true;
        bool sized = false, placed = false, drawn = false;
        std::uint8_t colour = 0x07;
        std::map<char32_t, Mark> marks;
        std::vector<std::u32string> drawing, marking;
        // Runs parallel to topic_.links: entry i is the source line of link i, needed when its
        // extent is checked after "end".
        std::vector<int> link_lines;
        int window_line = 0;
        for (;;) {
            if (!Next()) Fail("topic \"" + topic_.name + "\" has no \"end\"");
            const auto v = Words(line_);
            const std::string& key = v[0];
            if (key == "end") break;
            if (key == "size") {
                if (v.size() != 4 || v[2] != "x") Fail("\"size\" is written \"size W x H\"");
                topic_.width = Decimal(v[1], "the width", 1, 80);
                topic_.height = Decimal(v[3], "the height", 1, 25);
                sized = true;
            } else if (key == "place") {
                if (v.size() == 2 && v[1] == "field") {
                    topic_.fixed = false;
                } else if (v.size() == 4 && v[1] == "fixed") {
                    topic_.fixed = true;
                    topic_.top = Decimal(v[2], "the row", 1, 25);
                    topic_.left = Decimal(v[3], "the column", 1, 80);
                } else {
                    Fail("\"place\" is \"place fixed ROW COLUMN\" or \"place field\"");
                }
                placed = true;
            } else if (key == "colour") {
                if (v.size() != 2) Fail("\"colour\" takes one hex byte");
                colour = Hex(v[1], "the colour");
            } else if (key == "mark") {
                if ((v.size() != 3 && v.size() != 5) || (v.size() == 5 && v[3] != "flags"))
                    Fail("\"mark\" is written \"mark LETTER COLOUR [flags BITS]\"");
                const auto letter = DecodeUtf8(v[1]);
                if (!letter || letter->size() != 1 || (*letter)[0] == '|')
                    Fail("a mark is one character other than \"|\"");
                Mark m{Hex(v[2], "the mark's colour"), 0};
                if (v.size() == 5) m.flags = Hex(v[4], "the mark's flags");
                // A second "mark" line for the same letter replaces the first.
                marks[(*letter)[0]] = m;
            } else if (key == "window") {
                if (!sized) Fail("\"size\" must come before \"window\"");
                // number_ is still at the "window" line and Grid starts on the next one, so this
                // is the line of row 0.
                window_line = number_ + 1;
                drawing = Grid("the window");
                drawn = true;
            } else if (key == "marks") {
                if (!sized) Fail("\"size\" must come before \"marks\"");
                marking = Grid("the marks");
                for (std::size_t y = 0; y < marking.size(); ++y) {
                    for (char32_t m : marking[y]) {
                        // A blank means the topic's own colour and needs no definition. Every
                        // other letter must already be in marks, which the lookups further down
                        // rely on.
                        if (m != U' ' && !marks.count(m)) {
                            // Grid left number_ at the last row, so step back to row y. With 10
                            // rows and the unknown mark in row 3, that is 10 - 1 - 3 = 6 lines.
                            number_ -= static_cast<int>(marking.size() - 1 - y);
                            std::string glyph;
                            platform::AppendUtf8(m, glyph);
                            Fail("the mark \"" + glyph + "\" is not defined by a \"mark\" line");
                        }
                    }
                }
            } else if (key == "link") {
                Link(v);
                link_lines.push_back(number_);
            } else if (key == "enter") {
                if (v.size() != 2) Fail("\"enter\" takes one topic name");
                topic_.single_target = Name(v[1], "the target");
                targets_.push_back({number_, v[1]});
            } else {
                Fail("\"" + key + "\" is not a word of a topic section");
            }
        }
        // number_ is now at the "end" line, where errors about the section as a whole are
        // reported.
        if (!sized) Fail("topic \"" + topic_.name + "\" has no \"size\"");
        if (!placed) Fail("topic \"" + topic_.name + "\" has no \"place\"");
        if (!drawn) Fail("topic \"" + topic_.name + "\" has no \"window\"");
        if (!topic_.single_target.empty() && !topic_.links.empty())
            Fail("topic \"" + topic_.name + "\" has both links and \"enter\"");
        if (topic_.links.size() > 254)
            Fail("topic \"" + topic_.name + "\" has more than 254 links");
        // Rows and columns count from 1, hence the - 1: a window at row 20 with height 6 ends on
        // row 25 and fits, while height 7 would end on row 26.
        if (topic_.fixed &&
            (topic_.top + topic_.height - 1 > 25 || topic_.left + topic_.width - 1 > 80))
            Fail("topic \"" + topic_.name + "\": the fixed window runs off the 25 x 80 display");
        for (std::size_t i = 0; i < topic_.links.size(); ++i) {
            const hf::Link& l = topic_.links[i];
            // Checked here because a link may be written above the "size" line. Positions are
            // relative to the window: in a width of 40, column 36 with width 5 ends on column 40
            // and fits.
            if (l.row > topic_.height || l.column + l.width - 1 > topic_.width) {
                number_ = link_lines[i];
                Fail("the link lies outside the " + std::to_string(topic_.width) + " x " +
                     std::to_string(topic_.height) + " window");
            }
        }
        const std::size_t cells = static_cast<std::size_t>(topic_.width) * topic_.height;
        // The three arrays hold one entry per cell, row after row, so cell (x, y) is at y * width
        // + x. The colours and flags start at the topic's defaults and the marks then overwrite
        // single cells.
        topic_.chars.resize(cells);
        topic_.colours.assign(cells, colour);
        topic_.flags.assign(cells, 0);
        for (int y = 0; y < topic_.height; ++y) {
            for (int x = 0; x < topic_.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * topic_.width + x;
                const char32_t u =
                    drawing[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                // A negative result means the character has no code page 437 byte; the error then
                // names the drawing row rather than the "end" line.
                const int ch = platform::UnicodeToCp437(u);
                if (ch < 0) {
                    number_ = window_line + y;
                    std::string glyph;
                    platform::AppendUtf8(u, glyph);
                    Fail("\"" + glyph + "\" is no character of the PC's character set");
                }
                topic_.chars[i] = static_cast<std::uint8_t>(ch);
                if (!marking.empty()) {
                    const char32_t m =
                        marking[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                    if (m != U' ') {
                        topic_.colours[i] = marks[m].colour;
                        topic_.flags[i] = marks[m].flags;
                    }
                }
            }
        }
        // Reached only when every check has passed, since Fail throws, so source_ receives no
        // half-read topic.
        source_.topics.push_back(topic_);
        in_topic_ = false;
    }

    // Reads the four fixed words, then the options in whatever order they come. Only the display
    // limits are checked here; Topic checks the link against its window.
    void Link(const std::vector<std::string>& v) {
        if (v.size() < 5) Fail("\"link\" is written \"link ROW COLUMN WIDTH TARGET ...\"");
        hf::Link l;
        l.row = static_cast<std::uint8_t>(Decimal(v[1], "the link's row", 1, 25));
        l.column = static_cast<std::uint8_t>(Decimal(v[2], "the link's column", 1, 80));
        l.width = static_cast<std::uint8_t>(Decimal(v[3], "the link's width", 1, 80));
        l.target = Name(v[4], "the target");
        targets_.push_back({number_, v[4]});
        // Each option moves i past the words it takes. "hot" or "highlight" as the last word has
        // no value to take, so it ends in the last branch and is reported.
        for (std::size_t i = 5; i < v.size(); ++i) {
            if (v[i] == "hot" && i + 1 < v.size()) {
                const auto c = DecodeUtf8(v[++i]);
                // The -1 covers three failures at once: broken UTF-8, more than one character, and
                // a character outside code page 437.
                const int ch = c && c->size() == 1 ? platform::UnicodeToCp437((*c)[0]) : -1;
                if (ch < 0) Fail("\"hot\" takes one character");
                l.hot = static_cast<std::uint8_t>(ch);
            } else if (v[i] == "highlight" && i + 1 < v.size()) {
                l.highlight = Hex(v[++i], "the highlight");
                l.rule |= hf::kRuleUseColour;
            } else if (v[i] == "modify") {
                // Takes all the modify words that follow and joins their bits, so "modify reverse
                // blink" sets two bits and the order makes no difference.
                while (i + 1 < v.size() &&
                       (v[i + 1] == "reverse" || v[i + 1] == "intensity" || v[i + 1] == "blink")) {
                    const std::string& m = v[++i];
                    l.rule |= m == "reverse"
                                  ? hf::kRuleReverse
                                  : (m == "intensity" ? hf::kRuleIntensity : hf::kRuleBlink);
                }
            } else {
                Fail("\"" + v[i] + "\" is not a word of a link (hot C, highlight HH, modify ...)");
            }
        }
        // The second test masks out the colour bit and asks whether a modify bit is left, as the
        // two ways of highlighting exclude each other.
        if ((l.rule & hf::kRuleUseColour) && (l.rule & ~hf::kRuleUseColour))
            Fail("a link takes either \"highlight\" or \"modify\"");
        topic_.links.push_back(l);
    }

    std::vector<std::string> lines_;
    std::size_t at_ = 0;
    std::string line_;
    int number_ = 0;
    bool in_topic_ = false;
    hf::TopicSource topic_;
    HelpSource source_;
    std::vector<PendingTarget> targets_;
};

// Gives two upper-case digits, 7 as "07", which Hex reads back; the third char of buf is for the
// terminating zero.
std::string HexByte(std::uint8_t b) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", b);
    return buf;
}

}  // namespace

// Cuts blanks at the end only; a string of nothing but blanks becomes empty.
std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The first error ends the parse with a SourceError that carries its line; warnings come back in
// the result.
HelpSource ParseHelpSource(std::string_view text) {
    return Parser(text).Parse();
}

// Writes the section in an order that Topic can read back: the size ahead of the grids and the
// mark lines ahead of the marks grid. The topic's chars, colours and flags must each hold width *
// height cells.
std::string TopicAsSource(const std::string& name, const hf::Topic& topic) {
    const int w = topic.Width(), h = topic.Height();
    const std::size_t cells = static_cast<std::size_t>(w) * h;
    std::string out = "topic " + Trimmed(name) + "\n";
    out += "size " + std::to_string(w) + " x " + std::to_string(h) + "\n";
    if (topic.header.Fixed())
        out += "place fixed " + std::to_string(topic.header.Top()) + " " +
               std::to_string(topic.header.left) + "\n";
    else
        out += "place field\n";

    // The commonest (colour, flags) pair is the topic's colour; the others get
    // mark letters a, b, c ... in order of first appearance.
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::size_t> counts;
    // The map sorts by value, so the order of first appearance is kept separately.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> order;
    for (std::size_t i = 0; i < cells; ++i) {
        const auto key = std::make_pair(topic.colours[i], topic.flags[i]);
        if (counts[key]++ == 0) order.push_back(key);
    }
    std::pair<std::uint8_t, std::uint8_t> base{0x07, 0};
    std::size_t best = 0;
    for (const auto& key : order) {
        // Only a pair without flags can become the base, because the "colour" line has no place
        // for flags. With 07/00 on 300 cells, 1F/01 on 400 and 70/00 on 20, the base is 07/00 and
        // the other two get marks. A tie goes to the pair seen first. When every pair has flags,
        // the base stays at its starting value and each pair gets a mark.
        if (key.second == 0 && counts[key] > best) {
            best = counts[key];
            base = key;
        }
    }
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::map<std::pair<std::uint8_t, std::uint8_t>, char32_t> letters;
    out += "colour " + HexByte(base.first) + "\n";
    for (const auto& key : order) {
        if (key == base) continue;
        char32_t letter;
        // letters.size() is the number of marks given out so far. The first 62 take letters and
        // digits; the next 128 take the characters of code page 437 from 0x80 up, so mark 62,
        // counted from 0, is byte 0x80.
        if (letters.size() < kLetters.size())
            letter = static_cast<char32_t>(kLetters[letters.size()]);
        else if (letters.size() - kLetters.size() < 0x80)
            letter = platform::Cp437ToUnicode(
                static_cast<std::uint8_t>(0x80 + letters.size() - kLetters.size()));
        else
            letter = U'?';  // more colours than letters: the marks no longer tell them apart
        letters[key] = letter;
        std::string glyph;
        platform::AppendUtf8(letter, glyph);
        out += "mark " + glyph + " " + HexByte(key.first);
        if (key.second) out += " flags " + HexByte(key.second);
        out += "\n";
    }
    out += "window\n";
    for (int y = 0; y < h; ++y) {
        out += "|";
        for (int x = 0; x < w; ++x)
            platform::AppendCp437Utf8(topic.chars[static_cast<std::size_t>(y) * w + x], out);
        out += "|\n";
    }
    // Without marks each cell has the base colour and no flags, which the parser fills in by
    // itself, so the grid is left out.
    if (!letters.empty()) {
        out += "marks\n";
        for (int y = 0; y < h; ++y) {
            out += "|";
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                const auto key = std::make_pair(topic.colours[i], topic.flags[i]);
                if (key == base)
                    out += " ";
                else
                    platform::AppendUtf8(letters[key], out);
            }
            out += "|\n";
        }
    }
    // A single target is written as "enter", which the parser puts back into single_target instead
    // of links.
    if (topic.header.link_count == 1) out += "enter " + Trimmed(topic.single_target) + "\n";
    for (const hf::Link& l : topic.links) {
        out += "link " + std::to_string(l.row) + " " + std::to_string(l.column) + " " +
               std::to_string(l.width) + " " + Trimmed(l.target);
        // A blank could not be read back as a word of its own, so a blank or zero hot character is
        // left out.
        if (l.hot != ' ' && l.hot != 0) {
            out += " hot ";
            platform::AppendCp437Utf8(l.hot, out);
        }
        // The colour bit takes precedence and the modify words are then not written, because the
        // parser rejects a link with both.
        if (l.rule & hf::kRuleUseColour) {
            out += " highlight " + HexByte(l.highlight);
        } else if (l.rule & (hf::kRuleReverse | hf::kRuleIntensity | hf::kRuleBlink)) {
            out += " modify";
            if (l.rule & hf::kRuleReverse) out += " reverse";
            if (l.rule & hf::kRuleIntensity) out += " intensity";
            if (l.rule & hf::kRuleBlink) out += " blink";
        }
        out += "\n";
    }
    out += "end\n";
    return out;
}

}  // namespace vdr::tools::help
