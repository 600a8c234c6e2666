/*
 * Turns one comma-separated ASCII trace reply into floats, each shifted by offset. The result is
 * true only when exactly points values parse, each is a possible reading, and none is left over.
 * An empty last piece is skipped, so "1,2," with points 2 gives two values, and an empty reply
 * satisfies points 0.
 */
#include "analyzers/drivers/scpi/AsciiTrace.h"

#include "analyzers/InstrumentReply.h"

#include <charconv>
#include <cmath>

namespace orv {

bool ParseAsciiTrace(std::string_view reply, int32_t points, float offset, std::vector<float>& values) {
    values.clear();
    if (points < 0) {
        return false;
    }
    values.reserve(static_cast<size_t>(points));
    while (true) {
        const size_t comma = reply.find(',');
        const bool last = comma == std::string_view::npos;
        const std::string_view piece = TrimBlanks(reply.substr(0, comma));
        if (!(last && piece.empty())) {
            // from_chars reads the C locale's form whatever the process locale, and fast: a trace is
            // thousands of these. It takes no leading '+', which instruments send.
            std::string_view number = piece;
            // A '+' is dropped only when a digit follows it, so "+-5" stays unparsable instead of
            // becoming -5.
            if (number.size() > 1 && number.front() == '+' && number[1] != '-' && number[1] != '+') {
                number.remove_prefix(1);
            }
            double value = 0.0;
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
            if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
                !IsPossibleReading(value) || values.size() >= static_cast<size_t>(points)) {
                return false;
            }
            values.push_back(static_cast<float>(value) + offset);
        }
        if (last) {
            break;
        }
        reply.remove_prefix(comma + 1);
    }
    return values.size() == static_cast<size_t>(points);
}

} // namespace orv
