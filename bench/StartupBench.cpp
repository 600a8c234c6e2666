// Process start until the program's window is on the screen and painted, for the program on its
// built-in device lists ("-NoSA", no hardware) against an empty QApplication + QMainWindow program,
// both started in the same run on one Xvfb server: once on a server with OpenGL (GLX, Mesa's software
// renderer, as under VNC or in a virtual machine) and once on one without GLX (Qt then takes EGL),
// so that a window drawing through OpenGL shows in the figures. A window counts as painted once the pixel
// near its top-left corner differs from the bare screen's (a freshly mapped window shows what lies below it
// until the program draws). Each window is then closed as a window manager would and the process
// awaited; only the start is timed. The counter "mapped" is the mean time until the window was mapped.
//
// The program's starts alternate with those of the empty window and of the same window with one label
// (the fonts' set-up and first text, which any window with words pays and the empty one does not), so
// that the ratios compare starts made under the same load. ORV_BENCH_START_HOME names a home left by an
// earlier session (its data, config and cache folders), copied in before the first start.

#include "bench/support/BenchRun.h"
#include "bench/support/BenchScratchFolder.h"
#include "bench/support/Median.h"
#include "bench/support/OwnXServer.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Server {
    explicit Server(orv::bench::XServerGl gl) : own(gl) {
        if (!own.IsUp()) {
            failure = own.Failure();
            return;
        }
        connection = XOpenDisplay(own.Display().c_str());
        if (connection == nullptr) {
            failure = "Xvfb named display " + own.Display() + " but refused the connection";
            return;
        }
        XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
    }
    ~Server() {
        if (connection != nullptr) {
            XCloseDisplay(connection);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    orv::bench::OwnXServer own;
    Display* connection = nullptr;
    std::string failure; // why there is no connection
};

using orv::bench::XServerGl;
constexpr int kServerKinds = 2;

std::array<std::unique_ptr<Server>, kServerKinds>& Servers() {
    static std::array<std::unique_ptr<Server>, kServerKinds> servers;
    return servers;
}

// Started on first use and kept for every benchmark on that kind of server.
Server& GetServer(XServerGl gl) {
    std::unique_ptr<Server>& server = Servers()[static_cast<size_t>(gl)];
    if (server == nullptr) {
        server = std::make_unique<Server>(gl);
    }
    return *server;
}

void StopServers() {
    for (std::unique_ptr<Server>& server : Servers()) {
        server.reset();
    }
}

std::string Title(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// Waits for a window titled "Orvilant" to be mapped; 0 when none came within the time.
Window WaitForWindow(Display* display, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const int fd = ConnectionNumber(display);
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && Title(display, event.xmap.window) == "Orvilant") {
                return event.xmap.window;
            }
        }
        fd_set read;
        FD_ZERO(&read);
        FD_SET(fd, &read);
        timeval wait{0, 20000};
        ::select(fd + 1, &read, nullptr, nullptr, &wait);
    }
    return 0;
}

unsigned long PixelAt(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

// Waits until the window's pixel at (8, 8) is no longer the bare screen's; false when it stayed so.
bool WaitForPaint(Display* display, Window window, unsigned long bare, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (PixelAt(display, window, 8, 8) != bare) {
            return true;
        }
        const timespec pause{0, 500000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

void CloseWindow(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// A program the benchmark starts: its path and arguments.
struct Program {
    std::string path;
    std::vector<std::string> arguments;
};

// The times of one start; nothing when the window never came, was never painted or the program did
// not end with 0 (`failure` then says which).
struct StartTimes {
    double mappedSeconds = 0.0;
    double paintedSeconds = 0.0;
};

std::optional<StartTimes> TimeOneStart(Server& server, const fs::path& home, const Program& program,
                                       unsigned long bare, std::string& failure) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("DISPLAY", server.own.Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
        ::setenv("ORV_MACHINE_SETTINGS", ORV_SOURCE_DIR "/resources/machine.settings", 1);
        ::setenv("ORV_VISA_LIBRARIES", "", 1);
        ::setenv("ORV_VISA_RESOURCES", "", 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv{const_cast<char*>(program.path.c_str())};
        for (const std::string& argument : program.arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.path.c_str(), argv.data());
        ::_exit(127);
    }
    const Window window = WaitForWindow(server.connection, std::chrono::seconds(30));
    const auto mapped = std::chrono::steady_clock::now();
    if (window == 0 || !WaitForPaint(server.connection, window, bare, std::chrono::seconds(30))) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        failure = program.path + ": the window did not appear or was never painted";
        return std::nullopt;
    }
    const auto painted = std::chrono::steady_clock::now();
    CloseWindow(server.connection, window);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = program.path + ": the program did not end with 0";
        return std::nullopt;
    }
    return StartTimes{std::chrono::duration<double>(mapped - started).count(),
                      std::chrono::duration<double>(painted - started).count()};
}

using orv::bench::Median;

const Program& EmptyWindow() {
    static const Program program{ORV_EMPTY_PROGRAM_PATH, {}};
    return program;
}
const Program& LabelWindow() {
    static const Program program{ORV_EMPTY_PROGRAM_PATH, {"--label"}};
    return program;
}

// The program's start, each one beside a start of the empty window and one of the window with a
// label, in turns whose order rotates: on a machine whose load changes from second to second, a
// ratio of figures taken minutes apart says more about the load than about the program. The time
// reported is the program's; "ratio" is the median of its starts over the median of the empty
// window's in the same run, "label_ratio" the same over the window with one label.
void StartToWindow(benchmark::State& state, XServerGl kind, const Program& program) {
    Server& server = GetServer(kind);
    if (server.connection == nullptr) {
        // No server is no fault of the program's start: nothing is measured, nothing failed.
        orv::bench::SkipBenchmark(state, server.failure);
        return;
    }
    const orv::bench::BenchScratchFolder scratch("orv-bench-start");
    const fs::path& home = scratch.Path();
    for (const char* sub : {"data", "config", "cache", "run", "tmp"}) {
        fs::create_directories(home / sub);
    }
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    // A home left by an earlier session (ORV_BENCH_START_HOME: its data, config and cache folders),
    // for the start that follows one in which the user opened views.
    // Only those: the session's run-time folder holds its pipes and sockets, which are no files to copy.
    if (const char* earlier = std::getenv("ORV_BENCH_START_HOME"); earlier != nullptr && *earlier != '\0') {
        for (const char* sub : {"data", "config", "cache"}) {
            std::error_code error;
            if (!fs::exists(fs::path(earlier) / sub, error)) {
                continue;
            }
            fs::copy(fs::path(earlier) / sub, home / sub,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
            if (error) {
                state.SkipWithError(("ORV_BENCH_START_HOME could not be copied: " + error.message()).c_str());
                return;
            }
        }
    }
    // The bare screen where the window's corner will be (no window is mapped between the runs).
    const unsigned long bare = PixelAt(server.connection, DefaultRootWindow(server.connection), 8, 8);
    const std::array<const Program*, 3> turn{&program, &EmptyWindow(), &LabelWindow()};
    std::array<std::vector<double>, 3> painted;
    double mappedSeconds = 0.0;
    size_t rotation = 0;
    for (auto _ : state) {
        std::array<double, 3> seconds{};
        for (size_t i = 0; i < turn.size(); ++i) {
            const size_t which = (rotation + i) % turn.size();
            std::string failure;
            const std::optional<StartTimes> times = TimeOneStart(server, home, *turn[which], bare, failure);
            if (!times) {
                state.SkipWithError(failure.c_str());
                return;
            }
            seconds[which] = times->paintedSeconds;
            if (which == 0) {
                mappedSeconds += times->mappedSeconds;
            }
        }
        ++rotation;
        for (size_t i = 0; i < turn.size(); ++i) {
            painted[i].push_back(seconds[i]);
        }
        state.SetIterationTime(seconds[0]);
    }
    if (state.iterations() > 0) {
        state.counters["mapped_ms"] = 1000.0 * mappedSeconds / static_cast<double>(state.iterations());
        state.counters["median_ms"] = 1000.0 * Median(painted[0]);
        state.counters["empty_ms"] = 1000.0 * Median(painted[1]);
        state.counters["label_ms"] = 1000.0 * Median(painted[2]);
        state.counters["ratio"] = Median(painted[0]) / Median(painted[1]);
        state.counters["label_ratio"] = Median(painted[0]) / Median(painted[2]);
    }
}

void BM_StartToWindow_Orvilant(benchmark::State& state, XServerGl kind) {
    StartToWindow(state, kind, Program{ORV_PROGRAM_PATH, {"-NoSA"}});
}

BENCHMARK_CAPTURE(BM_StartToWindow_Orvilant, glx, XServerGl::kGlx)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_StartToWindow_Orvilant, no_glx, XServerGl::kNoGlx)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    orv::bench::RunSpecifiedBenchmarksFailingOnError();
    benchmark::Shutdown();
    StopServers();
    return orv::bench::BenchExitStatus();
}
