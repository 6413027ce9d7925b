// What the writers of a shared run acknowledged, and the set checked against it.
//
// A record of a shared run agrees with itself by construction: its PRODUCT is
// a name no other record has, its CLASS a five-digit tag, its COMPANY the tag,
// a blank and the name, and its notes the name and the tag, each followed by a
// blank, some number of times (none too). A record that is read with fields that
// disagree was read torn: part of one change and part of another.
//
// Each writer keeps a ledger of its own, a file of lines written with one call
// each (so a writer killed leaves whole lines):
//   A NAME TAG PAIRS   it is about to add NAME (PAIRS: the notes' pairs)
//   C NAME TAG PAIRS   it is about to change NAME to TAG and PAIRS
//   D NAME             it is about to delete NAME
//   K                  the changes above since the last K, N or X were acknowledged
//   N                  they were refused: nothing of them may be in the set
//   X                  they were cut off (the writer killed): each is there whole or not at all
// Changes left without K, N or X at the end of a ledger count as cut off when its
// writer was killed, and as a failure when it ended by itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/crash-test/vendor_set.h"

namespace vdr::crash {

// A record's content, as the fields are made from it.
struct Made {
    std::string name;
    std::string tag;  // five digits
    int pairs = 0;    // how many times the notes say the name and the tag
    bool operator==(const Made&) const = default;
};

std::string NotesOf(const Made& m);
// Puts `m` in the record buffer (every other field blank).
void FillMade(Vendor& v, const Made& m);
// "" when the fields agree with each other, else what disagrees; *made (when
// not null) gets what the record holds.
std::string Disagreement(const std::string& product, const std::string& klass,
                         const std::string& company, const std::string& notes, Made* made);
std::string Disagreement(const Vendor& v, Made* made);

// A five-digit tag.
std::string TagOf(unsigned n);

// A ledger's file, and whether its writer was killed.
struct Ledger {
    std::filesystem::path path;
    bool killed = false;
};

// Appends a line to the ledger open on `fd` (false when it cannot be written).
bool Note(int fd, const std::string& line);

// Opens the set in the current directory as the program does and checks it
// against the ledgers: every record agrees with itself and no name is there
// twice; every acknowledged add is there with its last acknowledged change, no
// acknowledged delete and no refused change is, a change cut off is there whole
// or not at all; every key holds every record once, in order; RECORDS counts
// them; then `tool check` is clean. "" when all holds, else what did not (the
// first problems). *records gets the number of live records.
std::string CheckSet(const std::vector<Ledger>& ledgers, const std::string& tool,
                     std::size_t* records = nullptr);

// Checks the key order of a walk, one record at a time: "" while each record's
// key entry comes after the one before it.
class KeyOrder {
  public:
    explicit KeyOrder(int key);
    std::string Next(const Vendor& v, std::uint32_t record);
    void Restart() { have_ = false; }

  private:
    int key_;
    bool have_ = false;
    std::vector<std::uint8_t> last_, value_;
    std::uint32_t last_record_ = 0;
};

}  // namespace vdr::crash
