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
    // ... and it was reset (the link dropped), not closed by the instrument.
    bool connectionReset = false;
    // The loss was told to the user already (by the error box of the run it ended).
    bool lossTold = false;
    int32_t failedReadsInRow = 0;
    // A command behind "*WAI" went out and no reply has been read since: the next reply comes only
    // once the instrument's operations (its sweep) have ended.
    bool awaitingSweep = false;
    // The sweep left running was ended (or its end tried) once the wait for it was given up; tried
    // again only for the next sweep.
    bool sweepEndSent = false;
    // How long the reply still owed may take (a poll's bound).
    int64_t owedBoundMs = 0;
    // The last query sent, for the log.
    std::string lastQuery;
    // The line the instrument's loss was told with: every failure on the session from then on has it
    // as its reason (a read or a write that fails because of the loss says less).
    std::string lossLine;

    // The line of every loss of the instrument: what happened, and that the connection thread is
    // connecting it again from now on (the run's box and the log say it as the loss is found, before
    // the analyser is back; the log says when it is).
    static std::string LossLine(const std::string& what) {
        return "Spectrum analyzer: " + what + "; it is being connected again.";
    }
    // Keeps the loss of `what` as the session's; the line, to be told, the first time; empty after.
    std::string Lose(const std::string& what) {
        if (!lossLine.empty()) {
            return {};
        }
        lossLine = LossLine(what);
        return lossLine;
    }
    // What the log's loss line says, once, when the instrument closed the connection (the last
    // query in it).
    static constexpr const char* kConnectionClosedFormat =
        "the instrument closed the connection (after '%s')";
    static constexpr const char* kConnectionResetFormat =
        "the connection was reset: the link was dropped (after '%s')";
    // The instrument closed the connection, or it was reset (`reset`): nothing is owed that will ever
    // come. True the first time, when the caller writes the loss line to the log.
    bool MarkConnectionClosed(bool reset) {
        outOfStep = true;
        const bool first = !connectionClosed;
        connectionClosed = true;
        if (first) {
            connectionReset = reset;
        }
        return first;
    }
    // The loss line's words for the closed connection, the last query in them.
    const char* ClosedFormat() const {
        return connectionReset ? kConnectionResetFormat : kConnectionClosedFormat;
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
