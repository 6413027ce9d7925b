// The command line of the programs around the vendor directory, read the same
// way by all of them (over getopt_long): long options with their value as the
// next argument or after "=", letters where an option has one, "--" ending the
// options, "-" a positional argument.
//
// A program describes itself once, in a `ProgramText`: its options, each with
// the line the usage shows for it, and the sections after them. The same
// description gives `--help` (to the standard output, status 0), `--version`
// (from the one version number of the build) and `--man` (the manual page in
// roff, which the build installs), so the three cannot drift apart. Adding an
// option is one entry in its program's (or command's) list.
//
// Invariants: every wrong command line is one line on the standard error,
// "PROGRAM: ...", and status `kExitWrongCommandLine`; nothing is written to the
// standard output then.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vdr::cli {

// The exit status of every program for a wrong command line.
constexpr int kExitWrongCommandLine = 2;

// One option of a program or of a data tool command.
struct Option {
    std::string_view name;   // the long name without its dashes: "dry-run"
    char letter = 0;         // its one-letter form, 0 for none
    std::string_view value;  // what it takes, as the usage names it ("FILE"); "" for a flag
    std::string_view help;   // its line in the usage
};

// A term and its explanation: a line of the exit-status table, an environment
// variable, a command of the data tool with the options it takes.
struct Item {
    std::string term;
    std::string text;
    std::span<const Option> options = {};
};

// A part of the usage after the options: "Exit status", "Environment", ...
struct Section {
    std::string title;
    std::string text;  // a paragraph before the items (may be empty)
    std::vector<Item> items;
};

struct ProgramText {
    std::string name;                   // "vdr1-print"
    std::string purpose;                // the man page's one line: "printer output as PDF pages"
    std::vector<std::string> synopsis;  // one form of the command line each, after the name
    std::string description;            // paragraphs, separated by an empty line
    std::string usage_note;             // a line for --help only (what holds now), not the manual
    std::span<const Option> options;    // without --help and --version, which every program has
    std::vector<Section> sections;
    std::string see_also;  // "vdr1(1), vdr1-tool(1)"
};

// What was on the command line.
struct Parsed {
    std::map<std::string, std::string, std::less<>> values;  // by long name; "" for a flag
    std::vector<std::string> positional;
    bool Has(std::string_view name) const { return values.find(name) != values.end(); }
    std::string Get(std::string_view name, std::string_view fallback = "") const {
        const auto it = values.find(name);
        return it == values.end() ? std::string(fallback) : it->second;
    }
};

enum class Stop {
    kNever,         // options and positional arguments mix, as in `cp`
    kAtPositional,  // the first positional argument ends the options; it and what follows
                    // are positional (a command's name, a script and its program's arguments)
};

// Reads `args` (without the program's name) against `options`. A wrong command
// line (an unknown option, a missing value, a value given to a flag) is
// written to the standard error as "PROGRAM: [CONTEXT: ]..." and gives false.
bool Parse(std::string_view program, std::string_view context, std::span<const Option> options,
           const std::vector<std::string>& args, Stop stop, Parsed* out);

// Parse, with --help, --version and --man answered for the program: the status to
// exit with when the program is done (0 after the text, 2 after a wrong
// command line), or nothing when it is to run with `out`.
std::optional<int> ParseProgram(const ProgramText& program, const std::vector<std::string>& args,
                                Stop stop, Parsed* out);
// The same for a part of the command line with options of its own (a command of
// the data tool, named by `context` in the errors); --help shows the program's usage.
std::optional<int> ParseProgram(const ProgramText& program, std::string_view context,
                                std::span<const Option> options,
                                const std::vector<std::string>& args, Stop stop, Parsed* out);

// The texts made from the description.
std::string UsageText(const ProgramText& program);
std::string VersionText(std::string_view program);
std::string ManPage(const ProgramText& program);
std::string_view Version();

// Writes `text` whole to the standard output; after a failure (a full disk, a
// closed pipe) it says why on the standard error and gives false.
bool WriteStandardOutput(std::string_view program, std::string_view text);

// "PROGRAM: message" on the standard error and kExitWrongCommandLine, for the
// checks a program makes of its arguments after Parse.
int WrongCommandLine(std::string_view program, std::string_view message);

}  // namespace vdr::cli
