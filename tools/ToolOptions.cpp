/*
 * Turns command-line words into checked values and holds the signal and polling helpers of the
 * tools. CToolArguments::Next hands the tool its own options one at a time and settles --help,
 * --version, --baud and --receiver itself through ReceiverOption. An end or a refusal is kept in
 * m_exit, so a caller whose loop over Next has finished must look at ExitStatus before going on.
 */
#include "tools/ToolOptions.h"

#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/CPortState.h"
#include "platform/CPosixSerialLayer.h"
#include "receivers/ReceiverFamily.h"

bool CToolArguments::Next(std::string& option, const char*& value) {
    if (m_exit || !m_words.Next()) {
        return false;
    }
    option = m_words.Name();
    if (m_words.Is({"--version", "--help", "-h"}) && !m_words.TakeNoValue()) {
        Usage(m_words.Error());
        return false;
    }
    if (option == "--version") {
        std::printf("%s " QUENVAR_VERSION "\n", m_program);
        m_exit = 0;
        return false;
    }
    if (option == "--help" || option == "-h") {
        std::fputs(m_usage, stdout);
        m_exit = 0;
        return false;
    }
    bool known = m_words.Is({"--baud", "--receiver"});
    for (const std::string& name : m_options) {
        known = known || option == name;
    }
    if (!known) {
        Usage(m_words.Unknown());
        return false;
    }
    if (!m_words.TakeValue(m_value)) {
        Usage(m_words.Error());
        return false;
    }
    value = m_value.c_str();
    // Three outcomes: nothing means the option is the tool's own, an empty string that it was
    // taken, other text why it is refused.
    if (const auto refused = ToolOptions::ReceiverOption(option, value, m_receiver)) {
        if (!refused->empty()) {
            Usage(*refused);
            return false;
        }
        // A taken option is not shown to the caller; the call goes on to the next word, which
        // overwrites m_value.
        return Next(option, value);
    }
    return true;
}

int CToolArguments::Usage(const std::string& why) {
    m_exit = CArgumentReader::Refuse(m_program, why);
    return kUsage;
}

namespace ToolOptions {

bool ToNumber(const char* text, double lo, double hi, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // strtod also reads "nan" and "inf". NaN would slip through both range comparisons, so
    // isfinite has to refuse it.
    if (end == text || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

bool ToWhole(const char* text, double lo, double hi, double& out) {
    const std::string t = text;
    // Nine digits at most keep the value, up to 999999999, exact in a double and within a 32-bit
    // int.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const double v = std::strtod(text, nullptr);
    if (v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

std::optional<std::string> ReceiverOption(const std::string& option, const char* value,
                                          CReceiverSession::Receiver& receiver) {
    if (option == "--baud") {
        double v = 0;
        unsigned speed = 0;
        if (std::string(value) == "auto") {
            // Speed 0 stands for auto.
            receiver.baud = 0;
        } else if (!ToWhole(value, 1, 4000000, v) ||
                   !CPosixSerialLayer::BaudToSpeed(static_cast<int>(v), speed)) {
            return "--baud needs auto or a serial speed such as 9600, 38400 or 115200";
        } else {
            receiver.baud = static_cast<int>(v);
        }
        return std::string();
    }
    if (option == "--receiver") {
        receiver.family = FamilyFromWord(value);
        if (!receiver.family && std::string(value) != "auto") {
            return "--receiver takes auto, sirf, mtk or ublox";
        }
        return std::string();
    }
    return std::nullopt;
}

std::string OpenFailure(const std::string& path, const std::string& error) {
    // Only the general message gets a cause added; a more exact one passes unchanged.
    if (error != "cannot open " + path) {
        return error;
    }
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still exists here and goes on to
    // Examine.
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        return error + ": no such file";
    }
    const CPortState state = CPosixSerialLayer::Examine(path);
    return state.IsFree() ? error : error + ": " + state.Text();
}

void CatchStopSignals(void (*handler)(int), std::initializer_list<int> signals) {
    // The zeroed flags leave SA_RESTART off, so a signal can interrupt a blocking call.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int signal : signals) {
        sigaction(signal, &action, nullptr);
    }
}

void PollSessions(const std::vector<CReceiverSession*>& sessions, int ms) {
    std::vector<pollfd> fds;
    for (const CReceiverSession* s : sessions) {
        fds.push_back({s->WakeFd(), POLLIN, 0});
    }
    poll(fds.data(), fds.size(), ms);
    // Sessions are polled whatever poll returned, a timeout or an interrupting signal included.
    for (CReceiverSession* s : sessions) {
        s->Poll();
    }
}

}  // namespace ToolOptions
