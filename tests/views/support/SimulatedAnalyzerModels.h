#pragma once

// The simulated analyser models the real program's tests find on loopback: each as the program finds
// it (the identity it answers, the command set the simulator answers it with, its analyser code and
// its rows in the maker's device lists), the shipped ini file beside the program, and the shipped
// device lists with a model's rows added.

#include "tests/app/support/MainFrameTestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace orv::testing {

inline std::string ShippedIni() {
    const std::filesystem::path folder =
        std::filesystem::path(MainFrameTestEnvironment::ShippedMachineSettingsPath()).parent_path();
    std::ifstream file(folder / "Orvilant.ini", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A simulated analyser model as the program finds it: the identity it answers, the command set the
// simulator answers it with, its analyser code, and its rows in the maker's device lists (the
// Analyzers, Analyzer Drivers, Analyzer Drivers Relation and Analyzers Info keys, in that order).
struct SimulatedModel {
    const char* name;
    const char* identity;
    const char* commandSet;
    int32_t analyzerId;
    std::array<const char*, 4> rows;
};

inline const SimulatedModel kFsvModel{"FSV",
                                      "Rohde&Schwarz,FSV-7,101234/007,2.30",
                                      "rs",
                                      84,
                                      {"\"84\"=sz:\"R&S FSV,84,10Hz,44000MHz,1Hz,10MHz,0\"\n",
                                       "\"38\"=sz:\"RSFSV\"\n", "\"84\"=sz:\"38*R&S FSV\"\n",
                                       "\"84\"=sz:\"RSFSV+ RSIB\"\n"}};
inline const SimulatedModel kN9010AModel{
    "N9010A",
    "Keysight Technologies,N9010A,MY51170142,A.14.16",
    "xseries",
    71,
    {"\"71\"=sz:\"Keysight EXA N9010A,71,10Hz,13600MHz,30Hz,5MHz,0\"\n", "\"25\"=sz:\"AGN9010A\"\n",
     "\"71\"=sz:\"25*Keysight EXA N9010A\"\n", "\"71\"=sz:\"AGN9010A+ VISA\"\n"}};
inline const SimulatedModel kDsa815Model{
    "DSA815",
    "RIGOL TECHNOLOGIES,DSA815,DSA8A123400001,00.01.19",
    "rigol",
    98,
    {"\"98\"=sz:\"RIGOL Technologies DSA Series,98,9Hz,7500MHz,10Hz,1MHz,0\"\n", "\"52\"=sz:\"RGDSA\"\n",
     "\"98\"=sz:\"52*RIGOL Technologies DSA Series\"\n", "\"98\"=sz:\"RGDSA+ VISA\"\n"}};

// The shipped device lists with the model's rows added under their keys, as a maker's installed
// lists hold them.
inline std::string MachineSettingsWith(const SimulatedModel& model) {
    std::ifstream file(MainFrameTestEnvironment::ShippedMachineSettingsPath(), std::ios::binary);
    std::stringstream shipped;
    shipped << file.rdbuf();
    std::string text = shipped.str();
    const std::pair<const char*, const char*> rows[] = {
        {"[Software\\QZV Technologies\\Analyzers]\n", model.rows[0]},
        {"[Software\\QZV Technologies\\Analyzer Drivers]\n", model.rows[1]},
        {"[Software\\QZV Technologies\\Analyzer Drivers Relation]\n", model.rows[2]},
        {"[Software\\QZV Technologies\\Analyzers Info]\n", model.rows[3]},
    };
    for (const auto& [section, row] : rows) {
        const size_t at = text.find(section);
        EXPECT_NE(at, std::string::npos) << section;
        if (at != std::string::npos) {
            text.insert(at + std::strlen(section), row);
        }
    }
    return text;
}

} // namespace orv::testing
