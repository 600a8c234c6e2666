#include "tests/app/support/StackingWindowManager.h"

#include "tests/app/support/XWindows.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace orv::testing {
namespace {

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

} // namespace

StackingWindowManager::StackingWindowManager(std::chrono::milliseconds bound) {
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

StackingWindowManager::~StackingWindowManager() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_display != nullptr) {
        XCloseDisplay(AsDisplay(m_display));
    }
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

std::vector<StackingWindowManager::WindowId> StackingWindowManager::Stacking() const {
    XSync(AsDisplay(m_display), False);
    const std::vector<Window> windows = ClientListStacking(AsDisplay(m_display));
    return {windows.begin(), windows.end()};
}

StackingWindowManager::WindowId StackingWindowManager::TransientFor(WindowId window) const {
    XSync(AsDisplay(m_display), False);
    return testing::TransientFor(AsDisplay(m_display), window);
}

StackingWindowManager::WindowId StackingWindowManager::Active() const {
    XSync(AsDisplay(m_display), False);
    return ActiveWindow(AsDisplay(m_display));
}

bool StackingWindowManager::IsAbove(WindowId upper, WindowId lower) const {
    const std::vector<WindowId> stacking = Stacking();
    const auto up = std::find(stacking.begin(), stacking.end(), upper);
    const auto low = std::find(stacking.begin(), stacking.end(), lower);
    return up != stacking.end() && low != stacking.end() && up > low;
}

bool StackingWindowManager::IsManaged(WindowId window) const {
    const std::vector<WindowId> stacking = Stacking();
    return std::find(stacking.begin(), stacking.end(), window) != stacking.end();
}

void StackingWindowManager::Start() {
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
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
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

StackingWindowManager::Placement StackingWindowManager::PlacementOf(WindowId window) const {
    Display* display = AsDisplay(m_display);
    XSync(display, False);
    Placement placement;
    XWindowAttributes attributes{};
    Window child = None;
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &placement.x, &placement.y,
                              &child) == 0) {
        return placement;
    }
    placement.width = attributes.width;
    placement.height = attributes.height;
    const auto extents = WindowProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (extents && extents->second == 32 && extents->first.size() == 4 * sizeof(long)) {
        long values[4] = {};
        std::memcpy(values, extents->first.data(), sizeof values);
        placement.frameLeft = static_cast<int>(values[0]);
        placement.frameRight = static_cast<int>(values[1]);
        placement.frameTop = static_cast<int>(values[2]);
        placement.frameBottom = static_cast<int>(values[3]);
    }
    return placement;
}

// The window manager's check window names itself, as the window manager writes it once it has
// taken the screen.
bool StackingWindowManager::IsManaging() const {
    const Window root = DefaultRootWindow(AsDisplay(m_display));
    const auto check = WindowProperty(AsDisplay(m_display), root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    if (!check || check->second != 32 || check->first.size() != sizeof(long)) {
        return false;
    }
    long id = 0;
    std::memcpy(&id, check->first.data(), sizeof id);
    const auto self = WindowProperty(AsDisplay(m_display), static_cast<Window>(id),
                                     "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    return self && self->first == check->first;
}

// Waits on the root window's property changes, not on a clock, until it manages the screen.
void StackingWindowManager::WaitUntilManaging(std::chrono::milliseconds bound) {
    const Window root = DefaultRootWindow(AsDisplay(m_display));
    XSelectInput(AsDisplay(m_display), root, PropertyChangeMask);
    XSync(AsDisplay(m_display), False);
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
        pollfd connection{ConnectionNumber(AsDisplay(m_display)), POLLIN, 0};
        // At most a tenth of a second at a time: its end is seen also when it sets nothing.
        poll(&connection, 1, static_cast<int>(std::min<long>(left.count(), 100)));
        while (XPending(AsDisplay(m_display)) > 0) {
            XEvent event;
            XNextEvent(AsDisplay(m_display), &event);
        }
    }
    XSelectInput(AsDisplay(m_display), root, NoEventMask);
}

std::string StackingWindowManager::Log() const {
    std::ifstream in(m_folder / "openbox.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace orv::testing
