/*
 * Builds the Gerber texts that HostileGerberFiles hands out. Each generator joins a short header,
 * one macro or block aperture definition and a run of flashes of it, so the work an import is
 * asked for grows as the product of the counts while the bytes grow only as their sum.
 * HostileGerberFiles calls them at fixed sizes and pairs each text with whether the import is
 * expected to refuse it.
 */
#include "tests/overlay/import/support/HostileGerber.h"

namespace orv::test {
namespace {

// Leading zeros omitted, absolute coordinates with two integer and four decimal digits, in inches.
constexpr const char* kHeader = "%FSLAX24Y24*%%MOIN*%\n";

std::string Repeated(const std::string& text, int count) {
    std::string out;
    // Reserving first grows the string once: 200,000 copies of the 7-byte "0 note*" reserve
    // 1,400,000 bytes.
    out.reserve(text.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

} // namespace

std::string MacroOfCommentsFlashed(int comments, int flashes) {
    return std::string(kHeader) + "%AMNOTES*" + Repeated("0 note*", comments) + "%\n%ADD10NOTES*%D10*\n" +
           Repeated("X0Y0D03*\n", flashes) + "M02*\n";
}

std::string BlockOfCommentsFlashed(int comments, int flashes) {
    return std::string(kHeader) + "%ABD10*%\n" + Repeated("G04 note*\n", comments) + "%AB*%\nD10*\n" +
           Repeated("X0Y0D03*\n", flashes) + "M02*\n";
}

std::string BlockOfMacroFlashesFlashed(int assignments, int macroFlashes, int blockFlashes) {
    return std::string(kHeader) + "%AMSET*" + Repeated("$1=1*", assignments) +
           "%\n%ADD11SET*%\n%ABD10*%\nD11*\n" + Repeated("D03*\n", macroFlashes) + "%AB*%\nD10*\n" +
           Repeated("X0Y0D03*\n", blockFlashes) + "M02*\n";
}

std::vector<HostileGerber> HostileGerberFiles() {
    return {
        // Parsed once for its aperture: 200,000 flashes of nothing, each a move.
        {"a macro of 200,000 comments flashed 200,000 times", MacroOfCommentsFlashed(200000, 200000), false},
        {"a block of 70,000 comments flashed 125,000 times", BlockOfCommentsFlashed(70000, 125000), true},
        {"a block of 100,000 flashes of a macro of 100,000 assignments flashed 100 times",
         BlockOfMacroFlashesFlashed(100000, 100000, 100), true},
    };
}

} // namespace orv::test
