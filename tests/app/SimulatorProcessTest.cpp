// Running the simulator as a child: its first line, its end, and the ways it
// can fail to start. Small shell scripts stand in for the simulator.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/CSimulatorProcess.h"

namespace {

namespace fs = std::filesystem;

class SimulatorProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar-simproc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Returns the full path of a runnable script; the name may hold subdirectories, as in
    // "bin/quenvar-sim", but these must exist already.
    std::string Script(const std::string& name, const std::string& body) {
        const fs::path path = dir / name;
        // The temporary stream is closed at the end of this statement, so the script is complete,
        // and no longer open for writing, before it is run.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    // Signal 0 only asks whether the process exists. A child that ended but was not waited for
    // still counts, so false also shows that it was reaped.
    static bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

    fs::path dir;
};

TEST_F(SimulatorProcessTest, ReadsTheDevicePathAndEndsTheChild) {
    CSimulatorProcess sim;
    // exec puts sleep in the shell's place under the same pid, so ending that pid leaves no
    // sleeper behind.
    ASSERT_TRUE(sim.Start(Script("sim", "echo /dev/null\nexec sleep 30"))) << sim.Error();
    EXPECT_EQ(sim.SlavePath(), "/dev/null");
    const pid_t pid = sim.Pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Alive(pid));
    sim.Stop();
    EXPECT_FALSE(Alive(pid));  // ended and reaped
    EXPECT_EQ(sim.Pid(), -1);
}

TEST_F(SimulatorProcessTest, AChildIgnoringTermIsKilled) {
    CSimulatorProcess sim;
    // The trap is set before the path is printed, so TERM is already ignored once the path has
    // been read.
    ASSERT_TRUE(
        sim.Start(Script("stubborn", "trap '' TERM\necho /dev/null\nwhile :; do sleep 1; done")))
        << sim.Error();
    const pid_t pid = sim.Pid();
    sim.Stop();
    EXPECT_FALSE(Alive(pid));
}

struct StartFailure {
    const char* name;
    const char* body;  // nullptr: no such program
    // Only a part of the expected message.
    const char* error;
};

// Test names show the case's name, not its bytes.
void PrintTo(const StartFailure& c, std::ostream* os) {
    *os << c.name;
}

class SimulatorStartFailureTest : public SimulatorProcessTest,
                                  public ::testing::WithParamInterface<StartFailure> {};

TEST_P(SimulatorStartFailureTest, FailsWithAReasonAndLeavesNoChild) {
    const StartFailure& sf = GetParam();
    const std::string program =
        sf.body ? Script("sim", sf.body) : (dir / "no-such-program").string();
    CSimulatorProcess sim;
    // The limit of 300 ms keeps the silent case short; the number is also in that case's expected
    // text, so change both together.
    EXPECT_FALSE(sim.Start(program, 300));
    EXPECT_NE(sim.Error().find(sf.error), std::string::npos) << sim.Error();
    EXPECT_EQ(sim.Pid(), -1);
    EXPECT_TRUE(sim.SlavePath().empty());
}

// A missing program gives the same reason as one that exits at once. /tmp is absolute and exists
// but is a directory, while dev/null lacks the leading slash. The names become part of the test
// names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Failures, SimulatorStartFailureTest,
    ::testing::Values(StartFailure{"NoSuchProgram", nullptr, "ended before"},
                      StartFailure{"EndsAtOnce", "exit 0", "ended before"},
                      StartFailure{"SilentTooLong", "exec sleep 30", "within 300 ms"},
                      StartFailure{"NotADevice", "echo /tmp\nexec sleep 30", "no terminal device"},
                      StartFailure{"RelativePath", "echo dev/null\nexec sleep 30",
                                   "no terminal device"}),
    [](const ::testing::TestParamInfo<StartFailure>& info) { return info.param.name; });

// The places are filled from the last choice to the first, so each new script has to displace the
// answer before it: bin, then build/sim, then build/app.
TEST_F(SimulatorProcessTest, FindLooksBesideTheProgramThenInTheBuildTreeThenInBinDir) {
    const fs::path app = dir / "build" / "app";
    const fs::path simDir = dir / "build" / "sim";
    const fs::path bin = dir / "bin";
    for (const fs::path& d : {app, simDir, bin}) {
        fs::create_directories(d);
    }
    const std::string self = (app / "quenvar").string();
    EXPECT_EQ(CSimulatorProcess::Find(self, bin.string()), "");

    Script("bin/quenvar-sim", "exit 0");
    EXPECT_EQ(CSimulatorProcess::Find(self, bin.string()), (bin / "quenvar-sim").string());
    Script("build/sim/quenvar-sim", "exit 0");
    EXPECT_EQ(CSimulatorProcess::Find(self, bin.string()), (simDir / "quenvar-sim").string());
    Script("build/app/quenvar-sim", "exit 0");
    EXPECT_EQ(CSimulatorProcess::Find(self, bin.string()), (app / "quenvar-sim").string());

    // A file that cannot run does not count, and neither does a relative place.
    fs::permissions(app / "quenvar-sim", fs::perms::owner_read | fs::perms::owner_write);
    // The copy in build/app is still there but has lost its execute bit, so the search falls
    // through to build/sim.
    EXPECT_EQ(CSimulatorProcess::Find(self, bin.string()), (simDir / "quenvar-sim").string());
    EXPECT_EQ(CSimulatorProcess::Find("quenvar", ""), "");
}

}  // namespace
