// vdr1-print: printer output as PDF pages, for a printer the program cannot reach
// through a port, or for a file.
//
//   vdr1-print [--pdf FILE | --printer NAME] [--paper a4|letter] [--font NAME]
//              [--labels COLSxROWS [--label-size WxH] [--margin-top MM]
//              [--margin-left MM]] [FILE|-]
//
// Listings go on landscape pages, one page for each page the report ejects,
// scaled so that the widest line (at least 132 columns) fits the width and the
// longest page fits the height. With --labels the output is read as one strip of
// six-line labels, laid out COLS across and ROWS down on portrait label sheets.
// The text is drawn in a monospace font through cairo, CP437 shown as Unicode.
//
// The PDF is written under a temporary name and renamed when whole; --printer
// hands it to CUPS through `lp` (run directly, without a shell). Exit status: 0
// done, 2 a wrong command line or an input, font, output or `lp` failure.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <langinfo.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tools/common/command_line.h"
#include "tools/vdr1-print/paper_model.h"

extern char** environ;

namespace vdr::print {
namespace {

constexpr int kUsageError = cli::kExitWrongCommandLine;
constexpr int kFailure = 2;
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr std::size_t kLinesPerLabel = 6;
constexpr std::size_t kListingColumns = 132;
// A page is spaced for at least this many lines, so that a short printout keeps
// the look of a listing page instead of being blown up to fill the sheet.
constexpr std::size_t kListingLines = 60;

constexpr cli::Option kOptions[] = {
    {"pdf", 'o', "FILE", "the PDF to write (default: the standard output, not a terminal)"},
    {"printer", 0, "NAME", "send the PDF to the CUPS queue NAME through lp"},
    {"paper", 0, "a4|letter", "the paper (default: PAPERSIZE, /etc/papersize, the locale)"},
    {"font", 0, "NAME", "a monospace font (default: DejaVu Sans Mono)"},
    {"labels", 0, "COLSxROWS", "six-line labels laid out on label sheets, e.g. 3x10"},
    {"label-size", 0, "WxH", "one label in mm (default: the sheet shared out evenly)"},
    {"margin-top", 0, "MM", "the sheet's top (and bottom) margin (default 12.7)"},
    {"margin-left", 0, "MM", "the sheet's left (and right) margin (default 4.8)"},
};

cli::ProgramText ProgramText() {
    cli::ProgramText t;
    t.name = "vdr1-print";
    t.purpose = "printer output of the vendor directory as PDF pages";
    t.synopsis = {"[OPTIONS] [FILE|-]"};
    t.description =
        "Reads printer output (FILE, or the standard input) and writes it as PDF pages: a\n"
        "listing on landscape pages, one for each page the report ejects; with --labels, six-line\n"
        "labels on label sheets. Put in a printer setting of the vendor directory, for example\n"
        "VDR_PRN='|vdr1-print --printer office'.";
    t.options = kOptions;
    t.sections.push_back(
        {"Exit status",
         "",
         {{"0", "done"}, {"2", "a wrong command line, or an input, font, output or lp failure"}}});
    t.sections.push_back({"Environment", "", {{"PAPERSIZE", "the paper when --paper names none"}}});
    t.see_also = "vdr1(1), lp(1)";
    return t;
}

struct Paper {
    const char* name;
    double width_pt, height_pt;  // portrait
};
const Paper kPapers[] = {{"a4", 595.28, 841.89}, {"letter", 612.0, 792.0}};

struct Settings {
    std::string input = "-";
    std::string pdf;
    std::string printer;
    std::string paper;
    std::string font = "DejaVu Sans Mono";
    bool labels = false;
    int label_cols = 0, label_rows = 0;
    double label_w_mm = 0, label_h_mm = 0;  // 0: shared out evenly
    double margin_top_mm = 12.7, margin_left_mm = 4.8;
};

void Fail(const std::string& message) {
    std::cerr << "vdr1-print: " << message << "\n";
}

bool ParsePair(const std::string& text, char sep, double* a, double* b) {
    const std::size_t x = text.find(sep);
    if (x == std::string::npos) return false;
    char* end = nullptr;
    *a = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + x || *a <= 0) return false;
    *b = std::strtod(text.c_str() + x + 1, &end);
    return *end == '\0' && *b > 0;
}

bool ParseMm(const std::string& text, double* mm) {
    char* end = nullptr;
    *mm = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && *mm >= 0 && *mm < 200;
}

// The paper when none is named: PAPERSIZE, then /etc/papersize, then the locale.
std::string DefaultPaper() {
    if (const char* env = std::getenv("PAPERSIZE"); env && *env) return env;
    std::ifstream etc("/etc/papersize");
    std::string line;
    while (std::getline(etc, line))
        if (!line.empty() && line[0] != '#') return line;
    std::setlocale(LC_PAPER, "");
    // glibc gives the locale's paper height in mm: 279 for Letter, 297 for A4.
    const int height =
        static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo(_NL_PAPER_HEIGHT)));
    return height == 279 ? "letter" : "a4";
}

int ParseArguments(const std::vector<std::string>& args, Settings* s) {
    cli::Parsed o;
    if (auto done = cli::ParseProgram(ProgramText(), args, cli::Stop::kNever, &o))
        return *done == 0 ? -1 : kUsageError;
    s->pdf = o.Get("pdf");
    s->printer = o.Get("printer");
    s->paper = o.Get("paper");
    s->font = o.Get("font", s->font);
    if (o.Has("labels")) {
        const std::string v = o.Get("labels");
        double c = 0, r = 0;
        if (!ParsePair(v, 'x', &c, &r) || c != static_cast<int>(c) || r != static_cast<int>(r) ||
            c > 10 || r > 40) {
            Fail("--labels takes COLSxROWS, for example 3x10, not " + v);
            return kUsageError;
        }
        s->labels = true;
        s->label_cols = static_cast<int>(c);
        s->label_rows = static_cast<int>(r);
    }
    if (o.Has("label-size") &&
        !ParsePair(o.Get("label-size"), 'x', &s->label_w_mm, &s->label_h_mm)) {
        Fail("--label-size takes WIDTHxHEIGHT in mm, for example 66.7x25.4, not " +
             o.Get("label-size"));
        return kUsageError;
    }
    for (const char* margin : {"margin-top", "margin-left"}) {
        if (!o.Has(margin)) continue;
        const bool top = std::string_view(margin) == "margin-top";
        if (!ParseMm(o.Get(margin), top ? &s->margin_top_mm : &s->margin_left_mm)) {
            Fail(std::string("--") + margin + " takes a length in mm, not " + o.Get(margin));
            return kUsageError;
        }
    }
    if (o.positional.size() > 1) {
        Fail("one input file only: " + o.positional[1]);
        return kUsageError;
    }
    if (!o.positional.empty()) s->input = o.positional[0];
    if (!s->pdf.empty() && !s->printer.empty()) {
        Fail("--pdf and --printer cannot go together");
        return kUsageError;
    }
    if (s->paper.empty()) s->paper = DefaultPaper();
    for (char& c : s->paper) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s->paper != "a4" && s->paper != "letter") {
        Fail("--paper is a4 or letter, not " + s->paper);
        return kUsageError;
    }
    if (s->pdf.empty() && s->printer.empty() && isatty(STDOUT_FILENO)) {
        Fail("name the PDF (--pdf FILE) or a printer (--printer NAME); a terminal takes no PDF");
        return kUsageError;
    }
    return 0;
}

bool ReadAll(const std::string& path, std::string* out) {
    std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        Fail("cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    char buf[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    const bool bad = std::ferror(f);
    const int err = errno;
    if (f != stdin) std::fclose(f);
    if (bad) {
        Fail("cannot read " + (path == "-" ? std::string("the standard input") : path) + ": " +
             std::strerror(err));
        return false;
    }
    return true;
}

// The font as fontconfig finds it; nullptr after a message when it is not there
// (fontconfig would otherwise hand over any other font without a word).
cairo_font_face_t* LoadFont(const std::string& family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* found = nullptr;
    int spacing = 0;
    if (match == nullptr || FcPatternGetString(match, FC_FAMILY, 0, &found) != FcResultMatch ||
        strcasecmp(reinterpret_cast<const char*>(found), family.c_str()) != 0) {
        Fail("font " + family + " not found (fc-list shows the fonts there are; DejaVu Sans " +
             "Mono is in the package fonts-dejavu-core)");
        if (match) FcPatternDestroy(match);
        return nullptr;
    }
    if (FcPatternGetInteger(match, FC_SPACING, 0, &spacing) != FcResultMatch ||
        spacing != FC_MONO) {
        Fail("font " + family + " is not monospace; printer output needs one");
        FcPatternDestroy(match);
        return nullptr;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    return face;
}

// The lines of a page drawn from (x, y) down, `pitch` points a column and
// `spacing` points a line, every layer of a line over the one before.
void DrawLines(cairo_t* cr, const PaperPage& page, double x, double y, double pitch,
               double spacing) {
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    for (std::size_t row = 0; row < page.lines.size(); ++row) {
        const double baseline = y + static_cast<double>(row) * spacing + fe.ascent;
        for (const std::string& layer : page.lines[row].layers) {
            // A run of text at a time (blanks inside it kept), placed by its column.
            std::size_t at = 0;
            while ((at = layer.find_first_not_of(' ', at)) != std::string::npos) {
                std::size_t end = layer.find("  ", at);
                if (end == std::string::npos) end = layer.size();
                std::string utf8;
                for (std::size_t i = at; i < end; ++i)
                    platform::AppendCp437Utf8(static_cast<std::uint8_t>(layer[i]), utf8);
                cairo_move_to(cr, x + static_cast<double>(at) * pitch, baseline);
                cairo_show_text(cr, utf8.c_str());
                at = end;
            }
        }
    }
}

// Sets the font for a grid of `pitch` points a column and `spacing` points a
// line: as high as a line allows (95%, so lines never touch) and as wide as a
// column, the glyphs widened or narrowed up to a third where the two differ, as
// a printer's pitch settings did; returns the column pitch the font gives.
double SetFontForGrid(cairo_t* cr, double pitch, double spacing) {
    cairo_set_font_size(cr, 10.0);
    cairo_text_extents_t te;
    cairo_text_extents(cr, "M", &te);
    const double width_size = 10.0 * pitch / te.x_advance;  // the size whose advance is the pitch
    const double height_size = std::min(width_size * 4 / 3, spacing * 0.95);
    const double across = std::min(width_size, height_size * 4 / 3);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, across, height_size);
    cairo_set_font_matrix(cr, &m);
    cairo_text_extents(cr, "M", &te);
    return te.x_advance;
}

// Where the PDF goes, and the first write error (cairo does not always keep it).
struct Sink {
    std::FILE* file;
    int error = 0;
};

cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length) {
    Sink* sink = static_cast<Sink*>(closure);
    if (sink->error == 0 && std::fwrite(data, 1, length, sink->file) != length)
        sink->error = errno ? errno : EIO;
    return sink->error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Draws the pages into a PDF written to `out`; false after a message.
bool Render(const Settings& s, const std::vector<PaperPage>& pages, cairo_font_face_t* face,
            std::FILE* out) {
    const Paper& paper = s.paper == "letter" ? kPapers[1] : kPapers[0];
    const bool landscape = !s.labels;
    const double w = landscape ? paper.height_pt : paper.width_pt;
    const double h = landscape ? paper.width_pt : paper.height_pt;
    Sink sink{out};
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(WriteToSink, &sink, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, face);
    cairo_set_source_rgb(cr, 0, 0, 0);

    if (!s.labels) {
        // Margins of 10 mm; the widest line and the longest page fill what is left.
        const double margin = 10 * kPointsPerMm;
        const double columns = static_cast<double>(std::max(kListingColumns, WidestLine(pages)));
        const double lines = static_cast<double>(std::max(LongestPage(pages), kListingLines));
        const double spacing = (h - 2 * margin) / lines;
        const double pitch = SetFontForGrid(cr, (w - 2 * margin) / columns, spacing);
        for (const PaperPage& page : pages) {
            DrawLines(cr, page, margin, margin, pitch, spacing);
            cairo_show_page(cr);
        }
    } else {
        const std::vector<PaperPage> labels = CutLabels(pages, kLinesPerLabel);
        const double mt = s.margin_top_mm * kPointsPerMm;
        const double ml = s.margin_left_mm * kPointsPerMm;
        const int per_sheet = s.label_cols * s.label_rows;
        // Each label's cell: its size, the sheet shared out when none is given; the
        // space left between labels is spread evenly.
        const double cell_w = (w - 2 * ml) / s.label_cols;
        const double cell_h = (h - 2 * mt) / s.label_rows;
        const double lw = s.label_w_mm > 0 ? s.label_w_mm * kPointsPerMm : cell_w;
        const double lh = s.label_h_mm > 0 ? s.label_h_mm * kPointsPerMm : cell_h;
        const double gap_x =
            s.label_cols > 1 ? (w - 2 * ml - s.label_cols * lw) / (s.label_cols - 1) : 0;
        const double gap_y =
            s.label_rows > 1 ? (h - 2 * mt - s.label_rows * lh) / (s.label_rows - 1) : 0;
        const double pad = std::min(lw, lh) * 0.08;
        std::size_t columns = 1;
        for (const PaperPage& l : labels)
            for (const PaperLine& line : l.lines)
                for (const std::string& layer : line.layers)
                    columns = std::max(columns, layer.size());
        const double spacing = (lh - 2 * pad) / static_cast<double>(kLinesPerLabel);
        const double pitch =
            SetFontForGrid(cr, (lw - 2 * pad) / static_cast<double>(columns), spacing);
        const std::size_t count = std::max<std::size_t>(labels.size(), 1);
        for (std::size_t i = 0; i < count; ++i) {
            const int slot = static_cast<int>(i % static_cast<std::size_t>(per_sheet));
            const double x = ml + (slot % s.label_cols) * (lw + gap_x);
            const double y = mt + (slot / s.label_cols) * (lh + gap_y);
            if (i < labels.size()) DrawLines(cr, labels[i], x + pad, y + pad, pitch, spacing);
            if (slot == per_sheet - 1 || i + 1 == count) cairo_show_page(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (sink.error == 0 && std::fflush(out) != 0) sink.error = errno ? errno : EIO;
    if (sink.error != 0 || status != CAIRO_STATUS_SUCCESS) {
        Fail(std::string("cannot write the PDF: ") +
             (sink.error ? std::strerror(sink.error) : cairo_status_to_string(status)));
        return false;
    }
    return true;
}

// Writes the PDF to `path` through a temporary file renamed when whole.
bool WritePdfFile(const Settings& s, const std::vector<PaperPage>& pages, cairo_font_face_t* face,
                  const std::string& path) {
    // A folder of the path that is not there yet is made, so a printer setting
    // such as --pdf ~/reports/listing.pdf works on a fresh machine.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code made;
    if (!folder.empty() && !std::filesystem::is_directory(folder) &&
        !std::filesystem::create_directories(folder, made)) {
        Fail("cannot make the folder " + folder.string() + " for " + path + ": " +
             (made ? made.message() : std::string("it is not a folder")));
        return false;
    }
    const std::string part = path + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (f == nullptr) {
        Fail("cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    bool ok = Render(s, pages, face, f);
    // The PDF reaches the disk before it takes the place of an older one.
    if (ok && fsync(fileno(f)) != 0) {
        Fail("cannot write " + path + ": " + std::strerror(errno));
        ok = false;
    }
    ok = (std::fclose(f) == 0) && ok;
    if (ok && std::rename(part.c_str(), path.c_str()) != 0) {
        Fail("cannot write " + path + ": " + std::strerror(errno));
        ok = false;
    }
    if (!ok) std::remove(part.c_str());
    return ok;
}

// Hands the PDF to `lp -d NAME`, run without a shell so that the name is only a name.
bool SendToPrinter(const std::string& printer, const std::string& pdf) {
    std::vector<std::string> argv_s = {"lp", "-d", printer, "--", pdf};
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, "lp", nullptr, nullptr, argv.data(), environ);
    if (err != 0) {
        Fail(std::string("cannot run lp: ") + std::strerror(err) +
             " (the CUPS client, package cups-client, provides it)");
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail("lp could not print on " + printer + " (exit status " +
             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
        return false;
    }
    return true;
}

int Run(const std::vector<std::string>& args) {
    Settings s;
    const int parsed = ParseArguments(args, &s);
    if (parsed < 0) return 0;
    if (parsed > 0) return parsed;
    std::string bytes;
    if (!ReadAll(s.input, &bytes)) return kFailure;
    const std::vector<PaperPage> pages = ReadPrinterOutput(bytes);
    cairo_font_face_t* face = LoadFont(s.font);
    if (face == nullptr) {
        FcFini();
        return kFailure;
    }
    bool ok = false;
    if (!s.pdf.empty()) {
        ok = WritePdfFile(s, pages, face, s.pdf);
    } else if (!s.printer.empty()) {
        char dir[] = "/tmp/vdr1-print-XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            Fail(std::string("cannot make a temporary directory: ") + std::strerror(errno));
        } else {
            const std::string pdf = std::string(dir) + "/listing.pdf";
            ok = WritePdfFile(s, pages, face, pdf) && SendToPrinter(s.printer, pdf);
            std::remove(pdf.c_str());
            rmdir(dir);
        }
    } else {
        ok = Render(s, pages, face, stdout);
    }
    cairo_font_face_destroy(face);
    // cairo's and fontconfig's caches go too, so a leak checker sees only leaks.
    cairo_debug_reset_static_data();
    FcFini();
    return ok ? 0 : kFailure;
}

}  // namespace
}  // namespace vdr::print

int main(int argc, char** argv) {
    return vdr::print::Run(std::vector<std::string>(argv + 1, argv + argc));
}
