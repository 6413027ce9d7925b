// The find rule on one record built byte by byte: each field as the form shows
// it, the numbers also as bare digits, the notes line by line, case ignored, and
// no match across two fields or two notes lines.
#include "app/record_find.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "core/packed_decimal.h"

namespace vdr::app {
namespace {

class RecordFindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        record_.assign(kVendorRecordSize, ' ');
        memo_.assign(kVendorMemoSize, ' ');
        Text(kProduct, "Widgets");
        Text(kCompany, "Acme Tool Co");
        Text(kCity, "Chicago");
        Text(kComments1, "Ask for Sue");
        Number(kPhone, 2125551234);
        Number(kToll, 3334444);
        Number(kZip, 606011234);
        Number(kDate, 10526);  // 01/05/26
        Number(kFax, 0);
        Line(3, "Certified to ISO 9001 since 1994");
        Line(4, "next line");
    }
    void Text(int field, const std::string& text) {
        std::memcpy(record_.data() + Declared(field).offset, text.data(), text.size());
    }
    void Number(int field, std::uint64_t value) {
        PackWhole(value, Declared(field).digits, record_.data() + Declared(field).offset);
    }
    void Line(int line, const std::string& text) {
        std::memcpy(memo_.data() + (line - 1) * kVendorMemoLineWidth, text.data(), text.size());
    }
    static const datafile::FieldDeclaration& Declared(int field) {
        return VendorFile().fields[static_cast<std::size_t>(field - 1)];
    }
    bool Finds(const std::string& text) const {
        return RecordFind(text).Matches(record_.data(), memo_.data());
    }

    std::vector<std::uint8_t> record_, memo_;
};

TEST_F(RecordFindTest, FindsEveryFieldAsShownAndTheNumbersAsDigits) {
    struct Case {
        const char* text;
        bool found;
    } const cases[] = {
        {"widgets", true},       // case ignored
        {"TOOL CO", true},       // inside a field
        {"cago", true},          //
        {"555-1234", true},      // the phone as its picture shows it
        {"5551234", true},       // and as bare digits
        {"212-555-1234", true},  //
        {"2125551234", true},    //
        {"(212)", false},        // not a way the number is shown
        {"800-333-4444", true},  // the toll-free number with its 800
        {"8003334444", true},    //
        {"60601-1234", true},    // the ZIP
        {"606011234", true},     //
        {"01/05/26", true},      // the date
        {"000-000-0000", true},  // a zero fax is shown so
        {"iso 9001", true},      // the notes
        {"since 1994", true},    //
        {"ask for sue", true},   // a comment line
        {"Widgets   ", true},    // trailing blanks of the text are dropped
        {"Co Chicago", false},   // never across two fields
        {"1994 next", false},    // nor two notes lines
        {"ISO 9002", false},     //
        {"", false},             // a blank text finds nothing
        {"   ", false},          //
    };
    for (const Case& c : cases) EXPECT_EQ(Finds(c.text), c.found) << '"' << c.text << '"';
}

TEST_F(RecordFindTest, WithoutNotesOnlyTheFieldsAreSearched) {
    EXPECT_FALSE(RecordFind("ISO 9001").Matches(record_.data(), nullptr));
    EXPECT_TRUE(RecordFind("acme").Matches(record_.data(), nullptr));
}

}  // namespace
}  // namespace vdr::app
