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

} // namespace

TypedNumberReading ReadTypedNumber(std::string_view text, std::string_view unit) {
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
        return {TypedNumberStatus::NotANumber, 0.0};
    }
    size_t used = 0;
    double value = StrToDoubleC(text.substr(pos, length), &used);
    if (used == 0 || !std::isfinite(value)) {
        return {TypedNumberStatus::NotANumber, 0.0};
    }
    size_t rest = pos + length;
    while (rest < last && IsBlank(text[rest])) {
        ++rest;
    }
    if (rest < last) {
        const std::optional<int> exponent = UnitConversion(text.substr(rest, last - rest), unit);
        if (!exponent) {
            return {TypedNumberStatus::TextAfterNumber, 0.0};
        }
        double scale = 1.0; // exact: every power of ten up to 1e22 is a double
        for (int i = 0; i < std::abs(*exponent); ++i) {
            scale *= 10.0;
        }
        value = *exponent >= 0 ? value * scale : value / scale;
        if (!std::isfinite(value)) {
            return {TypedNumberStatus::NotANumber, 0.0};
        }
    }
    return {TypedNumberStatus::Number, value};
}

std::string TypedNumberRefusal(const NumberField& field, TypedNumberStatus status) {
    const std::string name(field.name);
    if (status != TypedNumberStatus::TextAfterNumber) {
        return "The value of the " + name + " is not a number.";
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
    return "The " + name + " is read in " + std::string(field.unit) +
           ": type the number alone or followed by " + units + ".";
}

std::optional<double> TypedNumberValue(std::string_view text, std::string_view unit) {
    const TypedNumberReading reading = ReadTypedNumber(text, unit);
    if (reading.status != TypedNumberStatus::Number) {
        return std::nullopt;
    }
    return reading.value;
}

std::optional<double> ReadNumberField(std::string_view text, const NumberField& field) {
    const TypedNumberReading reading = ReadTypedNumber(text, field.unit);
    if (reading.status != TypedNumberStatus::Number) {
        ShowPrompt(TypedNumberRefusal(field, reading.status), "Error", PromptButtons::Ok, PromptIcon::None);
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
