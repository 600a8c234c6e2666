/*
 * Runs a job on its own thread while the calling thread pumps an event loop and, in a widget
 * application, shows a window-modal progress dialog that can cancel it. The caller's progress
 * callback is polled to move the bar, and the cancel flag is shared with the job, which has to
 * check it itself to stop. Run returns only after the worker has been joined, rethrows any
 * exception the job threw, and returns the cancel flag.
 */
#include "overlay/COverlayWorkerProgress.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <thread>

namespace orv {

bool COverlayWorkerProgress::Run(std::atomic<bool>& cancel, const std::function<void()>& work,
                                 const std::function<int()>& progress, const char* text, const char* caption,
                                 QWidget* parent) {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    // The worker writes failure and then done; failure is read only after join.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
    });
    // Without an application object no events are pumped; the call just waits on the join.
    if (QCoreApplication::instance() != nullptr) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(kPollMs);
        // The dialog is a child of the parent: when the parent goes, so does the dialog, and the work
        // is cancelled rather than left running for a window that is no more.
        QPointer<QProgressDialog> dialog;
        // The dialog needs a widget application; a core-only application pumps events without one.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
            dialog = new QProgressDialog(text, "Cancel", 0, kSteps, parent);
            dialog->setWindowTitle(caption);
            dialog->setWindowModality(Qt::WindowModal);
            // The dialog appears only once the work has run past kDelayMs.
            dialog->setMinimumDuration(kDelayMs);
            dialog->setAutoReset(false);
            dialog->setAutoClose(false);
            QObject::connect(dialog, &QProgressDialog::canceled, [&cancel] { cancel.store(true); });
            QObject::connect(dialog, &QObject::destroyed, [&cancel] { cancel.store(true); });
        }
        QObject::connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start();
        while (!done.load()) {
            const bool shown = dialog != nullptr && dialog->isVisible();
            // The poll timer ends each pass every kPollMs so done is checked; until the dialog is
            // visible, user input is held back.
            loop.exec(shown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
            if (dialog == nullptr) {
                continue;
            }
            if (dialog->wasCanceled()) {
                cancel.store(true); // Escape or closing the dialog
            }
            if (progress && !done.load()) {
                // Negative progress is skipped and values past kSteps are capped.
                if (const int value = progress(); value >= 0) {
                    dialog->setValue(std::min(value, kSteps));
                }
            }
        }
        if (dialog != nullptr) {
            // Disconnected first, so that deleting the dialog here does not set the cancel flag.
            QObject::disconnect(dialog, &QObject::destroyed, nullptr, nullptr);
            delete dialog.data();
        }
    }
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Also true if the caller set the flag itself.
    return cancel.load();
}

} // namespace orv
