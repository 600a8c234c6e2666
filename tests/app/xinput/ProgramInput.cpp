// What a test of the real program does from outside it, on the X server it runs on (no window
// manager runs under Xvfb):
//   orv_program_input key <process id> <seconds> <key>...  gives the keyboard to the process's main
//       window once it shows and presses the keys as one chord ("Control_L" "s"); exit 1 when no
//       such window appeared, 2 without a display or a key.
//   orv_program_input key-dialog <process id> <seconds> <key>...  waits until a window of the process
//       other than its main window holds the keyboard (a dialog it opened) and presses the keys there;
//       exit 1 when none did in time.
//   orv_program_input key-popup <process id> <seconds> <key>...  waits until the process shows a
//       popup (an open menu: a window the window manager does not manage) and presses the keys there;
//       exit 1 when none showed in time.
//   orv_program_input press <key>...          presses the keys as one chord where the keyboard is now
//       (an open menu, a dialog); exit 2 without a display or a key.
//   orv_program_input type <text>              types the text where the keyboard is now, one key (with
//       Shift where the character needs it) at a time; exit 2 for a character no key gives.
//   orv_program_input wait-title <process id> <seconds> <title>  waits until a shown window of the
//       process has the title; exit 1 when none did in time.
//   orv_program_input titles <process id>      prints the titles of the process's shown windows.
//   orv_program_input shot <file.ppm>          writes the whole screen as a PPM picture.
//   orv_program_input wait-line <file> <text> <seconds>  waits until the file holds the text; exit 1
//       when it did not in time.
//   orv_program_input kill-in-write <folder> <file name> <process id> <seconds>
//       kills the process (SIGKILL) at its first write into the file once the file was marked (its
//       attributes changed: a save in place marks it once its journal is whole): in its write of the
//       file in place. Prints what it saw; exit 1 when that did not happen in time.

#include "tests/app/support/XTestKeys.h"
#include "tests/app/support/XWindows.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using orv::testing::WindowPid;
using orv::testing::WindowTitle;

// The shown windows of the process, depth first.
void ShownWindows(Display* display, long pid, std::vector<Window>& found) {
    orv::testing::ShownWindows(
        display, DefaultRootWindow(display), [&](Window window) { return WindowPid(display, window) == pid; },
        found);
}

// Presses one key or a chord as XTest keys; 0 when pressed, 2 without a key.
int PressKeys(const std::vector<std::string>& names) {
    orv::testing::XTestKeys keys;
    std::vector<unsigned long> syms;
    for (const std::string& name : names) {
        const KeySym sym = XStringToKeysym(name.c_str());
        if (sym == NoSymbol) {
            return 2;
        }
        syms.push_back(sym);
    }
    if (!keys.IsAvailable()) {
        return 2;
    }
    return !syms.empty() && keys.Chord(syms) ? 0 : 2;
}

int Key(long pid, int seconds, const std::vector<std::string>& names) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Window window = 0;
    for (;;) {
        std::vector<Window> shown;
        ShownWindows(display, pid, shown);
        for (const Window candidate : shown) {
            if (WindowTitle(display, candidate) == "Orvilant") {
                window = candidate;
            }
        }
        if (window != 0 || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the program is still starting
    }
    if (window == 0) {
        XCloseDisplay(display);
        return 1;
    }
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return PressKeys(names);
}

int KeyDialog(long pid, int seconds, const std::vector<std::string>& names) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() <= deadline) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        // Up to the top-level window that holds it.
        for (Window window = focus; window > PointerRoot && !found;) {
            if (WindowPid(display, window) == pid) {
                found = WindowTitle(display, window) != "Orvilant";
                break;
            }
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
                break;
            }
            if (children != nullptr) {
                XFree(children);
            }
            window = parent == root ? 0 : parent;
        }
        if (!found) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the dialog is still opening
        }
    }
    XCloseDisplay(display);
    return found ? PressKeys(names) : 1;
}

// Types the text through XTest: each character's key, with Shift where the keymap gives the
// character only shifted.
int Type(const std::string& text) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    orv::testing::XTestKeys keys;
    int status = keys.IsAvailable() ? 0 : 2;
    for (const char c : text) {
        if (status != 0) {
            break;
        }
        const std::string name(1, c);
        KeySym sym = XStringToKeysym(name.c_str());
        switch (c) {
        case '/':
            sym = XK_slash;
            break;
        case '.':
            sym = XK_period;
            break;
        case '-':
            sym = XK_minus;
            break;
        case '_':
            sym = XK_underscore;
            break;
        case ' ':
            sym = XK_space;
            break;
        default:
            break;
        }
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code == 0) {
            status = 2;
            break;
        }
        const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
        status = (shifted ? keys.Chord({XK_Shift_L, sym}) : keys.Press(sym)) ? 0 : 2;
    }
    XCloseDisplay(display);
    return status;
}

// Asks `check` every 50 ms until it answers true or the seconds have passed; its last answer.
bool PollUntil(int seconds, const std::function<bool()>& check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (check()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // what is awaited is still coming
    }
}

int WaitTitle(long pid, int seconds, const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    const bool found = PollUntil(seconds, [&] {
        std::vector<Window> shown;
        ShownWindows(display, pid, shown);
        return std::any_of(shown.begin(), shown.end(),
                           [&](Window window) { return WindowTitle(display, window) == title; });
    });
    XCloseDisplay(display);
    return found ? 0 : 1;
}

int KeyPopup(long pid, int seconds, const std::vector<std::string>& names) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    const bool shown = PollUntil(seconds, [&] {
        std::vector<Window> windows;
        ShownWindows(display, pid, windows);
        return std::any_of(windows.begin(), windows.end(), [&](Window window) {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, window, &attributes) != 0 &&
                   attributes.override_redirect != 0;
        });
    });
    XCloseDisplay(display);
    return shown ? PressKeys(names) : 1;
}

int Titles(long pid) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    std::vector<Window> shown;
    ShownWindows(display, pid, shown);
    for (const Window window : shown) {
        std::printf("%s\n", WindowTitle(display, window).c_str());
    }
    XCloseDisplay(display);
    return 0;
}

// The screen as RGB bytes.
std::string Screen(Display* display, int* width, int* height) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    *width = attributes.width;
    *height = attributes.height;
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    std::string rgb;
    if (image == nullptr) {
        return rgb;
    }
    rgb.reserve(static_cast<size_t>(attributes.width) * static_cast<size_t>(attributes.height) * 3);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb.push_back(static_cast<char>((pixel >> 16U) & 0xFFU));
            rgb.push_back(static_cast<char>((pixel >> 8U) & 0xFFU));
            rgb.push_back(static_cast<char>(pixel & 0xFFU));
        }
    }
    XDestroyImage(image);
    return rgb;
}

// Writes the screen once it stopped changing (the windows are drawn), at most after ten seconds.
int Shot(const char* path) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    int width = 0;
    int height = 0;
    std::string screen = Screen(display, &width, &height);
    for (int look = 0; look < 20; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::string again = Screen(display, &width, &height);
        const bool settled = again == screen;
        screen = std::move(again);
        if (settled) {
            break;
        }
    }
    XCloseDisplay(display);
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr || screen.empty()) {
        return 2;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    std::fwrite(screen.data(), 1, screen.size(), out);
    std::fclose(out);
    return 0;
}

int WaitLine(const std::string& path, const std::string& text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            std::string content;
            char buffer[4096];
            for (size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
                content.append(buffer, got);
            }
            std::fclose(file);
            if (content.find(text) != std::string::npos) {
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 1;
}

int KillInWrite(const std::string& folder, const std::string& name, pid_t pid, int seconds) {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_ATTRIB | IN_MODIFY) < 0) {
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool marked = false;
    std::vector<char> buffer(1U << 16U);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0) {
            continue;
        }
        const ssize_t got = ::read(watch, buffer.data(), buffer.size());
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            const std::string entry = event->len > 0 ? event->name : "";
            if ((event->mask & IN_ATTRIB) != 0 && entry == name && !marked) {
                marked = true;
                std::printf("marked %s\n", entry.c_str());
            } else if (marked && (event->mask & IN_MODIFY) != 0 && entry == name) {
                ::kill(pid, SIGKILL);
                std::printf("killed in the write of %s\n", name.c_str());
                return 0;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    std::printf("no write in place seen\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    orv::testing::IgnoreVanishedWindows();
    if (args.size() >= 4 && args[0] == "key") {
        return Key(std::atol(args[1].c_str()), std::atoi(args[2].c_str()), {args.begin() + 3, args.end()});
    }
    if (args.size() >= 4 && args[0] == "key-dialog") {
        return KeyDialog(std::atol(args[1].c_str()), std::atoi(args[2].c_str()),
                         {args.begin() + 3, args.end()});
    }
    if (args.size() >= 4 && args[0] == "key-popup") {
        return KeyPopup(std::atol(args[1].c_str()), std::atoi(args[2].c_str()),
                        {args.begin() + 3, args.end()});
    }
    if (args.size() >= 2 && args[0] == "press") {
        return PressKeys({args.begin() + 1, args.end()});
    }
    if (args.size() == 2 && args[0] == "type") {
        return Type(args[1]);
    }
    if (args.size() == 4 && args[0] == "wait-title") {
        return WaitTitle(std::atol(args[1].c_str()), std::atoi(args[2].c_str()), args[3]);
    }
    if (args.size() == 2 && args[0] == "titles") {
        return Titles(std::atol(args[1].c_str()));
    }
    if (args.size() == 2 && args[0] == "shot") {
        return Shot(args[1].c_str());
    }
    if (args.size() == 4 && args[0] == "wait-line") {
        return WaitLine(args[1], args[2], std::atoi(args[3].c_str()));
    }
    if (args.size() == 5 && args[0] == "kill-in-write") {
        return KillInWrite(args[1], args[2], static_cast<pid_t>(std::atol(args[3].c_str())),
                           std::atoi(args[4].c_str()));
    }
    return 2;
}
