// START with a star: which records a listing or the labels print.
//
// The START value selects as it always has (the selection field equal to it),
// except in two forms: "*" alone prints every record of the report's order, and
// a text ending in "*" ("CHI*", "021*") every record whose selection field starts
// with the text before the star, compared as the key (and so LOCATE) compares it:
// case folded as the key folds it, through the collating weights of the language
// block. A decimal field (the ZIP code) is compared as its stored digits with
// their leading zeros, nine for a ZIP, so "021*" is 02100-0000 to 02199-9999.
//
// A prefix is walked in the key: the record buffer is given the lowest key value
// that starts with the prefix, the file is set there, and the walk stops at the
// first record that does not start with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datafile/declaration.h"

namespace vdr::app {

enum class StartForm {
    kEqual,   // the field equals the START value
    kAll,     // "*": every record
    kPrefix,  // "TEXT*": the field starts with TEXT
};

struct StartSelection {
    StartForm form = StartForm::kEqual;
    std::string prefix;  // kPrefix: the text before the star
};

// The form of a START value as stored (left-justified, blank-padded).
StartSelection ReadStart(std::string_view start);

// Whether the first component of `key` in `record` starts with `prefix`.
bool StartsWithPrefix(const datafile::KeyDeclaration& key, const std::uint8_t* record,
                      std::string_view prefix);

// Puts into `record` the lowest value of `key` whose first component starts with
// `prefix` (every other component at its lowest). False, with the record left
// alone, when no value can start with it (longer than the field; not digits for
// a number).
bool PlacePrefix(const datafile::KeyDeclaration& key, std::uint8_t* record,
                 std::string_view prefix);

}  // namespace vdr::app
