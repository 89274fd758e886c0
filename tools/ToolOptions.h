#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "session/CReceiverSession.h"
#include "tools/CArgumentReader.h"

// What the headless tools that watch receivers (quenvar-ttff,
// quenvar-compare) read and do alike: their options, their stop signals,
// the waiting for their sessions.

// The options of the command line, each with its value (after '=' or the
// next word): --help and --version are answered, --baud and --receiver are
// read into the receiver given, an option not among `options`, a missing
// value or a value refused is a usage error (the reason and the pointer to
// --help on standard error).
class CToolArguments {
public:
    static constexpr int kUsage = 2;

    // program: "quenvar-ttff"; usage: the --help text; options: the tool's
    // own options, each taking a value (--baud and --receiver are known).
    CToolArguments(const char* program, const char* usage, int argc, char** argv,
                   CReceiverSession::Receiver& receiver,
                   std::initializer_list<const char*> options)
        : m_program(program),
          m_usage(usage),
          m_words(argc, argv),
          m_receiver(receiver),
          m_options(options.begin(), options.end()) {}

    // The next option and its value; false at the end or when the tool is to
    // end with ExitStatus (after --help, --version or a usage error). The
    // value stays valid until the next call.
    bool Next(std::string& option, const char*& value);
    // Says why the command line is wrong, and to try --help; kUsage.
    int Usage(const std::string& why);
    // Set when the tool is to end now: 0 after --help or --version, kUsage
    // after a usage error.
    const std::optional<int>& ExitStatus() const { return m_exit; }

private:
    const char* m_program;
    const char* m_usage;
    CArgumentReader m_words;
    CReceiverSession::Receiver& m_receiver;
    std::vector<std::string> m_options;
    std::string m_value;
    std::optional<int> m_exit;
};

namespace ToolOptions {

// A number from lo to hi, the whole text read (strtod's forms).
bool ToNumber(const char* text, double lo, double hi, double& out);
// A whole decimal number (digits only: no sign, no 0x, no exponent).
bool ToWhole(const char* text, double lo, double hi, double& out);

// --baud N|auto and --receiver auto|sirf|mtk|ublox into `receiver`. Nothing
// when `option` is neither; else the reason it is refused, empty when taken.
std::optional<std::string> ReceiverOption(const std::string& option, const char* value,
                                          CReceiverSession::Receiver& receiver);

// Why the port at `path` did not open, as the port list says it:
// "cannot open /dev/ttyUSB0: in use by process 812 (gpsd)", "...: no such
// file", "...: not a serial device". `error` is what the session said.
std::string OpenFailure(const std::string& path, const std::string& error);

// Sets `flag`-raising handling of each signal (SIGINT, SIGTERM, ...).
void CatchStopSignals(void (*handler)(int), std::initializer_list<int> signals);

// Waits up to `ms` for any session's reader to wake it, then polls them all.
void PollSessions(const std::vector<CReceiverSession*>& sessions, int ms);

}  // namespace ToolOptions
