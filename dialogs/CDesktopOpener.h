#pragma once

// How a file reaches the desktop: the program hands it to the desktop's opener ("xdg-open"), which
// starts whatever application the user chose for it. The opener is never waited for on the window
// thread: its outcome comes back later, to a receiver that is asked only while it still exists, so
// a project (or the program) closed meanwhile is never touched. An opener that ends with status 0
// has shown the file; one that ends otherwise, is killed or cannot start has shown nothing; one
// still running at the bound has handed the file on (xdg-open keeps running while the application
// it started is open) and is left to end on its own.
//
// Tests install an opener of their own, or another opener program, so no test ever starts an
// application. User-interface thread only.

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QObject;

namespace orv {

class CDesktopOpener {
public:
    enum class Outcome {
        Shown,
        Failed,
        // Still running at the bound: neither shown for certain nor failed.
        HandedOver,
    };
    // An installed opener answers at once.
    using Opener = std::function<Outcome(const QString& path)>;
    using Done = std::function<void(Outcome outcome, int exitStatus)>;

    static constexpr const char* kOpenerProgram = "xdg-open";
    static constexpr std::chrono::milliseconds kOpenerBound{8000};

    // Hands the file to the desktop's opener; `done` runs from the event loop once its outcome is
    // known (never before this returns), unless `receiver` was destroyed by then. A null receiver:
    // `done` always runs.
    static void Open(const QString& path, QObject* receiver, Done done);
    // Installs an opener in place of the desktop's and returns the one before (empty: the desktop's).
    static Opener Install(Opener opener);
    // The opener program and its bound in place of "xdg-open" and kOpenerBound; returns the program
    // before (empty: the desktop's).
    static QString InstallProgram(const QString& program, std::chrono::milliseconds bound);

    // Runs `program` with the path and reports its outcome as Open does. `exitStatus` is the
    // opener's exit status, -1 when it could not start, was killed or still runs.
    static void RunOpener(const QString& program, const QString& path, std::chrono::milliseconds bound,
                          QObject* receiver, Done done);
};

// Installs an opener while the object lives and puts the one before back after (tests). An opener
// that answers true or false stands for one that showed the file or failed.
class ScopedDesktopOpenerInstall {
public:
    explicit ScopedDesktopOpenerInstall(CDesktopOpener::Opener opener)
        : m_previous(CDesktopOpener::Install(std::move(opener))) {}
    explicit ScopedDesktopOpenerInstall(const std::function<bool(const QString&)>& opener)
        : ScopedDesktopOpenerInstall(CDesktopOpener::Opener([opener](const QString& path) {
              return opener(path) ? CDesktopOpener::Outcome::Shown : CDesktopOpener::Outcome::Failed;
          })) {}
    ~ScopedDesktopOpenerInstall() { CDesktopOpener::Install(std::move(m_previous)); }
    ScopedDesktopOpenerInstall(const ScopedDesktopOpenerInstall&) = delete;
    ScopedDesktopOpenerInstall& operator=(const ScopedDesktopOpenerInstall&) = delete;

private:
    CDesktopOpener::Opener m_previous;
};

} // namespace orv
