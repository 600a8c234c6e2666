#pragma once

// The boxes of threads that must never wait for a person. A connection's receive thread that waits
// for a box reads and dispatches nothing of what the other end sends meanwhile; a scan's data worker
// that waits leaves the data channel waiting for room. Such a thread marks itself with a
// ScopedUnheldThread for as long as it runs. A box it tells (OK alone) is then shown while it goes on;
// a question it asks is put from a thread of the owner's, and the asker's step goes on in the
// continuation it gives, which gets the user's answer, or the stopped answer once the question's own
// stop, the marked thread's stop or the owner's end came first (the box is then withdrawn).
// Asked on any other thread (the window thread, a test's own thread) a box is shown in place and the
// caller waits for it, as ShowPrompt does.

#include "platform/ui/Prompt.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace orv {

// Marks the current thread as one that never waits for a box, for the scope; `stop` is the thread's
// own stop, which withdraws the boxes it raised.
class ScopedUnheldThread {
public:
    explicit ScopedUnheldThread(std::stop_token stop);
    ~ScopedUnheldThread();
    ScopedUnheldThread(const ScopedUnheldThread&) = delete;
    ScopedUnheldThread& operator=(const ScopedUnheldThread&) = delete;

    static bool IsCurrentThreadUnheld();
};

class UnheldPrompts {
public:
    // Boxes of the owner's up at once: a thread raising one for each of many replies would otherwise
    // raise a thread for each. Beyond it a notice is written to the log only and a question has its
    // stopped answer.
    static constexpr std::size_t kBoxesUpBound = 8;

    UnheldPrompts();
    // Withdraws every box and joins their threads.
    ~UnheldPrompts();
    UnheldPrompts(const UnheldPrompts&) = delete;
    UnheldPrompts& operator=(const UnheldPrompts&) = delete;

    // Tells the request (its log line is written at once, on the caller's thread). A notice equal to
    // one still up is not shown twice.
    void Tell(const PromptRequest& request, std::stop_token stop = {});
    // Asks the request; `then` takes the answer. On an unheld thread this returns at once and `then`
    // runs on the box's thread; elsewhere both run before it returns.
    void Ask(const PromptRequest& request, std::stop_token stop, PromptAnswer answerIfStopped,
             std::function<void(PromptAnswer)> then);

    // Withdraws every box still up (each question's continuation runs with its stopped answer) and
    // joins their threads; later boxes are answered at once as stopped. For the owner's end.
    void WithdrawAll();
    // The boxes whose threads have not ended yet.
    std::size_t BoxesUp() const;

private:
    struct Box;
    // False when the box was refused (the bound, the owner's end, or an equal notice up).
    bool Raise(const PromptRequest& request, std::stop_token stop, PromptAnswer answerIfStopped,
               std::function<void(PromptAnswer)> then);
    // Takes the boxes whose threads have ended out of the list, under m_lock.
    std::vector<std::unique_ptr<Box>> TakeEndedLocked();

    mutable std::mutex m_lock; // the list only; never held while a box shows or a thread is joined
    std::vector<std::unique_ptr<Box>> m_boxes;
    bool m_closed = false;
};

} // namespace orv
