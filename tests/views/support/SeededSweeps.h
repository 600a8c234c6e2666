#pragma once

// The real program's placeholder analysers with their sweeps drawn from seeds counted up from a first
// seed: the same spikes at the same places, and so the same spectra and maps, in every run.

#include "analyzers/drivers/none/CSpectrumAnalyzerNone.h"
#include "app/CConnectionLink.h"
#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineObjects.h"
#include "engine/SetupScan.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace orv::testing {

inline CHalvionApp::Options WithSeededSweeps(CHalvionApp::Options options, uint32_t firstSeed) {
    options.frame.makeConnectionLink = [make = std::move(options.frame.makeConnectionLink),
                                        firstSeed](CEngineObjects& engine, CMainFrame& frame) {
        engine.GetSetupScan().GetDeviceManager()->SetAnalyzerFactory([firstSeed](int32_t) {
            auto analyzer = std::make_unique<CSpectrumAnalyzerNone>();
            analyzer->SetSeedSource([seed = firstSeed]() mutable { return seed++; });
            return analyzer;
        });
        return make(engine, frame);
    };
    return options;
}

} // namespace orv::testing
