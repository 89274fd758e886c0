// quenvar-compare: receivers beside a reference on one antenna, without a
// window. Each receiver is compared with the reference for a stretch of time
// once all have a fix: C/N0 signal by signal, per constellation and overall,
// and the distance of the fixes; with limits given, PASS or FAIL per receiver.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compare/CReceiverComparison.h"
#include "compare/CompareReport.h"
#include "compare/CompareVerdict.h"
#include "fix/FixText.h"
#include "nmea/GnssNumbering.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "receivers/ReceiverFamily.h"
#include "session/CReceiverSession.h"
#include "tools/IsFolder.h"
#include "tools/ToolOptions.h"
#include "ttff/TtffJson.h"

namespace {

// Port errors return this status too, both a port that does not open and a session that gives up
// during the run.
constexpr int kUsage = CToolArguments::kUsage;

// Set by the signal handler and read by the loop in main. The handler does nothing else, as little
// more is allowed inside one; closing ports and printing wait until the loop has ended.
std::atomic<bool> g_bStop{false};

void OnSignal(int) {
    g_bStop = true;
}

// The figures here are typed by hand and have to follow the code: the 300 s default is the initial
// value of timeout in main, and the exit statuses are main's return values. The text is printed
// with fputs, so a percent sign in it needs no doubling.
const char* kUsageText =
    "Usage: quenvar-compare [OPTION]... --port COMn=PATH... --reference COMn=PATH\n"
    "                       --duration S\n"
    "Compares receivers on one antenna (through a splitter) with a reference\n"
    "receiver: once every receiver has a fix, for S seconds, each satellite's C/N0\n"
    "against the reference's (only satellites both track at 10 degrees elevation or\n"
    "more count), per constellation and overall, and the distance of the fixes.\n"
    "\n"
    "  --port COMn=PATH       a receiver to judge (repeat for more)\n"
    "  --reference COMn=PATH  the reference receiver\n"
    "  --duration S           seconds of comparing\n"
    "  --timeout S            seconds to wait for every receiver's fix (default\n"
    "                         300); then the comparison starts with what there is\n"
    "  --max-cn0-delta DB     fail a receiver whose mean C/N0 differs from the\n"
    "                         reference's by more than DB, either way\n"
    "  --min-satellites N     fail a receiver with fewer satellites compared (a\n"
    "                         satellite on two bands counts once)\n"
    "  --max-distance M       fail a receiver whose median distance from the\n"
    "                         reference's fix is more than M metres\n"
    "  --baud N               the ports' speed: 9600 (the default), any speed a tty\n"
    "                         offers, or auto (tried in turn, 2 s each)\n"
    "  --receiver R           the receivers' family: sirf, mtk, ublox or auto (the\n"
    "                         default: each is asked and told by what it sends)\n"
    "  --csv FILE             write the comparison there as CSV\n"
    "  --json FILE            write it there as JSON\n"
    "  --logs DIR             write each receiver's log in DIR (made when missing):\n"
    "                         GPSLogFile_HHMMSS.txt as the window names its log,\n"
    "                         _2, _3, ... for the next; every line received and\n"
    "                         the marker lines of what was sent and of a reopen\n"
    "  --help                 show this text\n"
    "  --version              show the version\n"
    "\n"
    "An option's value follows it as a word or after '=' (--duration=60); an\n"
    "option given twice counts as given last, but --port adds a receiver each\n"
    "time and --reference is given once.\n"
    "Neither file replaces one that exists, nor does a log. On a terminal a\n"
    "progress line per receiver; otherwise one line per event. With limits, a\n"
    "line per receiver:\n"
    "  FAIL COM3: mean C/N0 -3.4 dB against COM1 (limit 2.0), 31 satellites\n"
    "A receiver whose time stamps never meet the reference's (its UTC off) is\n"
    "compared as its epochs arrive, and said: \"COM3's time stamps never match\n"
    "COM1's: its UTC is 29 min behind; compared as they arrive\".\n"
    "A receiver that sends no valid sentence is said to (on standard error);\n"
    "a receiver compared over no moment (the reference or it silent, no fix\n"
    "in time) is never passed. A run stopped by SIGINT or SIGTERM prints its\n"
    "figures but no verdict.\n"
    "Exit status: 0 every receiver passed (or, with no limits given, every one\n"
    "was compared), 1 a receiver failed, was compared over no moment, or the run\n"
    "was stopped (SIGINT, SIGTERM), 2 a usage or port error.\n";

struct PortArg {
    std::string name;  // COMn
    int number = 0;
    std::string path;
};

// Splits at the first '=', so a path may contain further ones: "COM3=/dev/ttyUSB0" gives COM3, 3
// and /dev/ttyUSB0. An empty path, a missing '=' or a number outside the table's range is refused,
// and out is then left as it was.
bool ParsePort(const std::string& text, PortArg& out) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq + 1 >= text.size()) {
        return false;
    }
    const std::string name = text.substr(0, eq);
    const int number = CPortTable::ParsePortName(std::u16string(name.begin(), name.end()));
    if (number < CPortTable::kFirstNumber || number > CPortTable::kLastNumber) {
        return false;
    }
    // The name is rebuilt from the number, so each message and report spells it the same way,
    // however it was typed.
    out = {"COM" + std::to_string(number), number, text.substr(eq + 1)};
    return true;
}

// NaN marks a figure for which there is no value and prints as "-". The text carries no unit,
// which is why the position line can use it for metres as well: 3.26 gives "3.3".
std::string Db(double v) {
    if (std::isnan(v)) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// "3D", "2D", "no fix"; "unknown" before the receiver said.
std::string ModeName(FixRecord::Mode mode) {
    return mode == FixRecord::Mode::Unknown ? "unknown" : FixText::Mode(mode);
}

// One receiver and what is said about it as it goes.
class Receiver : public IReceiverSessionEvents {
public:
    // m_port is declared before m_session because the session's arguments are read from it, port
    // itself having been moved from by then. The session is given this object's address for its
    // events, so a Receiver must stay where it was built; main keeps each one behind a unique_ptr.
    Receiver(PortArg port, CReceiverSession::Receiver receiver, ISerialLayer& layer,
             bool terminal)
        : m_port(std::move(port)),
          m_session(m_port.path, std::u16string(m_port.name.begin(), m_port.name.end()),
                    receiver, layer, CTtffMeter::SteadySeconds, CTtffMeter::SystemMs),
          m_bTerminal(terminal) {
        m_session.SetEvents(this);
        m_session.SetProgram("quenvar-compare " QUENVAR_VERSION);
        m_session.SetShownComName(m_port.name);
    }

    void OnLogStopped(const std::string& path, const std::string& reason) override {
        std::fprintf(stderr, "quenvar-compare: %s: log %s stopped: %s\n", m_port.name.c_str(),
                     path.c_str(), reason.c_str());
        // A log that stops does not end the comparison, but main reads this flag at the end and
        // then returns 1 even when the receivers passed.
        m_bLogFailed = true;
    }

    void OnState(SessionState state) override {
        // Only the first Ready ends the preparation; m_bReady stays set, so a later Ready is told
        // as a reopen and the check for a silent receiver is not repeated here.
        if (state == SessionState::Ready && !m_bReady) {
            m_bReady = true;
            Say(m_session.FamilyNote());
            const CReceiveCounters& heard = m_session.Received();
            // All three conditions are needed: the family was only assumed, and neither a valid
            // sentence nor a frame was counted. One of either shows that the speed is right.
            if (m_session.DescribeReceiver().source == FamilySource::Assumed &&
                heard.Sentences() == 0 && heard.Frames() == 0) {
                std::fprintf(stderr,
                             "quenvar-compare: %s: no valid sentences at %d baud in %g s "
                             "(nothing wired? the wrong speed? try --baud auto)\n",
                             m_port.name.c_str(), m_session.Baud(),
                             CReceiverSession::kIdentifySeconds);
            }
        } else if (state == SessionState::Ready) {
            Say("reopened");
        } else if (state == SessionState::Gone) {
            Say("device gone");
        } else if (state == SessionState::GaveUp) {
            Say("given up: " + m_session.GiveUpReason());
        }
    }
    void OnFix(const FixRecord& fix) override {
        // Only the first fix is told and remembered. m_bFixed is not cleared when the fix is lost,
        // so Fixed means that there has been a fix, not that there is one now.
        if (fix.IsFix() && !m_bFixed) {
            m_bFixed = true;
            Say("fix " + ModeName(fix.mode) + ", " + std::to_string(fix.used) +
                " satellites used");
        }
    }

    void Say(const std::string& text) const {
        // Silent on a terminal, where draw in main moves the cursor up by a fixed number of lines
        // and a line in between would spoil the block. Elsewhere each line is flushed, since
        // output to a file or pipe would otherwise wait in the buffer.
        if (!m_bTerminal) {
            std::printf("%s %s\n", m_port.name.c_str(), text.c_str());
            std::fflush(stdout);
        }
    }

    const PortArg& Port() const { return m_port; }
    CReceiverSession& Session() { return m_session; }
    bool Fixed() const { return m_bFixed; }
    bool LogFailed() const { return m_bLogFailed; }

private:
    PortArg m_port;
    CReceiverSession m_session;
    bool m_bTerminal;
    bool m_bLogFailed = false;
    bool m_bReady = false;
    bool m_bFixed = false;
};

std::string ProgressLine(Receiver& r, const std::string& extra) {
    CReceiverSession& s = r.Session();
    const FixRecord& fix = s.Fix();
    // While the session prepares, its own text tells more than the state's name; the name is used
    // once that text is empty.
    std::string state = s.PreparingText();
    if (state.empty()) {
        state = SessionStateName(s.State());
    }
    char text[320];
    // Text beyond the buffer is cut, so a very long path shortens the end of the line, where extra
    // stands.
    std::snprintf(text, sizeof text, "%s %s  %s  %s, %d used  %s", r.Port().name.c_str(),
                  r.Port().path.c_str(), state.c_str(), ModeName(fix.mode).c_str(), fix.used,
                  extra.c_str());
    return text;
}

void PrintComparison(const CompareReport& report, const CompareReport::Receiver& r) {
    std::printf("\n%s against %s over %d moments:\n", r.port.c_str(), report.reference.c_str(),
                r.moments);
    // NaN means that there is no clock offset to tell.
    if (!std::isnan(r.clockOffset)) {
        std::printf("  %s\n", ClockOffsetNote(r.port, report.reference, r.clockOffset).c_str());
    }
    std::printf("  %-8s %4s %-4s %5s %6s %6s %6s  %s\n", "system", "prn", "band", "elev",
                report.reference.c_str(), r.port.c_str(), "delta", "mark");
    // One row per signal, so a satellite on two bands has two rows. A negative elevation is an
    // unknown one and prints as "-", as does a C/N0 or delta that is NaN. The temporary strings
    // behind the c_str() calls live until printf returns.
    for (const Cn0Row& row : r.cn0.rows) {
        std::printf("  %-8s %4d %-4s %5s %6s %6s %6s  %s\n",
                    std::string(GnssSystemName(row.system)).c_str(), row.prn, row.band.c_str(),
                    row.elevation < 0 ? "-" : std::to_string(row.elevation).c_str(),
                    Db(row.reference).c_str(), Db(row.device).c_str(), Db(row.delta).c_str(),
                    Cn0Mark(row));
    }
    // Serves both the systems and the total. The compared figure is worded by SatelliteCount,
    // while the last two numbers count signals, so they need not add up with it.
    auto stats = [](const char* name, const Cn0Stats& s) {
        std::printf("  %s: %s compared, mean %s dB, median %s dB; %d signals tracked by the "
                    "reference only, %d by the receiver only\n",
                    name, SatelliteCount(s).c_str(), Db(s.mean).c_str(), Db(s.median).c_str(), s.referenceOnly,
                    s.deviceOnly);
    };
    for (const Cn0SystemStats& s : r.cn0.systems) {
        stats(std::string(GnssSystemName(s.system)).c_str(), s.stats);
    }
    stats("all", r.cn0.overall);
    std::printf("  position: %d moments, distance median %s m, mean %s m, max %s m; altitude "
                "%s m\n",
                r.fixes.count, Db(r.fixes.median).c_str(), Db(r.fixes.mean).c_str(),
                Db(r.fixes.maximum).c_str(), Db(r.fixes.meanAltitude).c_str());
    // An empty note means that the distance calls for no remark.
    if (const std::string far = FarFixesNote(r.port, report.reference, r.fixes.median);
        !far.empty()) {
        std::printf("  %s\n", far.c_str());
    }
}

}  // namespace

// Runs in fixed stages: read and check the options, open the ports, poll until the time is up, a
// signal comes or a session gives up, then close, judge, print and write the files. Whatever can
// be refused from the command line alone is refused before a port is opened.
int main(int argc, char** argv) {
    std::vector<PortArg> ports;
    PortArg reference;
    bool hasReference = false;
    // Negative means not given. ToNumber accepts no duration below 0.001 and leaves the variable
    // alone when it refuses, so the sign is enough for the check after the loop.
    double duration = -1.0;
    double timeout = 300.0;
    CompareLimits limits;
    CReceiverSession::Receiver receiver;
    std::string csvPath;
    std::string jsonPath;
    std::string logFolder;
    // Each name in this list needs a branch in the loop below. One listed without a branch ends as
    // an unknown option there, and one with a branch but not listed is refused inside Next.
    CToolArguments args("quenvar-compare", kUsageText, argc, argv, receiver,
                        {"--port", "--reference", "--duration", "--timeout", "--max-cn0-delta",
                         "--min-satellites", "--max-distance", "--csv", "--json", "--logs"});
    auto usage = [&args](const std::string& why) { return args.Usage(why); };
    std::string arg;
    const char* value = nullptr;
    while (args.Next(arg, value)) {
        double v = 0;
        if (arg == "--port" || arg == "--reference") {
            PortArg port;
            if (!ParsePort(value, port)) {
                return usage(arg + " needs COMn=PATH (n from 1 to 99), not \"" + value + "\"");
            }
            if (arg == "--port") {
                ports.push_back(port);
            } else if (hasReference) {
                // A second reference is an error instead of replacing the first, unlike the other
                // single options, where the last one given counts.
                return usage("one --reference only");
            } else {
                reference = port;
                hasReference = true;
            }
        } else if (arg == "--duration") {
            if (!ToolOptions::ToNumber(value, 0.001, 86400 * 7, duration)) {
                return usage("--duration needs seconds, more than 0");
            }
        } else if (arg == "--timeout") {
            if (!ToolOptions::ToNumber(value, 0.001, 86400, timeout)) {
                return usage("--timeout needs seconds, more than 0");
            }
        } else if (arg == "--max-cn0-delta") {
            if (!ToolOptions::ToNumber(value, 0, 100, v)) {
                return usage("--max-cn0-delta needs dB, 0 or more");
            }
            limits.maxCn0Delta = v;
        } else if (arg == "--min-satellites") {
            // ToNumber reads strtod's forms, so "12", "12.0" and "1.2e1" all give 12, while 2.5 is
            // in range but fails the floor comparison. The upper limit of 1000 keeps the
            // conversion to int in range.
            if (!ToolOptions::ToNumber(value, 0, 1000, v) || v != std::floor(v)) {
                return usage("--min-satellites needs a whole number");
            }
            limits.minSatellites = static_cast<int>(v);
        } else if (arg == "--max-distance") {
            if (!ToolOptions::ToNumber(value, 0, 1e7, v)) {
                return usage("--max-distance needs metres, 0 or more");
            }
            limits.maxDistance = v;
        } else if (arg == "--csv" || arg == "--json") {
            // An empty path later means that no file is wanted, so an empty value has to be
            // refused here or the option would be dropped silently.
            if (*value == '\0') {
                return usage(arg + " needs a file name");
            }
            (arg == "--csv" ? csvPath : jsonPath) = value;
        } else if (arg == "--logs") {
            logFolder = value;
            if (logFolder.empty()) {
                return usage("--logs needs a folder");
            }
        } else {
            return usage("unknown option " + arg);
        }
    }
    // Next returns false both at the end of the words and on an early end. This has to come before
    // the check for needed options, or --help alone would be answered with a usage error.
    if (args.ExitStatus()) {
        return *args.ExitStatus();
    }
    if (ports.empty() || !hasReference || duration < 0) {
        return usage("--port, --reference and --duration are needed");
    }
    // Only the last part of the path is made; a missing parent folder is an error. A name that
    // already exists is accepted.
    if (!logFolder.empty() && mkdir(logFolder.c_str(), 0755) != 0 && errno != EEXIST) {
        return usage("cannot make the folder " + logFolder + ": " + std::strerror(errno));
    }
    // Checked before the ports are opened, so that a name already taken is told at once and not
    // after the whole comparison.
    for (const std::string& path : {csvPath, jsonPath}) {
        if (!path.empty() && IsFolder(path)) {
            return usage(path + ": is a folder, not a file to write");
        }
        if (!path.empty() && access(path.c_str(), F_OK) == 0) {
            return usage(path + " exists; it is not replaced");
        }
    }

    // The serial layer knows devices by COM names.
    CPortTable table;
    // The reference comes first, and receivers below keeps this order: index 0 is the reference,
    // and device k, counted from 0, is at index k + 1.
    std::vector<PortArg> all = {reference};
    all.insert(all.end(), ports.begin(), ports.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const PortArg& p = all[i];
        for (std::size_t j = 0; j < i; ++j) {
            // Catches one path under two numbers. An entry with the same number is left to
            // AddExplicit below, whose refusal is told by the name instead of the path.
            if (all[j].number != p.number && all[j].path == p.path) {
                return usage(p.path + " given twice (" + all[j].name + " and " + p.name + ")");
            }
        }
        if (!table.AddExplicit(p.number, p.path)) {
            return usage(p.name + " given twice");
        }
    }
    // Declared before receivers, whose sessions are given a reference to it. Locals are destroyed
    // in reverse order, so the layer outlives them.
    CPosixSerialLayer layer(table);

    // Set before the ports are opened: a signal that arrives during the opening only raises the
    // flag, and the loop sees it on its first pass and still closes every port.
    ToolOptions::CatchStopSignals(OnSignal, {SIGINT, SIGTERM});

    const bool terminal = isatty(STDOUT_FILENO) == 1;
    std::vector<std::unique_ptr<Receiver>> receivers;
    for (const PortArg& p : all) {
        receivers.push_back(std::make_unique<Receiver>(p, receiver, layer, terminal));
        std::string error;
        // Its log, when asked, from the start: every line, the marker lines
        // of what was sent and of a reopen, as the window's log has them.
        if (!receivers.back()->Session().Open(error, logFolder)) {
            std::fprintf(stderr, "quenvar-compare: %s: %s\n", p.name.c_str(),
                         ToolOptions::OpenFailure(p.path, error).c_str());
            // The others opened: closed without a word of their own.
            for (auto& r : receivers) {
                // Detached first, so that closing calls neither OnState nor OnLogStopped and the
                // one message above stays the only one.
                r->Session().SetEvents(nullptr);
                r->Session().Close("a port could not be opened");
            }
            return kUsage;
        }
        if (!logFolder.empty()) {
            receivers.back()->Say("log " + receivers.back()->Session().Log().Path());
        }
    }
    // Plain pointers into receivers. They stay good because nothing is added to or removed from it
    // after this point.
    std::vector<CReceiverSession*> sessions;
    for (const auto& r : receivers) {
        sessions.push_back(&r->Session());
    }
    Receiver& ref = *receivers[0];
    const int devices = static_cast<int>(ports.size());
    // Counts only the receivers to judge; the reference is fed through a call of its own.
    CReceiverComparison comparison(devices);

    const double start = CTtffMeter::SteadySeconds();
    double recordFrom = -1.0;  // when the comparison started; -1: not yet
    double lastDraw = 0.0;
    bool drawn = false;
    bool gaveUp = false;
    auto draw = [&] {
        if (drawn) {
            // Moves the cursor up one line per receiver, 3 lines for a reference and two devices,
            // so the block is rewritten in place. The loop must therefore print exactly one line
            // feed per receiver.
            std::printf("\033[%zuA", receivers.size());
        }
        const double now = CTtffMeter::SteadySeconds();
        for (std::size_t i = 0; i < receivers.size(); ++i) {
            std::string extra;
            if (i == 0) {
                extra = recordFrom < 0
                            ? "waiting for the fixes"
                            : "comparing " + std::to_string(static_cast<int>(now - recordFrom)) +
                                  " of " + std::to_string(static_cast<int>(duration)) + " s";
            } else {
                const int k = static_cast<int>(i) - 1;
                // Before the comparison starts this shows the latest rows as a preview; afterwards
                // it shows what has been gathered over the time so far.
                const Cn0Stats s = recordFrom < 0 ? SummariseCn0(comparison.LatestRows(k))
                                                  : comparison.Cn0(k).overall;
                extra = "mean C/N0 " + Db(s.mean) + " dB over " + SatelliteCount(s);
            }
            std::printf("\r\033[K%s\n", ProgressLine(*receivers[i], extra).c_str());
        }
        std::fflush(stdout);
        drawn = true;
    };
    for (;;) {
        const double now = CTtffMeter::SteadySeconds();
        // The stretch is measured from recordFrom and not from the program's start, so waiting for
        // fixes takes nothing from it: with --duration 60 and the last fix after 40 s, the loop
        // ends about 100 s in.
        if (g_bStop || (recordFrom >= 0 && now - recordFrom >= duration)) {
            break;
        }
        // Waits 20 ms at most, which bounds how late a stop signal, the end of the time or a
        // redraw is noticed when no receiver sends anything.
        ToolOptions::PollSessions(sessions, 20);
        for (const auto& r : receivers) {
            // One session that gives up ends the run for all of them, the reference or a device
            // alike, and no report is made.
            gaveUp = gaveUp || r->Session().State() == SessionState::GaveUp;
        }
        if (gaveUp) {
            break;
        }
        // The reference goes in first, so each device handed over below follows the reference's
        // state from the same pass.
        comparison.Reference(ref.Session().Sky(), ref.Session().Fix());
        for (int k = 0; k < devices; ++k) {
            CReceiverSession& s = receivers[static_cast<std::size_t>(k) + 1]->Session();
            comparison.Device(k, s.Sky(), s.Fix());
        }
        if (recordFrom < 0) {
            bool allFixed = true;
            for (const auto& r : receivers) {
                // Needs a fix at some time and a port that is open now, so a receiver that had its
                // fix and was then unplugged holds the start back until it returns or the timeout
                // passes.
                allFixed = allFixed && r->Fixed() &&
                           r->Session().State() == SessionState::Ready;
            }
            const bool late = CTtffMeter::SteadySeconds() - start >= timeout;
            if (allFixed || late) {
                // Set once and not taken back: a receiver that loses its fix or its port later
                // neither pauses nor restarts the stretch.
                recordFrom = CTtffMeter::SteadySeconds();
                comparison.SetRecording(true);
                if (!terminal) {
                    std::printf("%s: comparing for %g s\n",
                                allFixed ? "every receiver has a fix"
                                         : "not every receiver has a fix in time",
                                duration);
                    std::fflush(stdout);
                }
            }
        }
        // At most five redraws a second, however often the sessions wake the loop.
        if (terminal && CTtffMeter::SteadySeconds() - lastDraw >= 0.2) {
            lastDraw = CTtffMeter::SteadySeconds();
            draw();
        }
    }
    // Read once, so that a signal arriving during the closing or the report cannot withhold the
    // verdict of a comparison that ran its full time.
    const bool stopped = g_bStop;
    for (const auto& r : receivers) {
        r->Session().Close(stopped ? "stopped by a signal" : "stopped");
    }
    if (terminal) {
        // One more drawing, so that the block left on the screen shows the final states and
        // figures.
        draw();
    }
    // gaveUp was settled in the loop, before the sessions were closed, so whatever state Close
    // leaves them in cannot turn a finished or stopped run into a port error.
    if (gaveUp) {
        for (const auto& r : receivers) {
            if (r->Session().State() == SessionState::GaveUp) {
                std::fprintf(stderr, "quenvar-compare: %s: %s\n", r->Port().name.c_str(),
                             r->Session().GiveUpReason().c_str());
            }
        }
        return kUsage;
    }

    CompareReport report;
    report.reference = reference.name;
    report.referencePath = reference.path;
    // Taken after the closing, so it can come out slightly above the duration asked for. It is 0
    // when the run was stopped before the comparison started.
    report.durationSeconds = recordFrom < 0 ? 0.0 : CTtffMeter::SteadySeconds() - recordFrom;
    report.limits = limits;
    // Starts false for a stopped run and can only go from true to false below, so such a run
    // returns 1 whatever its figures are.
    bool allPass = !stopped;
    for (int k = 0; k < devices; ++k) {
        CompareReport::Receiver r;
        r.port = ports[static_cast<std::size_t>(k)].name;
        r.path = ports[static_cast<std::size_t>(k)].path;
        r.moments = comparison.Moments(k);
        r.cn0 = comparison.Cn0(k);
        r.fixes = comparison.Fixes(k);
        r.clockOffset = comparison.ClockOffset(k);
        // A stopped comparison is not judged: its figures are of a part.
        if (limits.Any() && !stopped) {
            r.verdict = Judge(r.port, reference.name, r.cn0.overall, r.fixes, limits);
            allPass = allPass && r.verdict->pass;
        }
        // Nothing compared passes nothing, limits or not.
        allPass = allPass && r.moments > 0;
        // r is emptied by the move; anything that still needs its figures belongs above this line.
        report.receivers.push_back(std::move(r));
    }
    for (const CompareReport::Receiver& r : report.receivers) {
        PrintComparison(report, r);
    }
    // Must stay the same condition as the one around Judge: verdict is set only there, and it is
    // read here without a test.
    if (limits.Any() && !stopped) {
        std::printf("\n");
        for (const CompareReport::Receiver& r : report.receivers) {
            std::printf("%s\n", r.verdict->text.c_str());
        }
    }
    // Who sent nothing valid, and a comparison of nothing, are said.
    for (const auto& r : receivers) {
        const CReceiveCounters& heard = r->Session().Received();
        // The receivers here include the reference, whose silence leaves every device without
        // anything to be compared with.
        if (heard.Sentences() == 0 && heard.Frames() == 0) {
            std::fprintf(stderr,
                         "quenvar-compare: %s: no valid sentences came at %d baud (nothing "
                         "wired? the wrong speed? try --baud auto)\n",
                         r->Port().name.c_str(), r->Session().Baud());
        }
    }
    for (const CompareReport::Receiver& r : report.receivers) {
        if (r.moments == 0) {
            std::fprintf(stderr,
                         "quenvar-compare: %s: nothing compared with %s (0 moments): no "
                         "verdict\n",
                         r.port.c_str(), report.reference.c_str());
        }
    }
    if (stopped) {
        // The seconds are those of comparing, so a run stopped while it still waited for fixes
        // says 0.0 s.
        std::printf("stopped by a signal after %.1f s of comparing: no verdict, the figures "
                    "are of the part compared\n",
                    report.durationSeconds);
    }
    std::string error;
    if (!csvPath.empty()) {
        // A file that cannot be written makes the exit status 1 but does not keep the other one
        // from being written. A stopped run writes its files too, without verdicts.
        if (!WriteNewFile(csvPath, CompareCsv(report), error)) {
            std::fprintf(stderr, "quenvar-compare: %s\n", error.c_str());
            allPass = false;
        } else {
            std::printf("comparison written to %s\n", csvPath.c_str());
        }
    }
    if (!jsonPath.empty()) {
        if (!WriteNewFile(jsonPath, CompareJson(report), error)) {
            std::fprintf(stderr, "quenvar-compare: %s\n", error.c_str());
            allPass = false;
        } else {
            std::printf("comparison written to %s\n", jsonPath.c_str());
        }
    }
    for (const auto& r : receivers) {
        allPass = allPass && !r->LogFailed();
        // Asked before StopLog, while the log is still open; a log that is not open at this point
        // gets no line.
        if (r->Session().Log().IsOpen()) {
            std::printf("%s log written to %s\n", r->Port().name.c_str(),
                        r->Session().Log().Path().c_str());
        }
        r->Session().StopLog();
    }
    std::fflush(stdout);
    // 0 needs every condition at once: not stopped, at least one moment compared for each device,
    // no limit failed, each requested file written and no log stopped early.
    return allPass ? 0 : 1;
}
