// Fuzz target: the data tool's CSV import, the parser and the conversion of
// each field into the vendor record.
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "tools/vdr1-tool/csv.h"
#include "tools/vdr1-tool/vendor_columns.h"

namespace vdr::fuzz {

int FuzzCsvImport(const std::uint8_t* data, std::size_t size) {
    using namespace tool;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<CsvRow> rows;
    std::string error;
    if (!ParseCsv(text, &rows, &error) || rows.empty()) return 0;

    // The writer's rows read back as they were (a row of one empty field is an
    // empty line, which is no row).
    for (const CsvRow& row : rows) {
        if (row.fields.size() == 1 && row.fields[0].empty()) continue;
        std::vector<CsvRow> back;
        if (!ParseCsv(CsvLine(row.fields), &back, &error) || back.size() != 1 ||
            back[0].fields != row.fields)
            Fail("a row written by CsvLine does not read back");
    }

    // The first row names the columns, as the import takes it.
    std::vector<const Column*> columns;
    for (const std::string& name : rows[0].fields) columns.push_back(FindColumn(name));
    std::vector<std::uint8_t> record(app::kVendorRecordSize);
    std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
    for (std::size_t r = 1; r < rows.size() && r < 200; ++r) {
        ClearRecord(record.data());
        for (std::size_t i = 0; i < rows[r].fields.size() && i < columns.size(); ++i) {
            const std::string& value = rows[r].fields[i];
            std::string why;
            if (columns[i] == nullptr) {
                // Any unnamed column is taken as the notes page here.
                const std::vector<std::uint8_t> before = memo;
                if (!StoreNotes(value, memo.data(), &why)) {
                    if (memo != before) Fail("refused notes changed the memo");
                    continue;
                }
                const std::vector<std::uint8_t> stored = memo;
                if (!StoreNotes(ShowNotes(memo.data()), memo.data(), &why) || memo != stored)
                    Fail("exported notes do not import back the same");
                continue;
            }
            const std::vector<std::uint8_t> before = record;
            if (!StoreColumn(*columns[i], value, record.data(), &why)) {
                if (record != before) Fail("a refused value changed the record");
                continue;
            }
            const std::vector<std::uint8_t> stored = record;
            if (!StoreColumn(*columns[i], ShowColumn(*columns[i], record.data()), record.data(),
                             &why) ||
                record != stored)
                Fail("an exported value does not import back the same");
        }
    }
    return 0;
}

}  // namespace vdr::fuzz
