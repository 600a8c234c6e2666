#pragma once

// How every number field of the program reads what the user typed: the field's whole text, in the C
// locale whatever the user's locale, as one decimal number with blanks around it allowed and, after
// it, at most a unit the field understands. A frequency field understands Hz, kHz, MHz and GHz and a
// time field s, ms and us, each converted to the field's own unit; any other field understands only
// its own unit written out ("dBuV", "dB", "mm"). Anything else is refused with a text naming the
// field and its unit, so that nothing after the number is dropped unseen and "500 kHz" is never kept
// as 500 MHz. Only finite decimal numbers count: "nan", "inf", hexadecimal text and a number too
// large for a double are not numbers, so no NaN or infinity reaches a node's options, its file or
// the analyser.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// A number field as the user sees it: its name in the refusal texts and the unit its number is kept
// in ("MHz", "dBuV", "us"; empty for a count).
struct NumberField {
    std::string_view name;
    std::string_view unit;
};

enum class TypedNumberStatus { Number, NotANumber, TextAfterNumber };
struct TypedNumberReading {
    TypedNumberStatus status = TypedNumberStatus::NotANumber;
    // In the field's unit; 0 unless the status is Number.
    double value = 0.0;
};

// The field's whole text read in `unit`.
TypedNumberReading ReadTypedNumber(std::string_view text, std::string_view unit);

// The text that refuses a reading of `status` (not Number) for `field`.
std::string TypedNumberRefusal(const NumberField& field, TypedNumberStatus status);

// The number in the field's unit; nullopt when refused, with nothing shown (a spin step over text
// that is no number leaves it as it is).
std::optional<double> TypedNumberValue(std::string_view text, std::string_view unit);

// The number in the field's unit; when refused, the refusal is shown in a box ("Error", OK) owned by
// the caller's window and nullopt comes back, so the caller keeps the value it had.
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

// The number truncated toward zero and held to the range of the field it is stored in.
int64_t TruncateTypedNumber(double value);
uint32_t SaturateToUInt32(int64_t value);
// Held to the largest finite single-precision value.
float SaturateToFloat(double value);

} // namespace orv
