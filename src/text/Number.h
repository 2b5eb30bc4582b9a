#pragma once

#include <string>
#include <string_view>

namespace quillon::text {

// Full-width digits, signs and letters are read as their half-width forms,
// leading blanks are skipped and the longest leading decimal number is taken
// (sign, digits with at most one point, exponent). No number reads 0.
double numberFromText(std::string_view text);

// The shortest form with at most 13 significant digits, as "%.13g" writes it.
std::string numberToText(double value);

// Rounds a number written as numberToText writes it half up (away from zero)
// to `decimals` decimals, working on its decimal digits: the double behind
// "8.415" lies just below it, so rounding the double would give 8.41. The
// result has no exponent and no trailing zeros. A text that is not such a
// number (inf, nan) comes back unchanged.
std::string roundDecimalText(std::string_view number, int decimals);

} // namespace quillon::text
