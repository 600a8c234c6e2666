#pragma once

// Why an analyser counts as lost, from the program's own exchanges with it: the connection thread
// names the cause in its log line.

#include <cstdint>

namespace orv {

enum class AnalyzerLoss : std::uint8_t {
    None,
    // Reads failed kFailedReadsBeforeLost times in a row.
    FailedReads,
    // The session could not be brought back in step (a reply owed never came, or the instrument
    // could not be written to).
    NotInStep,
    // The instrument closed the connection (end of stream, broken pipe): nothing more can be read or
    // written on it, however long one waits.
    ConnectionClosed,
    // The connection was reset (the link dropped, or an instrument rebooting): as closed.
    ConnectionReset,
};

} // namespace orv
