#pragma once

// A desktop's window manager (openbox) on the test's own X server, for the tests of how the
// program's windows stack: only a window manager keeps a window above another (the one it is
// transient for, one that stays on top), and what the user sees is what it reports
// (_NET_CLIENT_LIST_STACKING, WM_TRANSIENT_FOR), not Qt's parents. Started on $DISPLAY when made,
// managing the screen once made (or Refused says why), stopped when it goes. Its own configuration,
// cache and log live in a folder of its own, so that nothing of the user's is read or written.

#include "tests/app/support/XWindows.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace orv::testing {

class StackingWindowManager {
public:
    static constexpr const char* kProgram = "openbox";

    explicit StackingWindowManager(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        const char* displayName = std::getenv("DISPLAY");
        if (displayName == nullptr || (m_display = XOpenDisplay(displayName)) == nullptr) {
            m_refused = "no X server ($DISPLAY)";
            return;
        }
        if (std::system("command -v openbox >/dev/null 2>&1") != 0) {
            m_refused = "openbox is needed (scripts/deps.sh --tests installs it)";
            return;
        }
        char folder[] = "/tmp/orv-window-manager-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            m_refused = "no folder for the window manager";
            return;
        }
        m_folder = folder;
        Start();
        if (m_refused.empty()) {
            WaitUntilManaging(bound);
        }
    }
    ~StackingWindowManager() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    StackingWindowManager(const StackingWindowManager&) = delete;
    StackingWindowManager& operator=(const StackingWindowManager&) = delete;

    // Empty once it manages the screen, else why not (with its log).
    const std::string& Refused() const { return m_refused; }

    // A connection of the test's own, apart from the program's.
    Display* Connection() const { return m_display; }

    // The managed windows, bottom first, as it stacks them now.
    std::vector<Window> Stacking() const {
        XSync(m_display, False);
        return ClientListStacking(m_display);
    }
    Window TransientFor(Window window) const {
        XSync(m_display, False);
        return testing::TransientFor(m_display, window);
    }
    Window Active() const {
        XSync(m_display, False);
        return ActiveWindow(m_display);
    }
    // Whether `upper` and `lower` are both managed and `upper` is stacked above `lower`.
    bool IsAbove(Window upper, Window lower) const {
        const std::vector<Window> stacking = Stacking();
        const int up = StackingPlace(stacking, upper);
        const int low = StackingPlace(stacking, lower);
        return up >= 0 && low >= 0 && up > low;
    }
    bool IsManaged(Window window) const { return StackingPlace(Stacking(), window) >= 0; }

private:
    void Start() {
        const std::filesystem::path config = "/etc/xdg/openbox/rc.xml";
        std::vector<std::string> arguments = {kProgram, "--sm-disable"};
        if (std::filesystem::exists(config)) {
            arguments.insert(arguments.end(), {"--config-file", config.string()});
        }
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry = *variable;
            if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0 &&
                entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("HOME=", 0) != 0) {
                environment.push_back(entry);
            }
        }
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "HOME"}) {
            environment.push_back(std::string(name) + "=" + m_folder.string());
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (m_folder / "openbox.log").string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int failed = posix_spawnp(&m_pid, kProgram, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            m_pid = 0;
            m_refused = "openbox did not start";
        }
    }

    // The window manager's check window names itself, as the window manager writes it once it has
    // taken the screen.
    bool IsManaging() const {
        const Window root = DefaultRootWindow(m_display);
        const auto check = WindowProperty(m_display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
        if (!check || check->second != 32 || check->first.size() != sizeof(long)) {
            return false;
        }
        long id = 0;
        std::memcpy(&id, check->first.data(), sizeof id);
        const auto self =
            WindowProperty(m_display, static_cast<Window>(id), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
        return self && self->first == check->first;
    }

    // Waits on the root window's property changes, not on a clock, until it manages the screen.
    void WaitUntilManaging(std::chrono::milliseconds bound) {
        const Window root = DefaultRootWindow(m_display);
        XSelectInput(m_display, root, PropertyChangeMask);
        XSync(m_display, False);
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!IsManaging()) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                m_refused = "openbox ended before it managed the screen: " + Log();
                return;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                m_refused = "openbox did not manage the screen in time: " + Log();
                return;
            }
            pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
            // At most a tenth of a second at a time: its end is seen also when it sets nothing.
            poll(&connection, 1, static_cast<int>(std::min<long>(left.count(), 100)));
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
            }
        }
        XSelectInput(m_display, root, NoEventMask);
    }

    std::string Log() const {
        std::ifstream in(m_folder / "openbox.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Display* m_display = nullptr;
    std::filesystem::path m_folder;
    pid_t m_pid = 0;
    std::string m_refused;
};

} // namespace orv::testing
