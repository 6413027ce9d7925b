// The five listings and the mailing labels, printed by the program to a file and
// held byte for byte against the layouts: each expected file is put together
// here from the title and heading texts, the columns of the fields and the
// paging (header, details, a CR, the padding line feeds, the footer).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scripted_run.h"

namespace vdr::app {
namespace {

using testing::ColourAt;
using testing::RunResult;
using testing::TextAt;

// A line of `width` blanks with texts written into it at their columns.
class Line {
  public:
    // Filling the text with blanks first means a layout names just the columns it uses, and the
    // gaps between fields need no padding of their own.
    explicit Line(std::size_t width) : text_(width, ' ') {}
    // Columns count from 1, as in a printed layout. As many characters are overwritten as are
    // written, so the width holds while the text ends inside the line. Text running past the end
    // would lengthen the line, and a column more than one past the end makes replace throw.
    Line& At(int column, const std::string& s) {
        text_.replace(static_cast<std::size_t>(column - 1), s.size(), s);
        return *this;
    }
    // Fits the text to a field first: a longer one is cut and a shorter one filled with blanks, so
    // whatever stood in those columns is replaced. With width 5, "A" becomes "A" and four blanks.
    Line& At(int column, const std::string& s, std::size_t width) {
        std::string padded = s.substr(0, width);
        padded.resize(width, ' ');
        return At(column, padded);
    }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

// The order of the members matters: Vendor and the full record below fill them by position, and
// Csv writes them in the order of its heading line. Phone, fax, toll and ZIP hold bare digits; the
// dashes are added for print.
struct Record {
    std::string product, cls, company, contact, phone, fax, toll, address, address2, city, state,
        zip;
};

// "5551234567" -> "555-123-4567"; blank -> zeros.
std::string Phone(const std::string& digits) {
    const std::string d = digits.empty() ? "0000000000" : digits;
    return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6);
}
// The stored number has seven digits without the 800, so "5550101" prints as "800-555-0101" and a
// blank as "800-000-0000".
std::string Toll(const std::string& digits) {
    const std::string d = digits.empty() ? "0000000" : digits;
    return "800-" + d.substr(0, 3) + "-" + d.substr(3);
}
// Expects all nine digits, leading zeros included, because the split is by position: "627011234"
// gives "62701-1234", while "000062701" gives "00006-2701".
std::string Zip(const std::string& digits) {
    const std::string d = digits.empty() ? "000000000" : digits;
    return d.substr(0, 5) + "-" + d.substr(5);
}

std::string Csv(const std::vector<Record>& records) {
    std::string csv =
        "PRODUCT,CLASS,COMPANY,CONTACT,PHONE,FAX,TOLL,ADDRESS,ADDRESS2,CITY,STATE,ZIP\n";
    for (const Record& r : records) {
        // Pointers let the loop walk the members without copying the strings. The ZIP stays
        // outside because a line feed follows it, not a comma. Nothing is quoted, so a test's
        // field values must not contain commas or quotes.
        for (const std::string* f : {&r.product, &r.cls, &r.company, &r.contact, &r.phone, &r.fax,
                                     &r.toll, &r.address, &r.address2, &r.city, &r.state}) {
            csv += *f + ",";
        }
        csv += r.zip + "\n";
    }
    return csv;
}

// The layouts, as the listings print them.
struct Layout {
    const char* letter;  // the reports menu's choice
    std::string title;
    int title_column;
    // Counts detail lines alone; the title, the headings and the footer come on top of it.
    int page_length;
    int heading_column;
    std::string headings;
    int line_length;
    // Column of the word "PAGE"; the three-character page number starts five columns further on.
    int page_column;
    bool short_frame;  // RPT_ZIP: one LF less after the headings, no LF before "PAGE"
    std::string (*detail)(const Record&);
};

// Serves both the product and the class listing, which differ in title, headings and order but not
// in columns. One blank parts neighbouring fields: the product takes columns 1-23 and the class
// starts at 25. The state in 131-132 ends the line.
std::string ProductDetail(const Record& r) {
    return Line(132)
        .At(1, r.product, 23)
        .At(25, r.cls, 5)
        .At(31, r.company, 27)
        .At(59, r.contact, 16)
        .At(76, Phone(r.phone))
        .At(89, Phone(r.fax))
        .At(102, Toll(r.toll))
        .At(115, r.city, 15)
        .At(131, r.state, 2)
        .Text();
}
// The vendor leads here, and most gaps are two blanks: columns 1-27, then the product from 30. The
// toll-free number ends at 112 and the city starts at 114, so that gap is a single blank.
std::string CompanyDetail(const Record& r) {
    return Line(131)
        .At(1, r.company, 27)
        .At(30, r.product, 23)
        .At(55, r.contact, 16)
        .At(73, Phone(r.phone))
        .At(87, Phone(r.fax))
        .At(101, Toll(r.toll))
        .At(114, r.city, 15)
        .At(130, r.state, 2)
        .Text();
}
// The same fields in the same order as the vendor listing, but with one blank between neighbours,
// which brings the width down to 126.
std::string CityDetail(const Record& r) {
    return Line(126)
        .At(1, r.company, 27)
        .At(29, r.product, 23)
        .At(53, r.contact, 16)
        .At(70, Phone(r.phone))
        .At(83, Phone(r.fax))
        .At(96, Toll(r.toll))
        .At(109, r.city, 15)
        .At(125, r.state, 2)
        .Text();
}
// Prints both address lines in place of product, contact and telephone numbers. The ZIP with its
// dash is ten characters, so from column 108 it ends exactly at the width of 117.
std::string ZipDetail(const Record& r) {
    return Line(117)
        .At(1, r.company, 27)
        .At(30, r.address, 27)
        .At(59, r.address2, 27)
        .At(88, r.city, 15)
        .At(104, r.state, 2)
        .At(108, Zip(r.zip))
        .Text();
}

const Layout kProduct = {
    "A",
    "SUPPLYLINE DIRECTORY By Product",
    51,
    54,
    9,
    "PRODUCT         CLASS         VENDOR NAME           CONTACT NAME   VOICE NUMBER  FAX NUMBER "
    "  TOLL FREE #    CITY      STATE",
    132,
    38,
    false,
    ProductDetail};
// The headings are not shared with the product listing: their blanks fall differently, and the
// comparison is byte for byte.
const Layout kClass = {
    "B",
    "SUPPLYLINE DIRECTORY By Class",
    50,
    54,
    9,
    "PRODUCT         CLASS         VENDOR NAME          CONTACT NAME    VOICE NUMBER  FAX NUMBER  "
    "TOLL FREE #         CITY  STATE",
    132,
    38,
    false,
    ProductDetail};
const Layout kCompany = {
    "C",
    "SUPPLYLINE DIRECTORY By Vendor",
    54,
    54,
    9,
    "VENDOR NAME                  PRODUCT            CONTACT NAME    VOICE NUMBER   FAX NUMBER    "
    "TOLL FREE #      CITY    STATE",
    131,
    65,
    false,
    CompanyDetail};
const Layout kCity = {
    "D",
    "SUPPLYLINE DIRECTORY By City",
    51,
    54,
    9,
    "VENDOR NAME                 PRODUCT          CONTACT NAME    VOICE NUMBER  FAX NUMBER   TOLL "
    "FREE #      CITY    STATE",
    126,
    61,
    false,
    CityDetail};
// The one layout with the short frame; it also has 56 detail lines to a page instead of 54 and
// starts its headings one column further left.
const Layout kZip = {
    "E",
    "SUPPLYLINE DIRECTORY Zip Codes",
    52,
    56,
    8,
    "VENDOR NAME                  MAIN ADDRESS               ALTERNATE ADDRESS           CITY     "
    "STATE   ZIP CODE",
    117,
    62,
    true,
    ZipDetail};

// The blanks before the title number one less than its column, since columns count from 1: column
// 51 needs 50 blanks.
std::string Header(const Layout& l) {
    std::string h = std::string(static_cast<std::size_t>(l.title_column - 1), ' ') + l.title;
    h += "\n\n\r" + std::string(static_cast<std::size_t>(l.heading_column - 1), ' ') + l.headings;
    return h + (l.short_frame ? "\r\n\r" : "\r\n\n\r");
}
std::string Footer(const Layout& l, int page, int padding) {
    std::string number = std::to_string(page);
    // Right-aligns the number in three characters, so page 2 becomes two blanks and "2". A number
    // of four digits would make the count wrap round and insert throw, so a listing here must stay
    // below 1000 pages.
    number.insert(0, 3 - number.size(), ' ');
    // Seven more than the column of "PAGE" is just enough: with that at 38, the word fills 38-41
    // and the number 43-45, which ends the line.
    const std::string line = Line(static_cast<std::size_t>(l.page_column + 7))
                                 .At(l.page_column, "PAGE")
                                 .At(l.page_column + 5, number)
                                 .Text();
    return "\r" + std::string(static_cast<std::size_t>(padding), '\n') +
           (l.short_frame ? "" : "\n\r") + line + "\r\n\r\f\r";
}

// What the listing prints for these records (already in key order): the test
// CR, then the pages.
std::string Listing(const Layout& l, const std::vector<Record>& printed) {
    // The test CR comes once for the whole listing, so it stands outside Header, which is repeated
    // for later pages.
    std::string out = "\r" + Header(l);
    int on_page = 0, page = 1;
    for (const Record& r : printed) {
        // Tested before a record is printed, so a page is closed when another record needs room.
        // Exactly 54 records therefore give one footer and no empty second page.
        if (on_page + 1 > l.page_length) {
            // A full page needs no padding. The footer takes the old page number before it is
            // raised for the next header.
            out += Footer(l, page++, 0) + Header(l);
            on_page = 0;
        }
        out += l.detail(r) + "\r\n\r";
        ++on_page;
    }
    // The end of the listing adds a CR of its own before the last footer, which the page breaks
    // above do not have. The padding fills the page: 60 records leave 6 on page 2 and so 48 line
    // feeds, and no records leave 54.
    return out + "\r" + Footer(l, page, l.page_length - on_page);
}

// The script that prints report `letter` to `destination` for `start`.
std::string Print(const std::string& letter, const std::string& destination,
                  const std::string& start) {
    // The quoted texts are typed and the bare words are keys or commands, so the quotes must reach
    // the script. The closing snap keeps the screen after printing.
    return "\"R\" Enter \"" + letter + "\" Enter \"" + destination + "\" Enter \"" + start +
           "\" Enter snap";
}

// Takes the company before the class, while Record stores the class first. All three are strings,
// so the compiler would not notice a swap.
Record Vendor(const std::string& product, const std::string& company, const std::string& cls) {
    return {product,   cls,         company, "PAT",         "5551234567", "5557654321",
            "5550101", "1 MAIN ST", "",      "SPRINGFIELD", "IL",         "627011234"};
}

class Listings : public testing::ScriptedRun {};

TEST_F(Listings, SelectionPrintsThatProductInVendorAndClassOrder) {
    // The rows go in out of key order, so the expected order must come from the program. WIDGETSX
    // shows that the selection matches the whole name and not its beginning.
    Import(Csv({Vendor("WIDGETS", "BETA INC", "A"), Vendor("GADGETS", "ACME", "A"),
                Vendor("WIDGETS", "ACME", "C"), Vendor("WIDGETS", "ACME", "B"),
                Vendor("WIDGETSX", "ACME", "A")}));
    const RunResult r = Run(Print("A", "OUT.TXT", "WIDGETS"));
    // The script leaves the program waiting at a menu instead of quitting it, so a good run ends
    // with 3, the value program_fixture.h calls kKeysUsedUp. Asserting it first keeps a failed run
    // from being reported as a difference in bytes.
    ASSERT_EQ(r.exit, 3) << r.out;
    EXPECT_EQ(Bytes("OUT.TXT"),
              Listing(kProduct, {Vendor("WIDGETS", "ACME", "B"), Vendor("WIDGETS", "ACME", "C"),
                                 Vendor("WIDGETS", "BETA INC", "A")}));
}

TEST_F(Listings, PagesOfFiftyFour) {
    // 60 BOLTS and 54 NUTS, each from vendors numbered in key order.
    std::vector<Record> bolts, nuts;
    for (int i = 1; i <= 60; ++i) {
        const std::string n = std::to_string(i);
        // The zeros make text order agree with number order: "VENDOR 009" sorts before "VENDOR
        // 010", where "VENDOR 9" would come after "VENDOR 10".
        const std::string company = "VENDOR " + std::string(3 - n.size(), '0') + n;
        bolts.push_back(Vendor("BOLTS", company, "A"));
        if (i <= 54) nuts.push_back(Vendor("NUTS", company, "A"));
    }
    std::vector<Record> all = bolts;
    all.insert(all.end(), nuts.begin(), nuts.end());
    Import(Csv(all));
    struct Case {
        const char* start;
        const std::vector<Record>* printed;
    };
    const std::vector<Record> none;
    const Case cases[] = {
        {"BOLTS", &bolts},  // 54 on page 1, 6 on page 2 padded by 48
        {"NUTS", &nuts},    // exactly one full page: no padding, one footer
        {"", &none},        // nothing selected: header, the end and a footer padded by 54
    };
    for (const Case& c : cases) {
        const RunResult r = Run(Print("A", "OUT.TXT", c.start));
        ASSERT_EQ(r.exit, 3) << r.out;
        EXPECT_EQ(Bytes("OUT.TXT"), Listing(kProduct, *c.printed)) << c.start;
    }
    const std::string two_pages = Listing(kProduct, bolts);
    // These two look at the expected text, which the loop has matched to the program's output, and
    // so pin the padding and the page number independently of the arithmetic in Listing and
    // Footer.
    EXPECT_NE(two_pages.find("\r" + std::string(48, '\n') + "\n\r"), std::string::npos);
    EXPECT_NE(two_pages.find("PAGE   2"), std::string::npos);
}

// A report to a file that the file size limit cuts short goes on to its end (the
// statements never stop the program for a write error) and then says so in a
// box, naming the file and why; what was written stays, the start of the listing.
TEST_F(Listings, AReportCutByTheFileSizeLimitIsToldIncomplete) {
    std::vector<Record> bolts;
    for (int i = 1; i <= 150; ++i) {
        const std::string n = std::to_string(i);
        bolts.push_back(Vendor("BOLTS", "VENDOR " + std::string(3 - n.size(), '0') + n, "A"));
    }
    Import(Csv(bolts));
    const RunResult r = Run(Print("A", "OUT.TXT", "BOLTS"), "", "ulimit -f 16;");
    ASSERT_EQ(r.exit, 3) << r.out;
    const std::vector<std::string> rows = r.Rows(0);
    EXPECT_NE(rows[9].find("REPORT INCOMPLETE (file too large)"), std::string::npos) << r.out;
    EXPECT_NE(rows[10].find("OUT.TXT"), std::string::npos) << r.out;
    const std::string whole = Listing(kProduct, bolts);
    const std::string cut = Bytes("OUT.TXT");
    EXPECT_LT(cut.size(), whole.size());
    EXPECT_GT(cut.size(), 0u);
    EXPECT_EQ(whole.compare(0, cut.size(), cut), 0);
    // Esc closes the box; the reports menu is back.
    const RunResult closed = Run(Print("A", "OUT.TXT", "BOLTS") + " Esc snap", "", "ulimit -f 16;");
    EXPECT_NE(closed.Rows(1)[1].find("Menu of Reports"), std::string::npos) << closed.out;
    EXPECT_EQ(closed.Rows(1)[9].find("REPORT INCOMPLETE"), std::string::npos) << closed.out;
}

TEST_F(Listings, TheSameDestinationTwiceHoldsOnlyTheSecondAndPlusAppends) {
    Import(Csv({Vendor("WIDGETS", "ACME", "A"), Vendor("GADGETS", "BETA", "B")}));
    // The second time the window shows OUT.TXT and WIDGETS: Enter keeps the
    // destination, GADGETS is typed over the selection.
    const RunResult r =
        Run(Print("A", "OUT.TXT", "WIDGETS") + " \"A\" Enter Enter \"GADGETS\" Enter snap");
    ASSERT_EQ(r.exit, 3) << r.out;
    EXPECT_EQ(Bytes("OUT.TXT"), Listing(kProduct, {Vendor("GADGETS", "BETA", "B")}));

    // Binary mode keeps the CR LF as written. The temporary stream closes at the end of the
    // statement, so the text is on disk before the program runs.
    std::ofstream(dir_ / "KEEP.TXT", std::ios::binary) << "kept\r\n";
    const RunResult a = Run(Print("A", "+KEEP.TXT", "WIDGETS"));
    ASSERT_EQ(a.exit, 3) << a.out;
    EXPECT_EQ(Bytes("KEEP.TXT"), "kept\r\n" + Listing(kProduct, {Vendor("WIDGETS", "ACME", "A")}));
}

// Keys typed after the Enter that starts a report wait for the reports menu:
// the report's look into the keyboard after every line finds only keys typed
// ahead, so "Q" leaves the reports menu and Esc the main menu.
TEST_F(Listings, KeysAfterTheReportReachTheMenuItReturnsTo) {
    Import(Csv({Vendor("WIDGETS", "ACME", "A"), Vendor("WIDGETS", "BETA", "B")}));
    const RunResult r =
        Run("\"R\" Enter \"A\" Enter \"OUT.TXT\" Enter \"WIDGETS\" Enter \"Q\" Enter Esc");
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_EQ(Bytes("OUT.TXT"),
              Listing(kProduct, {Vendor("WIDGETS", "ACME", "A"), Vendor("WIDGETS", "BETA", "B")}));
}

TEST_F(Listings, CtrlEscWhilePrintingStopsAfterTheLineWithTheFooter) {
    std::vector<Record> records;
    for (const char* company : {"A1", "A2", "A3", "A4"})
        records.push_back(Vendor("WIDGETS", company, "A"));
    Import(Csv(records));
    // Enter ends the window; Ctrl+Esc waits in the keyboard buffer and is read
    // after the first line.
    const RunResult r =
        Run("\"R\" Enter \"A\" Enter \"OUT.TXT\" Enter \"WIDGETS\" ahead Enter Ctrl+Esc end snap");
    ASSERT_EQ(r.exit, 3) << r.out;
    // Built by hand because an interrupted listing lacks the extra CR that Listing puts before its
    // last footer. One line was printed, so the padding is 54 - 1 = 53.
    const std::string expected =
        "\r" + Header(kProduct) + ProductDetail(records[0]) + "\r\n\r" + Footer(kProduct, 1, 53);
    EXPECT_EQ(Bytes("OUT.TXT"), expected);
    // The reports menu is back, waiting.
    EXPECT_NE(r.Rows(0)[1].find("Menu of Reports"), std::string::npos);
}

TEST_F(Listings, EachListingLaysOutItsColumns) {
    // Product, class, company and contact fill their columns exactly, so a field cut short or
    // moved by one column shows. Phone and fax differ, so exchanging them would show too.
    Record full{"PRODUCT NAME OF 23 CHAR",
                "CLS12",
                "COMPANY NAME OF 27 CHARS...",
                "CONTACT 16 CHARS",
                "2125551234",
                "2125554321",
                "5550000",
                "100 MAIN STREET",
                "SUITE 200",
                "SPRINGFIELD",
                "IL",
                "627011234"};
    Import(Csv({full}));
    struct Case {
        const Layout& layout;
        std::string start;
    };
    // Each listing is selected by the field it is ordered on, so the one record must be found
    // through five different keys.
    const Case cases[] = {{kProduct, full.product},
                          {kClass, full.cls},
                          {kCompany, full.company},
                          {kCity, full.city},
                          {kZip, "627011234"}};
    for (const Case& c : cases) {
        const RunResult r = Run(Print(c.layout.letter, "OUT.TXT", c.start));
        ASSERT_EQ(r.exit, 3) << r.out;
        EXPECT_EQ(Bytes("OUT.TXT"), Listing(c.layout, {full})) << c.layout.title;
    }
    // A toll-free number and a ZIP of 0 print through their patterns.
    Record zeros = Vendor("ZEROS", "NOBODY", "A");
    zeros.toll = "";
    zeros.zip = "000000000";
    Import(Csv({zeros}));
    const RunResult z = Run(Print("A", "OUT.TXT", "ZEROS"));
    ASSERT_EQ(z.exit, 3);
    const std::string bytes = Bytes("OUT.TXT");
    EXPECT_EQ(bytes, Listing(kProduct, {zeros}));
    EXPECT_NE(bytes.find("800-000-0000"), std::string::npos);
    // A typed "0" finds the ZIP stored as nine zeros, since the selection compares numbers.
    const RunResult zz = Run(Print("E", "OUT.TXT", "0"));
    ASSERT_EQ(zz.exit, 3);
    EXPECT_EQ(Bytes("OUT.TXT"), Listing(kZip, {zeros}));
    EXPECT_NE(Bytes("OUT.TXT").find("00000-0000"), std::string::npos);
}

// The mailing labels: six lines a label.
std::string Label(const Record& r) {
    // A blank second address still prints as 27 blanks, so the city line stays the fourth. In that
    // line the comma has column 16, right after the 15 of the city, and the ZIP runs from 22 to
    // 31.
    return Line(27).At(1, r.company, 27).Text() + "\n\r" + Line(27).At(1, r.address, 27).Text() +
           "\n\r" + Line(27).At(1, r.address2, 27).Text() + "\n\r" +
           Line(31).At(1, r.city, 15).At(16, ",").At(18, r.state, 2).At(22, Zip(r.zip)).Text() +
           "\r\n\r";
}
std::string Labels(const std::vector<Record>& printed) {
    std::string out = "\r\r";  // the test CR, the header's CR
    for (std::size_t i = 0; i < printed.size(); ++i) {
        if (i > 0) out += "\r\n\n\r\r";  // footer after 2 padding lines, header
        out += Label(printed[i]);
    }
    // A label uses four of its six lines, which leaves two to pad; with nothing printed all six
    // are padded.
    const int padding = printed.empty() ? 6 : 2;
    return out + "\r" + "\r" + std::string(static_cast<std::size_t>(padding), '\n') + "\r";
}

TEST_F(Listings, MailingLabelsSixLinesApart) {
    Record a = Vendor("P", "ALPHA", "A");
    a.address2 = "";
    Record b = Vendor("P", "BRAVO", "A");
    b.address2 = "PO BOX 12";
    Record c = Vendor("P", "CHARLIE", "A");
    c.city = "SPRINGFIELDTOWN";  // 15 characters, straight into the comma
    Record other = Vendor("P", "DELTA", "A");
    other.zip = "606010000";
    // Imported out of order and with a vendor of another ZIP in between: the labels must come out
    // by vendor name and without DELTA.
    Import(Csv({c, other, b, a}));
    const RunResult r = Run(Print("F", "LABELS.TXT", "627011234"));
    ASSERT_EQ(r.exit, 3) << r.out;
    const std::string bytes = Bytes("LABELS.TXT");
    EXPECT_EQ(bytes, Labels({a, b, c}));
    EXPECT_NE(bytes.find("SPRINGFIELDTOWN, IL  62701-1234"), std::string::npos);
}

TEST_F(Listings, ZipSelectionIsANumber) {
    Record nine = Vendor("P", "NINE DIGITS", "A");
    nine.zip = "627011234";
    Record five = Vendor("P", "FIVE DIGITS", "A");
    five.zip = "000062701";  // the number 62701
    Import(Csv({nine, five}));
    struct Case {
        const char* start;
        const Record* printed;
    };
    // Typed with the dash, as the form shows it, the value reads as the number
    // before the dash.
    const Case cases[] = {{"627011234", &nine}, {"62701-1234", &five}, {"62701", &five}};
    for (const Case& c : cases) {
        ASSERT_EQ(Run(Print("E", "OUT.TXT", c.start)).exit, 3);
        EXPECT_EQ(Bytes("OUT.TXT"), Listing(kZip, {*c.printed})) << c.start;
        // The labels must read the typed ZIP just as the listing does, so the same starts are
        // tried on both.
        ASSERT_EQ(Run(Print("F", "OUT.TXT", c.start)).exit, 3);
        EXPECT_EQ(Bytes("OUT.TXT"), Labels({*c.printed})) << c.start;
    }
}

// START with a star. The records in the key orders, computed here: each key's
// fields compared without regard to case (the ZIP as its nine digits), ties in
// import order.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A key's three fields, in the key's order.
struct Order {
    std::string Record::*fields[3];
    std::vector<std::string> Key(const Record& r) const {
        return {Upper(r.*fields[0]), Upper(r.*fields[1]), Upper(r.*fields[2])};
    }
};
const Order kByProduct{{&Record::product, &Record::company, &Record::cls}};
const Order kByClass{{&Record::cls, &Record::company, &Record::product}};
const Order kByCompany{{&Record::company, &Record::product, &Record::cls}};
const Order kByCity{{&Record::city, &Record::company, &Record::product}};
const Order kByZip{{&Record::zip, &Record::company, &Record::product}};

// The records whose first key field starts with `prefix` (any case), in key order.
std::vector<Record> InOrder(const Order& o, std::vector<Record> records,
                            const std::string& prefix = "") {
    std::erase_if(records,
                  [&](const Record& r) { return o.Key(r)[0].rfind(Upper(prefix), 0) != 0; });
    std::stable_sort(records.begin(), records.end(),
                     [&](const Record& a, const Record& b) { return o.Key(a) < o.Key(b); });
    return records;
}

std::vector<Record> StarRecords() {
    auto at = [](Record r, const char* city, const char* zip) {
        r.city = city;
        r.zip = zip;
        return r;
    };
    return {at(Vendor("WIDGETS", "ACME", "A"), "Springfield", "627011234"),
            at(Vendor("widget parts", "BETA", "B"), "SPRINGDALE", "012340000"),
            at(Vendor("GADGETS", "Acme", "C"), "Spokane", "992010000"),
            at(Vendor("Wid", "ZETA", "A"), "ASPRING", "627990000"),
            at(Vendor("W*X", "DELTA", "B"), "Chicago", "606010000"),
            at(Vendor("BOLTS", "acme tool", "A2"), "CHICAGO", "062700000")};
}

TEST_F(Listings, AStarAlonePrintsEveryRecordInTheReportsOrder) {
    const std::vector<Record> records = StarRecords();
    Import(Csv(records));
    struct Case {
        const Layout& layout;
        const Order& order;
    } const cases[] = {{kProduct, kByProduct},
                       {kClass, kByClass},
                       {kCompany, kByCompany},
                       {kCity, kByCity},
                       {kZip, kByZip}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.title);
        ASSERT_EQ(Run(Print(c.layout.letter, "OUT.TXT", "*")).exit, 3);
        EXPECT_EQ(Bytes("OUT.TXT"), Listing(c.layout, InOrder(c.order, records)));
    }
    ASSERT_EQ(Run(Print("F", "OUT.TXT", "*")).exit, 3);
    EXPECT_EQ(Bytes("OUT.TXT"), Labels(InOrder(kByZip, records)));
}

TEST_F(Listings, AStarAfterATextPrintsTheRecordsThatStartWithIt) {
    const std::vector<Record> records = StarRecords();
    Import(Csv(records));
    struct Case {
        const Layout& layout;
        const Order& order;
        const char* start;
        const char* prefix;  // what the records start with; nullptr: none does
        std::size_t count;
    } const cases[] = {
        {kProduct, kByProduct, "wId*", "WID", 3},  // any case: Wid, widget parts, WIDGETS
        {kClass, kByClass, "a*", "A", 3},          // A, A, A2
        {kCompany, kByCompany, "ACME*", "ACME", 3},
        {kCity, kByCity, "sPr*", "SPR", 2},  // not ASPRING, not Spokane
        {kCity, kByCity, "chicago*", "CHICAGO", 2},
        {kZip, kByZip, "627*", "627", 2},  // the nine digits: not 06270-0000
        {kZip, kByZip, "0*", "0", 2},      // leading zeros count
        {kProduct, kByProduct, "QQ*", nullptr, 0},
        {kZip, kByZip, "62-*", nullptr, 0},         // not digits
        {kZip, kByZip, "6270112345*", nullptr, 0},  // more digits than a ZIP has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_EQ(Run(Print(c.layout.letter, "OUT.TXT", c.start)).exit, 3);
        const std::vector<Record> printed =
            c.prefix ? InOrder(c.order, records, c.prefix) : std::vector<Record>{};
        EXPECT_EQ(printed.size(), c.count);
        EXPECT_EQ(Bytes("OUT.TXT"), Listing(c.layout, printed));
    }
    ASSERT_EQ(Run(Print("F", "OUT.TXT", "627*")).exit, 3);
    EXPECT_EQ(Bytes("OUT.TXT"), Labels(InOrder(kByZip, records, "627")));
    // A star anywhere but at the end is part of an exact START, as before.
    ASSERT_EQ(Run(Print("A", "OUT.TXT", "W*X")).exit, 3);
    EXPECT_EQ(Bytes("OUT.TXT"), Listing(kProduct, {records[4]}));
}

}  // namespace
}  // namespace vdr::app
