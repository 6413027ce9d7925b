// Seed inputs for the fuzz targets.
#include "fuzz/seed_corpus.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "app/vendor_file.h"
#include "core/language_block.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "fuzz/fuzz_support.h"
#include "runtime/options_file.h"
#include "screen/help_file.h"

namespace vdr::fuzz {

namespace {

// A literal's bytes, zero bytes inside it included.
template <std::size_t N>
Input Lit(const char (&text)[N]) {
    return Input(text, text + N - 1);
}

// A vendor file set in a folder of its own, written by the engine: `records`
// records with notes of growing length, every fifth deleted, a few changed.
// Returns its files by name.
std::map<std::string, Input> EngineFileSet(int records) {
    const std::string dir = ScratchDir() + "seeds-" + std::to_string(records) + "/";
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot make a seed folder");
    datafile::FileDeclaration decl = app::VendorFile();
    decl.name = dir + "VDR1.DAT";
    std::vector<std::uint8_t> record(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo(app::kVendorMemoSize, ' ');
    {
        datafile::DataFile f(decl, record, memo);
        if (datafile::CreateFile(f) != 0) Fail("CREATE of a seed set failed");
        for (int n = 1; n <= records; ++n) {
            std::fill(record.begin(), record.end(), std::uint8_t{' '});
            const std::string product = "Product " + std::to_string((n * 37) % 100);
            std::copy(product.begin(), product.end(), record.begin());
            record[55] = static_cast<std::uint8_t>('A' + n % 3);  // CLASS
            std::fill(memo.begin(), memo.end(), std::uint8_t{' '});
            std::fill_n(memo.begin(), static_cast<std::size_t>(n * 97) % memo.size(),
                        static_cast<std::uint8_t>('a' + n % 26));
            datafile::AddRecord(f);
        }
        for (int n = 5; n <= records; n += 5) {
            datafile::GetRecord(f, static_cast<std::uint32_t>(n));
            datafile::DeleteRecord(f);
        }
        for (int n = 2; n <= records; n += 7) {
            datafile::GetRecord(f, static_cast<std::uint32_t>(n));
            if (datafile::ErrorCode() != 0) continue;
            record[0] = 'Z';
            std::fill(memo.begin() + 10, memo.end(), std::uint8_t{' '});
            datafile::PutRecord(f);
        }
        datafile::CloseFile(f);
    }
    ResetEngine();
    std::map<std::string, Input> files;
    for (const char* name : {"VDR1.DAT", "VDR1.MEM", "VDR1.K01", "VDR1.K05"})
        files[name] = ReadWholeFile(dir + name);
    return files;
}

Input OptionsFile(const LanguageBlock& block) {
    // Built by appending into reserved room: GCC 12 warns falsely about an insert
    // after a list initialisation here.
    const std::uint8_t signature[] = {0x86, 0xA7, 0x00, 0x00};
    Input bytes;
    bytes.reserve(sizeof signature + block.Bytes().size());
    bytes.insert(bytes.end(), std::begin(signature), std::end(signature));
    bytes.insert(bytes.end(), block.Bytes().begin(), block.Bytes().end());
    return bytes;
}

// Help files in both formats: a topic with placed links (one with its own
// highlight colour), one with a single target, and cells with every flag.
std::vector<Input> HelpFiles() {
    namespace hf = screen::help;
    hf::TopicSource a;
    a.name = "Help1";
    a.width = 12;
    a.height = 3;
    a.fixed = true;
    a.top = 4;
    a.left = 20;
    const std::string text = "+----------+|Data  Back||          |";
    for (std::size_t i = 0; i < text.size(); ++i) {
        a.chars.push_back(static_cast<std::uint8_t>(text[i]));
        a.colours.push_back(i % 5 ? 0x1F : 0x4E);
        a.flags.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 0x20 : (i % 11 == 0 ? 0x66 : 0)));
    }
    a.links = {{2, 2, 4, 0x4E, 0x01, ' ', "DATA    "}, {2, 8, 4, 0, 0x06, 'B', "RETURN  "}};
    hf::TopicSource b = a;
    b.name = "Data";
    b.fixed = false;
    b.links.clear();
    b.single_target = "HELP1";
    std::vector<Input> seeds;
    for (const hf::Format f : {hf::Format::kA, hf::Format::kB})
        seeds.push_back(hf::WriteHelpFile(f, {a, b}));
    return seeds;
}

}  // namespace

std::vector<Input> SeedCorpus(std::string_view target) {
    if (target == "data_file" || target == "key_file" || target == "memo_file") {
        const char* name = target == "data_file"  ? "VDR1.DAT"
                           : target == "key_file" ? "VDR1.K01"
                                                  : "VDR1.MEM";
        std::vector<Input> seeds;
        for (int records : {0, 12, 70}) {
            std::map<std::string, Input> set = EngineFileSet(records);
            seeds.push_back(set[name]);
            if (target == "key_file" && records > 0) seeds.push_back(set["VDR1.K05"]);
        }
        return seeds;
    }
    if (target == "options_file") {
        // The built-in block, and one whose collating table sorts in reverse.
        LanguageBlock block;
        Input reversed = OptionsFile(block);
        for (int c = 0; c < 256; ++c)
            reversed[4 + LanguageBlock::kCollating + static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>(255 - c);
        return {OptionsFile(block), reversed};
    }
    if (target == "command_line")
        return {Lit("/B /E V=5"), Lit("first,second,,\"a quoted one\" /MC L=2"),
                Lit("one\0two words\0\0/F")};
    if (target == "term_input")
        // The first byte chooses the piece size; then keys in several encodings.
        return {Lit("\x03"
                    "ab\x1b[A\x1b[1;5B\x1bOP\x1b[15;2~\r\n\x7f\x1b"),
                Lit("\x00\x1b[97;5u\x1b[27;5;13~\x1b[200~pasted\r\ntext\x1b[201~\x1dq"),
                Lit("\x07\x1b[65;30;65;1;0;1_\xc3\xa9\xe2\x82\xac\x1f"
                    "x\x1b")};
    if (target == "key_map")
        return {
            Lit("# keys this terminal sends its own way\n"
                "\\e[1;5P   Ctrl+F1\n"
                "\\x1b[99~  keypad +\n"
                "^]        Ctrl-prefix\n"
                "\\eOz      ignore\n"
                "\\s\\\\     Alt-prefix\n")};
    if (target == "csv_import")
        return {Lit("PRODUCT,CLASS,COMPANY,PHONE,TOLL,ZIP,DATE,NOTES\r\n"
                    "Widgets,A,Acme,800-555-0012,5550012,12345-6789,12/20/26,\"two\nlines\"\r\n"
                    "\"Nuts, Bolts\",,\"Bolt \"\"Best\"\" Co\",,,12345,,\r\n"),
                Lit("\xEF\xBB\xBF"
                    "product,city,state\nÇogs,Zürich,NE\n\nSuite ½,,\n")};
    if (target == "record_formats")
        return {Lit("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mary Ann Smith\r\nN:Smith;Mary Ann;;;\r\n"
                    "ORG:Acme\\; Sons\r\nTEL;TYPE=WORK,VOICE:+1-212-555-1234\r\n"
                    "TEL;TYPE=WORK,FAX:+1-212-555-9876\r\n"
                    "ADR;TYPE=WORK:;;1 Main St.\\nSuite 5;New York;NY;10001;\r\n"
                    "NOTE:Ask for Mary\\n\\nLine one\r\n  folded\r\n"
                    "CATEGORIES:Bolts\\, hex,A1\r\nEND:VCARD\r\n"),
                Lit("{\"PRODUCT\":\"Nuts\",\"ZIP\":\"02134-0000\",\"NOTES\":\"one\\ntwo\"}\n"
                    "{\"product\": \"Caf\u00e9\", \"zip\": 2134, \"cat\": true, \"x\": null}\n"),
                Lit("\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80 caf\xC3\xA9 \xF0\x9F\x98\x80")};
    if (target == "help_file") return HelpFiles();
    if (target == "transaction_log") {
        // A sound log naming VDR1.MST with one image for file 1, and one naming a
        // master log outside the directory.
        Input log(81 + 8, 0);
        log[0] = 0x54;
        log[1] = 0x4C;
        std::memcpy(&log[2], "VDR1.MST", 8);
        const std::uint8_t image[] = {'O', 'W', 'N', 'E', 'D', 0, 0, 0, 0, 5, 0, 1, 0};
        log.insert(log.end(), image, image + sizeof image);
        Input elsewhere = log;
        std::memset(&elsewhere[2], 0, 79);
        std::memcpy(&elsewhere[2], "outside/VDR1.MST", 16);
        return {log, elsewhere};
    }
    if (target == "master_log") {
        // Entries naming the set's data file, a link out of it, a file below it
        // and the memo and a key file of the set.
        auto entry = [](char kind, int number, const char* name) {
            Input e(83, 0);
            e[0] = static_cast<std::uint8_t>(kind);
            e[1] = static_cast<std::uint8_t>(number);
            std::memcpy(&e[3], name, std::strlen(name));
            return e;
        };
        std::vector<Input> seeds = {entry('D', 1, "VDR1.DAT"), entry('D', 1, "VDR1.TXT"),
                                    entry('D', 1, "outside/VICTIM.DAT")};
        Input several = entry('D', 1, "VDR1.DAT");
        for (const Input& e : {entry('M', 2, "VDR1.MEM"), entry('K', 3, "VDR1.K01")})
            several.insert(several.end(), e.begin(), e.end());
        seeds.push_back(several);
        return seeds;
    }
    return {};
}

}  // namespace vdr::fuzz
