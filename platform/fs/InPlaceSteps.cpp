/*
 * Keeps one process-wide step hook in an atomic pointer; Notify calls it, when set, on the
 * notifying thread.
 */
#include "platform/fs/InPlaceSteps.h"

#include <atomic>

namespace orv {

namespace {

std::atomic<InPlaceSteps::Hook> g_hook{nullptr};

} // namespace

void InPlaceSteps::SetHook(Hook hook) {
    g_hook = hook;
}

void InPlaceSteps::Notify(Step step, uint64_t done) {
    // Loaded once, so a concurrent SetHook(nullptr) cannot turn the call into a null call.
    if (const Hook hook = g_hook.load()) {
        hook(step, done);
    }
}

} // namespace orv
