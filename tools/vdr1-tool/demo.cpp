// demo: a new file set of made-up but plausible records, for trying the program.
//
// The records are those of a buying agent for an office-supply and industrial-parts
// business: vendors in real cities with their own area code and ZIP prefix, one to
// several product lines each, class ratings, catalogue flags, dates of last contact,
// comments and, for some, a notes page. Every value goes through the same
// conversions as an imported row, so the demo holds nothing an import would refuse.
//
// Invariant: the same count and seed give the same files, byte for byte, on every
// machine (the generator draws from its own fixed-width generator and takes no
// library distribution, whose results differ between libraries).
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "tools/vdr1-tool/commands.h"
#include "tools/vdr1-tool/tool_common.h"
#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::tool {

using namespace vdr::datafile;

namespace {

// The words the records are made of: data, kept in one place.
struct City {
    // Goes into CITY as it stands, so it must fit that column; a refused value ends the whole run.
    const char* name;
    const char* state;
    // MakeVendor completes it with two drawn digits: "681" and "07" make 68107.
    const char* zip;   // the first three digits
    // Opens both the phone and the fax number of a vendor in this city.
    const char* area;  // telephone area code
};
// Pick draws by the array's length, so adding, removing or reordering rows changes the records a
// seed yields. The same holds for the other tables here.
const City kCities[] = {
    {"Omaha", "NE", "681", "402"},          {"Des Moines", "IA", "503", "515"},
    {"Chicago", "IL", "606", "312"},        {"Milwaukee", "WI", "532", "414"},
    {"Minneapolis", "MN", "554", "612"},    {"St. Louis", "MO", "631", "314"},
    {"Kansas City", "MO", "641", "816"},    {"Denver", "CO", "802", "303"},
    {"Dallas", "TX", "752", "214"},         {"Houston", "TX", "770", "713"},
    {"Atlanta", "GA", "303", "404"},        {"Charlotte", "NC", "282", "704"},
    {"Cleveland", "OH", "441", "216"},      {"Columbus", "OH", "432", "614"},
    {"Detroit", "MI", "482", "313"},        {"Pittsburgh", "PA", "152", "412"},
    {"Philadelphia", "PA", "191", "215"},   {"Newark", "NJ", "071", "201"},
    {"Boston", "MA", "021", "617"},         {"Hartford", "CT", "061", "203"},
    {"Baltimore", "MD", "212", "301"},      {"Richmond", "VA", "232", "804"},
    {"Nashville", "TN", "372", "615"},      {"Louisville", "KY", "402", "502"},
    {"Indianapolis", "IN", "462", "317"},   {"Phoenix", "AZ", "850", "602"},
    {"Salt Lake City", "UT", "841", "801"}, {"Portland", "OR", "972", "503"},
    {"Seattle", "WA", "981", "206"},        {"Sacramento", "CA", "958", "916"},
    {"Los Angeles", "CA", "900", "213"},    {"San Diego", "CA", "921", "619"},
    {"Tulsa", "OK", "741", "918"},          {"Wichita", "KS", "672", "316"},
    {"Lincoln", "NE", "685", "402"},        {"Sioux Falls", "SD", "571", "605"},
};
// Joined to a trade's suffix with a blank. "Continental Computer Supply" has 27 characters and
// just fits; "Consolidated Computer Supply" has 28 and is drawn again.
const char* const kNameFirst[] = {
    "Acme",        "Allied",       "Apex",      "Benchmark", "Capital", "Central",  "Consolidated",
    "Continental", "Crown",        "Delta",     "Eagle",     "Empire",  "Federal",  "Frontier",
    "General",     "Great Plains", "Heartland", "Keystone",  "Liberty", "Midwest",  "National",
    "Northern",    "Pacific",      "Pioneer",   "Premier",   "Prairie", "Reliable", "Standard",
    "Summit",      "Superior",     "Tri-State", "United",    "Valley",  "Western",
};
// A kind of vendor and the product lines it sells.
struct Trade {
    const char* suffix;
    // Must not be empty: DemoCommand draws an index below its size, and a size of 0 would divide
    // by zero. The names must differ within one trade for the test against repeats to work.
    std::vector<const char*> products;
};
// The shortest lists have four products while a vendor may draw up to six times, so repeats are
// expected and skipped.
const Trade kTrades[] = {
    {"Office Supply",
     {"Copy Paper", "Ball Point Pens", "File Folders", "Staplers", "Desk Organizers", "Binders",
      "Envelopes", "Legal Pads", "Toner Cartridges", "Labels"}},
    {"Business Forms",
     {"Continuous Forms", "Invoices", "Mailing Labels", "Checks", "Letterhead", "Envelopes"}},
    {"Furniture Co.", {"Desk Chairs", "Filing Cabinets", "Desks", "Bookcases", "Work Tables"}},
    {"Computer Supply",
     {"Diskettes", "Printer Ribbons", "Printer Paper", "Keyboards", "Monitor Stands",
      "Surge Protectors"}},
    {"Fasteners",
     {"Hex Bolts", "Machine Screws", "Lock Washers", "Wing Nuts", "Rivets", "Anchors"}},
    {"Bearing Co.", {"Ball Bearings", "Roller Bearings", "Pillow Blocks", "Bushings", "Seals"}},
    {"Industrial Parts",
     {"V-Belts", "Sprockets", "Roller Chain", "Couplings", "Gear Motors", "Pulleys"}},
    {"Tool & Die", {"Drill Bits", "End Mills", "Taps & Dies", "Saw Blades", "Files & Rasps"}},
    {"Electric Supply", {"Wire & Cable", "Conduit", "Switches", "Fuses", "Lamps", "Motors"}},
    {"Safety Products",
     {"Safety Glasses", "Work Gloves", "Hard Hats", "Ear Plugs", "First Aid Kits"}},
    {"Janitorial Supply", {"Paper Towels", "Floor Cleaner", "Trash Liners", "Mops & Brooms"}},
    {"Packaging", {"Corrugated Boxes", "Stretch Film", "Packing Tape", "Bubble Wrap"}},
};
const char* const kContactFirst[] = {"Ann",   "Bob", "Carl", "Dana", "Ed",   "Fran", "Gus",
                                     "Helen", "Ira", "Joan", "Ken",  "Lois", "Mark", "Nora",
                                     "Otto",  "Pat", "Ray",  "Sue",  "Tom",  "Vera", "Walt"};
const char* const kContactLast[] = {"Adams",   "Baker",  "Clark", "Dunn",   "Evans",  "Fisher",
                                    "Grant",   "Hale",   "Irwin", "Jensen", "Keller", "Lund",
                                    "Miller",  "Nelson", "Olson", "Peters", "Quinn",  "Reed",
                                    "Schultz", "Turner", "Young"};
const char* const kStreets[] = {"Main St",   "Industrial Pkwy", "Commerce Dr", "Oak Ave",
                                "Elm St",    "Market St",       "Dodge St",    "Park Ave",
                                "Center St", "Factory Rd",      "Harbor Blvd", "Railroad Ave",
                                "Mill Rd"};
// Repeated entries are weights: of ten, B has three and A two, and the empty one leaves CLASS
// blank for about one record in ten.
const char* const kClasses[] = {"A", "A", "A+", "B", "B", "B", "C", "AA", "B+", ""};
// COMMENTS1 and COMMENTS2 both draw from this table, so each text must fit either column, and a
// record may carry the same text twice.
const char* const kComments[] = {
    "Net 30 terms; 2% discount if paid in 10 days",
    "Minimum order $50; free freight over $250",
    "Ships same day on orders placed before noon",
    "Ask for the quantity price list",
    "Good prices, slow delivery",
    "Will drop-ship to branch offices",
    "Local warehouse; will-call pickup available",
    "Sales rep visits the first Monday of each month",
    "Price increase expected next quarter",
    "Blanket purchase order on file",
};
const char* const kNotes[] = {
    "Called about the new catalogue; it goes out next month.",
    "Quoted 10% off list for orders of 20 cases or more.",
    "Back orders cleared; regular delivery resumed.",
    "Contact prefers calls in the morning.",
    "Credit application approved, limit $5,000.",
    "Samples received and passed on to the shop floor.",
    "Returned one damaged carton; credit memo promised.",
    "Visited the warehouse: clean, well stocked, helpful staff.",
    "Price list on file is the current one.",
    "Use the toll-free number for orders, not the main line.",
};

// A 64-bit generator fixed by its seed (splitmix64).
class Draw {
  public:
    explicit Draw(std::uint64_t seed) : state_(seed) {}
    // The state moves on by a fixed odd step and wraps at 64 bits, which is defined for unsigned
    // numbers; the shifts and multiplications only mix the copy that is returned.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must not be 0, since it is the divisor.
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
    // The length comes from the array's type, so a table can grow without a count to update. The
    // result refers into the table itself, which lets MakeVendor keep its address.
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(N)];
    }
    // Built as text, digit by digit, so leading zeros stay: four draws of 0, 0, 4 and 2 give
    // "0042".
    std::string Digits(int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>('0' + Below(10));
        return s;
    }

  private:
    // Every draw advances it, so one extra or missing draw shifts all the values that follow.
    std::uint64_t state_;
};

// The columns of one record, as text an import would take.
using Row = std::vector<std::pair<const char*, std::string>>;

// What all records of one vendor share. `city` and `trade` point into the constant tables above,
// so copying or dropping a Vendor frees nothing.
struct Vendor {
    std::string company;
    const City* city;
    const Trade* trade;
    std::string contact, phone, fax, toll, address, address2, zip, cat;
};

// Draws name and trade until they fit, then the rest once. `used` must be the same list for the
// whole run, as it is the only memory of names already given.
Vendor MakeVendor(Draw& d, std::vector<std::string>& used) {
    Vendor v;
    for (;;) {
        v.trade = &d.Pick(kTrades);
        v.company = std::string(d.Pick(kNameFirst)) + " " + v.trade->suffix;
        if (v.company.size() > 27) continue;  // the width of COMPANY
        // 34 first words and 12 suffixes make 408 names, of which 396 fit the width. Insisting on
        // a new name for up to 100000 records would in the end never finish, so from 300 used
        // names on a repeat is accepted.
        bool seen = false;
        for (const std::string& u : used) seen = seen || u == v.company;
        // Every name once, while names are left; then branches of the same name.
        if (!seen || used.size() >= 300) break;
    }
    used.push_back(v.company);
    v.city = &d.Pick(kCities);
    v.contact = std::string(d.Pick(kContactFirst)) + " " + d.Pick(kContactLast);
    // 200 to 999, so always three digits. Phone and fax share it, as two lines of one office.
    const std::string exchange = std::to_string(200 + d.Below(800));
    v.phone = std::string(v.city->area) + "-" + exchange + "-" + d.Digits(4);
    // Any draw but 0 gives a number, so about three vendors in four have a fax.
    v.fax = d.Below(4) ? std::string(v.city->area) + "-" + exchange + "-" + d.Digits(4) : "";
    v.toll = d.Below(2) ? "800-" + std::to_string(200 + d.Below(800)) + "-" + d.Digits(4) : "";
    v.address = std::to_string(100 + d.Below(9900)) + " " + d.Pick(kStreets);
    // About one vendor in four has a second line, numbered 1 to 900.
    v.address2 = d.Below(4) == 0
                     ? (d.Below(2) ? "Suite " : "P.O. Box ") + std::to_string(1 + d.Below(900))
                     : "";
    // About one in three gets the longer form, such as 68107-0042.
    v.zip = std::string(v.city->zip) + d.Digits(2) + (d.Below(3) ? "" : "-" + d.Digits(4));
    v.cat = d.Below(3) ? "Y" : "N";
    return v;
}

}  // namespace

// Checks the command line and the directory before it creates anything, then makes vendors and
// stores their product lines one record at a time until `count` is reached.
int DemoCommand(const Options& o) {
    std::uint32_t count = 0;
    if (o.positional.size() != 1 || !ParseRecordNumber(o.positional[0], &count) || count > 100000) {
        Fail("demo needs the count of records, 1 to 100000");
        return kWrongCommandLine;
    }
    std::uint32_t seed = 1;
    if (o.Has("seed") && !ParseRecordNumber(o.Get("seed"), &seed)) {
        Fail("demo: --seed needs a number of 1 or more, not " + o.Get("seed"));
        return kWrongCommandLine;
    }
    VendorData v;
    // Opening serves as the test: only "file not found" lets the run go on. Success and every
    // other error refuse, so a set that is there but cannot be opened is not taken for an empty
    // directory.
    if (OpenFile(v.file) != kErrFileNotFound) {
        Fail("there is a file set here already; demo makes a new one in an empty directory");
        return kRefused;
    }
    if (!Open(v, Access::kCreate)) return kFileTrouble;

    Draw d(seed);
    std::vector<std::string> used;
    std::uint32_t added = 0;
    while (added < count) {
        const Vendor vendor = MakeVendor(d, used);
        // One to six product lines of the vendor's trade, none twice.
        const std::size_t lines = 1 + d.Below(d.Below(3) ? 2 : 6);
        std::vector<const char*> products;
        // The count is tested here too, so the last vendor is cut short rather than overshooting:
        // a count of 1 stops after its first product.
        for (std::size_t i = 0; i < lines && added < count; ++i) {
            const char* product =
                vendor.trade
                    ->products[d.Below(static_cast<unsigned>(vendor.trade->products.size()))];
            bool twice = false;
            // Compares addresses, not letters. That is enough because each pointer comes from the
            // same trade's list.
            for (const char* p : products) twice = twice || p == product;
            // A repeat uses up its turn, so a vendor may end with fewer lines than drawn, but
            // never none: the first has nothing to match.
            if (twice) continue;
            products.push_back(product);
            // Eight characters and the closing zero. Days stop at 28, so the date is valid in
            // every month; years run from 88 to 93.
            char date[9];
            std::snprintf(date, sizeof date, "%02u/%02u/%02u", 1 + d.Below(12), 1 + d.Below(28),
                          88 + d.Below(6));
            std::string notes;
            // About one record in five gets notes, of one to four sentences joined by line feeds
            // with none after the last.
            if (d.Below(5) == 0) {
                const unsigned n = 1 + d.Below(4);
                for (unsigned k = 0; k < n; ++k)
                    notes += std::string(k ? "\n" : "") + d.Pick(kNotes);
            }
            const Row row = {
                {"PRODUCT", product},
                {"CLASS", d.Pick(kClasses)},
                {"COMPANY", vendor.company},
                {"CONTACT", vendor.contact},
                {"PHONE", vendor.phone},
                {"FAX", vendor.fax},
                {"TOLL", vendor.toll},
                {"ADDRESS", vendor.address},
                {"ADDRESS2", vendor.address2},
                {"CITY", vendor.city->name},
                {"STATE", vendor.city->state},
                {"ZIP", vendor.zip},
                {"CAT", vendor.cat},
                {"DATE", date},
                {"COMMENTS1", d.Pick(kComments)},
                {"COMMENTS2", d.Below(3) == 0 ? d.Pick(kComments) : ""},
                {"COMMENTS3", ""},
            };
            // Record and memo buffers are reused for every record, so both are blanked first;
            // otherwise something of the previous record could carry over.
            ClearRecord(v.record.data());
            std::fill(v.memo.begin(), v.memo.end(), std::uint8_t{' '});
            // FindColumn's result is used without a test, so every name in the row above must be a
            // known column.
            for (const auto& [name, value] : row) {
                std::string why;
                if (!StoreColumn(*FindColumn(name), value, v.record.data(), &why)) {
                    Fail(std::string("demo made a value it cannot store: ") + name + ": " + why);
                    return kRefused;
                }
            }
            std::string why;
            if (!StoreNotes(notes, v.memo.data(), &why)) {
                Fail("demo made notes it cannot store: " + why);
                return kRefused;
            }
            AddRecord(v.file);
            // AddRecord's outcome is read from the error code, so this test has to follow it
            // directly, before another file call.
            if (ErrorCode() != 0) {
                Fail("record not added: " + Describe(ErrorCode()));
                return kFileTrouble;
            }
            // Counted only after a successful add, so repeats and failures do not use up the
            // requested number.
            ++added;
        }
    }
    SyncAll(v);
    CloseFile(v.file);
    std::cout << added << " demo records made (seed " << seed << ")\n";
    return kOk;
}

// kDemo keeps only a span over this array, so it must live as long as the program does.
constexpr cli::Option kDemoOptions[] = {
    {"seed", 0, "S", "another set of made-up records (default 1)"},
};

// The extern declaration in commands.h is what makes this constant visible to other sources; a
// namespace constant is otherwise local to its own.
const Command kDemo{"demo", "N", "a new file set of N made-up records", kDemoOptions, DemoCommand};

}  // namespace vdr::tool
