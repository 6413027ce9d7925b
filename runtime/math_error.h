// Math library errors: an exponential, power or logarithm whose argument is out
// of the function's domain, or whose result is out of range.
//
// Invariants: with option M on such a result is runtime error 26, "FLOATING
// POINT EXCEPTION ERROR"; otherwise it becomes 0.0 and the computation goes on
// silently. Plain real arithmetic (overflow, division by zero) is not checked
// here and keeps its IEEE results.
#pragma once

#include <string_view>

namespace vdr::runtime {

// Called for a failed math function: raises error 26 under option M, else
// returns the substitute result 0.0.
double MathErrorHook(std::string_view function);

// The math functions of the statement layer, with their failures sent through
// the hook: a domain error (a NaN from a number), an overflow (an infinity from
// finite arguments).
double CheckedExp(double x);
double CheckedPow(double base, double exponent);
double CheckedLog(double x);
double CheckedLog10(double x);

}  // namespace vdr::runtime
