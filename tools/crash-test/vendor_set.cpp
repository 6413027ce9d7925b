/*
 * Moves text between a Content value and the raw record and memo buffers, at the offsets and
 * lengths the vendor file declares, and opens that file with a create and a rebuild to fall back
 * on. Text is stored padded with blanks and read back with them cut, so trailing blanks do not
 * survive a round trip.
 */
#include "tools/crash-test/vendor_set.h"

#include <algorithm>
#include <cstring>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "datafile/rebuild.h"

namespace vdr::crash {

using namespace vdr::datafile;

namespace {

// Field numbers start at 1, so field 1 is fields[0]; n must be a declared field.
const FieldDeclaration& Field(int n) {
    return app::VendorFile().fields[static_cast<std::size_t>(n - 1)];
}

}  // namespace

void Vendor::Put(int field, const std::string& text) {
    const FieldDeclaration& f = Field(field);
    // Blanking first leaves no tail of a longer old value; text beyond f.length is cut.
    std::memset(record.data() + f.offset, ' ', f.length);
    std::memcpy(record.data() + f.offset, text.data(),
                std::min<std::size_t>(text.size(), f.length));
}

std::string Vendor::Get(int field) const {
    const FieldDeclaration& f = Field(field);
    std::string s(reinterpret_cast<const char*>(record.data() + f.offset), f.length);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void Vendor::Clear() {
    for (const FieldDeclaration& f : app::VendorFile().fields)
        std::memset(record.data() + f.offset, f.type == kFieldString ? ' ' : 0, f.length);
    std::fill(memo.begin(), memo.end(), std::uint8_t{' '});
}

void Vendor::Fill(const Content& c) {
    Clear();
    Put(app::kProduct, c.product);
    Put(app::kCompany, c.company);
    Put(app::kCity, c.city);
    std::memcpy(memo.data(), c.notes.data(), std::min(c.notes.size(), memo.size()));
}

std::string Vendor::Notes() const {
    std::string notes(memo.begin(), memo.end());
    while (!notes.empty() && notes.back() == ' ') notes.pop_back();
    return notes;
}

Content Vendor::Read() const {
    return {Get(app::kProduct), Get(app::kCompany), Get(app::kCity), Notes()};
}

int OpenAsTheProgram(Vendor& v) {
    int err = OpenFile(v.file);
    if (err == kErrFileNotFound) err = CreateFile(v.file);
    if (err == kErrKeyMustBeRebuilt) {
        CloseAllFiles();
        err = BuildKeys(v.file);
        // Opens again only when the rebuild succeeded and left the file closed; a failed rebuild's
        // code is returned as it is.
        if (err == 0 && !v.file.IsOpen()) err = OpenFile(v.file);
    }
    return err;
}

}  // namespace vdr::crash
