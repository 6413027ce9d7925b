// The report engine on small reports built with the builder: the stored layout,
// where the output goes (append, empty, device, standard printer, a name already
// open), the paging rules, the "*" destinations, write failures (and a sweep of
// them over every write of a report), the close at program end, and print jobs
// that reach a printer command.
//
// Every expected output is written out here from the paging rules themselves:
// header, details, CR, padding line feeds and footer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "core/picture_compiler.h"
#include "core/symbol_builder.h"
#include "core/typed_access.h"
#include "datafile/file_open_table.h"
#include "platform/dos.h"
#include "platform/dos_test_dir.h"
#include "platform/fault_injection.h"
#include "report/report_builder.h"
#include "report/report_engine.h"
#include "support/write_faults.h"

namespace vdr::report {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A procedure's table with one report: a destination, the counters, a number to
// print and a detail of `detail_lines` lines showing it.
struct Fixture {
    SymbolSpace space;
    OperandContext context;
    std::uint16_t destination = 0, line = 0, page = 0, number = 0;
    std::uint16_t report = 0, header = 0, detail = 0, footer = 0, end = 0;

    struct Layout {
        std::uint8_t page_length = 54;
        std::string header = "TITLE\n\n\rHEADINGS\r\n\n\r";  // 4 lines
        bool footer = true;                                  // "\n\rPAGE nnn\r\n\r\f\r": 2 lines
        int detail_lines = 1;
        bool has_destination = true;
    };

    explicit Fixture(const Layout& layout) {
        SymbolBuilder t;
        t.ProcedureHeader(0x8000, {});
        destination = t.StringVar(30);
        line = t.DecimalVar(3, 0);
        page = t.DecimalVar(3, 0);
        number = t.LongVar();
        const std::uint16_t two = t.Picture(CompilePicture("@N##").Bytes());
        const std::uint16_t three = t.Picture(CompilePicture("@N###").Bytes());
        ReportBuilder r(t, {.line_counter = line,
                            .page_counter = page,
                            .destination = layout.has_destination ? destination : kNoSymbol,
                            .page_length = layout.page_length});
        report = r.Symbol();
        if (!layout.header.empty()) header = r.Header(SectionText(layout.header));
        SectionText d;
        d.Text("D").Picture(number, two, 2);
        for (int i = 1; i < layout.detail_lines; ++i) d.Text("\n");
        d.Text("\r\n\r");
        detail = r.Section(d);
        if (layout.footer) {
            SectionText f("\n\r");
            f.Column(3).Constant("PAGE").Column(8).Picture(page, three, 3).Text("\r\n\r\f\r");
            footer = r.Footer(f);
        }
        end = r.Section(SectionText("\r"));
        space = t.Finish();
        context.local = &space;
    }

    void SetDestination(const std::string& name) {
        Operand op = ResolveOperand(context, destination, false);
        WriteText(context, op, name);
    }
    std::int32_t Read(std::uint16_t symbol) {
        Operand op = ResolveOperand(context, symbol, true);
        return ReadLong(context, op);
    }
    int Open() { return OpenReport(context, report); }
    int Print(std::uint16_t item) { return PrintItem(context, item); }
    int Detail(int n) {
        Operand op = ResolveOperand(context, number, false);
        WriteLong(context, op, n);
        return Print(detail);
    }
    int Close() { return CloseReport(context, report); }
    // The handle in the report's output record (kClosed when closed).
    dos::Handle Handle() const {
        return static_cast<std::int16_t>(
            ReadWord(space.data.data() + DecodeReport(space.table.Entry(report))->output));
    }
};

// The texts the fixture's sections print.
std::string DetailText(int n, int lines = 1) {
    std::string s = "D" + std::string(n < 10 ? " " : "") + std::to_string(n);
    s += std::string(static_cast<std::size_t>(lines - 1), '\n') + "\r\n\r";
    return s;
}
const std::string kHeader = "TITLE\n\n\rHEADINGS\r\n\n\r";
std::string FooterText(int page, int padding) {
    std::string number = std::to_string(page);
    number.insert(0, 3 - number.size(), ' ');
    return "\r" + std::string(static_cast<std::size_t>(padding), '\n') + "\n\r  PAGE " + number +
           "\r\n\r\f\r";
}

class ReportEngine : public dos::testing::DosTest {
  protected:
    void TearDown() override {
        datafile::OpenFiles().CloseAll();
        DosTest::TearDown();
    }
};

TEST_F(ReportEngine, BuilderWritesTheStoredLayout) {
    SymbolBuilder t;
    const std::uint16_t dest = t.StringVar(30);
    const std::uint16_t name = t.StringVar(10);
    ReportBuilder r(t, {.line_counter = 0x8010, .destination = dest, .page_length = 54});
    SectionText body("\n\r");
    body.Column(3).Constant("AB").Field(name, 4).Text("\r\n\f");
    const std::uint16_t footer = r.Footer(body);
    SymbolSpace s = t.Finish();

    const std::uint8_t* e = s.table.Entry(r.Symbol());
    const std::uint32_t output = 10 + 30;  // after the two strings
    const Bytes report = {44,
                          0x10,
                          0x80,
                          0xFF,
                          0xFF,
                          static_cast<std::uint8_t>(dest),
                          0,
                          54,
                          0xFF,
                          0xFF,
                          static_cast<std::uint8_t>(footer),
                          0,
                          0,
                          output,
                          0};
    EXPECT_EQ(Bytes(e, e + 15), report);
    EXPECT_EQ(Bytes(s.data.begin() + output, s.data.begin() + output + 4),
              (Bytes{0xFF, 0xFF, 0, 0}));

    // Section: text at 44, 2 lines, 2 items, 13 bytes; then a constant piece over
    // "AB" and a 4-character field after it.
    const std::uint8_t* sec = s.table.Entry(footer);
    const std::uint8_t text = output + 4;
    EXPECT_EQ(Bytes(sec, sec + 12),
              (Bytes{45, 0, text, 0, static_cast<std::uint8_t>(r.Symbol()), 0, 2, 0, 2, 0, 13, 0}));
    EXPECT_EQ(Bytes(sec + 12, sec + 17), (Bytes{27, 0, static_cast<std::uint8_t>(text + 4), 0, 2}));
    EXPECT_EQ(Bytes(sec + 17, sec + 24), (Bytes{47, 0, static_cast<std::uint8_t>(text + 6), 0,
                                                static_cast<std::uint8_t>(name), 0, 4}));
    EXPECT_EQ(std::string(s.data.begin() + text, s.data.begin() + text + 13), "\n\r  AB    \r\n\f");
}

TEST_F(ReportEngine, DestinationsAppendEmptyOrFallBackToThePrinter) {
    Fixture f({.page_length = 0, .header = "", .footer = false});
    struct Case {
        const char* what;
        const char* before;  // the file's bytes before, nullptr: none
        const char* destination;
        int code;
        const char* file;     // what OUT.TXT holds after
        const char* printer;  // what the standard printer got (LPT1.PRN)
    };
    const Case cases[] = {
        {"plain name empties", "old\r\n", "OUT.TXT", 0, "D 1\r\n\r", ""},
        {"plain name creates", nullptr, "OUT.TXT", 0, "D 1\r\n\r", ""},
        {"+ appends", "old\r\n", "+OUT.TXT", 0, "old\r\nD 1\r\n\r", ""},
        {"+ with blanks appends", "old\r\n", "+  OUT.TXT ", 0, "old\r\nD 1\r\n\r", ""},
        {"+ creates", nullptr, "+OUT.TXT", 0, "D 1\r\n\r", ""},
        {"blank goes to the printer", nullptr, "", dos::kFileNotFound, nullptr, "D 1\r\n\r"},
        {"a name that cannot be made", nullptr, "NO/SUCH/DIR", dos::kPathNotFound, nullptr,
         "D 1\r\n\r"},
    };
    for (const Case& c : cases) {
        std::remove("OUT.TXT");
        std::remove("LPT1.PRN");
        if (c.before) Spit("OUT.TXT", c.before);
        f.SetDestination(c.destination);
        EXPECT_EQ(f.Detail(1), c.code) << c.what;
        EXPECT_EQ(f.Close(), 0) << c.what;
        if (c.file) {
            EXPECT_EQ(Slurp("OUT.TXT"), c.file) << c.what;
        } else {
            EXPECT_FALSE(Exists("OUT.TXT")) << c.what;
        }
        EXPECT_EQ(Slurp("LPT1.PRN"), c.printer) << c.what;
        EXPECT_TRUE(datafile::OpenFiles().Entries().empty()) << c.what;
    }
}

TEST_F(ReportEngine, NameAlreadyOpenGives51AndKeepsTheOpenFile) {
    // A data file the engine holds, entered under its full path.
    Spit("DATA.DAT", "records");
    dos::Handle data = -1;
    ASSERT_EQ(dos::Open("DATA.DAT", dos::kReadWrite, &data), 0);
    ASSERT_EQ(datafile::OpenFiles().Add(data, Path("DATA.DAT"), 1), 0);

    Fixture f({.page_length = 0, .header = "", .footer = false});
    f.SetDestination("DATA.DAT");
    EXPECT_EQ(f.Detail(7), 51);
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(Slurp("DATA.DAT"), "records");
    EXPECT_EQ(Slurp("LPT1.PRN"), "D 7\r\n\r");

    // A second report on the same file while the first is open.
    Fixture a({.page_length = 0, .header = "", .footer = false});
    Fixture b({.page_length = 0, .header = "", .footer = false});
    a.SetDestination("SAME.TXT");
    b.SetDestination("same.txt");  // the same file, found without regard to case
    EXPECT_EQ(a.Detail(1), 0);
    EXPECT_EQ(b.Detail(2), 51);
    EXPECT_EQ(a.Detail(3), 0);
    a.Close();
    b.Close();
    EXPECT_EQ(Slurp("SAME.TXT"), "D 1\r\n\rD 3\r\n\r");
    EXPECT_EQ(Slurp("LPT1.PRN"), "D 7\r\n\rD 2\r\n\r");
}

TEST_F(ReportEngine, PagesOf54WithHeaderAndFooter) {
    struct Case {
        int details;
        std::string expected;
    };
    std::vector<Case> cases;
    // 60 details: 54 on page 1, 6 on page 2 padded with 48 line feeds.
    {
        std::string e = kHeader;
        for (int i = 1; i <= 54; ++i) e += DetailText(i % 100);
        e += FooterText(1, 0) + kHeader;
        for (int i = 55; i <= 60; ++i) e += DetailText(i);
        e += "\r" + FooterText(2, 48);
        cases.push_back({60, e});
    }
    // Exactly 54: one page, no padding.
    {
        std::string e = kHeader;
        for (int i = 1; i <= 54; ++i) e += DetailText(i);
        e += "\r" + FooterText(1, 0);
        cases.push_back({54, e});
    }
    // None: a header, the end CR and a footer padded to the page length.
    cases.push_back({0, kHeader + "\r" + FooterText(1, 54)});

    for (const Case& c : cases) {
        std::remove("OUT.TXT");
        Fixture f({});
        f.SetDestination("OUT.TXT");
        ASSERT_EQ(f.Open(), 0);
        EXPECT_EQ(f.Read(f.page), 1);
        EXPECT_EQ(f.Read(f.line), 5);  // header lines + 1
        for (int i = 1; i <= c.details; ++i) ASSERT_EQ(f.Detail(i), 0);
        ASSERT_EQ(f.Print(f.end), 0);
        ASSERT_EQ(f.Close(), 0);
        EXPECT_EQ(Slurp("OUT.TXT"), c.expected) << c.details;
        EXPECT_EQ(f.Read(f.page), c.details > 54 ? 2 : 1);
        // The last page: header lines + 1, the details, the padding, the footer.
        EXPECT_EQ(f.Read(f.line), 5 + 54 + 2) << c.details;
    }
}

TEST_F(ReportEngine, DetailsTallerThanTheRestOfThePageStartNewPages) {
    // Page length 6, a one-CR header and footer of 0 lines, 4-line details: every
    // detail starts a page and each page is padded to 6 lines.
    SymbolBuilder t;
    t.ProcedureHeader(0x8000, {});
    const std::uint16_t dest = t.StringVar(30);
    const std::uint16_t text = t.StringVar(4);
    ReportBuilder r(t, {.destination = dest, .page_length = 6});
    r.Header(SectionText("\r"));
    r.Footer(SectionText("\r"));
    SectionText label;
    label.Field(text, 4).Text("\n\r2\n\r3\n\r4\r\n\r");
    const std::uint16_t detail = r.Section(label);
    SymbolSpace s = t.Finish();
    OperandContext ctx;
    ctx.local = &s;
    Operand d = ResolveOperand(ctx, dest, false);
    WriteText(ctx, d, "LABELS.TXT");
    for (const char* name : {"ONE", "TWO", "SIX"}) {
        Operand v = ResolveOperand(ctx, text, false);
        WriteText(ctx, v, name);
        ASSERT_EQ(PrintItem(ctx, detail), 0);
    }
    ASSERT_EQ(CloseReport(ctx, r.Symbol()), 0);
    auto label_text = [](const std::string& name) { return name + " \n\r2\n\r3\n\r4\r\n\r"; };
    const std::string between = "\r\n\n\r\r";  // footer (CR, 2 LF, CR), header (CR)
    EXPECT_EQ(Slurp("LABELS.TXT"), "\r" + label_text("ONE") + between + label_text("TWO") +
                                       between + label_text("SIX") + "\r\n\n\r");
}

TEST_F(ReportEngine, PageLengthZeroNeverPages) {
    Fixture f({.page_length = 0});
    f.SetDestination("OUT.TXT");
    std::string e = kHeader;
    for (int i = 1; i <= 80; ++i) {
        ASSERT_EQ(f.Detail(i % 100), 0);
        e += DetailText(i % 100);
    }
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(Slurp("OUT.TXT"), e + FooterText(1, 0));
}

TEST_F(ReportEngine, StarDestinationsCloseWithoutTheFooter) {
    Fixture f({});
    f.SetDestination("*OUT.TXT");
    ASSERT_EQ(f.Detail(1), 0);
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(Slurp("*OUT.TXT"), kHeader + DetailText(1));
}

TEST_F(ReportEngine, HeaderAndFooterPrintedByName) {
    Fixture f({.page_length = 10});
    f.SetDestination("OUT.TXT");
    ASSERT_EQ(f.Print(f.footer), 0);  // opens: the first header, then the footer
    EXPECT_EQ(f.Read(f.page), 1);
    ASSERT_EQ(f.Print(f.header), 0);
    EXPECT_EQ(f.Read(f.page), 2);
    ASSERT_EQ(f.Detail(5), 0);
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(Slurp("OUT.TXT"),
              kHeader + FooterText(1, 10) + kHeader + DetailText(5) + FooterText(2, 9));
}

TEST_F(ReportEngine, WriteFailureLeavesTheCodeAndTheReportGoesOn) {
    Fixture f({.page_length = 0, .header = "", .footer = false});
    f.SetDestination("OUT.TXT");
    ASSERT_EQ(f.Detail(1), 0);
    dos::faults::DiskFullAfter(3);  // "D 2" fits, its line end does not
    EXPECT_EQ(f.Detail(2), dos::kAccessDenied);
    EXPECT_EQ(f.Read(f.line), 2);  // the failed detail counts no line
    EXPECT_EQ(f.Detail(3), dos::kAccessDenied);
    dos::faults::Clear();
    EXPECT_EQ(f.Detail(4), 0);
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(Slurp("OUT.TXT"), DetailText(1) + "D 2" + DetailText(4));

    // A write error of the device itself (a printer that is not ready, failed).
    Fixture p({.page_length = 0, .header = "", .footer = false});
    p.SetDestination("LPT2");
    dos::faults::FailNth(dos::faults::Op::kWrite, "LPT2", 1, EIO);
    EXPECT_NE(p.Detail(1), 0);
    EXPECT_EQ(p.Detail(2), 0);
    EXPECT_EQ(p.Close(), 0);
    EXPECT_EQ(Slurp("LPT2.PRN"), DetailText(2));
}

// The I/O-error sweep: a report of three pages to a file whose k-th write fails,
// for each fault and k = 1, 2, ... until the report gets through. The statement
// that met the failure leaves its error, the others go on and write their text,
// the file is closed and out of the table of open files, and the same report
// written again comes out whole.
TEST_F(ReportEngine, EveryFailedWriteLeavesItsErrorAndTheReportGoesOn) {
    constexpr int kDetails = 5;
    Fixture f({.page_length = 2});  // two details a page
    f.SetDestination("OUT.TXT");
    dos::Handle opened = -1;
    // The codes of the open, each detail, the end section and the close.
    auto report = [&] {
        std::vector<int> codes{f.Open()};
        opened = f.Handle();
        for (int i = 1; i <= kDetails; ++i) codes.push_back(f.Detail(i));
        codes.push_back(f.Print(f.end));
        codes.push_back(f.Close());
        return codes;
    };
    const std::vector<int> through(kDetails + 3, 0);
    ASSERT_EQ(report(), through);
    const std::string whole = Slurp("OUT.TXT");
    ASSERT_EQ(std::count(whole.begin(), whole.end(), '\f'), 3);

    for (const vdr::testing::WriteFault& fault : vdr::testing::kWriteFaults) {
        bool completed = false;
        int failures = 0;
        for (int k = 1; k <= vdr::testing::kSweepLimit && !completed; ++k) {
            SCOPED_TRACE(std::string(fault.name) + ", k = " + std::to_string(k));
            fault.arm(k);
            const std::vector<int> codes = report();
            dos::faults::Clear();
            const std::string out = Slurp("OUT.TXT");
            completed = codes == through;
            const auto first = std::find_if(codes.begin(), codes.end(), [](int c) { return c; });
            if (first != codes.end()) ++failures;
            for (auto c = first; c != codes.end(); ++c) {
                if (fault.lasting) {
                    EXPECT_EQ(*c, fault.code) << "statement " << c - codes.begin();
                } else {
                    EXPECT_EQ(*c, c == first ? fault.code : 0) << "statement " << c - codes.begin();
                }
            }
            // Every statement that got through wrote its text: the first header,
            // its detail, the last footer.
            if (codes.front() == 0) {
                EXPECT_TRUE(out.starts_with(kHeader)) << out;
            }
            for (int i = 1; i <= kDetails; ++i) {
                if (codes[i] == 0) {
                    EXPECT_NE(out.find(DetailText(i)), std::string::npos) << i;
                }
            }
            if (codes.back() == 0) {
                EXPECT_TRUE(out.ends_with("\r\n\r\f\r")) << out;
            }
            // What a full disk leaves is what fitted of the report.
            if (fault.lasting) {
                EXPECT_EQ(out, whole.substr(0, out.size()));
            }
            if (completed) {
                EXPECT_EQ(out, whole);
            }

            EXPECT_EQ(f.Handle(), kClosed);
            std::uint16_t word = 0;
            EXPECT_EQ(dos::GetDeviceInfo(opened, &word), dos::kInvalidHandle);
            EXPECT_TRUE(datafile::OpenFiles().Entries().empty());
            EXPECT_EQ(report(), through);
            EXPECT_EQ(Slurp("OUT.TXT"), whole);
        }
        EXPECT_TRUE(completed) << fault.name << " never got through";
        EXPECT_GT(failures, 0) << fault.name;
    }
}

TEST_F(ReportEngine, LooseSectionsAndValuesGoToTheStandardPrinter) {
    SymbolBuilder t;
    const std::uint16_t name = t.StringVar(5);
    const std::uint16_t loose = LooseSection(t, SectionText("[").Field(name, 5).Text("]\r\n"));
    const std::uint16_t word = t.StringConst("word");
    SymbolSpace s = t.Finish();
    OperandContext ctx;
    ctx.local = &s;
    Operand v = ResolveOperand(ctx, name, false);
    WriteText(ctx, v, "abc");
    EXPECT_EQ(PrintItem(ctx, loose), 0);
    EXPECT_EQ(PrintItem(ctx, word), 0);
    dos::CloseAllFiles();
    EXPECT_EQ(Slurp("LPT1.PRN"), "[abc  ]\r\nword");
}

TEST_F(ReportEngine, OpenAtProgramEndIsClosedWithoutItsFooter) {
    Fixture f({});
    f.SetDestination("OUT.TXT");
    ASSERT_EQ(f.Detail(1), 0);
    datafile::OpenFiles().CloseAll();
    EXPECT_TRUE(datafile::OpenFiles().Entries().empty());
    EXPECT_EQ(Slurp("OUT.TXT"), kHeader + DetailText(1));
    // Marked closed: closing now writes nothing, a new detail opens it afresh.
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(Slurp("OUT.TXT"), kHeader + DetailText(1));
    ASSERT_EQ(f.Detail(2), 0);
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(Slurp("OUT.TXT"), kHeader + DetailText(2) + FooterText(1, 53));
}

TEST_F(ReportEngine, DevicesAreRawWhileOpenAndTheirJobEndsAtTheClose) {
    ::setenv("VDR_LPT1", "|cat > job.out", 1);
    Fixture f({.page_length = 0, .header = "", .footer = false});
    f.SetDestination("LPT1");
    ASSERT_EQ(f.Detail(1), 0);
    const dos::Handle h = f.Handle();
    std::uint16_t word = 0;
    ASSERT_EQ(dos::GetDeviceInfo(h, &word), 0);
    EXPECT_TRUE(word & dos::kDeviceRaw);
    ASSERT_EQ(f.Detail(2), 0);
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(Slurp("job.out"), DetailText(1) + DetailText(2));

    // The standard printer (no destination) too; it stays open after the close.
    Fixture p({.page_length = 0, .header = "", .footer = false, .has_destination = false});
    ASSERT_EQ(p.Detail(3), 0);
    ASSERT_EQ(dos::GetDeviceInfo(dos::kStdPrinter, &word), 0);
    EXPECT_TRUE(word & dos::kDeviceRaw);
    ASSERT_EQ(p.Close(), 0);
    ASSERT_EQ(dos::GetDeviceInfo(dos::kStdPrinter, &word), 0);
    EXPECT_FALSE(word & dos::kDeviceRaw);
    EXPECT_EQ(Slurp("job.out"), DetailText(3));
}

TEST_F(ReportEngine, FailingPrintCommandAsksAndRetryPrintsTheWholeJob) {
    // The failing command reads the job before it fails, so the failure always
    // shows when the job ends: a command that exited unread could fail a write
    // first, or not, as the two processes happened to run.
    ::setenv("VDR_PRN",
             "|if [ -e tried ]; then cat > job.out; else cat > /dev/null; touch tried; exit 1; fi",
             1);
    std::vector<dos::CriticalError> asked;
    AnswerCritical([&](const dos::CriticalError& e) {
        asked.push_back(e);
        return dos::CriticalAction::kRetry;
    });
    Fixture f({.page_length = 0, .header = "", .footer = false});
    f.SetDestination("PRN");
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(f.Detail(i), 0);
    EXPECT_EQ(f.Close(), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].device, "PRN");
    EXPECT_EQ(asked[0].code, 2);  // not ready
    EXPECT_EQ(Slurp("job.out"), DetailText(1) + DetailText(2) + DetailText(3));

    // Failed instead: the close leaves the error code.
    std::remove("tried");
    AnswerCritical([](const dos::CriticalError&) { return dos::CriticalAction::kFail; });
    ASSERT_EQ(f.Detail(4), 0);
    EXPECT_NE(f.Close(), 0);
}

}  // namespace
}  // namespace vdr::report
