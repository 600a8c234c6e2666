/*
 * Starts a stacking window manager (openbox, or xfwm4 under a session bus of its own) as a child
 * in its own process group, with HOME and the XDG folders pointed at a fresh private folder. It
 * then watches, on a separate X connection, until the manager names its check window. The
 * constructor runs in order: open the display, find the program, make the folder, spawn, wait;
 * each failing step sets m_refused and skips the rest, so a refused object may lack a display or a
 * process. Each query first syncs that connection, then reads root or window properties through
 * the XWindows helpers; the destructor kills the whole group, reaps it, closes the display and
 * deletes the folder.
 */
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

// The header keeps the connection as void* so it needs no X headers; this cast turns it back into
// a Display for each Xlib call.
Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

} // namespace

// Any kind other than Xfwm4 names openbox; the name also opens each refusal message.
const char* StackingWindowManager::NameOf(Kind kind) {
    return kind == Kind::Xfwm4 ? "xfwm4" : "openbox";
}

StackingWindowManager::StackingWindowManager(Kind kind, std::chrono::milliseconds bound) : m_kind(kind) {
    // With DISPLAY unset or the server unreachable, the object is refused at once and m_display
    // stays null.
    const char* displayName = std::getenv("DISPLAY");
    if (displayName == nullptr || (m_display = XOpenDisplay(displayName)) == nullptr) {
        m_refused = "no X server ($DISPLAY)";
        return;
    }
    // xfwm4 is launched through dbus-run-session, so both must be found: the `&&` chains a second
    // `command -v`, and the shell's exit status is zero only when both succeed.
    const std::string needed = kind == Kind::Xfwm4 ? "xfwm4 && command -v dbus-run-session" : "openbox";
    if (std::system(("command -v " + needed + " >/dev/null 2>&1").c_str()) != 0) {
        m_refused = std::string(NameOf(kind)) + " is needed (scripts/deps.sh --tests installs it)";
        return;
    }
    // mkdtemp rewrites the trailing X's in place and creates the folder, so the template must be a
    // writable array, not a pointer to a literal.
    char folder[] = "/tmp/orv-window-manager-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        m_refused = "no folder for the window manager";
        return;
    }
    m_folder = folder;
    // Start sets m_refused when the spawn fails; the wait then has no process to watch and is
    // skipped.
    Start();
    if (m_refused.empty()) {
        WaitUntilManaging(bound);
    }
}

StackingWindowManager::~StackingWindowManager() {
    if (m_pid > 0) {
        // The whole group: xfwm4 and its session bus go with the session's runner.
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_display != nullptr) {
        XCloseDisplay(AsDisplay(m_display));
    }
    if (!m_folder.empty()) {
        // The error_code overload of remove_all does not throw, so the destructor cannot throw
        // here; a failed removal is ignored.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

std::vector<StackingWindowManager::WindowId> StackingWindowManager::Stacking() const {
    // XSync sends this connection's queued requests and waits until the server has handled them,
    // so the property read that follows sees the state after them; the other queries sync first
    // for the same reason.
    XSync(AsDisplay(m_display), False);
    const std::vector<Window> windows = ClientListStacking(AsDisplay(m_display));
    // Copies the Xlib Window ids into the header's WindowId type.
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
    // The stacking list is bottom first, so the later position is the higher window. With {A, B,
    // C}: IsAbove(C, A) is true, IsAbove(A, C) false, and a window in neither place gives false.
    const std::vector<WindowId> stacking = Stacking();
    const auto up = std::find(stacking.begin(), stacking.end(), upper);
    const auto low = std::find(stacking.begin(), stacking.end(), lower);
    return up != stacking.end() && low != stacking.end() && up > low;
}

bool StackingWindowManager::IsManaged(WindowId window) const {
    const std::vector<WindowId> stacking = Stacking();
    return std::find(stacking.begin(), stacking.end(), window) != stacking.end();
}

std::vector<StackingWindowManager::WindowId> StackingWindowManager::Clients() const {
    Display* display = AsDisplay(m_display);
    XSync(display, False);
    std::vector<WindowId> windows;
    const auto list =
        WindowProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW, 4096);
    // Any format but 32 leaves the list empty. The data is stepped in sizeof(long) units, the
    // width Xlib gives format-32 items (8 bytes on a 64-bit build), and a partial trailing item is
    // not read; memcpy avoids assuming the buffer's alignment.
    if (list && list->second == 32) {
        for (size_t at = 0; at + sizeof(long) <= list->first.size(); at += sizeof(long)) {
            long id = 0;
            std::memcpy(&id, list->first.data() + at, sizeof id);
            windows.push_back(static_cast<WindowId>(id));
        }
    }
    return windows;
}

std::vector<std::string> StackingWindowManager::State(WindowId window) const {
    Display* display = AsDisplay(m_display);
    XSync(display, False);
    std::vector<std::string> names;
    const auto state = WindowProperty(display, window, "_NET_WM_STATE", XA_ATOM, 64);
    if (state && state->second == 32) {
        for (size_t at = 0; at + sizeof(long) <= state->first.size(); at += sizeof(long)) {
            long atom = 0;
            std::memcpy(&atom, state->first.data() + at, sizeof atom);
            // An atom the server cannot name gives null and is skipped; each returned name is
            // Xlib's allocation and is freed after copying.
            if (char* name = XGetAtomName(display, static_cast<Atom>(atom))) {
                names.emplace_back(name);
                XFree(name);
            }
        }
    }
    return names;
}

namespace {

// Shared with NoteBadWindow because an Xlib error handler receives no user data; Exists clears it
// before each check.
bool g_badWindow = false;

// Only a BadWindow error sets the flag, and once set it stays set until the next check; returning
// here keeps Xlib's default handler, which ends the program, from running.
int NoteBadWindow(Display* /*display*/, XErrorEvent* error) {
    g_badWindow = g_badWindow || error->error_code == BadWindow;
    return 0;
}

} // namespace

bool StackingWindowManager::Exists(WindowId window) const {
    Display* display = AsDisplay(m_display);
    XSync(display, False);
    g_badWindow = false;
    XErrorHandler previous = XSetErrorHandler(NoteBadWindow);
    XWindowAttributes attributes{};
    const bool got = XGetWindowAttributes(display, window, &attributes) != 0;
    // The second sync makes the server report any error of the attributes request while
    // NoteBadWindow is still installed; restoring the previous handler first would let that error
    // reach it.
    XSync(display, False);
    XSetErrorHandler(previous);
    return got && !g_badWindow;
}

void StackingWindowManager::Start() {
    std::vector<std::string> arguments;
    if (m_kind == Kind::Xfwm4) {
        // As an Xfce session starts it: its settings come over a session bus, here one of its own.
        arguments = {"dbus-run-session", "xfwm4", "--compositor=off", "--sm-client-disable"};
    } else {
        // A system rc.xml is passed explicitly when present, since the config home below points at
        // the empty private folder.
        arguments = {"openbox", "--sm-disable"};
        const std::filesystem::path config = "/etc/xdg/openbox/rc.xml";
        if (std::filesystem::exists(config)) {
            arguments.insert(arguments.end(), {"--config-file", config.string()});
        }
    }
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // Every variable is copied except these four, which are then set to the private folder: a
        // HOME entry, for instance, is dropped and replaced by one naming m_folder, so nothing of
        // the user's is read or written.
        if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0 &&
            entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("HOME=", 0) != 0) {
            environment.push_back(entry);
        }
    }
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "HOME"}) {
        environment.push_back(std::string(name) + "=" + m_folder.string());
    }
    // The pointers refer into `arguments` and `environment`, which outlive the spawn call; the
    // trailing null ends each list as exec requires.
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
    // Output and errors both go to a log in the private folder, which Log quotes in refusals.
    const std::string log = (m_folder / "window-manager.log").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // A process group of its own, so that everything it starts ends with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 makes the child's group id equal to its pid, which the destructor relies on
    // when it signals -m_pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno;
    // on failure m_pid is reset so nothing is signalled or waited on later.
    const int failed = posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        m_pid = 0;
        m_refused = std::string(NameOf(m_kind)) + " did not start";
    }
}

StackingWindowManager::Placement StackingWindowManager::PlacementOf(WindowId window) const {
    Display* display = AsDisplay(m_display);
    XSync(display, False);
    Placement placement;
    XWindowAttributes attributes{};
    Window child = None;
    // If the window is gone or cannot be translated, a placement of all zeros is returned.
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &placement.x, &placement.y,
                              &child) == 0) {
        return placement;
    }
    // x and y are the root coordinates of the window's own origin, inside any frame, and width and
    // height exclude the frame.
    placement.width = attributes.width;
    placement.height = attributes.height;
    const auto extents = WindowProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    // The extents are used only as exactly four format-32 items, in the order left, right, top,
    // bottom; with x 100 and frameLeft 5 the frame starts at 95, which Contains counts.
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
    // The root names a check window, which must carry the same property naming itself; comparing
    // the raw bytes of both reads checks that the two ids match.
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
    // Property changes on the root wake the poll below when the manager sets its properties; the
    // sync puts the selection in effect before the first check.
    XSelectInput(AsDisplay(m_display), root, PropertyChangeMask);
    XSync(AsDisplay(m_display), False);
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!IsManaging()) {
        int status = 0;
        // A child that has already exited is reaped here, and m_pid is cleared so the destructor
        // does not signal or wait on it.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            m_refused = std::string(NameOf(m_kind)) + " ended before it managed the screen: " + Log();
            return;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_refused = std::string(NameOf(m_kind)) + " did not manage the screen in time: " + Log();
            return;
        }
        pollfd connection{ConnectionNumber(AsDisplay(m_display)), POLLIN, 0};
        // At most a tenth of a second at a time: its end is seen also when it sets nothing.
        poll(&connection, 1, static_cast<int>(std::min<long>(left.count(), 100)));
        // The events only wake the poll; they are read and dropped so the queue does not grow
        // across rounds.
        while (XPending(AsDisplay(m_display)) > 0) {
            XEvent event;
            XNextEvent(AsDisplay(m_display), &event);
        }
    }
    // Root events are deselected once managing, so later queries on this connection receive none.
    XSelectInput(AsDisplay(m_display), root, NoEventMask);
}

std::string StackingWindowManager::Log() const {
    // The whole log is returned; when nothing was written the text is empty.
    std::ifstream in(m_folder / "window-manager.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace orv::testing
