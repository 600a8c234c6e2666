#pragma once

// The program's prompt: a QMessageBox with the request's caption, text, buttons and icon, owned by
// the window the user is in when it shows (BoxOwner, ModalWindowStacking), above it with the keyboard. Asked
// on the user-interface thread it is shown modally at once. Asked on another thread, the request travels
// through the user-interface thread's message queue and the asker waits for the answer; a stop before the
// answer withdraws the box (closed if it is shown, never shown otherwise) and the asker gets the answer it
// chose for that case.

#include "platform/ui/Prompt.h"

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
    // The run's Stop key typed in `window`: a box that asks whether the run goes on (stopKeyCancels)
    // takes it as its Cancel, which ends the run as a Stop (true); any other window or box does not
    // (false), and the key goes to the Stop command. User-interface thread only.
    static bool AnswerStopKey(QWidget* window);

private:
    static PromptAnswer AskOnUserInterfaceThread(const PromptRequest& request, const std::stop_token& stop,
                                                 PromptAnswer answerIfStopped);
};

} // namespace orv
