/*
 * Lets a thread marked by ScopedUnheldThread raise boxes without waiting. The mark and that
 * thread's stop token live in a thread_local record that Tell and Ask check. On a marked thread,
 * Raise starts one jthread per box, which asks the installed prompt and then runs the
 * continuation. Box records sit in m_boxes under m_lock; each box thread flags its shared `ended`,
 * later Raise calls take ended records out and join them outside the lock, and WithdrawAll closes
 * the list, stops every box and joins them.
 */
#include "platform/ui/UnheldPrompts.h"

#include "platform/log/InformationLog.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace orv {

namespace {

struct UnheldThread {
    bool unheld = false;
    std::stop_token stop;
};

UnheldThread& ThisThread() {
    thread_local UnheldThread thread;
    return thread;
}

bool SameRequest(const PromptRequest& a, const PromptRequest& b) {
    // stopKeyCancels is not compared, so notices differing only in it count as equal.
    return a.text == b.text && a.caption == b.caption && a.buttons == b.buttons && a.icon == b.icon;
}

// A continuation that throws ends its own step only; the box's thread still ends.
void RunContinuation(const std::function<void(PromptAnswer)>& then, PromptAnswer answer) {
    if (!then) {
        return;
    }
    try {
        then(answer);
    } catch (const std::exception& error) {
        AddInformationMessage(0, std::string("The step after a box failed: ") + error.what());
    }
}

} // namespace

ScopedUnheldThread::ScopedUnheldThread(std::stop_token stop) {
    // The token is kept so that the boxes this thread raises are withdrawn when the thread itself
    // is asked to stop.
    ThisThread() = UnheldThread{true, std::move(stop)};
}

ScopedUnheldThread::~ScopedUnheldThread() {
    ThisThread() = UnheldThread{};
}

bool ScopedUnheldThread::IsCurrentThreadUnheld() {
    return ThisThread().unheld;
}

struct UnheldPrompts::Box {
    PromptRequest request;
    bool notice = false;
    // Shared with the box's thread, which may outlive the record when it is left to end by itself.
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    // Its stop withdraws the box.
    std::jthread thread;
};

UnheldPrompts::UnheldPrompts() = default;

UnheldPrompts::~UnheldPrompts() {
    WithdrawAll();
}

void UnheldPrompts::Tell(const PromptRequest& request, std::stop_token stop) {
    if (!ScopedUnheldThread::IsCurrentThreadUnheld()) {
        ShowPrompt(request, std::move(stop), PromptAnswer::Ok);
        return;
    }
    // The line keeps its place among the asker's own, whenever the box comes up.
    LogPrompt(request);
    Raise(request, std::move(stop), PromptAnswer::Ok, {});
}

void UnheldPrompts::Ask(const PromptRequest& request, std::stop_token stop, PromptAnswer answerIfStopped,
                        std::function<void(PromptAnswer)> then) {
    if (!ScopedUnheldThread::IsCurrentThreadUnheld()) {
        RunContinuation(then, ShowPrompt(request, std::move(stop), answerIfStopped));
        return;
    }
    LogPrompt(request);
    // Shared because Raise takes its continuation by value and drops it when the box is refused;
    // this copy still runs with the stopped answer. The wrapping lambda is never empty, so a
    // question is never taken for a notice.
    auto shared = std::make_shared<std::function<void(PromptAnswer)>>(std::move(then));
    if (!Raise(request, std::move(stop), answerIfStopped,
               [shared](PromptAnswer answer) { RunContinuation(*shared, answer); })) {
        AddInformationMessage(0, "The question \"" + request.caption +
                                     "\" could not be put; it is taken as " + "not answered.");
        RunContinuation(*shared, answerIfStopped);
    }
}

bool UnheldPrompts::Raise(const PromptRequest& request, std::stop_token stop, PromptAnswer answerIfStopped,
                          std::function<void(PromptAnswer)> then) {
    // An empty continuation marks a notice from Tell; only notices are deduplicated.
    const bool notice = !then;
    std::vector<std::unique_ptr<Box>> ended;
    bool raised = false;
    {
        std::lock_guard lock(m_lock);
        // Ended boxes are taken out first so they neither count toward kBoxesUpBound nor block an
        // equal notice; they are joined after the lock is released.
        ended = TakeEndedLocked();
        const bool equalNoticeUp =
            notice && std::any_of(m_boxes.begin(), m_boxes.end(), [&](const auto& box) {
                return box->notice && SameRequest(box->request, request);
            });
        // With 8 boxes still up a ninth is refused, as is any box once WithdrawAll has set
        // m_closed.
        if (!m_closed && !equalNoticeUp && m_boxes.size() < kBoxesUpBound) {
            auto box = std::make_unique<Box>();
            box->request = request;
            box->notice = notice;
            try {
                // Captures are evaluated here, on the raising thread, so threadStop is that
                // thread's ScopedUnheldThread token; the box thread receives the owner's stop as
                // `withdraw`.
                box->thread = std::jthread([request, answerIfStopped, then = std::move(then),
                                            ended = box->ended, callerStop = std::move(stop),
                                            threadStop = ThisThread().stop](const std::stop_token& withdraw) {
                    // Any of the three withdraws the box: the owner's end, the question's own stop and
                    // the stop of the thread that raised it.
                    std::stop_source boxStop;
                    const auto forward = [&boxStop] { boxStop.request_stop(); };
                    // A stop_callback on a token already stopped runs at once, so a box raised
                    // after its stop asks with a stopped token.
                    const std::stop_callback byOwner(withdraw, forward);
                    const std::stop_callback byCaller(callerStop, forward);
                    const std::stop_callback byThread(threadStop, forward);
                    // AskInstalledPrompt rather than ShowPrompt, because the log line was already
                    // written on the asking thread.
                    const PromptAnswer answer =
                        AskInstalledPrompt(request, boxStop.get_token(), answerIfStopped);
                    RunContinuation(then, answer);
                    // Set only after the continuation returns, so a box counts as up while its
                    // step runs.
                    ended->store(true);
                });
                m_boxes.push_back(std::move(box));
                raised = true;
            } catch (const std::system_error&) {
                AddInformationMessage(0, "No thread could be started to show a box.");
            }
        }
    }
    for (const std::unique_ptr<Box>& box : ended) {
        box->thread.join();
    }
    return raised;
}

std::vector<std::unique_ptr<UnheldPrompts::Box>> UnheldPrompts::TakeEndedLocked() {
    std::vector<std::unique_ptr<Box>> ended;
    const auto firstEnded = std::stable_partition(
        m_boxes.begin(), m_boxes.end(), [](const std::unique_ptr<Box>& box) { return !box->ended->load(); });
    std::move(firstEnded, m_boxes.end(), std::back_inserter(ended));
    m_boxes.erase(firstEnded, m_boxes.end());
    return ended;
}

void UnheldPrompts::WithdrawAll() {
    std::vector<std::unique_ptr<Box>> boxes;
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        // Moved out under the lock so the joins below run without it.
        boxes = std::exchange(m_boxes, {});
    }
    // Every stop is requested before any join, so the boxes are withdrawn together rather than one
    // per join.
    for (const std::unique_ptr<Box>& box : boxes) {
        box->thread.request_stop();
    }
    for (const std::unique_ptr<Box>& box : boxes) {
        if (box->thread.get_id() == std::this_thread::get_id()) {
            // Asked from a box's own continuation: that thread ends by itself once it returns.
            box->thread.detach();
        } else if (box->thread.joinable()) {
            box->thread.join();
        }
    }
}

std::size_t UnheldPrompts::BoxesUp() const {
    // Ended boxes not yet taken out still sit in m_boxes but are not counted.
    std::lock_guard lock(m_lock);
    return static_cast<std::size_t>(std::count_if(
        m_boxes.begin(), m_boxes.end(), [](const std::unique_ptr<Box>& box) { return !box->ended->load(); }));
}

} // namespace orv
