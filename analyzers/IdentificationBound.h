#pragma once

// How long an analyser's identity is waited for: one still booting answers "*IDN?" late, and a
// session's own time-out (a few seconds) would count it as absent for as long as it boots.

#include <chrono>

namespace orv {

inline constexpr std::chrono::seconds kIdentificationBound{45};

} // namespace orv
