/*
 * Parses the numbers users type. DecimalLength finds the extent of a leading decimal number, and
 * only that slice is passed to StrToDoubleC, so text it does not cover reads as 0 or as not a
 * number. ReadTypedNumber takes the leading number and ignores what follows. ReadWholeTypedNumber
 * also insists on nothing but blanks after it, and TypedFieldRefusal turns that reading into a
 * message. The remaining functions clamp a double into the type a field is stored in.
 */
#include "dialogs/TypedNumber.h"

#include "app/QtConversions.h"
#include "platform/CLocale.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

namespace orv {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the decimal number at `pos` (sign, digits, point, digits, exponent); 0 when none.
size_t DecimalLength(std::string_view text, size_t pos) {
    // Digits on either side of the point count, so ".5" and "5." are numbers but "-" or "." alone
    // give 0. Example: "12.5e+3kHz" gives 7.
    size_t end = pos;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) {
        ++end;
    }
    size_t digits = 0;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
        ++digits;
    }
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && IsDigit(text[end])) {
            ++end;
            ++digits;
        }
    }
    // A sign or point with no digit is no number, even though end moved.
    if (digits == 0) {
        return 0;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        // An exponent is taken only with digits after it: "2e" has length 1, "2e-3" has length 4.
        if (exponent < text.size() && IsDigit(text[exponent])) {
            while (exponent < text.size() && IsDigit(text[exponent])) {
                ++exponent;
            }
            end = exponent;
        }
    }
    return end - pos;
}

} // namespace

double ReadTypedNumber(std::string_view text) {
    size_t pos = 0;
    // isspace needs an unsigned char value; a negative char would be undefined.
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])) != 0) {
        ++pos;
    }
    const size_t length = DecimalLength(text, pos);
    if (length == 0) {
        return 0.0;
    }
    size_t used = 0;
    const double value = StrToDoubleC(text.substr(pos, length), &used);
    // A slice the parser consumes none of, or a result that is not finite, reads as 0.
    return used == 0 || !std::isfinite(value) ? 0.0 : value;
}

TypedNumberReading ReadWholeTypedNumber(std::string_view text) {
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) {
        ++pos;
    }
    const size_t length = DecimalLength(text, pos);
    if (length == 0) {
        return {TypedNumberStatus::NotANumber, 0.0};
    }
    size_t end = pos + length;
    // Blanks after the number are allowed: "  5  " reads as 5, while "5 MHz" gives
    // TextAfterNumber.
    while (end < text.size() && isBlank(text[end])) {
        ++end;
    }
    if (end != text.size()) {
        return {TypedNumberStatus::TextAfterNumber, 0.0};
    }
    size_t used = 0;
    const double value = StrToDoubleC(text.substr(pos, length), &used);
    if (used == 0 || !std::isfinite(value)) {
        return {TypedNumberStatus::NotANumber, 0.0};
    }
    return {TypedNumberStatus::Number, value};
}

std::optional<std::string> TypedFieldRefusal(const QString& text, std::string_view field,
                                             std::string_view unit) {
    const TypedNumberReading reading = ReadWholeTypedNumber(QStringToCodePage(text));
    const std::string name(field);
    switch (reading.status) {
    case TypedNumberStatus::Number:
        return std::nullopt;
    case TypedNumberStatus::TextAfterNumber:
        // No unit means a count, so the message mentions no unit.
        if (unit.empty()) {
            return "The " + name + " must be a number alone, with no text after it.";
        }
        return "The " + name + " is read in " + std::string(unit) +
               ": type the number alone, with no unit or other text after it.";
    case TypedNumberStatus::NotANumber:
    default:
        return "The value of the " + name + " is not a number.";
    }
}

double ReadTypedNumber(const QString& text) {
    return ReadTypedNumber(QStringToCodePage(text));
}

int64_t TruncateTypedNumber(double value) {
    // 2^63 is exactly representable; everything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(value)) {
        return 0;
    }
    if (value >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    // Toward zero: -2.7 gives -2.
    return static_cast<int64_t>(std::trunc(value));
}

// Example: -5 gives 0, and 5e9 gives 4294967295.
uint32_t SaturateToUInt32(int64_t value) {
    if (value < 0) {
        return 0;
    }
    if (value > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

float SaturateToFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // NaN and infinities read as 0; finite values beyond the float range clamp to its ends.
    if (!std::isfinite(value)) {
        return 0.0F;
    }
    if (value > kMax) {
        return std::numeric_limits<float>::max();
    }
    if (value < -kMax) {
        return std::numeric_limits<float>::lowest();
    }
    return static_cast<float>(value);
}

} // namespace orv
