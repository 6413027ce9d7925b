// The picture compiler: turns a written picture into its `CompiledPicture`.
//
// Notation (every picture starts with "@" and a class letter):
//   @S<n>               string of n characters (1-255)
//   @N<template>        numeric. Template characters:
//                         #  digit position (leading zeros blank)
//                         0  digit position, leading positions filled with "0"
//                         *  digit position, leading positions filled with "*"
//                         ,  grouping character (integer part only)
//                         .  decimal point
//                         -  before the digits: leading sign; after them: trailing sign
//                         (  leading sign "(";  )  trailing sign ")"
//                         $ or 'text'  literal text: before the digits it is the
//                            prefix (at most 7 characters), after them a literal
//                       Option letters anywhere after @N: B blank when zero, X sign
//                       and prefix at their written positions instead of floating.
//                       Without a fill character the sign and prefix float up to
//                       the leftmost digit.
//   @E<template>        scientific: [-] mantissa of # , . then E, an exponent sign
//                       (+ or -) and exponent digits #, e.g. @E-#.####E+##; option B
//   @D<f>[s][B]         date in format f (1-12), separator s (any character that is
//                       not a letter or digit; default "/", "," for 3 and 4, "-" for
//                       7 and 8), B blank when zero
//   @T<f>[B]            time in format f (1-4)
//   @P<template>P[B]    pattern: # digit position, _ digit position whose leading
//                       zeros show as blanks, anything else a literal
//
// The compiled header follows the stored layout exactly: digit counts, start
// positions for the field editor, flags and class. Every picture but the time
// pictures may be edited in calculator mode.
#pragma once

#include <string>
#include <string_view>

#include "core/picture.h"

namespace vdr {

// The compiled picture, or an invalid one with `error` (when given) saying why.
CompiledPicture CompilePicture(std::string_view written, std::string* error = nullptr);

}  // namespace vdr
