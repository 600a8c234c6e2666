#include "platform/ui/UnheldPrompts.h"

#include "platform/ui/ScriptedPrompt.h"
#include "tests/platform/support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

namespace orv {
namespace {

// A thread that reads on raises a box for each of many replies that nobody answers: the boxes up are
// bounded, an equal notice is not shown twice, and a question beyond the bound is answered as not
// answered at once, on the asking thread; the owner's end withdraws the rest.
TEST(UnheldPrompts, TheBoxesOfAThreadThatReadsOnAreBounded) {
    constexpr std::size_t kBound = UnheldPrompts::kBoxesUpBound;
    auto prompt = std::make_shared<ScriptedPrompt>();
    for (std::size_t i = 0; i < 2 * kBound; ++i) {
        prompt->ScriptHold();
    }
    ScopedPromptInstall install(prompt);
    UnheldPrompts prompts;
    std::optional<PromptAnswer> beyond;
    std::thread::id answeredOn;
    std::jthread reader([&](const std::stop_token& stop) {
        const ScopedUnheldThread unheld(stop);
        prompts.Tell(PromptRequest{"The same notice", "Notice"});
        prompts.Tell(PromptRequest{"The same notice", "Notice"});
        for (std::size_t i = 1; i < kBound + 2; ++i) {
            prompts.Tell(PromptRequest{"Notice " + std::to_string(i), "Notice"});
        }
        prompts.Ask(PromptRequest{"Go on?", "Question", PromptButtons::YesNo}, {}, PromptAnswer::No,
                    [&](PromptAnswer answer) {
                        beyond = answer;
                        answeredOn = std::this_thread::get_id();
                    });
    });
    const std::thread::id readerId = reader.get_id();
    reader.join();
    EXPECT_EQ(beyond, PromptAnswer::No);
    EXPECT_EQ(answeredOn, readerId);
    EXPECT_EQ(prompts.BoxesUp(), kBound);
    ASSERT_TRUE(test::Eventually([&] { return prompt->Requests().size() == kBound; }));
    const std::vector<std::string> texts = prompt->Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "The same notice"), 1);

    prompts.WithdrawAll();
    EXPECT_EQ(prompts.BoxesUp(), 0U);
}

} // namespace
} // namespace orv
