// The declaration of the vendor file: names, attributes, fields, keys and memo.
//
// The field table and the key table are data: offsets and lengths exactly as the
// record lies in memory; decimal fields hold all their digits, no places; each
// field's display picture beside it.
#include "app/vendor_file.h"

namespace vdr::app {

namespace {

using datafile::FieldDeclaration;
using datafile::FileDeclaration;
using datafile::KeyDeclaration;

struct FieldRow {
    const char* name;
    std::uint8_t type;
    std::uint16_t offset;
    std::uint16_t length;
    std::uint8_t digits;
    const char* picture;
};

constexpr std::uint8_t S = datafile::kFieldString;
constexpr std::uint8_t D = datafile::kFieldDecimal;

constexpr FieldRow kFields[] = {
    {"VDR:PRODUCT", S, 0, 23, 0, "@S23"},
    {"VDR:CLASS", S, 23, 5, 0, "@S5"},
    {"VDR:COMPANY", S, 28, 27, 0, "@S27"},
    {"VDR:CONTACT", S, 55, 16, 0, "@S16"},
    {"VDR:PHONE", D, 71, 6, 11, "@P###-###-####P"},
    {"VDR:FAX", D, 77, 6, 11, "@P###-###-####P"},
    {"VDR:TOLL", D, 83, 6, 11, "@P800-###-####P"},
    {"VDR:ADDRESS", S, 89, 27, 0, "@S27"},
    {"VDR:ADDRESS2", S, 116, 27, 0, "@S27"},
    {"VDR:CITY", S, 143, 15, 0, "@S15"},
    {"VDR:STATE", S, 158, 2, 0, "@S2"},
    {"VDR:ZIP", D, 160, 5, 9, "@P#####-####P"},
    {"VDR:CAT", S, 165, 1, 0, "@S1"},
    {"VDR:DATE", D, 166, 4, 7, "@P##/##/##P"},
    {"VDR:COMMENTS1", S, 170, 65, 0, "@S65"},
    {"VDR:COMMENTS2", S, 235, 65, 0, "@S65"},
    {"VDR:COMMENTS3", S, 300, 65, 0, "@S65"},
};

struct KeyRow {
    const char* name;
    int components[3];
};

constexpr KeyRow kKeys[] = {
    {"VDR:BY_PRODUCT", {kProduct, kCompany, kClass}},
    {"VDR:BY_CLASS", {kClass, kCompany, kProduct}},
    {"VDR:BY_COMPANY", {kCompany, kProduct, kClass}},
    {"VDR:BY_CONTACT", {kContact, kCompany, kProduct}},
    {"VDR:BY_CITY", {kCity, kCompany, kProduct}},
    {"VDR:BY_STATE", {kState, kCompany, kProduct}},
    {"VDR:BY_ZIP", {kZip, kCompany, kProduct}},
};

// Several records may share a value; strings compare without regard to case;
// records with an entirely blank value are left out.
constexpr std::uint8_t kVendorKeyFlags = datafile::kKeyDuplicates | datafile::kKeyCaseInsensitive;

FileDeclaration Build() {
    FileDeclaration d;
    d.label = "VDR1";
    d.name = "VDR1.DAT";
    d.prefix = "VDR";
    d.prefix_extra = "   ";
    d.record_name = "RECORD";
    d.attributes = datafile::kAttrCreate | datafile::kAttrReclaim | datafile::kAttrMemo;
    d.record_size = kVendorRecordSize;
    for (const FieldRow& r : kFields) {
        FieldDeclaration f;
        f.name = r.name;
        f.type = r.type;
        f.offset = r.offset;
        f.length = r.length;
        f.digits = r.digits;
        d.fields.push_back(f);
    }
    for (const KeyRow& r : kKeys) {
        KeyDeclaration k;
        k.name = r.name;
        k.flags = kVendorKeyFlags;
        for (int field : r.components) k.components.push_back(datafile::ComponentFor(d, field));
        d.keys.push_back(k);
    }
    d.memo = datafile::MemoDeclaration{"NOTES", kVendorMemoSize, 0, kVendorMemoLineWidth};
    return d;
}

}  // namespace

std::string_view VendorFieldPicture(int field) {
    return kFields[field - 1].picture;
}

const FileDeclaration& VendorFile() {
    static const FileDeclaration declaration = Build();
    return declaration;
}

}  // namespace vdr::app
