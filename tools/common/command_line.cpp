// The shared command-line reader and the usage, version and manual texts made
// from a program's description.
#include "tools/common/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#ifndef VDR_VERSION
// A value set by the compiler's command line wins; this fallback only keeps the code building
// without one.
#define VDR_VERSION "0.0.0"
#endif

namespace vdr::cli {
namespace {

// Long options of every program.
constexpr Option kCommon[] = {
    {"help", 'h', "", "print this usage and end"},
    {"version", 0, "", "print the version and end"},
    {"man", 0, "", "print the manual page (roff) and end"},
};
// Values getopt_long returns for options without a letter: kLongBase + index.
constexpr int kLongBase = 1000;
constexpr std::size_t kHelpColumn = 28;

// The line is put together first and written with one fputs, so a message is not spread over
// several calls. With context "list" it reads "PROGRAM: list: message"; an empty context leaves
// out its colon too.
void Complain(std::string_view program, std::string_view context, const std::string& message) {
    std::string line(program);
    line += ": ";
    if (!context.empty()) {
        line += context;
        line += ": ";
    }
    line += message + "\n";
    std::fputs(line.c_str(), stderr);
}

// "-o, --pdf FILE"; without a letter "    --font NAME", aligned with those that have one
// (`align` false: no room kept for a letter).
std::string OptionTerm(const Option& o, bool align = true) {
    // "-o, " is four characters, which is why an option without a letter gets four blanks: the
    // dashes of all long names then stand in one column.
    std::string t = o.letter ? std::string("-") + o.letter + ", " : std::string(align ? 4 : 0, ' ');
    t += "--";
    t += o.name;
    if (!o.value.empty()) {
        t += ' ';
        t += o.value;
    }
    return t;
}

// "  term    text", the text at kHelpColumn (on a line of its own after a long term).
void TermLine(std::string& out, std::size_t indent, const std::string& term,
              std::string_view text) {
    std::string line(indent, ' ');
    line += term;
    if (!text.empty()) {
        // At least two blanks must stay between term and text. With the column at 28, a line of 26
        // characters still takes its text beside it; one of 27 is written alone and the text
        // starts on the next line.
        if (line.size() + 2 > kHelpColumn) {
            out += line + "\n";
            line.assign(kHelpColumn, ' ');
        } else {
            line.resize(kHelpColumn, ' ');
        }
        // A text of several lines keeps its lines, each at the column.
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            // On the last line `end` is npos, so the length is a huge number; substr cuts it to
            // what is left, and the loop ends on the next line.
            line += text.substr(start, end - start);
            if (end == std::string_view::npos) break;
            out += line + "\n";
            line.assign(kHelpColumn, ' ');
            start = end + 1;
        }
    }
    out += line + "\n";
}

// roff: backslashes and hyphens escaped, a leading dot or quote made harmless.
std::string Roff(std::string_view text) {
    std::string out;
    // The caller's text may land at the start of an output line, so the first character is treated
    // as one that does.
    bool line_start = true;
    for (char c : text) {
        // In roff a line beginning with a dot or an apostrophe is a request and would vanish from
        // the page. The zero-width \& before it makes it ordinary text; ".rc" becomes "\&.rc".
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // Lines inside the text need the same guard, so the state is set again after every
        // newline.
        line_start = c == '\n';
    }
    return out;
}

// Paragraphs separated by an empty line; lines of a paragraph that begin with
// a blank are kept as they stand (a table, a command), the others filled.
void RoffParagraphs(std::string& out, std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string line;
    bool first = true, verbatim = false;
    while (std::getline(in, line)) {
        // Verbatim mode has to end before the paragraph break, or the next paragraph would be set
        // unfilled as well.
        if (line.empty()) {
            if (verbatim) out += ".fi\n";
            verbatim = false;
            out += ".PP\n";
            continue;
        }
        const bool indented = line[0] == ' ';
        // .nf and .fi are written only where the kind of line changes, so a run of indented lines
        // shares one pair. "a", "  b", "  c", "d" gives a, .nf, b, c, .fi, d.
        if (indented && !verbatim) out += ".nf\n";
        if (!indented && verbatim) out += ".fi\n";
        verbatim = indented;
        out += Roff(line) + "\n";
        first = false;
    }
    // Text that ends in an indented line would otherwise leave filling off for the rest of the
    // manual.
    if (verbatim) out += ".fi\n";
    (void)first;
}

// .TP takes the next output line as the tag and what follows as its indented text. The letter,
// name and value must therefore stay on one line, with the help after the newline.
std::string RoffOption(const Option& o) {
    std::string t = ".TP\n";
    if (o.letter) t += "\\fB\\-" + std::string(1, o.letter) + "\\fR, ";
    t += "\\fB\\-\\-" + Roff(o.name) + "\\fR";
    if (!o.value.empty()) t += " \\fI" + Roff(o.value) + "\\fR";
    t += "\n" + Roff(o.help) + "\n";
    return t;
}

// Changes ASCII letters only and does not depend on the locale; other bytes, such as those of
// UTF-8 characters, pass through.
std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

}  // namespace

std::string_view Version() {
    return VDR_VERSION;
}

// Turns the descriptions into getopt_long's two tables, runs it over a private copy of the
// arguments and files the results by long name. Values go into `out` as they are found, so after
// false it may hold the options read before the wrong one; ParseProgram parses into a local for
// that reason. getopt_long keeps its state in globals, so two parses must not run at once.
bool Parse(std::string_view program, std::string_view context, std::span<const Option> options,
           const std::vector<std::string>& args, Stop stop, Parsed* out) {
    // The leading ':' makes getopt_long return ':' for a missing value, apart from '?' for other
    // errors. '+' stops at the first positional argument and has to come before the colon.
    std::string letters = stop == Stop::kAtPositional ? "+:" : ":";
    std::vector<option> longs;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const Option& o = options[i];
        const int has_arg = o.value.empty() ? no_argument : required_argument;
        // Codes from 1000 up cannot meet a letter's character code, so one number tells which
        // option was found and how it was written. Option 2 returns 1002 when written long, even
        // if it also has a letter.
        longs.push_back({o.name.data(), has_arg, nullptr, kLongBase + static_cast<int>(i)});
        if (o.letter) {
            letters += o.letter;
            if (has_arg == required_argument) letters += ':';
        }
    }
    // getopt_long finds the end of the table by this entry of zeros.
    longs.push_back({nullptr, 0, nullptr, 0});
    // The names are string_views of literals; getopt_long wants them ended.
    std::vector<std::string> names;
    // The table keeps pointers into these strings. Without the reserve a growing vector would move
    // them, and a short string holds its characters inside itself, so the pointers would dangle.
    names.reserve(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        names.emplace_back(options[i].name);
        longs[i].name = names.back().c_str();
    }
    std::vector<std::string> copies;
    copies.reserve(args.size() + 1);
    // getopt_long starts at index 1, so the program's name must fill index 0.
    copies.emplace_back(program);
    for (const std::string& a : args) copies.push_back(a);
    // getopt_long may reorder this array and wants char pointers that are not const. Pointers are
    // taken only once `copies` is complete, so none is left behind by a reallocation.
    std::vector<char*> argv;
    for (std::string& c : copies) argv.push_back(c.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    auto index_of_letter = [&](int letter) -> int {
        for (std::size_t i = 0; i < options.size(); ++i)
            if (options[i].letter == letter) return static_cast<int>(i);
        return -1;
    };
    // Turns a code back into what the user knows: 1000 gives "--" and the name of the first
    // option, 'o' gives "-o".
    auto shown = [&](int code) -> std::string {
        if (code >= kLongBase) return "--" + std::string(options[code - kLongBase].name);
        return std::string("-") + static_cast<char>(code);
    };
    const std::string hint = " (" + std::string(program) + " --help lists them)";
    // Keeps getopt_long from printing its own messages, as Complain writes the one line there
    // should be.
    opterr = 0;
    optind = 0;  // glibc: start afresh, also after an earlier parse
    for (;;) {
        int long_index = -1;
        const int c = getopt_long(argc, argv.data(), letters.c_str(), longs.data(), &long_index);
        if (c == -1) break;
        if (c == '?') {
            std::string what;
            // optopt tells the cases of '?' apart. A long flag given a value ("--help=x") leaves
            // its code from the table, an unknown letter leaves that letter, and an unknown or
            // ambiguous long name leaves 0.
            if (optopt >= kLongBase) {
                Complain(program, context, shown(optopt) + " takes no value");
            } else if (optopt != 0) {
                Complain(
                    program, context,
                    "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'" + hint);
            } else {
                // getopt_long has already stepped past the unknown long option, so the word to
                // show is the one before optind.
                std::string word = argv[optind - 1];
                Complain(program, context, "unknown option '" + word + "'" + hint);
            }
            return false;
        }
        if (c == ':') {
            Complain(program, context, shown(optopt) + " needs a value");
            return false;
        }
        // Both spellings come down to one index here, so "-h" and "--help" are stored under the
        // same name.
        const int index = c >= kLongBase ? c - kLongBase : index_of_letter(c);
        if (index < 0) continue;
        // The key comes from the table, not from the argument, so an abbreviation such as "--vers"
        // is also stored under its full name. An option given twice keeps its last value, and a
        // flag gets "" so that Has finds it. optarg points into `copies`, which ends with this
        // function; the map holds a copy.
        out->values[std::string(options[index].name)] = optarg ? optarg : "";
    }
    // With Stop::kNever getopt_long has moved the positional arguments behind the options by now,
    // so in both modes everything from optind on is positional. A "--" has been stepped over.
    for (int i = optind; i < argc; ++i) out->positional.emplace_back(argv[i]);
    // Leaves the scanner reset for whatever in the process calls getopt next.
    optind = 0;
    return true;
}

std::optional<int> ParseProgram(const ProgramText& program, std::string_view context,
                                std::span<const Option> options,
                                const std::vector<std::string>& args, Stop stop, Parsed* out) {
    // The common options are added behind the caller's, so a command's own list answers them too
    // without naming them.
    std::vector<Option> all(options.begin(), options.end());
    all.insert(all.end(), std::begin(kCommon), std::end(kCommon));
    Parsed parsed;
    if (!Parse(program.name, context, all, args, stop, &parsed)) return kExitWrongCommandLine;
    std::string text;
    // If several are given, help goes before version and version before man. `out` is written only
    // on the branch that returns nothing, so a caller must not read it after getting a status.
    if (parsed.Has("help"))
        text = UsageText(program);
    else if (parsed.Has("version"))
        text = VersionText(program.name);
    else if (parsed.Has("man"))
        text = ManPage(program);
    else {
        *out = std::move(parsed);
        return std::nullopt;
    }
    // A text that could not be written ends with the same status as a wrong command line.
    return WriteStandardOutput(program.name, text) ? 0 : kExitWrongCommandLine;
}

std::optional<int> ParseProgram(const ProgramText& program, const std::vector<std::string>& args,
                                Stop stop, Parsed* out) {
    return ParseProgram(program, "", program.options, args, stop, out);
}

std::string UsageText(const ProgramText& program) {
    std::string out;
    // Later forms are indented by seven blanks, the width of "usage: ", so that the program names
    // line up.
    for (std::size_t i = 0; i < program.synopsis.size(); ++i)
        out += (i == 0 ? "usage: " : "       ") + program.name + " " + program.synopsis[i] + "\n";
    if (!program.description.empty()) out += program.description + "\n";
    if (!program.usage_note.empty()) out += program.usage_note + "\n";
    out += "\nOptions:\n";
    for (const Option& o : program.options) TermLine(out, 2, OptionTerm(o), o.help);
    // --man is accepted but not listed here; the manual page itself does list it.
    for (const Option& o : kCommon)
        if (std::string_view(o.name) != "man") TermLine(out, 2, OptionTerm(o), o.help);
    for (const Section& s : program.sections) {
        out += "\n" + s.title + ":\n";
        if (!s.text.empty()) out += s.text + "\n";
        for (const Item& item : s.items) {
            TermLine(out, 2, item.term, item.text);
            // Options of an item stand four columns deeper than its term and get no room for a
            // letter. Their help still starts at the common column.
            for (const Option& o : item.options) TermLine(out, 6, OptionTerm(o, false), o.help);
        }
    }
    return out;
}

std::string VersionText(std::string_view program) {
    return std::string(program) + " " + std::string(Version()) + "\n";
}

std::string ManPage(const ProgramText& program) {
    // The .TH fields are title, section, date, source and manual. The date stays empty, so the
    // page depends only on the description and the version.
    std::string out = ".TH " + Upper(program.name) + " 1 \"\" \"vdr1 " + std::string(Version()) +
                      "\" \"User Commands\"\n";
    out += ".SH NAME\n" + Roff(program.name) + " \\- " + Roff(program.purpose) + "\n";
    out += ".SH SYNOPSIS\n";
    for (std::size_t i = 0; i < program.synopsis.size(); ++i) {
        // Without a break roff would fill all forms of the command into one paragraph.
        if (i > 0) out += ".br\n";
        out += "\\fB" + Roff(program.name) + "\\fR " + Roff(program.synopsis[i]) + "\n";
    }
    if (!program.description.empty()) {
        out += ".SH DESCRIPTION\n";
        RoffParagraphs(out, program.description);
    }
    out += ".SH OPTIONS\n";
    for (const Option& o : program.options) out += RoffOption(o);
    for (const Option& o : kCommon) out += RoffOption(o);
    for (const Section& s : program.sections) {
        out += ".SH " + Roff(Upper(s.title)) + "\n";
        if (!s.text.empty()) RoffParagraphs(out, s.text);
        for (const Item& item : s.items) {
            out += ".TP\n\\fB" + Roff(item.term) + "\\fR\n" + Roff(item.text) + "\n";
            if (!item.options.empty()) {
                // .RS and .RE move the nested .TP entries in below their item; without .RE the
                // following items would stay indented.
                out += ".RS\n";
                for (const Option& o : item.options) out += RoffOption(o);
                out += ".RE\n";
            }
        }
    }
    if (!program.see_also.empty()) out += ".SH SEE ALSO\n" + Roff(program.see_also) + "\n";
    return out;
}

bool WriteStandardOutput(std::string_view program, std::string_view text) {
    // fwrite need not set errno, so it is cleared first; an old error would otherwise be given as
    // the reason.
    errno = 0;
    // fwrite may only fill the buffer, and a full disk then shows at the flush. Both have to
    // succeed before the text counts as written.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        const std::string line = std::string(program) + ": cannot write the standard output: " +
                                 (errno ? std::strerror(errno) : "write failed") + "\n";
        std::fputs(line.c_str(), stderr);
        return false;
    }
    return true;
}

// Returns the status so that a caller can write `return WrongCommandLine(...)` in one step.
int WrongCommandLine(std::string_view program, std::string_view message) {
    Complain(program, "", std::string(message));
    return kExitWrongCommandLine;
}

}  // namespace vdr::cli
