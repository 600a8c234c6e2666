#pragma once

// What the main window's construction and first paint would otherwise stop for, begun early beside
// the work that comes before them. Made before the application object: the font configuration is read
// on a thread of its own while the application connects to the display and sets up its platform.

#include <thread>

namespace orv {

class StartupWarmUp {
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp&) = delete;
    StartupWarmUp& operator=(const StartupWarmUp&) = delete;

    // Called once the application object exists and before any window is made: waits for the font
    // configuration (the first text measured would otherwise read it on the window thread) and starts
    // the threads over which the raster engine splits large fills, which the first paint would
    // otherwise make one by one and wait for.
    void FinishBeforeTheFirstWindow();

private:
    std::thread m_fontConfiguration;
};

} // namespace orv
