#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// quenvar-sim started by a test with options of its own, on its own
// pseudo-terminal; ended (by its process id) when the object goes.
class SimulatorChild {
public:
    explicit SimulatorChild(const std::vector<std::string>& args);
    ~SimulatorChild();
    SimulatorChild(const SimulatorChild&) = delete;
    SimulatorChild& operator=(const SimulatorChild&) = delete;

    // The pseudo-terminal's slave path; empty when the simulator did not start.
    const std::string& SlavePath() const { return m_slavePath; }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    std::string m_slavePath;
};
