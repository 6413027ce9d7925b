// A report leaves the record buffer as it found it: run in this process with a
// main procedure that reads a record, prints a listing (to its end, or stopped
// by Ctrl+Esc typed while it prints) and looks at the buffer afterwards.
#include <fstream>
#include <iterator>
#include <string>

#include "app/calls.h"
#include "app/program_fixture.h"
#include "app/vendor_file.h"
#include "app/vocabulary.h"

namespace vdr::app {
namespace {

class ReportBuffer : public testing::ProgramTest {};

TEST_F(ReportBuffer, TheRecordReadBeforeIsInTheBufferAfter) {
    Import(
        "PRODUCT,COMPANY,CITY\n"
        "WIDGETS,ALPHA,BOSTON\nWIDGETS,BRAVO,AUSTIN\nGEARS,CHARLIE,ALBANY\nWIDGETS,DELTA,DALLAS\n");
    struct Case {
        const char* what;
        const char* keys;  // typed into the destination window
        int lines;         // the details printed
    };
    const Case cases[] = {
        {"to its end", "\"OUT.TXT\" Enter \"WIDGETS\" Enter", 3},
        {"stopped after its first line", "\"OUT.TXT\" Enter \"WIDGETS\" Enter Ctrl+Esc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before, after;
        Keys({"", c.keys});
        const int code = Run([&](Globals& g) {
            // Record 3 into the buffer.
            runtime::PushConst(3);
            runtime::GetRecord(g.file, kIntegerTop);
            before = Text(g.fields[kCompany - 1]) + "|" + Text(g.fields[kCity - 1]);
            Call(g, "RPT_PRODUCT");
            after = Text(g.fields[kCompany - 1]) + "|" + Text(g.fields[kCity - 1]);
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(before.substr(0, 7), "CHARLIE");
        EXPECT_EQ(after, before);
        std::ifstream in("OUT.TXT", std::ios::binary);
        const std::string out{std::istreambuf_iterator<char>(in), {}};
        int lines = 0;
        for (std::size_t at = out.find("\rWIDGETS"); at != std::string::npos;
             at = out.find("\rWIDGETS", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace vdr::app
