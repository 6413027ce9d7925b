// The find set: each key field numbered through its own permutation of the
// records, so no two orders agree.
#include "support/find_set.h"

#include <cstdio>

namespace vdr::testing {

namespace {

// Record n's place in one order: a permutation of 0..299 per multiplier.
int Place(int n, int multiplier) {
    // This is a permutation only while the multiplier shares no factor with 300, so it must not be
    // divisible by 2, 3 or 5. With 37, record 1 gets place 37 and record 9 gets 333 % 300 = 33.
    return (n * multiplier) % kFindSetRecords;
}

std::string Numbered(const char* format, int value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

}  // namespace

// Records 40 and 250 give up their numbered names, so places 280 and 250 appear in no product.
std::string FindSetProduct(int n) {
    if (n == kFirstRecord) return "AAA FIRST";
    if (n == kLastRecord) return "ZZZ LAST";
    return Numbered("PRODUCT %03d", Place(n, 37));
}

std::string FindSetCsv() {
    std::string csv = "PRODUCT,CLASS,COMPANY,CONTACT,PHONE,CITY,STATE,COMMENTS1,NOTES\n";
    for (int n = 1; n <= kFindSetRecords; ++n) {
        std::string cls = Numbered("K%03d", Place(n, 113));
        std::string company = Numbered("VENDOR %03d", Place(n, 53));
        std::string contact = Numbered("CONTACT %03d", Place(n, 71));
        std::string city = Numbered("CITY %03d", Place(n, 97));
        // The offset 27 keeps the two letters clear of the end records' AA and ZZ: place 0 gives
        // BB, and place 299 gives 326, which is 12 * 26 + 14, or MO.
        const int s = Place(n, 131) + 27;
        std::string state = {static_cast<char>('A' + s / 26), static_cast<char>('A' + s % 26)};
        // Three digits of the record number complete a ten-digit phone, so record 5 has
        // 3105550005.
        std::string phone = n == kPhoneRecord ? "2125551234" : Numbered("3105550%03d", n);
        std::string comment = "ordinary";
        std::string notes = "Call before noon";
        if (n == kFirstRecord) {
            cls = "AAAAA", company = "AAA", contact = "AAA", city = "AAA", state = "AA";
            comment = "the very start";
        } else if (n == kLastRecord) {
            cls = "ZZZZZ", company = "ZZZ", contact = "ZZZ", city = "ZZZ", state = "ZZ";
            comment = "the very end";
        }
        if (n == kNotesRecord) notes = "Certified to ISO 9001";
        // Values are joined without quoting, so none of them may contain a comma.
        csv += FindSetProduct(n) + "," + cls + "," + company + "," + contact + "," + phone + "," +
               city + "," + state + "," + comment + "," + notes + "\n";
    }
    return csv;
}

}  // namespace vdr::testing
