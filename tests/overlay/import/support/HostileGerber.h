#pragma once

#include <string>
#include <vector>

namespace orv::test {

// Gerber files whose few bytes ask for much work, at the sizes that once kept an import going for
// minutes or hours. An import must refuse each or be done with it within its budget.
struct HostileGerber {
    const char* name;
    std::string text;
    // Whether the import refuses it (gives nothing) rather than drawing it.
    bool refused;
};

// A macro of `comments` comment primitives flashed `flashes` times.
std::string MacroOfCommentsFlashed(int comments, int flashes);
// A block aperture of `comments` comment statements flashed `flashes` times.
std::string BlockOfCommentsFlashed(int comments, int flashes);
// A block holding `macroFlashes` flashes of a macro of `assignments` variable assignments, flashed
// `blockFlashes` times.
std::string BlockOfMacroFlashesFlashed(int assignments, int macroFlashes, int blockFlashes);

// The three at the sizes found: 200,000 by 200,000; 70,000 by 125,000; 100,000 by 100,000 by 100.
std::vector<HostileGerber> HostileGerberFiles();

} // namespace orv::test
