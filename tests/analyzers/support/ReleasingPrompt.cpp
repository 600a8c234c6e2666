/*
 * Each question is counted and frees the simulator's held replies while holding one mutex, then is
 * answered OK at once or blocks until the caller's stop token fires.
 */
#include "tests/analyzers/support/ReleasingPrompt.h"

#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"

#include <condition_variable>
#include <utility>

namespace orv::test {

ReleasingPrompt::ReleasingPrompt(ScpiSimulatorProcess& sim, std::string resource, Answer answer)
    : m_sim(sim), m_resource(std::move(resource)), m_answer(answer) {}

PromptAnswer ReleasingPrompt::Ask(const PromptRequest&, std::stop_token stop, PromptAnswer answerIfStopped) {
    std::unique_lock lock(m_mutex);
    ++m_asked;
    m_sim.ReleaseReplies(m_resource);
    if (m_answer == Answer::Ok) {
        return PromptAnswer::Ok;
    }
    // Nothing else wakes it: the box stays until the caller withdraws it.
    std::condition_variable_any withdrawn;
    // The predicate is never true, so the wait returns only when a stop is requested; the lock is
    // released while waiting, so Asked() can still read the count.
    withdrawn.wait(lock, stop, [] { return false; });
    return answerIfStopped;
}

int ReleasingPrompt::Asked() const {
    const std::lock_guard lock(m_mutex);
    return m_asked;
}

} // namespace orv::test
