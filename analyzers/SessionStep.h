#pragma once

// Whether an instrument session is in step: every reply the instrument owes has been read. It
// belongs to the session, not to one driver: the connection that opened the session keeps it, and
// every driver bound to that session after another (a model switched, a driver made again) shares
// it, so that a reply one driver left owed is never read by the next.

#include "platform/visa/VisaTypes.h"

#include <cstdint>
#include <string>

namespace orv {

struct SessionStep {
    // The session the state is for; a session opened anew owes nothing.
    visa::Session session = visa::kNoSession;
    bool outOfStep = false;
    // The query that brings the session back in step was sent and its reply has not been read.
    bool markerOwed = false;
    // The session could not be brought back in step: nothing more is sent on it.
    bool notAnswering = false;
    // The instrument closed the connection: nothing is written or read on it again.
    bool connectionClosed = false;
    // The loss was told to the user already (by the error box of the run it ended).
    bool lossTold = false;
    int32_t failedReadsInRow = 0;
    // A command behind "*WAI" went out and no reply has been read since: the next reply comes only
    // once the instrument's operations (its sweep) have ended.
    bool awaitingSweep = false;
    // How long the reply still owed may take (a poll's bound).
    int64_t owedBoundMs = 0;
    // The last query sent, for the log.
    std::string lastQuery;

    // The line the log gets, once, when the instrument closed the connection (the last query in it).
    static constexpr const char* kConnectionClosedLogFormat =
        "Spectrum analyzer: the instrument closed the connection (after '%s'); it is connected again.";
    // The instrument closed the connection: nothing is owed that will ever come. True the first
    // time, when the caller writes kConnectionClosedLogFormat to the log.
    bool MarkConnectionClosed() {
        outOfStep = true;
        const bool first = !connectionClosed;
        connectionClosed = true;
        return first;
    }

    // Makes the state that of `current`, starting afresh when the session changed.
    void Follow(visa::Session current) {
        if (session != current) {
            *this = SessionStep();
            session = current;
        }
    }
};

} // namespace orv
