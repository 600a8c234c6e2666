#pragma once

// Stops the simulator's process until released (at the latest when the holder goes): what a driver
// sends meanwhile waits in the loopback socket, and no reply can come, however slow the machine. No
// control call may be made on the simulator while it is held: it would wait for an answer that cannot
// come.

#include <sys/types.h>

namespace orv::test {

class ScpiSimulatorProcess;

class HeldScpiSimulator {
public:
    // Throws std::runtime_error when the simulator has no process or cannot be stopped.
    explicit HeldScpiSimulator(const ScpiSimulatorProcess& sim);
    ~HeldScpiSimulator();
    HeldScpiSimulator(const HeldScpiSimulator&) = delete;
    HeldScpiSimulator& operator=(const HeldScpiSimulator&) = delete;

    void Release();

private:
    pid_t m_pid;
};

} // namespace orv::test
