/*
 * Gives the TTFF tests their input and their hold on the system: NMEA sentences with checksums,
 * child processes, files and temporary folders. Both sentence builders pass each body through
 * Nmea. Spawn returns at once with a pid, which WaitExit then reaps or kills, polling through
 * WaitUntil; RunCommand instead blocks until the command has ended.
 */
#include "TtffTestSupport.h"

#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// XORs the bytes between $ and *, neither included. The body must be plain ASCII, because each
// byte is widened to one UTF-16 unit.
std::u16string Nmea(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body) {
        sum ^= static_cast<unsigned char>(c);
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    const std::string line = "$" + body + tail;
    return std::u16string(line.begin(), line.end());
}

namespace {

// Minutes wrap within the hour, which stays 12: second 75 gives 120115.000.
std::string Time(int second) {
    char text[16];
    std::snprintf(text, sizeof text, "12%02d%02d.000", second / 60 % 60, second % 60);
    return text;
}

}  // namespace

std::vector<std::u16string> NoFixSecond(int second) {
    return {Nmea("GPGGA," + Time(second) + ",,,,,0,00,,,M,,M,,0000"),
            Nmea("GPGSA,A,1,,,,,,,,,,,,,,,"), Nmea("GPGSV,1,1,03,01,40,083,,02,17,308,,03,07,344,"),
            Nmea("GPRMC," + Time(second) + ",V,,,,,,,010624,,,N")};
}

std::vector<std::u16string> FixSecond(int second, const std::string& talker) {
    return {Nmea(talker + "GGA," + Time(second) + ",4807.0380,N,01131.0020,E,1,07,1.3,545.4,M,47.6,M,,0000"),
            Nmea(talker + "GSA,A,3,01,02,03,04,05,06,07,,,,,,2.1,1.3,1.6"),
            Nmea(talker + "GSV,2,1,08,01,40,083,41,02,17,308,38,03,07,344,30,04,55,120,44"),
            Nmea(talker + "RMC," + Time(second) + ",A,4807.0380,N,01131.0020,E,0.10,54.70,010624,,,A")};
}

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n = 0;
    // Reading to the end comes before pclose, which closes the pipe and would cut off a child
    // still writing.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    const int rc = pclose(pipe);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string MakeTempFolder(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/quenvar-" + name + "-XXXXXX";
    // mkdtemp replaces the six X in place, so templ holds the real path afterwards.
    if (!mkdtemp(templ.data())) {
        return {};
    }
    return templ;
}

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// argv[0] must be a path to the program, since execv does not search PATH.
Background Spawn(const std::vector<std::string>& argv, const std::string& outputPath,
                 const std::vector<std::string>& env) {
    Background b;
    b.outputPath = outputPath;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
        for (const std::string& e : env) {
            putenv(const_cast<char*>(e.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv failed. _exit skips the exit handlers and buffered output copied
        // from the parent, which exit would run and flush a second time.
        _exit(127);
    }
    b.pid = pid;
    return b;
}

bool WaitUntil(const std::function<bool()>& ready, double timeoutSeconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(timeoutSeconds));
    // The predicate is asked at least once, even with a timeout of zero.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int WaitExit(int pid, double timeoutSeconds) {
    int status = 0;
    // WNOHANG gives 0 while the child runs and its pid once, when it is reaped, so call this once
    // per child.
    const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                 timeoutSeconds);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link counts even if its target is gone.
    return lstat(path.c_str(), &st) == 0;
}
