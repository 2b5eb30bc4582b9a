#include "text/Number.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <utility>

#include "text/GbkText.h"

namespace quillon::text {
namespace {

// Row A3 of GBK holds the full-width forms of ASCII 0x21..0x7E; A1 A1 is the
// full-width space.
std::string halfWidth(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = charLengthAt(text, pos);
        if (length == 2) {
            const auto lead = static_cast<unsigned char>(text[pos]);
            const auto trail = static_cast<unsigned char>(text[pos + 1]);
            if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
                out.push_back(static_cast<char>(trail - 0x80));
            } else if (lead == 0xA1 && trail == 0xA1) {
                out.push_back(' ');
            } else {
                out.append(text.substr(pos, 2));
            }
        } else {
            out.push_back(text[pos]);
        }
        pos += length;
    }
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Length of the longest decimal number at the start of `s`, 0 when none.
std::size_t numberLength(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        const std::size_t exponentStart = j;
        while (j < s.size() && isDigit(s[j]))
            ++j;
        if (j > exponentStart)
            i = j;
    }
    return i;
}

} // namespace

double numberFromText(std::string_view text) {
    const std::string plain = halfWidth(text);
    std::string_view s = plain;
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    const std::size_t length = numberLength(s);
    if (length == 0)
        return 0.0;
    std::string_view number = s.substr(0, length);
    // from_chars takes no leading "+".
    if (number.front() == '+')
        number.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: keep the C library's answer.
        value = std::strtod(std::string(number).c_str(), nullptr);
    }
    return value;
}

std::string numberToText(double value) {
    if (value == 0.0)
        return "0"; // never "-0"
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return std::string(buffer, result.ptr);
}

namespace {

// A decimal number as its digits: the value is 0.digits x 10^point, so
// `point` digits stand before the decimal point.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    long point = 0;
};

// The exponent after "e": false when it is malformed or beyond a double's.
bool readExponent(std::string_view text, long& exponent) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    exponent = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        exponent = exponent * 10 + (c - '0');
        // Doubles stay within about 1e+-324; more is not our number.
        if (exponent > 400)
            return false;
    }
    if (negative)
        exponent = -exponent;
    return true;
}

// Sign, digits with at most one point, then an optional exponent; nullopt
// for anything else.
std::optional<DecimalDigits> readDecimal(std::string_view text) {
    DecimalDigits number;
    number.negative = text.starts_with('-');
    if (number.negative)
        text.remove_prefix(1);
    long point = -1;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            number.digits += c;
        } else if (c == '.' && point < 0) {
            point = static_cast<long>(number.digits.size());
        } else {
            break;
        }
    }
    if (number.digits.empty())
        return std::nullopt;
    number.point = point < 0 ? static_cast<long>(number.digits.size()) : point;
    if (i < text.size()) {
        long exponent = 0;
        if ((text[i] != 'e' && text[i] != 'E') || !readExponent(text.substr(i + 1), exponent))
            return std::nullopt;
        number.point += exponent;
    }
    return number;
}

// Keeps `decimals` digits after the point, the next one rounding half up.
void roundHalfUp(DecimalDigits& number, int decimals) {
    std::string& digits = number.digits;
    // At least one digit before the point, so the rounding position exists.
    if (number.point < 1) {
        digits.insert(0, static_cast<std::size_t>(1 - number.point), '0');
        number.point = 1;
    }
    const std::size_t keep =
        static_cast<std::size_t>(number.point) + static_cast<std::size_t>(decimals);
    if (digits.size() <= keep)
        return;
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (!up)
        return;
    std::size_t k = keep;
    while (k > 0 && digits[k - 1] == '9') {
        digits[k - 1] = '0';
        --k;
    }
    if (k == 0) {
        digits.insert(0, 1, '1');
        ++number.point;
    } else {
        ++digits[k - 1];
    }
}

// Plain notation without leading or trailing zeros; no "-" before zero.
std::string plainText(DecimalDigits number) {
    std::string& digits = number.digits;
    const auto point = static_cast<std::size_t>(number.point);
    if (digits.size() < point)
        digits.append(point - digits.size(), '0');
    std::string whole = digits.substr(0, point);
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    whole.erase(0, firstNonZero == std::string::npos ? whole.size() - 1 : firstNonZero);
    std::string fraction = digits.substr(point);
    const std::size_t lastNonZero = fraction.find_last_not_of('0');
    fraction.erase(lastNonZero == std::string::npos ? 0 : lastNonZero + 1);

    std::string result = number.negative && !(whole == "0" && fraction.empty()) ? "-" : "";
    result += whole;
    if (!fraction.empty()) {
        result += '.';
        result += fraction;
    }
    return result;
}

} // namespace

std::string roundDecimalText(std::string_view number, int decimals) {
    std::optional<DecimalDigits> digits = readDecimal(number);
    if (!digits)
        return std::string(number);
    roundHalfUp(*digits, decimals);
    return plainText(std::move(*digits));
}

} // namespace quillon::text
