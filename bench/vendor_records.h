// Deterministic vendor records for the benchmark, the same for both sides.
//
// Record i (0-based) is a pure function of i and the seed, so each side makes
// its own records in its own process and both see exactly the same data. The
// records look like a real directory: a few thousand products and a vendor pool
// of about one vendor per twenty records, skewed so that some vendors carry many
// product lines; every vendor has a ten-digit telephone number, a nine-digit ZIP
// code of its state and a city; some have a fax or a toll-free number, and about
// a third of the records carry a notes page. Every text fits its field.
#pragma once

#include <cstdint>
#include <string>

namespace vdr::bench {

struct VendorRow {
    std::string product;      // at most 23
    std::string cls;          // at most 5
    std::string company;      // at most 27
    std::string contact;      // at most 16
    std::uint64_t phone = 0;  // ten digits
    std::uint64_t fax = 0;    // ten digits or 0
    std::uint64_t toll = 0;   // seven digits (after 800) or 0
    std::string address;      // at most 27
    std::string address2;     // at most 27
    std::string city;         // at most 15
    std::string state;        // 2
    std::uint64_t zip = 0;    // nine digits
    std::string cat;          // 1
    std::uint64_t date = 0;   // MMDDYY
    std::string comments[3];  // at most 65 each
    std::string notes;        // lines of at most 60 joined by '\n', up to 20 lines; may be ""
};

class VendorGenerator {
  public:
    VendorGenerator(std::uint64_t records, std::uint64_t seed = 1989);
    // Record i, 0 <= i < records.
    VendorRow Row(std::uint64_t i) const;
    // The company name of some vendor of the pool (for random prefixes).
    std::string CompanyOf(std::uint64_t vendor) const;
    std::uint64_t Vendors() const { return vendors_; }
    // A city other than `city` (the changed key field of the change workload).
    std::string OtherCity(const std::string& city, std::uint64_t salt) const;

  private:
    std::uint64_t seed_;
    std::uint64_t vendors_;
};

// A small deterministic generator (splitmix64).
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    // Uniform in [0, n), n > 0.
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }

  private:
    std::uint64_t state_;
};

}  // namespace vdr::bench
