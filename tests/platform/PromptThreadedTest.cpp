/*
 * Tests for the prompt machinery. They show that an installed `ScriptedPrompt` records each
 * request and answers from its script and then from its default. With no prompt installed, the
 * text goes to debug output and the answer depends on the buttons. Some boxes are copied to the
 * information log, from any thread. A stop token ends a waiting prompt with the caller's answer.
 * The first answer given to `PendingAnswer` wins, and `DebugOutputCapture` gathers text from all
 * threads and then restores the earlier sink.
 */
#include "platform/debug/DebugOutput.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/ScriptedPrompt.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace orv {
namespace {

TEST(Prompt, ScriptedPromptRecordsRequestsAndAnswersInOrder) {
    // `Cancel` is the default answer once the two scripted answers are used up; the third prompt
    // shows this.
    auto prompt = std::make_shared<ScriptedPrompt>(PromptAnswer::Cancel);
    ScopedPromptInstall install(prompt);
    prompt->Script(PromptAnswer::Yes);
    prompt->Script(PromptAnswer::Retry);
    EXPECT_EQ(ShowPrompt("first?", "One", PromptButtons::YesNo, PromptIcon::Question), PromptAnswer::Yes);
    EXPECT_EQ(ShowPrompt("second", "Two", PromptButtons::RetryCancel, PromptIcon::Error),
              PromptAnswer::Retry);
    EXPECT_EQ(ShowPrompt("third", "Three", PromptButtons::OkCancel, PromptIcon::None), PromptAnswer::Cancel);
    EXPECT_EQ(prompt->Texts(), (std::vector<std::string>{"first?", "second", "third"}));
    // Each request keeps its caption, buttons and icon as well as its text; index 1 is the second
    // prompt.
    const std::vector<PromptRequest> requests = prompt->Requests();
    EXPECT_EQ(requests[1].caption, "Two");
    EXPECT_EQ(requests[1].buttons, PromptButtons::RetryCancel);
    EXPECT_EQ(requests[1].icon, PromptIcon::Error);
}

TEST(Prompt, WithoutAnInstalledPromptTheTextGoesToTheDebugOutputAndTheBoxCountsAsClosed) {
    ScopedPromptInstall none(nullptr);
    DebugOutputCapture capture;
    // With no prompt, the answer follows the buttons: `OkCancel` gives `Cancel`, `YesNo` gives
    // `No` and `Ok` gives `Ok`. Each text is written as "caption: text" plus a newline.
    EXPECT_EQ(ShowPrompt("Delete?", "Delete", PromptButtons::OkCancel, PromptIcon::Information),
              PromptAnswer::Cancel);
    EXPECT_EQ(ShowPrompt("Sure?", "Ask", PromptButtons::YesNo, PromptIcon::Question), PromptAnswer::No);
    EXPECT_EQ(ShowPrompt("Note", "Note", PromptButtons::Ok, PromptIcon::None), PromptAnswer::Ok);
    EXPECT_EQ(capture.Texts(),
              (std::vector<std::string>{"Delete: Delete?\n", "Ask: Sure?\n", "Note: Note\n"}));
}

// What a box told or warned of stays in the log, from any thread and whoever shows the box;
// questions the user answers do not go there.
TEST(Prompt, BoxesThatTellOrWarnAreWrittenToTheLog) {
    std::vector<std::string> logged;
    std::mutex lock;
    InformationLog& log = InformationLog::Instance();
    // The sink can be called from the spawned thread, hence the mutex. It keeps only what follows
    // " --- ", whose 5 characters are skipped. The previous sink is kept so that it can be
    // restored afterwards.
    const InformationLog::Sink previous = log.SetSink([&](uint8_t, const std::string& line) {
        const std::lock_guard guard(lock);
        logged.push_back(line.substr(line.find(" --- ") + 5));
    });
    auto prompt = std::make_shared<ScriptedPrompt>(PromptAnswer::Ok);
    {
        ScopedPromptInstall install(prompt);
        ShowPrompt("Error#340: The requested frequency range is outside the capabilities of the attached "
                   "spectrum analyzer.",
                   "Invalid Frequency Range", PromptButtons::Ok, PromptIcon::Warning);
        // This `Information` box with `OkCancel` is the one prompt whose line is absent from the
        // expected log.
        ShowPrompt("Are you going to delete the content ?", "Delete", PromptButtons::OkCancel,
                   PromptIcon::Information);
        std::thread([] {
            ShowPrompt("There is a problem with MS Word when initializing.", "Warning", PromptButtons::Ok,
                       PromptIcon::None);
        }).join();
        ShowPrompt("Overwrite the file?", "Save", PromptButtons::YesNo, PromptIcon::Error);
    }
    {
        // Logging happens even without an installed prompt; the capture keeps the debug output out
        // of the real sink.
        ScopedPromptInstall none(nullptr);
        DebugOutputCapture capture;
        ShowPrompt("Error#348: No device information found.", "Missing Device Information", PromptButtons::Ok,
                   PromptIcon::None);
    }
    // The sink is restored before the comparison, so later tests log as before.
    log.SetSink(previous);
    EXPECT_EQ(logged,
              (std::vector<std::string>{
                  "Message box \"Invalid Frequency Range\": Error#340: The requested frequency range is "
                  "outside the capabilities of the attached spectrum analyzer.",
                  "Message box \"Warning\": There is a problem with MS Word when initializing.",
                  "Message box \"Save\": Overwrite the file?",
                  "Message box \"Missing Device Information\": Error#348: No device information found.",
              }));
}

TEST(Prompt, AStopEndsTheWaitWithTheCallersAnswer) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall install(prompt);
    // Holding keeps the scripted prompt from answering, so only the stop can end the worker's
    // wait.
    prompt->ScriptHold();
    std::stop_source stop;
    PromptAnswer answer = PromptAnswer::Ok;
    std::thread worker([&] {
        answer = ShowPrompt(PromptRequest{"Waiting", "Worker", PromptButtons::YesNo, PromptIcon::Question},
                            stop.get_token(), PromptAnswer::Abort);
    });
    stop.request_stop();
    worker.join();
    EXPECT_EQ(answer, PromptAnswer::Abort);
    // The request is still recorded even though it ended through the stop rather than an answer.
    EXPECT_EQ(prompt->Texts(), std::vector<std::string>{"Waiting"});
}

TEST(PendingAnswer, TheFirstAnswerFromAnotherThreadIsTheOneWaitedFor) {
    PendingAnswer pending;
    std::thread shower([&] {
        pending.Give(PromptAnswer::Ignore);
        // The second `Give` is ignored: `Wait` and `Peek` both report the first answer, `Ignore`.
        pending.Give(PromptAnswer::Retry);
    });
    std::stop_source never;
    EXPECT_EQ(pending.Wait(never.get_token(), PromptAnswer::Cancel), PromptAnswer::Ignore);
    shower.join();
    EXPECT_EQ(pending.Peek(), PromptAnswer::Ignore);
}

TEST(DebugOutput, CaptureCollectsTextsFromEveryThreadAndRestoresThePreviousSink) {
    std::vector<std::string> outer;
    SetDebugOutputSink([&outer](std::string_view text) { outer.emplace_back(text); });
    {
        DebugOutputCapture capture;
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([] {
                for (int j = 0; j < 100; ++j) {
                    OutputDebugString("line\n");
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // Four threads times 100 writes gives 400 captured texts, so no write from any thread was
        // lost.
        EXPECT_EQ(capture.Texts().size(), 400U);
    }
    // Written after the capture has ended, so it reaches the outer sink that the capture restored.
    OutputDebugString("after\n");
    // Clears the sink so the local vector is not used once the test returns.
    SetDebugOutputSink(nullptr);
    EXPECT_EQ(outer, std::vector<std::string>{"after\n"});
}

} // namespace
} // namespace orv
