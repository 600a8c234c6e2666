#pragma once

// Every SCPI analyser driver with what binds it to the simulator: its model code, an identity its
// model row accepts, and the command set the simulator answers it with.

#include "analyzers/drivers/scpi/CScpiSpectrumAnalyzer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {

struct CataloguedDriver {
    std::string name;
    int32_t code = 0;
    std::string identity;
    std::string commandSet;
    std::unique_ptr<CScpiSpectrumAnalyzer> (*make)() = nullptr;
};

const std::vector<CataloguedDriver>& ScpiDriverCatalogue();

} // namespace orv::test
