// The printer output converter end to end: build/vdr1-print turns printer output
// into PDF pages, which poppler's tools read back (page count and size, the text
// of each page, where each word stands).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/datafile_fixture.h"

namespace vdr {
namespace {

using testing::ScratchDirectory;

// A status of -1 means that the command could not be started or did not exit normally.
struct Ran {
    int status = -1;
    std::string out;  // standard output and error together
};

// Runs a shell command line, its output and error captured.
Ran Sh(const std::string& command) {
    Ran r;
    // The added redirection binds to the last simple command only. In "a && b" the error output of
    // `a` is not captured, and a command with a redirection of its own needs braces around it if
    // its messages are to arrive here.
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Comes after the output has been read to its end: closing the pipe earlier could kill a
    // command that is still writing and so change its status. pclose also waits for the command to
    // finish.
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// The environment variable wins over the folder compiled in. The path is put into command lines
// unquoted, so it must hold no blanks.
std::string Print() {
    const char* env = std::getenv("VDR_BUILD_DIR");
    return std::string(env ? env : VDR_BUILD_DIR) + "/vdr1-print";
}

// Binary mode passes CR, LF and form feed on unchanged. The unnamed stream closes at the end of
// the statement, so the next command finds the whole file.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// "Pages" and "Page size" of pdfinfo.
std::string Info(const std::string& pdf, const std::string& field) {
    // The match refers into this string, so it must outlive `m`. A field that is missing, or a
    // pdfinfo that failed, gives an empty string, which then differs from the value the test
    // expects.
    const std::string out = Sh("pdfinfo " + pdf).out;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(field + ":\\s+([^\\n]*)"))) return "";
    return m[1];
}

// The text of each page, runs of blanks as one (the layout mode keeps the lines,
// not every column).
std::vector<std::string> PageTexts(const std::string& pdf) {
    std::string text = Sh("pdftotext -layout " + pdf + " -").out;
    // Only blanks are run together. Line ends stay, so tests can tie a text to the start and end
    // of its line.
    text = std::regex_replace(text, std::regex("[ ]+"), " ");
    std::vector<std::string> pages;
    std::stringstream ss(text);
    std::string page;
    while (std::getline(ss, page, '\f')) pages.push_back(page);
    // pdftotext ends each page with a form feed, and whatever blank remainder follows the last one
    // is no page. A last page that is itself blank is dropped too, so page counts are better taken
    // from Info.
    if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos)
        pages.pop_back();
    return pages;
}

// The place is the word's upper left corner in points, with y growing down the page; pages count
// from 1.
struct Word {
    std::string text;
    double x = 0, y = 0;
    int page = 0;
};

// Every word with its place (pdftotext -bbox), page by page from 1.
std::vector<Word> Words(const std::string& pdf) {
    const std::string html = Sh("pdftotext -bbox " + pdf + " -").out;
    std::vector<Word> words;
    int page = 0;
    // One pattern matches both page starts and words, so a single pass in document order can give
    // each word the number of the page begun last.
    std::regex token("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), token);
         it != std::sregex_iterator(); ++it) {
        // A page start leaves the three groups empty, and std::stod would throw on them, so it has
        // to be dealt with before the numbers are read.
        if ((*it)[0].str() == "<page ") {
            ++page;
            continue;
        }
        words.push_back({(*it)[3], std::stod((*it)[1]), std::stod((*it)[2]), page});
    }
    return words;
}

// Gives the first match in page order, or null. The pointer leads into `words`, so the vector must
// outlive it and stay unchanged.
const Word* Find(const std::vector<Word>& words, const std::string& text) {
    for (const Word& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

// A listing as the reports write one: a header of 4 lines, `details` lines of 132
// columns, 54 to a page, each page padded and closed by its footer and a form feed.
std::string Listing(int details) {
    const std::string header = std::string(50, ' ') + "SUPPLYLINE DIRECTORY By Product\n\n\r" +
                               std::string(8, ' ') +
                               "PRODUCT         CLASS         VENDOR NAME\r\n\n\r";
    // Pads a short page so that its number stands on the same row as on a full one. After the 4
    // header lines, a page of 6 details gets 48 line feeds and a page of 54 gets none; both print
    // PAGE on row 60.
    auto footer = [](int page, int lines) {
        char number[8];
        // The number is padded to three places; PageTexts reduces "PAGE   1" to "PAGE 1", which is
        // what the tests look for.
        std::snprintf(number, sizeof number, "%3d", page);
        return "\r" + std::string(static_cast<std::size_t>(54 - lines), '\n') + "\n\r" +
               std::string(37, ' ') + "PAGE " + number + "\r\n\r\f\r";
    };
    std::string out = "\r" + header;
    int page = 1, lines = 0;
    for (int i = 0; i < details; ++i) {
        // The page is closed only when another line is due, so exactly 54 details make one page
        // and not a second one with no details.
        if (lines == 54) {
            out += footer(page++, lines) + header;
            lines = 0;
        }
        // The class starts in column 25 and the state fills columns 131 and 132, so each line is
        // exactly 132 wide and its end tests the full width of the page.
        std::string line = "Product" + std::to_string(i);
        line.resize(24, ' ');
        line += "A     Acme Office Supply";
        line.resize(130, ' ');
        line += "NE";
        out += line + "\r\n\r";
        ++lines;
    }
    return out + "\r" + footer(page, lines);
}

class Vdr1PrintTest : public ::testing::Test {
  protected:
    // Missing tools are a failure and not a skip. A fatal failure in SetUp also keeps the test's
    // body from running.
    void SetUp() override {
        if (Sh("command -v pdfinfo && command -v pdftotext").status != 0)
            FAIL() << "poppler's pdfinfo and pdftotext are needed (scripts/install-deps)";
    }
    ScratchDirectory dir_;
};

TEST_F(Vdr1PrintTest, ListingPagesAreLandscapeWithTheirLines) {
    // 60 details make one page of 54, Product0 to Product53, and one of 6, up to Product59.
    Write("listing.prn", Listing(60));
    for (const auto& [paper, size] :
         {std::pair<std::string, std::string>{"a4", "841.89 x 595.28 pts (A4)"},
          {"letter", "792 x 612 pts (letter)"}}) {
        Ran r = Sh(Print() + " --paper " + paper + " --pdf out.pdf listing.prn");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(Info("out.pdf", "Pages"), "2") << paper;
        EXPECT_EQ(Info("out.pdf", "Page size"), size);
    }
    // The last pass of the loop left the letter version in out.pdf, which is why the widths below
    // reckon with 792 points.
    const std::vector<std::string> pages = PageTexts("out.pdf");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find(" SUPPLYLINE DIRECTORY By Product\n"), std::string::npos);
    // The line ends on both sides prove that the whole row stands on one line and was not wrapped.
    EXPECT_NE(pages[0].find("\nProduct0 A Acme Office Supply NE\n"), std::string::npos);
    EXPECT_NE(pages[0].find("\nProduct53 A Acme Office Supply NE\n"), std::string::npos);
    EXPECT_NE(pages[0].find(" PAGE 1"), std::string::npos);
    EXPECT_EQ(pages[0].find("Product54 "), std::string::npos);
    EXPECT_NE(pages[1].find("\nProduct59 A Acme Office Supply NE\n"), std::string::npos);
    EXPECT_NE(pages[1].find(" PAGE 2"), std::string::npos) << pages[1];
    // 132 columns fill the width: the last column ends near the right margin.
    const std::vector<Word> words = Words("out.pdf");
    const Word* ne = Find(words, "NE");
    const Word* product = Find(words, "Product0");
    ASSERT_TRUE(ne && product);
    EXPECT_NEAR(product->x, 28.35, 2.0);  // the 10 mm margin
    // A column is 735.3 / 132, or about 5.57 points. NE begins two columns before the right
    // margin, near 752.5, and the limit of three columns is about 746.9, which leaves one column
    // of slack.
    EXPECT_GT(ne->x, 792 - 28.35 - 3 * (792 - 2 * 28.35) / 132);
    // The standard input serves as well as a file.
    Ran r = Sh("cat listing.prn | " + Print() + " --pdf stdin.pdf -");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Info("stdin.pdf", "Pages"), "2");
}

TEST_F(Vdr1PrintTest, FormFeedsOverprintingAndTheTrailingPage) {
    // A form feed ends a page, but a new page counts only if something other than a CR follows. So
    // "one", form feed, form feed, CR, "three", form feed makes three pages, the middle one empty,
    // and the last form feed adds none. Empty input still gives one page.
    struct Case {
        const char* what;
        std::string bytes;
        const char* pages;
    } cases[] = {
        {"no form feed", "one\r\n", "1"},
        {"a lone trailing form feed", "one\r\n\f", "1"},
        {"a trailing form feed and a CR", "one\r\n\f\r", "1"},
        {"two pages", "one\f\rtwo\r\n\f", "2"},
        {"an empty page between", "one\f\f\rthree\f", "3"},
        {"nothing at all", "", "1"},
    };
    for (const Case& c : cases) {
        Write("in.prn", c.bytes);
        Ran r = Sh(Print() + " --pdf out.pdf in.prn");
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.out;
        EXPECT_EQ(Info("out.pdf", "Pages"), c.pages) << c.what;
    }
    // A line printed again after a CR stands over the first, as on paper; an LF
    // alone keeps the column.
    Write("in.prn", "HELLO\r_____\nWORLD\r\n");
    ASSERT_EQ(Sh(Print() + " --pdf out.pdf in.prn").status, 0);
    const std::vector<Word> words = Words("out.pdf");
    const Word* hello = Find(words, "HELLO");
    const Word* under = Find(words, "_____");
    const Word* world = Find(words, "WORLD");
    ASSERT_TRUE(hello && under && world);
    EXPECT_NEAR(hello->x, under->x, 0.01);
    EXPECT_NEAR(hello->y, under->y, 1.0);
    EXPECT_GT(world->x, hello->x + 10);  // starts where the underline ended
    EXPECT_GT(world->y, hello->y);
}

TEST_F(Vdr1PrintTest, LabelsAreLaidOutOnSheets) {
    // 35 labels of six lines, as the label report writes them.
    std::string bytes = "\r\r";
    // Each label holds exactly six line feeds, blank lines included, and no form feed. Only the
    // line count tells where one label ends and the next begins, so a line more or less here would
    // shift the labels after it.
    for (int i = 0; i < 35; ++i) {
        bytes += "Vendor" + std::to_string(i) + "\n\r" + std::to_string(100 + i) +
                 " Main St\n\r\n\rOmaha          , NE  68102-0000\r\n\r" + "\r\n\n\r\r";
    }
    Write("labels.prn", bytes);
    // A sheet takes 3 x 10 = 30 labels, so Vendor0 to Vendor29 fill the first and Vendor30 opens
    // the second.
    Ran r = Sh(Print() + " --paper letter --labels 3x10 --pdf labels.pdf labels.prn");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Info("labels.pdf", "Pages"), "2");
    EXPECT_EQ(Info("labels.pdf", "Page size"), "612 x 792 pts (letter)");
    const std::vector<Word> words = Words("labels.pdf");
    const Word* first = Find(words, "Vendor0");
    const Word* second = Find(words, "Vendor1");
    const Word* fourth = Find(words, "Vendor3");
    const Word* last_on_sheet = Find(words, "Vendor29");
    const Word* next_sheet = Find(words, "Vendor30");
    ASSERT_TRUE(first && second && fourth && last_on_sheet && next_sheet);
    // Across, then down; a sheet of 3 x 10 shares out 612 x 792 points less margins.
    const double pitch_x = (612 - 2 * 4.8 * 72 / 25.4) / 3;
    // No margins are given on the command line, so these are the converter's own: 4.8 mm at the
    // sides and 12.7 mm, or 36 points, at top and bottom. That leaves about 194.9 points across
    // and exactly 72 down for each label.
    const double pitch_y = (792 - 2 * 12.7 * 72 / 25.4) / 10;
    EXPECT_NEAR(second->x - first->x, pitch_x, 0.5);
    EXPECT_NEAR(second->y, first->y, 0.5);
    EXPECT_NEAR(fourth->x, first->x, 0.5);
    EXPECT_NEAR(fourth->y - first->y, pitch_y, 0.5);
    // Vendor29 is the third label of the tenth row, nine rows below the first.
    EXPECT_NEAR(last_on_sheet->y - first->y, 9 * pitch_y, 0.5);
    EXPECT_EQ(first->page, 1);
    EXPECT_EQ(next_sheet->page, 2);
    EXPECT_NEAR(next_sheet->x, first->x, 0.5);
    EXPECT_NEAR(next_sheet->y, first->y, 0.5);
    // A label size of its own leaves even gaps between the labels.
    r = Sh(Print() +
           " --paper a4 --labels 2x4 --label-size 90x60 --margin-left 10 --pdf l.pdf "
           "labels.prn");
    ASSERT_EQ(r.status, 0) << r.out;
    // Eight labels to a sheet: four full sheets and three labels on the fifth.
    EXPECT_EQ(Info("l.pdf", "Pages"), "5");
    const std::vector<Word> a4 = Words("l.pdf");
    ASSERT_TRUE(Find(a4, "Vendor0") && Find(a4, "Vendor1"));
    // The margin of 10 mm counts on both sides, so 190 mm of the 210 are left. Two labels of 90 mm
    // put the remaining 10 mm between them, and the second starts 100 mm, or about 283.5 points,
    // after the first.
    EXPECT_NEAR(Find(a4, "Vendor1")->x - Find(a4, "Vendor0")->x,
                (595.28 - 2 * 10 * 72 / 25.4 - 90 * 72 / 25.4), 0.5);
}

TEST_F(Vdr1PrintTest, CommandLineAndFailures) {
    Write("in.prn", "text\r\n");
    // A stand-in for lp that keeps what it was given.
    Write("lp",
          "#!/bin/sh\nif [ \"$2\" = broken ]; then exit 3; fi\n"
          "echo \"$@\" > lp.args; cp \"$4\" sent.pdf\n");
    ASSERT_EQ(Sh("chmod +x lp").status, 0);
    const std::string with_lp = "PATH=$PWD:$PATH ";
    struct Case {
        std::string command;
        int status;
        const char* message;
    } cases[] = {
        {Print() + " --help", 0, "usage: vdr1-print"},
        {Print() + " -h", 0, "usage: vdr1-print"},
        {Print() + " --bogus in.prn", 2, "unknown option '--bogus'"},
        {Print() + " --labels 3by10 --pdf x.pdf in.prn", 2, "--labels takes COLSxROWS"},
        {Print() + " --paper a5 --pdf x.pdf in.prn", 2, "--paper is a4 or letter, not a5"},
        {Print() + " --pdf x.pdf in.prn other.prn", 2, "one input file only: other.prn"},
        {Print() + " --pdf x.pdf missing.prn", 2, "cannot read missing.prn: No such file"},
        {Print() + " --font NoSuchFontAtAll --pdf x.pdf in.prn", 2,
         "font NoSuchFontAtAll not found"},
        {Print() + " --font 'DejaVu Sans' --pdf x.pdf in.prn", 2, "is not monospace"},
        {Print() + " --pdf in.prn/dir/x.pdf in.prn", 2,
         "cannot make the folder in.prn/dir for in.prn/dir/x.pdf: Not a directory"},
        {"{ " + Print() + " in.prn >/dev/full; }", 2,
         "cannot write the PDF: No space left on device"},
        {with_lp + Print() + " --printer broken in.prn", 2, "lp could not print on broken"},
        {"PATH=/nonexistent " + Print() + " --printer office in.prn", 2, "cannot run lp"},
        {with_lp + Print() + " --printer 'office; rm -rf x' in.prn", 0, ""},
    };
    for (const Case& c : cases) {
        Ran r = Sh(c.command);
        EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.command << "\n" << r.out;
    }
    EXPECT_FALSE(testing::FileExists("x.pdf"));
    // The queue's name reached lp as one argument, the PDF whole.
    std::ifstream args("lp.args");
    std::string line;
    std::getline(args, line);
    EXPECT_EQ(line.substr(0, 24), "-d office; rm -rf x -- /");
    EXPECT_EQ(Info("sent.pdf", "Pages"), "1");
}

// The folders of a PDF that are not there yet are made; a print command that
// fails has its messages in PRINT.LOG of the data folder, with a line saying how
// it ended, and its first message is named when the program ends.
TEST_F(Vdr1PrintTest, ThePdfsFoldersAreMadeAndAFailingCommandSaysWhy) {
    Write("in.prn", "text\r\n");
    Ran r = Sh(Print() + " --pdf new/sub/x.pdf in.prn");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(testing::FileExists("new/sub/x.pdf"));

    const std::string build =
        std::string(std::getenv("VDR_BUILD_DIR") ? std::getenv("VDR_BUILD_DIR") : VDR_BUILD_DIR);
    ASSERT_EQ(Sh(build + "/vdr1-tool demo 5").status, 0);
    Write("list.scr", "\"R\" Enter \"A\" Enter \"LPT1\" Enter \"*\" Enter \"F\"");
    r = Sh("{ VDR_LPT1='|" + Print() + " --pdf in.prn/x.pdf' " + build +
           "/vdr1-script list.scr >/dev/null; }");
    EXPECT_EQ(r.status, 3) << r.out;
    const std::string why =
        "vdr1-print: cannot make the folder in.prn for in.prn/x.pdf: Not a directory";
    EXPECT_NE(r.out.find("vdr1-script: a print command failed: LPT1: " + why), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("PRINT.LOG)"), std::string::npos) << r.out;
    std::ifstream log("PRINT.LOG");
    std::string first, second;
    std::getline(log, first);
    std::getline(log, second);
    EXPECT_EQ(first, why);
    EXPECT_EQ(second.rfind("vdr1: the print command of LPT1 (", 0), 0u) << second;
    EXPECT_NE(second.find(") ended with status 2"), std::string::npos) << second;
}

// The program's own listing and labels, printed on ports that pipe into vdr1-print.
TEST_F(Vdr1PrintTest, TheProgramsReportsPrintThroughIt) {
    const std::string build =
        std::string(std::getenv("VDR_BUILD_DIR") ? std::getenv("VDR_BUILD_DIR") : VDR_BUILD_DIR);
    std::string csv = "PRODUCT,COMPANY,CITY,STATE,ZIP\n";
    // The vendors are numbered 100 to 159, so each number has three digits and occurs once as a
    // vendor.
    for (int i = 0; i < 60; ++i)
        csv += "Copy Paper,Vendor " + std::to_string(100 + i) + ",Omaha,NE,68102-0000\n";
    Write("in.csv", csv);
    // The import comes first because both reports below print these records.
    ASSERT_EQ(Sh(build + "/vdr1-tool import in.csv").status, 0);
    // Each script types the answers that lead from the menu to a report, the port among them. The
    // labels are chosen by ZIP code, typed without the hyphen of 68102-0000.
    Write("list.scr", "\"R\" Enter \"A\" Enter \"LPT1\" Enter \"Copy Paper\" Enter");
    Write("labels.scr", "\"R\" Enter \"F\" Enter \"LPT2\" Enter \"681020000\" Enter");
    // A port setting that starts with a bar sends the report to a command. The converter gets no
    // file name here and reads its standard input.
    Ran r = Sh("VDR_LPT1='|" + Print() + " --pdf listing.pdf' " + build +
               "/vdr1-script list.scr >/dev/null");
    EXPECT_EQ(r.status, 3) << r.out;  // the script ran out at the menu
    r = Sh("VDR_LPT2='|" + Print() + " --paper letter --labels 3x10 --pdf labels.pdf' " + build +
           "/vdr1-script labels.scr >/dev/null");
    EXPECT_EQ(r.status, 3) << r.out;

    EXPECT_EQ(Info("listing.pdf", "Pages"), "2");  // 54 lines, then 6
    const std::vector<std::string> pages = PageTexts("listing.pdf");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find("SUPPLYLINE DIRECTORY By Product"), std::string::npos) << pages[0];
    // The import has no telephone columns, and the listing prints those fields as zeros. Vendor
    // 100 is the first line of page 1 and Vendor 159 the last detail on page 2.
    EXPECT_NE(
        pages[0].find("\nCopy Paper Vendor 100 000-000-0000 000-000-0000 800-000-0000 Omaha NE\n"),
        std::string::npos)
        << pages[0];
    EXPECT_NE(
        pages[1].find("\nCopy Paper Vendor 159 000-000-0000 000-000-0000 800-000-0000 Omaha NE\n"),
        std::string::npos)
        << pages[1];
    EXPECT_NE(pages[1].find("PAGE 2"), std::string::npos) << pages[1];

    EXPECT_EQ(Info("labels.pdf", "Pages"), "2");  // 30 labels a sheet
    const std::vector<Word> words = Words("labels.pdf");
    // "Vendor 100" is read back as two words, and "Vendor" is the same on each label, so the
    // labels are found by their numbers.
    const Word* first = Find(words, "100");
    const Word* second = Find(words, "101");
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(second->y, first->y, 0.5);  // side by side
    // Three labels across a letter sheet stand about 195 points apart, so 150 proves a separate
    // column without fixing the exact place.
    EXPECT_GT(second->x, first->x + 150);
}

}  // namespace
}  // namespace vdr
