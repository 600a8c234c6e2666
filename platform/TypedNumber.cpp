#include "platform/TypedNumber.h"

#include "platform/CLocale.h"
#include "platform/ui/Prompt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>

namespace orv {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the decimal number at `pos` (sign, digits, point, digits, exponent); 0 when none.
size_t DecimalLength(std::string_view text, size_t pos) {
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
    if (digits == 0) {
        return 0;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        if (exponent < text.size() && IsDigit(text[exponent])) {
            while (exponent < text.size() && IsDigit(text[exponent])) {
                ++exponent;
            }
            end = exponent;
        }
    }
    return end - pos;
}

// The units a field kept in one of them understands, with each one's size as a power of ten of a
// common base: a conversion is then one multiplication or division by an exact power of ten, so
// 1500 us is exactly 1.5 ms.
struct UnitScale {
    std::string_view name;
    int exponent;
};
constexpr UnitScale kFrequencyUnits[] = {{"Hz", 0}, {"kHz", 3}, {"MHz", 6}, {"GHz", 9}};
constexpr UnitScale kTimeUnits[] = {{"s", 0}, {"ms", -3}, {"us", -6}};

bool SameUnitName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&lower](char x, char y) { return lower(x) == lower(y); });
}

// The family of units `unit` belongs to; a unit of no family is understood alone.
std::span<const UnitScale> UnitFamily(std::string_view unit) {
    for (const std::span<const UnitScale> family :
         {std::span<const UnitScale>(kFrequencyUnits), std::span<const UnitScale>(kTimeUnits)}) {
        for (const UnitScale& member : family) {
            if (SameUnitName(member.name, unit)) {
                return family;
            }
        }
    }
    return {};
}

// The power of ten that takes a number typed in `typed` to the field's `unit`; nullopt when the field
// does not understand the unit typed. Units are matched without regard to case ("khz" is what was
// meant; no field is kept in millihertz).
std::optional<int> UnitConversion(std::string_view typed, std::string_view unit) {
    const std::span<const UnitScale> family = UnitFamily(unit);
    if (family.empty()) {
        return !unit.empty() && SameUnitName(typed, unit) ? std::optional<int>(0) : std::nullopt;
    }
    int fieldExponent = 0;
    std::optional<int> typedExponent;
    for (const UnitScale& member : family) {
        if (SameUnitName(member.name, unit)) {
            fieldExponent = member.exponent;
        }
        if (SameUnitName(member.name, typed)) {
            typedExponent = member.exponent;
        }
    }
    if (!typedExponent) {
        return std::nullopt;
    }
    return *typedExponent - fieldExponent;
}

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A decimal number as written: its significant digits and the power of ten of the last one, so that
// a unit's conversion only moves the power and whether a fraction is left is seen in the digits, not
// in a binary rounding (0.003 s is exactly 3 ms).
struct DecimalNumber {
    bool negative = false;
    std::string digits; // no leading or trailing zeros; empty for zero
    int64_t exponent = 0;
};

DecimalNumber ToDecimal(std::string_view number) {
    // A bound far past any double's exponent, so that a typed exponent of any length cannot overflow.
    constexpr int64_t kExponentBound = 1'000'000;
    DecimalNumber decimal;
    size_t at = 0;
    if (at < number.size() && (number[at] == '+' || number[at] == '-')) {
        decimal.negative = number[at] == '-';
        ++at;
    }
    int64_t fractionDigits = 0;
    bool inFraction = false;
    for (; at < number.size() && (IsDigit(number[at]) || number[at] == '.'); ++at) {
        if (number[at] == '.') {
            inFraction = true;
            continue;
        }
        if (!(decimal.digits.empty() && number[at] == '0')) {
            decimal.digits += number[at];
        }
        if (inFraction) {
            ++fractionDigits;
        }
    }
    int64_t exponent = 0;
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        ++at;
        bool negativeExponent = false;
        if (at < number.size() && (number[at] == '+' || number[at] == '-')) {
            negativeExponent = number[at] == '-';
            ++at;
        }
        for (; at < number.size() && IsDigit(number[at]); ++at) {
            exponent = std::min<int64_t>(exponent * 10 + (number[at] - '0'), kExponentBound);
        }
        exponent = negativeExponent ? -exponent : exponent;
    }
    decimal.exponent = exponent - fractionDigits;
    while (!decimal.digits.empty() && decimal.digits.back() == '0') {
        decimal.digits.pop_back();
        ++decimal.exponent;
    }
    return decimal;
}

// The power of ten of the decimal's leading digit, plus one; beyond ±400 no double holds it.
int64_t Magnitude(const DecimalNumber& decimal) {
    return static_cast<int64_t>(decimal.digits.size()) + decimal.exponent;
}

// The decimal as the nearest double: 0, a finite number, or an infinity when it is past a double.
double ToDouble(const DecimalNumber& decimal) {
    if (decimal.digits.empty()) {
        return 0.0;
    }
    double value = 0.0;
    if (Magnitude(decimal) > 400) {
        value = std::numeric_limits<double>::infinity();
    } else if (Magnitude(decimal) >= -400) {
        size_t used = 0;
        value = StrToDoubleC(decimal.digits + "e" + std::to_string(decimal.exponent), &used);
    }
    return decimal.negative ? -value : value;
}

struct WholeRange {
    double lowest;
    double highest;
};

WholeRange RangeOf(NumberType type) {
    switch (type) {
    case NumberType::UInt16:
        return {0.0, static_cast<double>(std::numeric_limits<uint16_t>::max())};
    case NumberType::UInt32:
        return {0.0, static_cast<double>(std::numeric_limits<uint32_t>::max())};
    case NumberType::NonNegativeInt32:
        return {0.0, static_cast<double>(std::numeric_limits<int32_t>::max())};
    case NumberType::Whole:
    case NumberType::Float:
        break;
    }
    // 2^63 exactly; the range's top is the largest double below it.
    return {-9223372036854775808.0, 9223372036854774784.0};
}

bool HasComma(std::string_view text) {
    return text.find(',') != std::string_view::npos;
}

// Whether a comma in the text is followed by exactly three digits, as a thousands separator is.
bool LooksGrouped(std::string_view text) {
    for (size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', comma + 1)) {
        size_t digits = 0;
        while (comma + 1 + digits < text.size() && IsDigit(text[comma + 1 + digits])) {
            ++digits;
        }
        if (digits == 3) {
            return true;
        }
    }
    return false;
}

TypedNumberReading Refused(std::string_view text, TypedNumberStatus status) {
    // Whatever else is wrong with it, a comma in a number is most likely meant as its decimal sign.
    return {HasComma(text) ? TypedNumberStatus::DecimalComma : status, 0.0};
}

// What a number that the field cannot hold may be: its converted value, in the refusal's words.
std::string Shown(double value) {
    return FormatC("%.15g", value);
}

std::string UnitSuffix(const NumberField& field) {
    return field.unit.empty() ? std::string() : " " + std::string(field.unit);
}

} // namespace

TypedNumberReading ReadTypedNumber(std::string_view text, const NumberField& field) {
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
    size_t last = text.size();
    while (last > pos && IsBlank(text[last - 1])) {
        --last;
    }
    const size_t length = DecimalLength(text, pos);
    if (length == 0) {
        return Refused(text, TypedNumberStatus::NotANumber);
    }
    DecimalNumber decimal = ToDecimal(text.substr(pos, length));
    size_t rest = pos + length;
    while (rest < last && IsBlank(text[rest])) {
        ++rest;
    }
    int shift = 0;
    if (rest < last) {
        const std::optional<int> exponent = UnitConversion(text.substr(rest, last - rest), field.unit);
        if (!exponent) {
            return Refused(text, TypedNumberStatus::TextAfterNumber);
        }
        shift = *exponent;
    }
    decimal.exponent += shift;
    const double value = ToDouble(decimal);
    if (decimal.digits.empty()) {
        return {TypedNumberStatus::Number, 0.0}; // "-0", "0 kHz"
    }

    if (field.type == NumberType::Float) {
        constexpr double kLargest = std::numeric_limits<float>::max();
        constexpr double kSmallest = std::numeric_limits<float>::min();
        const double size = std::abs(value);
        if (!(size <= kLargest) || size < kSmallest) {
            return {TypedNumberStatus::OutOfRange, value};
        }
        return {TypedNumberStatus::Number, value};
    }

    // Another unit's number whose conversion leaves a fraction would lose it to the truncation.
    if (shift != 0 && decimal.exponent < 0) {
        return {TypedNumberStatus::LostInConversion, value};
    }
    const double whole = std::trunc(value) + 0.0;
    const WholeRange range = RangeOf(field.type);
    if (!(whole >= range.lowest && whole <= range.highest)) {
        return {TypedNumberStatus::OutOfRange, value};
    }
    return {TypedNumberStatus::Number, whole};
}

std::string TypedNumberRefusal(const NumberField& field, std::string_view text) {
    const TypedNumberReading reading = ReadTypedNumber(text, field);
    const std::string name(field.name);
    const std::string unit(field.unit);
    switch (reading.status) {
    case TypedNumberStatus::Number:
        return {};
    case TypedNumberStatus::NotANumber:
        return "The value of the " + name + " is not a number.";
    case TypedNumberStatus::DecimalComma: {
        std::string pointed(text);
        std::replace(pointed.begin(), pointed.end(), ',', '.');
        const size_t commas = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
        // "1,000" is far more likely a thousands separator than a decimal sign: an example that turns
        // it into 1.000 would have the user store a number a thousand times too small.
        const bool example = commas == 1 && !LooksGrouped(text) && text.find('.') == std::string_view::npos &&
                             ReadTypedNumber(pointed, field).status == TypedNumberStatus::Number;
        const auto trimmed = [](const std::string& value) {
            const size_t first = value.find_first_not_of(" \t\n\v\f\r");
            const size_t end = value.find_last_not_of(" \t\n\v\f\r");
            return first == std::string::npos ? std::string() : value.substr(first, end - first + 1);
        };
        return "The decimal sign of the " + name + " is a point, not a comma" +
               (example ? ": type " + trimmed(pointed) + " for " + trimmed(std::string(text)) + "."
                        : ", and the number is written without digit grouping.");
    }
    case TypedNumberStatus::LostInConversion:
        return "The " + name + " is kept in whole " + unit + ": " + Shown(reading.value) + " " + unit +
               " would be stored as " + Shown(std::trunc(reading.value) + 0.0) + " " + unit +
               ". Type a whole number of " + unit + ".";
    case TypedNumberStatus::OutOfRange: {
        if (field.type == NumberType::Float) {
            const bool large = std::abs(reading.value) > 1.0;
            return large ? "The " + name + " is too large: the field holds numbers up to " +
                               FormatC("%g", double{std::numeric_limits<float>::max()}) + UnitSuffix(field) +
                               " in size."
                         : "The " + name + " is too small: the field holds 0 and numbers from " +
                               FormatC("%g", double{std::numeric_limits<float>::min()}) + UnitSuffix(field) +
                               " in size.";
        }
        if (field.type == NumberType::Whole) {
            return "The " + name + " is too large for a whole number.";
        }
        const WholeRange range = RangeOf(field.type);
        return "The " + name + " must be a whole number from " + FormatC("%.0f", range.lowest) + " to " +
               FormatC("%.0f", range.highest) + UnitSuffix(field) + ".";
    }
    case TypedNumberStatus::TextAfterNumber:
        break;
    }
    if (field.unit.empty()) {
        return "The " + name + " must be a number alone, with no text after it.";
    }
    std::string units;
    const std::span<const UnitScale> family = UnitFamily(field.unit);
    if (family.empty()) {
        units = field.unit;
    }
    for (size_t i = 0; i < family.size(); ++i) {
        units += i == 0 ? "" : (i + 1 == family.size() ? " or " : ", ");
        units += family[i].name;
    }
    return "The " + name + " is read in " + unit + ": type the number alone or followed by " + units + ".";
}

std::optional<double> TypedNumberValue(std::string_view text, const NumberField& field) {
    const TypedNumberReading reading = ReadTypedNumber(text, field);
    if (reading.status != TypedNumberStatus::Number) {
        return std::nullopt;
    }
    return reading.value;
}

std::optional<double> ReadNumberField(std::string_view text, const NumberField& field) {
    const TypedNumberReading reading = ReadTypedNumber(text, field);
    if (reading.status != TypedNumberStatus::Number) {
        ShowPrompt(TypedNumberRefusal(field, text), "Error", PromptButtons::Ok, PromptIcon::None);
        return std::nullopt;
    }
    return reading.value;
}

bool ReadNumberFields(std::initializer_list<NumberFieldEntry> entries) {
    for (const NumberFieldEntry& entry : entries) {
        const std::optional<double> value = ReadNumberField(entry.text, entry.field);
        if (!value) {
            return false;
        }
        *entry.value = *value;
    }
    return true;
}

std::string FormatFieldNumber(const char* format, double value) {
    std::string shown = FormatC(format, value);
    // "-0.000" is a zero with a sign that means nothing to the user: shown as the zero it is. Only the
    // number's own digits count (not an exponent's, nor a unit's letters after it).
    const size_t minus = shown.find_first_not_of(' ');
    if (minus == std::string::npos || shown[minus] != '-') {
        return shown;
    }
    size_t end = minus + 1;
    while (end < shown.size() && (IsDigit(shown[end]) || shown[end] == '.')) {
        ++end;
    }
    if (shown.find_first_of("123456789", minus) >= end) {
        shown = FormatC(format, 0.0);
    }
    return shown;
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
    return static_cast<int64_t>(std::trunc(value));
}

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
