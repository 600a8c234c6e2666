#pragma once

// An Xvfb server of a benchmark's own, on a display it chooses itself, with or without OpenGL (GLX,
// Mesa's software renderer, as under VNC or in a virtual machine). A window that draws through OpenGL
// costs there what it costs a user without a GPU driver; the offscreen platform never has OpenGL and
// cannot show it.

#include <string>

#include <sys/types.h>

namespace orv::bench {

enum class XServerGl { kGlx, kNoGlx };

class OwnXServer {
public:
    // Starts the server and waits until it names its display (within a minute, as the program's X
    // tests wait for theirs).
    explicit OwnXServer(XServerGl gl);
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    bool IsUp() const { return !m_display.empty(); }
    // ":N", or empty when the server did not start.
    const std::string& Display() const { return m_display; }
    // Why there is no server.
    const std::string& Failure() const { return m_failure; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_failure;
};

} // namespace orv::bench
