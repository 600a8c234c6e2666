#pragma once

// How far the client lets received scan results run ahead of the scan-data list. The data channel
// takes a ticket for every scan result it hands on; the ticket travels with the result (its transport
// container, then the copy posted to the user-interface thread) and comes back when the list has taken
// the result, or wherever the result is dropped on its way (a run's end, a deleted node, a cleared
// queue), since giving it back is the ticket's destruction. The data channel reads the engine's next
// bytes only once every ticket is back, and the engine measures its next result of a repeating scan
// only once the client has read what it sent: so an analyser faster than the list is held to the one
// result in hand, and a Stop finds nothing measured still on its way but that, with nothing dropped.
// The user's Stop holds the data channel as well, from the press until the engine has the Stop: the
// list taking the result in hand would otherwise let the channel read the engine's pipe empty, and the
// engine would measure sweep after sweep while the Stop is still on its way to it.
//
// Threads: tickets are taken on the data channel's thread and given back on any thread; the wait is
// the data channel's; a stop hold is begun and ended on any thread. Tickets keep the shared count
// alive, so one may outlive the credit.

#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stop_token>

namespace orv {

class QScanIntakeCredit {
public:
    // How often a wait looks again at whether the results still have a taker.
    static constexpr std::chrono::milliseconds kRecheck{20};
    // How long a Stop holds the data channel at most: an engine that never answers it does not keep the
    // run's end (which comes on the data channel) from the client.
    static constexpr std::chrono::seconds kLongestStopHold{5};

private:
    struct Shared {
        std::atomic<uint32_t> owed{0};
        Event returned{Event::Reset::Auto};
    };

public:
    // One result on its way to the list; moved along with it, given back when destroyed.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept = default;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

        bool IsHeld() const { return m_shared != nullptr; }
        // Gives the ticket back now.
        void Return();

    private:
        friend class QScanIntakeCredit;
        explicit Ticket(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
        std::shared_ptr<Shared> m_shared;
    };

    QScanIntakeCredit();

    Ticket Take();
    // Tickets taken and not yet given back.
    uint32_t Owed() const { return m_shared->owed.load(std::memory_order_acquire); }
    // Tickets ever taken, and how often a wait found one out and held (for tests and diagnostics).
    uint64_t Taken() const { return m_taken.load(); }
    uint64_t Holds() const { return m_holds.load(); }
    // How often a wait found a Stop on its way and held for it.
    uint64_t StopHolds() const { return m_stopHolds.load(); }

    // The user's Stop is on its way to the engine: waits hold until EndStopHold, at most kLongestStopHold.
    void BeginStopHold();
    // The engine has the Stop, or it will not be sent: waits go on at once.
    void EndStopHold();
    bool IsStopHoldInForce() const;

    // Waits until every ticket is back, or until `untaken` answers true (nothing is there to take the
    // results any more: holding the engine back then serves no one), and in either case until no
    // Stop is on its way. False when `stop` came first. `untaken` is asked at the start and at least
    // every kRecheck.
    bool WaitUntilReturned(const std::function<bool()>& untaken, const std::stop_token& stop);
    // Wakes a wait, so that it asks `untaken` again at once.
    void Poke() { m_shared->returned.Set(); }

private:
    std::shared_ptr<Shared> m_shared;
    std::atomic<uint64_t> m_taken{0};
    std::atomic<uint64_t> m_holds{0};
    std::atomic<uint64_t> m_stopHolds{0};
    static constexpr Clock::Duration::rep kNoStopHold = std::numeric_limits<Clock::Duration::rep>::min();
    // When the stop hold began, on the clock in force (its time since the clock's epoch); one value, so
    // that a wait never sees a hold with another hold's start.
    std::atomic<Clock::Duration::rep> m_stopHoldSince{kNoStopHold};
};

} // namespace orv
