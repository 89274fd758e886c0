#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/CsvRecords.h"
#include "ttff/CTtffCampaign.h"

// A sentence with its checksum and line ending: Nmea("GPRMC,...") is
// "$GPRMC,...*hh\r\n", as a line handed to the sink.
std::u16string Nmea(const std::string& body);

// A clock the test moves by hand.
struct FakeClock {
    double now = 100.0;
    std::int64_t wallMs = 1717243200000;  // 2024-06-01T12:00:00Z
    CTtffMeter::Clock Monotonic() {
        return [this] { return now; };
    }
    CTtffMeter::WallClock Wall() {
        return [this] { return wallMs + static_cast<std::int64_t>((now - 100.0) * 1000.0); };
    }
};

// Records the resets asked for; can be made to fail.
class RecordingSender : public ITtffResetSender {
public:
    std::optional<SentCommand> SendReset(ResetKind kind) override {
        sent.push_back(kind);
        if (fail) {
            return std::nullopt;
        }
        SentCommand command;
        command.text = std::string("reset ") + ResetKindName(kind);
        command.family = ReceiverFamily::Sirf;
        command.reset = kind;
        return command;
    }
    bool FamilyKnown() const override { return known; }
    void SendIdentify() override { ++identifies; }
    std::vector<ResetKind> sent;
    bool fail = false;
    bool known = true;
    int identifies = 0;
};

// One second of a receiver without a fix / with one, in the order SiRF sends:
// GGA, GSA, GSV, RMC. `second` gives the time stamp 12:00:ss.
std::vector<std::u16string> NoFixSecond(int second);
std::vector<std::u16string> FixSecond(int second, const std::string& talker = "GP");

// Runs a shell command; returns its standard output, status gets the exit status.
std::string RunCommand(const std::string& command, int* status);
std::string ReadFile(const std::string& path);
// A new empty folder under the test temporary directory.
std::string MakeTempFolder(const std::string& name);

// A program started in the background, its standard output going to a file.
struct Background {
    int pid = -1;
    std::string outputPath;
};
Background Spawn(const std::vector<std::string>& argv, const std::string& outputPath,
                 const std::vector<std::string>& env = {});
// Waits for it to end; its exit status, or -1 when it did not end in time
// (then it is killed) or ended by a signal.
int WaitExit(int pid, double timeoutSeconds);
// Waits (up to the timeout) until the predicate holds; false when it never did.
bool WaitUntil(const std::function<bool()>& ready, double timeoutSeconds = 30.0);
bool FileExists(const std::string& path);
