#pragma once

// The one text of every box that tells the user an analyser failed: what failed, then why, as the
// failed step logged it (the driver's "Spectrum analyzer: ..." line, the connection thread's cause,
// the scanner's line for a cell it could not switch to). Without a reason the message stands alone.

#include <string>
#include <string_view>

namespace orv {

std::string AnalyzerFailureText(std::string_view message, std::string_view reason);

} // namespace orv
