#pragma once

// The program's prompt: a QMessageBox with the request's caption, text, buttons and icon, owned by
// the window the user is in when it shows (BoxOwner), above it with the keyboard. Asked on the user-interface
// thread it is shown modally at once. Asked on another thread, the request travels through the user-interface
// thread's message queue and the asker waits for the answer; a stop before the answer withdraws the box
// (closed if it is shown, never shown otherwise) and the asker gets the answer it chose for that case.

#include "platform/ui/Prompt.h"

class QKeySequence;
class QWidget;

namespace orv {

class MessageBoxPrompt : public Prompt {
public:
    // Made on the user-interface thread (it hooks into that thread's message queue).
    MessageBoxPrompt();

    PromptAnswer Ask(const PromptRequest& request, std::stop_token stop,
                     PromptAnswer answerIfStopped) override;

    // The main window, which owns the boxes when no other window of the program is there to; none:
    // such boxes stand alone. User-interface thread only.
    static void SetOwnerWindow(QWidget* owner);
    // The run's Stop key, which answers a box that asks whether the run goes on (stopKeyCancels) as
    // its Cancel: the box holds the keyboard, so the key would not reach the Stop command while it is
    // up. User-interface thread only.
    static void SetStopKey(const QKeySequence& key);

private:
    static PromptAnswer AskOnUserInterfaceThread(const PromptRequest& request, const std::stop_token& stop,
                                                 PromptAnswer answerIfStopped);
};

} // namespace orv
