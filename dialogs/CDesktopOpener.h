#pragma once

// How a report file reaches the desktop's word processor: the program hands it to the desktop's
// opener ("xdg-open"), which starts whatever application the user chose for OpenDocument text, and
// waits a bounded time for the opener's exit status: an opener that ends in failure (no application
// for the file, or the application failed) has shown nothing. Tests install an opener of their own,
// so no test ever starts an application.
//
// User-interface thread only; the window stays live while the opener is waited for.

#include <QString>

#include <chrono>
#include <functional>

namespace orv {

class CDesktopOpener {
public:
    // True when the file was taken to be shown.
    using Opener = std::function<bool(const QString& path)>;

    static constexpr const char* kOpenerProgram = "xdg-open";
    // An opener still running then has started the application, which shows the file.
    static constexpr std::chrono::milliseconds kOpenerBound{8000};

    static bool Open(const QString& path);
    // Installs an opener in place of the desktop's and returns the one before (empty: the desktop's).
    static Opener Install(Opener opener);

    // Runs `program` with the path and waits up to `bound` for it: true when it ended with status 0
    // or still runs at the bound; false when it could not start or ended otherwise. The status is
    // stored in `exitStatus` (-1 when it could not start or did not end normally).
    static bool RunOpener(const QString& program, const QString& path, std::chrono::milliseconds bound,
                          int* exitStatus = nullptr);
};

// Installs an opener while the object lives and puts the one before back after (tests).
class ScopedDesktopOpenerInstall {
public:
    explicit ScopedDesktopOpenerInstall(CDesktopOpener::Opener opener)
        : m_previous(CDesktopOpener::Install(std::move(opener))) {}
    ~ScopedDesktopOpenerInstall() { CDesktopOpener::Install(std::move(m_previous)); }
    ScopedDesktopOpenerInstall(const ScopedDesktopOpenerInstall&) = delete;
    ScopedDesktopOpenerInstall& operator=(const ScopedDesktopOpenerInstall&) = delete;

private:
    CDesktopOpener::Opener m_previous;
};

} // namespace orv
