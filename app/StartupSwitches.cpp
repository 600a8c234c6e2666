/*
 * Turns the command-line arguments into switches and then applies them to process-wide flags.
 * Parse only reads the arguments; Apply is what changes state. The analyzer switches go to their
 * own setters, while the two overlay switches go to atomics that IsNoOverlaySwitchSet and
 * IsNoOverlayRestoreSwitchSet read.
 */
#include "app/StartupSwitches.h"

#include "analyzers/AnalyzerSwitches.h"
#include "project/overlays/OverlayStartupFlag.h"

#include <atomic>

namespace orv {

namespace {

std::atomic<bool> g_noOverlay{false};
std::atomic<bool> g_noOverlayRestore{false};

} // namespace

StartupSwitches StartupSwitches::Parse(const std::vector<std::string>& arguments) {
    StartupSwitches switches;
    // Matching is exact and case-sensitive. An unknown argument starting with '-' is dropped, and
    // so is an empty one. Any other argument is a file, kept in order with duplicates included.
    for (const std::string& argument : arguments) {
        if (argument == "-Console") {
            switches.console = true;
        } else if (argument == "-LogSAErrors") {
            switches.logAnalyzerErrors = true;
        } else if (argument == "-NoSA") {
            switches.noAnalyzer = true;
        } else if (argument == "-NoOVP") {
            switches.noOverlay = true;
        } else if (argument == "-NoOVPR") {
            switches.noOverlayRestore = true;
        } else if (!argument.empty() && argument[0] != '-') {
            switches.files.push_back(argument);
        }
    }
    return switches;
}

void StartupSwitches::Apply() const {
    // Every flag is reset first, so a second Apply with fewer switches leaves nothing set from the
    // first call.
    SetLogAnalyzerErrorsSwitch(false);
    SetNoAnalyzerSwitch(false);
    g_noOverlay = false;
    g_noOverlayRestore = false;

    if (logAnalyzerErrors) {
        SetLogAnalyzerErrorsSwitch(true);
    }
    if (noAnalyzer) {
        SetNoAnalyzerSwitch(true);
    }
    if (noOverlay) {
        // Either overlay switch clears the overlay startup flag; with both set, the flag is
        // cleared twice.
        ClearOverlayStartupFlag();
        g_noOverlay = true;
    }
    if (noOverlayRestore) {
        ClearOverlayStartupFlag();
        g_noOverlayRestore = true;
    }
}

bool IsNoOverlaySwitchSet() {
    return g_noOverlay.load();
}

bool IsNoOverlayRestoreSwitchSet() {
    return g_noOverlayRestore.load();
}

} // namespace orv
