#pragma once

// How every number field of the program reads what the user typed: the field's whole text, in the C
// locale whatever the user's locale, as one decimal number with blanks around it allowed and, after
// it, at most a unit the field understands. A frequency field understands Hz, kHz, MHz and GHz and a
// time field s, ms and us, each converted to the field's own unit; any other field understands only
// its own unit written out ("dBuV", "dB", "mm"). Anything else is refused with a text naming the
// field and its unit, so that nothing after the number is dropped unseen and "500 kHz" is never kept
// as 500 MHz. Only finite decimal numbers count: "nan", "inf" and hexadecimal text are not numbers,
// so no NaN or infinity reaches a node's options, its file or the analyser.
//
// The number must also fit what the field stores it in: a number past a float's range is refused,
// never held to the largest float; a whole-number field refuses a number outside its range and a
// unit whose conversion leaves a fraction it would drop ("500 us" in a field kept in whole ms), while
// a fraction typed in the field's own unit is truncated as the field always did. "-0" is 0.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// What a field's number is stored as, and so which numbers it can hold.
enum class NumberType : uint8_t {
    // A 32-bit float: 0, or a size from the smallest normal float to the largest finite one.
    Float,
    // Whole numbers, truncated toward zero; the form bounds them further with its own messages.
    Whole,
    // Whole numbers, truncated toward zero, within the unsigned 16 or 32 bits, or within 0 and the
    // largest signed 32-bit number (a count the engine reads back as a signed value).
    UInt16,
    UInt32,
    NonNegativeInt32,
};

// A number field as the user sees it: its name in the refusal texts, the unit its number is kept in
// ("MHz", "dBuV", "us"; empty for a count) and what it is stored as.
struct NumberField {
    std::string_view name;
    std::string_view unit;
    NumberType type = NumberType::Float;
};

enum class TypedNumberStatus {
    Number,
    NotANumber,
    TextAfterNumber,
    // The text would be a number with a point where it has a comma.
    DecimalComma,
    // Another unit's number that the field's whole number cannot hold ("500 us" as 0.5 ms).
    LostInConversion,
    // Past the range of what the field stores.
    OutOfRange,
};
struct TypedNumberReading {
    TypedNumberStatus status = TypedNumberStatus::NotANumber;
    // In the field's unit as the field stores it (a whole field's number truncated, never -0) when
    // the status is Number; the number converted to the field's unit when it was lost in the
    // conversion or is out of range; else 0.
    double value = 0.0;
};

// The field's whole text read for `field`.
TypedNumberReading ReadTypedNumber(std::string_view text, const NumberField& field);

// The text that refuses `text` in `field` (its reading not a Number).
std::string TypedNumberRefusal(const NumberField& field, std::string_view text);

// The number as the field stores it; nullopt when refused, with nothing shown (a spin step over text
// that is no number leaves it as it is).
std::optional<double> TypedNumberValue(std::string_view text, const NumberField& field);

// The number as the field stores it; when refused, the refusal is shown in a box ("Error", OK) owned
// by the caller's window and nullopt comes back, so the caller keeps the value it had.
std::optional<double> ReadNumberField(std::string_view text, const NumberField& field);

// One field of a form read with the others: its text, the field, and where its number goes.
struct NumberFieldEntry {
    std::string text;
    NumberField field;
    double* value;
};
// Reads the entries in order, each as ReadNumberField does; at the first refusal stops and gives
// false, so a form stores nothing of a refused entry nor of any after it.
bool ReadNumberFields(std::initializer_list<NumberFieldEntry> entries);

// A number shown in a field, printf-formatted in the C locale; a number that shows as zero shows
// without a minus sign ("0.000", never "-0.000").
std::string FormatFieldNumber(const char* format, double value);

// The number truncated toward zero and held to the range of the field it is stored in.
int64_t TruncateTypedNumber(double value);
uint32_t SaturateToUInt32(int64_t value);
// Held to the largest finite single-precision value.
float SaturateToFloat(double value);

} // namespace orv
