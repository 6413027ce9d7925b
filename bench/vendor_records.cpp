// The vendor record generator: word tables and how a record is drawn from them.
//
// A vendor's own fields (company, contact, telephone numbers, address, city,
// state, ZIP) are drawn from the vendor's number alone, so every product line of
// one vendor repeats them as a real directory would; the product, its class, the
// date, the comments and the notes are drawn from the record's number.
#include "bench/vendor_records.h"

#include <algorithm>
#include <cstddef>

namespace vdr::bench {

namespace {

// The three company tables allow 60 * 40 * 10 = 24,000 names. Words are picked by remainder of the
// table length, so adding, removing or moving an entry changes the data an existing seed produces.
const char* const kCompanyFirst[] = {
    "Acme",     "Allied",   "Apex",     "Atlas",       "Beacon",   "Benson",       "Capital",
    "Cardinal", "Central",  "Century",  "Coastal",     "Colonial", "Consolidated", "Crescent",
    "Delta",    "Diamond",  "Eagle",    "Eastern",     "Empire",   "Federal",      "Frontier",
    "General",  "Globe",    "Golden",   "Great Lakes", "Harbor",   "Heritage",     "Highland",
    "Imperial", "Keystone", "Liberty",  "Lincoln",     "Madison",  "Metro",        "Midwest",
    "National", "Northern", "Pacific",  "Paramount",   "Patriot",  "Pioneer",      "Premier",
    "Quality",  "Regal",    "Reliable", "Royal",       "Security", "Sierra",       "Southern",
    "Standard", "Summit",   "Superior", "Tri-State",   "Union",    "United",       "Valley",
    "Victory",  "Western",  "Windsor",  "Zenith",
};
const char* const kCompanySecond[] = {
    "Office",     "Paper",   "Computer",   "Data",      "Business",  "Supply",   "Systems",
    "Printing",   "Forms",   "Furniture",  "Electric",  "Software",  "Graphics", "Copier",
    "Telephone",  "Machine", "Label",      "Ribbon",    "Storage",   "Micro",    "Disk",
    "Cable",      "Tool",    "Chemical",   "Packaging", "Freight",   "Services", "Products",
    "Industries", "Trading", "Stationers", "Press",     "Equipment", "Network",  "Media",
    "Imaging",    "Laser",   "Power",      "Filing",    "Binding",
};
const char* const kCompanySuffix[] = {"Inc",    "Co",    "Corp",  "Ltd",          "Supply",
                                      "& Sons", "Group", "Assoc", "Distributors", "Wholesale"};

// Thirty adjectives and forty nouns make 1,200 products. Row splits one number into both, so each
// pair has its own product number.
const char* const kProductAdjective[] = {
    "Laser",   "Dot Matrix", "Color",      "Ink Jet", "Thermal",  "Portable",
    "Desk",    "Wall",       "Legal",      "Letter",  "Metal",    "Plastic",
    "Steel",   "Oak",        "Heavy Duty", "Compact", "Electric", "Manual",
    "Rolling", "Fireproof",  "Ergonomic",  "Blank",   "Carbon",   "Bond",
    "Glossy",  "Recycled",   "Wide",       "Narrow",  "Double",   "Single",
};
const char* const kProductNoun[] = {
    "Printer", "Paper",    "Toner",       "Ribbon", "Diskettes",  "Monitor", "Keyboard",
    "Modem",   "Cabinet",  "Chair",       "Desk",   "Stapler",    "Labels",  "Envelopes",
    "Binders", "Folders",  "Calculator",  "Copier", "Shredder",   "Scanner", "Typewriter",
    "Lamp",    "Shelving", "Clock",       "Tape",   "Cartridge",  "Mouse",   "Cable",
    "Switch",  "Terminal", "Plotter",     "Easel",  "Whiteboard", "Pens",    "Markers",
    "Forms",   "Ledgers",  "Index Cards", "Files",  "Trays",
};
// Three letters each, which leaves two of the field's five characters for the number Row appends.
const char* const kClass[] = {"PRN", "SUP", "FUR", "CMP", "OFF", "PAP", "EQP", "SVC"};

const char* const kFirstName[] = {"John",   "Mary",  "Robert", "Linda", "James",  "Susan",
                                  "David",  "Karen", "Paul",   "Nancy", "Mark",   "Betty",
                                  "Frank",  "Helen", "George", "Ruth",  "Edward", "Carol",
                                  "Walter", "Joan",  "Ray",    "Alice", "Henry",  "Diane"};
const char* const kLastName[] = {"Smith", "Johnson", "Brown",  "Miller", "Davis",  "Wilson",
                                 "Moore", "Taylor",  "Clark",  "Lewis",  "Walker", "Hall",
                                 "Allen", "Young",   "King",   "Wright", "Scott",  "Green",
                                 "Baker", "Adams",   "Nelson", "Hill",   "Turner", "Parker",
                                 "Evans", "Collins", "Morris", "Murphy", "Cook",   "Rogers"};
const char* const kStreet[] = {"Main St",       "Oak Ave",         "Elm St",      "Maple Dr",
                               "Park Blvd",     "Industrial Pkwy", "Commerce Dr", "Center St",
                               "Washington St", "Lake Rd",         "Hill Rd",     "River Rd",
                               "Market St",     "Broadway",        "First Ave",   "Second Ave",
                               "Airport Rd",    "Highway 9",       "Mill St",     "Church St"};

// ZIPs are numbers, so a leading zero disappears: 7101 for Newark stands for 07101, and the
// padding in RowTexts brings it back.
struct Place {
    const char* city;
    const char* state;
    std::uint32_t zip5;  // the first ZIP of the city
    std::uint32_t area;  // its telephone area code
};
// City names must stay within 15 characters: Row cuts them to that length, while OtherCity
// compares and returns them uncut. OtherCity also needs at least two different cities here, or its
// search would not end.
const Place kPlaces[] = {
    {"New York", "NY", 10001, 212},       {"Brooklyn", "NY", 11201, 718},
    {"Buffalo", "NY", 14201, 716},        {"Newark", "NJ", 7101, 201},
    {"Trenton", "NJ", 8601, 609},         {"Boston", "MA", 2101, 617},
    {"Worcester", "MA", 1601, 508},       {"Hartford", "CT", 6101, 203},
    {"Providence", "RI", 2901, 401},      {"Philadelphia", "PA", 19101, 215},
    {"Pittsburgh", "PA", 15201, 412},     {"Baltimore", "MD", 21201, 301},
    {"Richmond", "VA", 23219, 804},       {"Charlotte", "NC", 28201, 704},
    {"Atlanta", "GA", 30301, 404},        {"Miami", "FL", 33101, 305},
    {"Orlando", "FL", 32801, 407},        {"Tampa", "FL", 33601, 813},
    {"Nashville", "TN", 37201, 615},      {"Memphis", "TN", 38101, 901},
    {"Cleveland", "OH", 44101, 216},      {"Columbus", "OH", 43201, 614},
    {"Cincinnati", "OH", 45201, 513},     {"Detroit", "MI", 48201, 313},
    {"Grand Rapids", "MI", 49501, 616},   {"Chicago", "IL", 60601, 312},
    {"Springfield", "IL", 62701, 217},    {"Indianapolis", "IN", 46201, 317},
    {"Milwaukee", "WI", 53201, 414},      {"Minneapolis", "MN", 55401, 612},
    {"St Louis", "MO", 63101, 314},       {"Kansas City", "MO", 64101, 816},
    {"Omaha", "NE", 68101, 402},          {"Dallas", "TX", 75201, 214},
    {"Houston", "TX", 77001, 713},        {"San Antonio", "TX", 78201, 512},
    {"Denver", "CO", 80201, 303},         {"Phoenix", "AZ", 85001, 602},
    {"Salt Lake City", "UT", 84101, 801}, {"Las Vegas", "NV", 89101, 702},
    {"Los Angeles", "CA", 90001, 213},    {"San Diego", "CA", 92101, 619},
    {"San Francisco", "CA", 94101, 415},  {"Sacramento", "CA", 95801, 916},
    {"Portland", "OR", 97201, 503},       {"Seattle", "WA", 98101, 206},
    {"Spokane", "WA", 99201, 509},        {"Anchorage", "AK", 99501, 907},
    {"Honolulu", "HI", 96801, 808},       {"New Orleans", "LA", 70112, 504},
};

const char* const kCommentPhrase[] = {
    "Net 30 terms; 2% discount if paid within ten days",
    "Ships UPS ground from the regional warehouse",
    "Ask for the government price list",
    "Minimum order $50; free delivery over $200",
    "Service contract renews every January",
    "Call before noon for next-day delivery",
    "Prices firm through the end of the quarter",
    "Credit limit $5,000; account reviewed yearly",
    "Back orders filled within two weeks",
    "Returns accepted within 30 days with receipt",
};
// Row joins these with '\n', so an entry must not hold a line break of its own, and text past 60
// characters would be cut.
const char* const kNoteLine[] = {
    "Met the sales representative at the spring trade show.",
    "Quoted a volume discount on orders of ten cases or more.",
    "Delivery was late twice last year; watch the next order.",
    "Prefers purchase orders by fax, confirmed by telephone.",
    "Warranty claims go to the service department directly.",
    "Catalog arrives every March and September.",
    "Will match any written quote from a local competitor.",
    "Billing address differs from the shipping address.",
    "Open Saturdays until noon during the busy season.",
    "Account number is on the back of the last invoice.",
    "Second contact handles returns and credit memos.",
    "Sample kit requested; follow up in two weeks.",
};

// The length is deduced from the array type, so a resized table needs no constant changed, and a
// plain pointer does not compile.
template <typename T, std::size_t N>
constexpr std::uint64_t Count(const T (&)[N]) {
    return N;
}

// Takes any 64-bit number, raw generator output included, and wraps it into the table: entry 43 of
// a 40-word table is entry 3.
template <typename T, std::size_t N>
const T& Pick(const T (&table)[N], std::uint64_t n) {
    return table[n % N];
}

// Cuts to the field length, then drops trailing blanks, because a cut can fall right after a word:
// "Great Lakes Paper" cut to 12 leaves "Great Lakes " and becomes "Great Lakes". With the present
// tables only company names are long enough to be cut.
std::string Fit(std::string s, std::size_t length) {
    if (s.size() > length) s.resize(length);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Turns a seed and an item number into the start of a separate random stream. The two arguments
// are treated differently, so swapping them gives another stream, and neighbouring item numbers do
// not give visibly related ones.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
    Random r(a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull));
    return r.Next();
}

}  // namespace

std::uint64_t Random::Next() {
    // The step is odd, so the state passes through all 2^64 values before it repeats; unsigned
    // wraparound is part of the method. The shifts and multiplications below only scramble a copy
    // and never feed back into the state.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// One vendor per twenty records, but at least 20: 100,000 records give 5,000 vendors, 100 records
// give 20. The floor also keeps the pool from being empty, which Row's `vendors_ - 1` and a random
// draw below Vendors() rely on.
VendorGenerator::VendorGenerator(std::uint64_t records, std::uint64_t seed)
    : seed_(seed), vendors_(std::max<std::uint64_t>(20, records / 20)) {}

// Works from the vendor number alone, so a caller can get a name without making a record, and Row
// gets the same name for that vendor. Two vendors may still draw the same name.
std::string VendorGenerator::CompanyOf(std::uint64_t vendor) const {
    // Item numbers are kept apart by their remainder by 3: 0 for a vendor's other fields, 1 for
    // its name, 2 for a record. Without this, vendor 5 and record 5 would share one stream.
    Random r(Mix(seed_, vendor * 3 + 1));
    std::string name = std::string(Pick(kCompanyFirst, r.Next())) + " " +
                       Pick(kCompanySecond, r.Next()) + " " + Pick(kCompanySuffix, r.Next());
    // Past the table's combinations a branch number keeps large pools varied.
    const std::uint64_t combos =
        Count(kCompanyFirst) * Count(kCompanySecond) * Count(kCompanySuffix);
    // Numbers start at vendor 6,000, a quarter of the 24,000 combinations. Cutting the name to 22
    // first leaves room for a blank and three digits, 26 in all, so the final cut to 27 cannot
    // remove the number; vendor 6042 ends in " 42".
    if (vendor >= combos / 4) name = Fit(name, 22) + " " + std::to_string(vendor % 1000);
    return Fit(name, 27);
}

std::string VendorGenerator::OtherCity(const std::string& city, std::uint64_t salt) const {
    // Starts at a place fixed by the seed and salt, then steps forward past a match. As no city is
    // listed twice, one step is enough. The altered seed keeps these draws apart from the record
    // streams.
    std::uint64_t n = Mix(seed_ ^ 0xC17Eull, salt);
    for (;; ++n)
        if (city != Pick(kPlaces, n).city) return Pick(kPlaces, n).city;
}

// Uses two streams, `r` for the record and `v` for its vendor. Inserting or removing a draw shifts
// the values of the later fields taken from the same stream.
VendorRow VendorGenerator::Row(std::uint64_t i) const {
    VendorRow row;
    Random r(Mix(seed_, i * 3 + 2));
    // Skewed toward the low vendor numbers: the square of a uniform fraction.
    const double u = static_cast<double>(r.Below(1u << 20)) / static_cast<double>(1u << 20);
    // With 5,000 vendors, u = 0.5 gives vendor 1250, so half the records go to the first quarter
    // of the pool, and u = 0.1 gives 50, so a tenth go to the first hundredth. The minimum keeps
    // the result inside the pool.
    const std::uint64_t vendor =
        std::min(vendors_ - 1, static_cast<std::uint64_t>(u * u * static_cast<double>(vendors_)));

    // Seeded without the record number, so all records of this vendor repeat the draws below
    // exactly.
    Random v(Mix(seed_, vendor * 3));
    row.company = CompanyOf(vendor);
    row.contact =
        Fit(std::string(Pick(kFirstName, v.Next())) + " " + Pick(kLastName, v.Next()), 16);
    const Place& place = Pick(kPlaces, v.Next());
    row.city = Fit(place.city, 15);
    row.state = place.state;
    row.zip = static_cast<std::uint64_t>(place.zip5 + v.Below(90)) * 10000 + v.Below(10000);
    const std::uint64_t exchange = 200 + v.Below(800);
    row.phone = (place.area * 1000 + exchange) * 10000 + v.Below(10000);
    row.fax = v.Below(3) != 0 ? row.phone + 1 : 0;
    row.toll = v.Below(4) == 0 ? (200 + v.Below(800)) * 10000 + v.Below(10000) : 0;
    row.address = Fit(std::to_string(1 + v.Below(9899)) + " " + Pick(kStreet, v.Next()), 27);
    row.address2 = v.Below(5) == 0 ? "Suite " + std::to_string(100 + v.Below(900)) : "";

    const std::uint64_t product = r.Below(Count(kProductAdjective) * Count(kProductNoun));
    // Product 105 is adjective 105 / 40 = 2, "Color", and noun 105 % 40 = 25, "Cartridge"; Pick
    // takes the noun's remainder itself.
    row.product = Fit(std::string(Pick(kProductAdjective, product / Count(kProductNoun))) + " " +
                          Pick(kProductNoun, product),
                      23);
    // Derived from the product, so equal products share a class: product 105 gives "SUP" and 5,
    // "SUP5".
    row.cls = Fit(std::string(Pick(kClass, product)) + std::to_string(product % 100), 5);
    row.cat = std::string(1, static_cast<char>('A' + r.Below(6)));
    // Days stop at 28 so that every month is valid, and years run from 85 to 94. March 7 of 89 is
    // 30789, without its leading zero.
    row.date = (1 + r.Below(12)) * 10000 + (1 + r.Below(28)) * 100 + 85 + r.Below(10);
    // Zero to three, filling the slots from the first; the bound must not exceed the size of
    // `row.comments`.
    const std::uint64_t comments = r.Below(4);
    for (std::uint64_t c = 0; c < comments; ++c)
        row.comments[c] = Fit(Pick(kCommentPhrase, r.Next()), 65);
    if (r.Below(3) == 0) {
        // At most 8 lines of 60 with 7 separators, 487 characters, well within the 1200-byte memo.
        const std::uint64_t lines = 1 + r.Below(8);
        for (std::uint64_t n = 0; n < lines; ++n) {
            if (n > 0) row.notes += '\n';
            row.notes += Fit(Pick(kNoteLine, r.Next()), 60);
        }
    }
    return row;
}

}  // namespace vdr::bench
