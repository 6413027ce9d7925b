// vdr1-help: the help compiler. Builds a help file in either format from its
// text source, lists the topics of a help file, and writes one topic or the
// whole file back as source text.
//
//   vdr1-help [--format A|B] SOURCE OUTPUT
//   vdr1-help --list FILE
//   vdr1-help --show FILE TOPIC
//   vdr1-help --show-all FILE      (or --show FILE)
//
// Exit status 0 on success (a link to a topic the source lacks is only
// warned about), 1 for a source error or a topic not in the file (the message
// names the file and, for a source, the line), 2 for a wrong command line or a
// file that cannot be read or written.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "screen/help_file.h"
#include "tools/common/command_line.h"
#include "tools/vdr1-help/help_source.h"

namespace {

namespace hf = vdr::screen::help;
using vdr::tools::help::HelpSource;
using vdr::tools::help::ParseHelpSource;
using vdr::tools::help::SourceError;
using vdr::tools::help::TopicAsSource;
using vdr::tools::help::Trimmed;

// The status for input that was read but turned down: a source error, topics the writer rejects,
// or a topic that is not in the file. These two values are also written out as text in the exit
// status table of ProgramText, so a change here needs one there.
constexpr int kRefused = 1;
constexpr int kFileTrouble = 2;

// Only "format" carries a value; the other three are plain switches. FILE and TOPIC therefore
// arrive as positional arguments, and main counts them to tell the forms apart.
constexpr vdr::cli::Option kOptions[] = {
    {"format", 0, "A|B", "the help file's format (default: the source's, else B)"},
    {"list", 0, "", "list the topics of the help file FILE"},
    {"show", 0, "",
     "write the topic TOPIC of FILE back as source text (all of them\n"
     "without a TOPIC)"},
    {"show-all", 0, "", "write the whole help file FILE back as one source"},
};

vdr::cli::ProgramText ProgramText() {
    vdr::cli::ProgramText t;
    t.name = "vdr1-help";
    t.purpose = "the help compiler of the vendor directory";
    t.synopsis = {"[--format A|B] SOURCE OUTPUT", "--list FILE", "--show FILE TOPIC",
                  "--show-all FILE"};
    t.description =
        "Builds a help file (Vdr1.hlp) from its text source, lists the topics of a help file,\n"
        "and writes one topic, or the whole file, back as source.";
    t.options = kOptions;
    t.sections.push_back({"Exit status",
                          "",
                          {{"0", "done"},
                           {"1", "an error in the source (named with its line), or no such topic"},
                           {"2", "a wrong command line, or a file that cannot be read or written"},
                           {"130", "interrupted"}}});
    t.see_also = "vdr1(1)";
    return t;
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Returns the status it is given, so a caller can report and leave in one statement. Messages go
// to the standard error, which keeps the source text that --show prints clean enough to redirect
// into a file.
int Fail(const std::string& what, int status = kRefused) {
    std::cerr << "vdr1-help: " << what << "\n";
    return status;
}

void Warn(const std::string& what) {
    std::cerr << "vdr1-help: warning: " << what << "\n";
}

// Parses, then builds the whole file in memory, and touches the disk only once both have
// succeeded. `format` is null when the command line names none.
int Compile(const std::string& source_path, const std::string& output, const char* format) {
    std::string text;
    if (!ReadFile(source_path, text)) return Fail(source_path + ": cannot be read", kFileTrouble);
    HelpSource source;
    try {
        source = ParseHelpSource(text);
    } catch (const SourceError& e) {
        return Fail(source_path + ":" + std::to_string(e.line) + ": " + e.what());
    }
    // Warnings leave the exit status alone, and they come out before the output is written, so
    // they are seen even if writing then fails.
    for (const vdr::tools::help::SourceWarning& w : source.warnings)
        Warn(source_path + ":" + std::to_string(w.line) + ": " + w.what);
    // The command line wins over the source, and the source over the default: a source saying
    // "format A" compiled with --format B gives B.
    hf::Format f = source.format.value_or(hf::Format::kB);
    // The first letter is enough, since main has already refused anything but exactly "A" or "B".
    if (format) f = format[0] == 'A' ? hf::Format::kA : hf::Format::kB;
    std::vector<std::uint8_t> bytes;
    try {
        bytes = hf::WriteHelpFile(f, source.topics);
    } catch (const std::invalid_argument& e) {
        // This error concerns the topics as a whole, after parsing, so there is no line to name.
        return Fail(source_path + ": " + e.what());
    }
    // The temporary file sits beside the output, hence on the same file system, which rename
    // needs. Until the rename, an older output file stays as it was.
    const std::string temporary = output + ".tmp";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // One test covers opening, writing and flushing, because a stream that has failed stays
        // failed.
        if (!out.flush()) return Fail(output + ": cannot be written", kFileTrouble);
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0)
        return Fail(output + ": cannot be written", kFileTrouble);
    return 0;
}

// A help file held in memory. The offsets in `index` count from the start of `bytes`; topics are
// not kept parsed but decoded on demand by TopicAt. Load replaces the default format with the one
// in the header.
struct HelpFile {
    hf::Format format = hf::Format::kA;
    std::vector<std::uint8_t> bytes;
    std::vector<hf::IndexEntry> index;
};

// On false the message is already printed and `status` holds the exit status to return; on true
// `status` is untouched.
bool Load(const std::string& path, HelpFile& file, int& status) {
    std::string text;
    if (!ReadFile(path, text)) {
        status = Fail(path + ": cannot be read", kFileTrouble);
        return false;
    }
    file.bytes.assign(text.begin(), text.end());
    const auto header = hf::ParseFileHeader(file.bytes);
    if (!header) {
        status = Fail(path + ": not a help file (wrong magic or index offset)", kFileTrouble);
        return false;
    }
    file.format = header->format;
    // An index offset at or past the end of the file leaves the index empty, since subspan must
    // not start beyond the data. Such a file lists as having 0 topics.
    if (header->index_offset < file.bytes.size())
        file.index = hf::ParseIndex(std::span(file.bytes).subspan(header->index_offset));
    return true;
}

// The span handed over runs from the topic's start to the end of the file, not to the end of the
// topic. An offset outside the file gives an empty span instead of an out-of-range one.
hf::Topic TopicAt(const HelpFile& file, const hf::IndexEntry& e) {
    const auto all = std::span<const std::uint8_t>(file.bytes);
    return hf::ParseTopic(file.format, e.offset < all.size() ? all.subspan(e.offset)
                                                             : std::span<const std::uint8_t>{});
}

int List(const std::string& path) {
    HelpFile file;
    int status = 0;
    if (!Load(path, file, status)) return status;
    std::cout << "format " << (file.format == hf::Format::kA ? "A" : "B") << ", "
              << file.index.size() << " topics\n";
    for (const hf::IndexEntry& e : file.index) {
        const hf::Topic t = TopicAt(file, e);
        std::cout << e.name << "  " << t.Width() << " x " << t.Height() << "  ";
        if (t.header.Fixed())
            std::cout << "fixed " << t.header.Top() << " " << int{t.header.left};
        else
            std::cout << "field";
        std::cout << "  ";
        // A link count of 1 stands for the "enter" form, whose target is kept in `single_target`
        // and not in `links`.
        if (t.header.link_count == 1)
            std::cout << "enter " << Trimmed(t.single_target);
        else
            std::cout << t.links.size() << " links";
        std::cout << "\n";
    }
    return 0;
}

int Show(const std::string& path, const std::string& topic) {
    HelpFile file;
    int status = 0;
    if (!Load(path, file, status)) return status;
    // Index names are padded with blanks, so the name as typed has to be put into the same form
    // before comparing. With duplicate names the first index entry is shown.
    const std::string name = hf::IndexName(topic);
    for (const hf::IndexEntry& e : file.index) {
        if (e.name == name) {
            std::cout << TopicAsSource(e.name, TopicAt(file, e));
            return 0;
        }
    }
    return Fail(path + ": no topic \"" + topic + "\"");
}

// The whole file as one source: its format, then every topic in the order the
// file holds them, which the compiler keeps, so the source compiles to the same
// file.
int ShowAll(const std::string& path) {
    HelpFile file;
    int status = 0;
    if (!Load(path, file, status)) return status;
    // Sorts a copy by offset, as the index may be in another order: entries at 300, 100 and 200
    // are written as 100, 200, 300. The stable sort keeps entries that share an offset in index
    // order.
    std::vector<hf::IndexEntry> order = file.index;
    std::stable_sort(
        order.begin(), order.end(),
        [](const hf::IndexEntry& a, const hf::IndexEntry& b) { return a.offset < b.offset; });
    std::cout << "format " << (file.format == hf::Format::kA ? "A" : "B") << "\n";
    for (const hf::IndexEntry& e : order)
        std::cout << "\n" << TopicAsSource(e.name, TopicAt(file, e));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const vdr::cli::ProgramText text = ProgramText();
    vdr::cli::Parsed o;
    // A value here means the run is already over, and it is the exit status; otherwise `o` has
    // been filled in.
    if (auto done = vdr::cli::ParseProgram(text, std::vector<std::string>(argv + 1, argv + argc),
                                           vdr::cli::Stop::kNever, &o))
        return *done;
    const std::vector<std::string>& p = o.positional;
    // Each Has counts as 0 or 1, so a sum above 1 means two of these were given together: --list
    // with --format is refused, not silently ignored.
    if (o.Has("list") + o.Has("show") + o.Has("show-all") + o.Has("format") > 1)
        return vdr::cli::WrongCommandLine("vdr1-help",
                                          "--list, --show, --show-all and --format go alone");
    if (o.Has("list")) {
        if (p.size() != 1) return vdr::cli::WrongCommandLine("vdr1-help", "--list takes one FILE");
        return List(p[0]);
    }
    if (o.Has("show") || o.Has("show-all")) {
        // A single FILE means the whole file for either switch; only --show goes on to accept a
        // second argument, the topic.
        if (p.size() == 1) return ShowAll(p[0]);
        if (p.size() != 2 || o.Has("show-all"))
            return vdr::cli::WrongCommandLine("vdr1-help", o.Has("show")
                                                               ? "--show takes FILE and TOPIC"
                                                               : "--show-all takes one FILE");
        return Show(p[0], p[1]);
    }
    // Held in a named variable because Compile receives a pointer into it.
    const std::string format = o.Get("format");
    if (o.Has("format") && format != "A" && format != "B")
        return vdr::cli::WrongCommandLine("vdr1-help", "--format is A or B, not " + format);
    if (p.size() != 2)
        return vdr::cli::WrongCommandLine("vdr1-help", "give SOURCE and OUTPUT (vdr1-help --help)");
    // Null, unlike a default of "B", lets Compile tell that no format was asked for and use the
    // source's own.
    return Compile(p[0], p[1], o.Has("format") ? format.c_str() : nullptr);
}
