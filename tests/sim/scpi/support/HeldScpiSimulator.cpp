#include "tests/sim/scpi/support/HeldScpiSimulator.h"

#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"

#include <csignal>
#include <stdexcept>

namespace orv::test {

HeldScpiSimulator::HeldScpiSimulator(const ScpiSimulatorProcess& sim) : m_pid(sim.GetProcessId()) {
    // A simulator that did not start has no process: a signal to -1 or 0 would reach others.
    if (m_pid <= 0) {
        m_pid = -1;
        throw std::runtime_error("no simulator process to hold");
    }
    if (kill(m_pid, SIGSTOP) != 0) {
        m_pid = -1;
        throw std::runtime_error("the simulator could not be held");
    }
}

HeldScpiSimulator::~HeldScpiSimulator() {
    Release();
}

void HeldScpiSimulator::Release() {
    if (m_pid > 0) {
        kill(m_pid, SIGCONT);
        m_pid = -1;
    }
}

} // namespace orv::test
