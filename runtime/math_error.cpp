// The math error hook and the checked math functions.
#include "runtime/math_error.h"

#include <cmath>

#include "core/runtime_error.h"
#include "runtime/halt_window.h"
#include "runtime/runtime_state.h"

namespace vdr::runtime {
namespace {

// A result the library could not give: NaN out of numbers, or an infinity (or
// a pole) out of finite arguments.
bool Failed(double result, std::initializer_list<double> arguments) {
    for (double a : arguments) {
        if (!std::isfinite(a)) return false;  // garbage in is not the library's failure
    }
    return !std::isfinite(result);
}

double Checked(std::string_view name, double result, std::initializer_list<double> arguments) {
    return Failed(result, arguments) ? MathErrorHook(name) : result;
}

}  // namespace

double MathErrorHook(std::string_view /*function*/) {
    if (State().settings.math_errors) ReportRuntimeError({}, kErrFloatingPoint);
    return 0.0;
}

double CheckedExp(double x) {
    return Checked("exp", std::exp(x), {x});
}

double CheckedPow(double base, double exponent) {
    return Checked("pow", std::pow(base, exponent), {base, exponent});
}

double CheckedLog(double x) {
    return Checked("log", std::log(x), {x});
}

double CheckedLog10(double x) {
    return Checked("log10", std::log10(x), {x});
}

}  // namespace vdr::runtime
