#pragma once

// What a value read from an instrument must be before anything uses it. A reply is a number only
// when the whole reply is one (blanks and line ends around it aside): "1.0E+09xyz", "0x3B9ACA00",
// "1,2" and an empty reply are none. A reading is never SCPI's not-a-number or infinity marker
// (9.91E+37, +-9.9E+37), nor anything at or beyond them, nor a non-finite value; everything below
// them also fits the 32-bit float the drivers return. Trace points are held to the same test.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orv {

bool IsPossibleReading(double value);
// True when every one of `count` values is a possible reading.
bool ArePossibleReadings(const float* values, size_t count);

// The text without the blanks and line ends around it.
std::string_view TrimBlanks(std::string_view reply);
// The number the whole reply is, when it is a possible reading.
std::optional<double> ParseNumberReply(std::string_view reply);
// A whole number within [low, high]; an instrument may send it in real form ("+4.01E+02").
std::optional<int64_t> ParseWholeNumberReply(std::string_view reply, int64_t low, int64_t high);
// The code of an error-queue reply: a whole number, alone or followed by ',' and its text
// ("-113,\"Undefined header\"").
std::optional<int32_t> ParseErrorReply(std::string_view reply);

} // namespace orv
