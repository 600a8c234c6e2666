/*
 * Vets instrument replies before any value is used. TrimBlanks strips spaces, tabs, CR and LF from
 * both ends. ParseNumberReply reads the whole trimmed reply as one double and refuses SCPI's
 * markers through IsPossibleReading. The whole-number and error-code parsers build on it, so every
 * number they give has passed the same test.
 */
#include "analyzers/InstrumentReply.h"

#include "platform/CLocale.h"

#include <cmath>
#include <limits>

namespace orv {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

bool IsPossibleReading(double value) {
    // SCPI answers a measurement it cannot make with 9.91E+37 (not a number) or +-9.9E+37 (infinity).
    constexpr double kScpiInfinity = 9.9e37;
    // A magnitude at or above 9.9e37 fails, so 9.91E+37, 9.9E+37 and -9.9E+37 are all refused; NaN
    // and infinities fail the isfinite test first.
    return std::isfinite(value) && std::fabs(value) < kScpiInfinity;
}

bool ArePossibleReadings(const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!IsPossibleReading(static_cast<double>(values[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view TrimBlanks(std::string_view reply) {
    while (!reply.empty() && IsBlank(reply.front())) {
        reply.remove_prefix(1);
    }
    while (!reply.empty() && IsBlank(reply.back())) {
        reply.remove_suffix(1);
    }
    return reply;
}

std::optional<double> ParseNumberReply(std::string_view reply) {
    const std::string_view text = TrimBlanks(reply);
    // from_chars also reads "inf" and "nan"; a sign after the '+' would be a second sign.
    if (text.empty() || (text.size() > 1 && text[0] == '+' && (text[1] == '+' || text[1] == '-'))) {
        return std::nullopt;
    }
    const std::optional<double> value = ParseDoubleC(text);
    if (!value || !IsPossibleReading(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int64_t> ParseWholeNumberReply(std::string_view reply, int64_t low, int64_t high) {
    const std::optional<double> value = ParseNumberReply(reply);
    // Example: "+4.01E+02" reads as 401.0, which truncates to itself, so it passes when 401 lies
    // in [low, high]; "4.5" fails the truncation test.
    if (!value || std::trunc(*value) != *value || *value < static_cast<double>(low) ||
        *value > static_cast<double>(high)) {
        return std::nullopt;
    }
    // A whole number beyond 2^53 is read exactly from its digits.
    if (const std::optional<int64_t> exact = ParseInt64C(TrimBlanks(reply))) {
        // The exact value is tested against the bounds again, since the double test above was made
        // on a rounded value.
        return *exact >= low && *exact <= high ? exact : std::nullopt;
    }
    // Reached when the trimmed digits do not parse as an int64; the double has already been shown
    // whole and in range.
    return static_cast<int64_t>(*value);
}

std::optional<int32_t> ParseErrorReply(std::string_view reply) {
    std::string_view text = TrimBlanks(reply);
    // Only the text before the first comma is the code, so "-113,\"Undefined header\"" is read as
    // "-113".
    if (const size_t comma = text.find(','); comma != std::string_view::npos) {
        text = text.substr(0, comma);
    }
    // The int32 bounds make the narrowing below keep the value unchanged.
    const std::optional<int64_t> code =
        ParseWholeNumberReply(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!code) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*code);
}

} // namespace orv
