// The vendor file `VDR1` as the application declares it.
//
// One record per product line of one vendor: seventeen fields (fixed-length
// strings and packed decimals) in 365 bytes, seven keys that give the browse and
// report orders, and a notes page of 1200 bytes kept in the memo file. The record
// buffer and the memo buffer that go with it are the program's global data area.
#pragma once

#include <cstdint>
#include <string_view>

#include "datafile/declaration.h"

namespace vdr::app {

// Field numbers (1-based, as key components name them).
enum VendorField : int {
    kProduct = 1,
    kClass,
    kCompany,
    kContact,
    kPhone,
    kFax,
    kToll,
    kAddress,
    kAddress2,
    kCity,
    kState,
    kZip,
    kCat,
    kDate,
    kComments1,
    kComments2,
    kComments3,
};

// Key positions (0-based, in declaration order).
enum VendorKey : int {
    kByProduct = 0,
    kByClass,
    kByCompany,
    kByContact,
    kByCity,
    kByState,
    kByZip,
};

constexpr std::uint16_t kVendorRecordSize = 365;
constexpr std::uint16_t kVendorMemoSize = 1200;
constexpr int kVendorMemoLines = 20;
constexpr int kVendorMemoLineWidth = 60;

// The declaration (built once).
const datafile::FileDeclaration& VendorFile();

// The picture a field is shown and printed through ("@S23", "@P###-###-####P" ...),
// as the form and the reports write it.
std::string_view VendorFieldPicture(int field);

}  // namespace vdr::app
