#pragma once

// A prompt for tests whose question lets the simulated analyser's held replies go: a reply that must
// come only once the question was asked does so however loaded the machine. It records how often it
// was asked and answers OK, or, told to hold, answers nothing and waits for the caller's stop token (as
// a box left open on the screen), answering what the caller gives when stopped.

#include "platform/ui/Prompt.h"

#include <mutex>
#include <string>

namespace orv::test {

class ScpiSimulatorProcess;

class ReleasingPrompt final : public Prompt {
public:
    enum class Answer { Ok, Hold };
    ReleasingPrompt(ScpiSimulatorProcess& sim, std::string resource, Answer answer = Answer::Ok);

    PromptAnswer Ask(const PromptRequest& request, std::stop_token stop,
                     PromptAnswer answerIfStopped) override;
    int Asked() const;

private:
    ScpiSimulatorProcess& m_sim;
    const std::string m_resource;
    const Answer m_answer;
    mutable std::mutex m_mutex;
    int m_asked = 0;
};

} // namespace orv::test
