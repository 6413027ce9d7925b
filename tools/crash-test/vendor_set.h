// The vendor file as the crash harness's writers, readers and checks use it:
// the file with its record and notes buffers, and the open the program makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "datafile/data_file.h"

namespace vdr::crash {

// What a live record holds, as far as a trial looks at it.
struct Content {
    std::string product, company, city, notes;
    bool operator==(const Content&) const = default;
};

// The vendor file with its buffers.
struct Vendor {
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo = std::vector<std::uint8_t>(app::kVendorMemoSize, ' ');
    datafile::DataFile file{app::VendorFile(), record, memo};

    void Put(int field, const std::string& text);
    std::string Get(int field) const;
    // Every field blank (numbers zero) and the notes blank.
    void Clear();
    void Fill(const Content& c);
    Content Read() const;
    // The notes with their trailing blanks cut.
    std::string Notes() const;
};

// Opens the set as the program does: a missing file is created, 46 rebuilt.
int OpenAsTheProgram(Vendor& v);

}  // namespace vdr::crash
