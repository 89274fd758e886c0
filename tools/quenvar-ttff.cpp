// quenvar-ttff: TTFF campaigns on one or more receivers without a window.
// Each --port runs its own campaign side by side with the others; every run
// is written through to one CSV file as it ends; a summary per port and a
// combined table are printed at the end.

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CPortState.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/CTtyRescue.h"
#include "receivers/ReceiverFamily.h"
#include "tools/CTtffPortRunner.h"
#include "tools/DocumentsPath.h"
#include "tools/IsFolder.h"
#include "tools/ToolOptions.h"
#include "ttff/CRunPairing.h"
#include "ttff/CTtffCsvFile.h"
#include "ttff/CampaignGroup.h"
#include "ttff/TtffJson.h"
#include "ttff/TtffPairs.h"
#include "ttff/TtffStatistics.h"

namespace {

constexpr int kUsage = CToolArguments::kUsage;
// Exit status when a result file could not be written. It outranks the 0 and 1 that say how the
// runs went, as the last line of main shows.
constexpr int kFileFailed = 3;

// The one thing the signal handler shares with the program: the handler sets it, the main loop
// reads it on each pass, and nothing sets it back to false.
std::atomic<bool> g_bStop{false};

// Only stores the flag, since very little may be done inside a signal handler. Ending the runs,
// flushing the pairing and closing the CSV happen in main after its loop has seen the flag.
void OnSignal(int) {
    g_bStop = true;
}

// The ranges and exit statuses told here are enforced separately in main, such as 1 to 100000 for
// --runs and at most 86400 for the seconds of --timeout and --pause. A change to one needs the
// same change to the other.
const char* kUsageText =
    "Usage: quenvar-ttff [OPTION]... --port PATH --reset KIND --runs N\n"
    "Measures the time to first fix over N resets of one kind on each port, side\n"
    "by side. A run lasts from the reset command's last byte written to the first\n"
    "sentence with a valid fix (RMC status A with a position, or GGA quality 1+).\n"
    "\n"
    "  --port PATH    a serial device (repeat for more receivers)\n"
    "  --reference PATH  a reference receiver beside them: its resets go out with\n"
    "                 theirs, each run of theirs is paired with its run of the\n"
    "                 same number, and the summary, the CSV and the JSON give\n"
    "                 the TTFF differences (device minus reference)\n"
    "  --baud N       the ports' speed: 9600 (the default), any speed a tty offers,\n"
    "                 or auto (9600, 38400, 115200, 4800, 19200, 57600, 230400,\n"
    "                 460800 and 921600 tried in turn, 2 s each, until a sentence\n"
    "                 with a good checksum arrives; a port where none does in one\n"
    "                 round is given up)\n"
    "  --receiver R   the receivers' family, whose reset commands are sent: sirf,\n"
    "                 mtk (MediaTek), ublox, or auto (the default: each receiver is\n"
    "                 asked to identify itself and its family taken from what it\n"
    "                 sends; SiRF while none is detected)\n"
    "  --reset KIND   the reset of every run: hot, warm, cold or factory\n"
    "  --runs N       runs per port, 1 to 100000\n"
    "  --timeout S    a run without a fix after S seconds is a timeout (default 300)\n"
    "  --pause S      seconds of fix before the next reset (default 10)\n"
    "  --csv FILE     write the runs there (default: TTFF_<date>_<time>_<reset>.csv\n"
    "                 in the documents folder); an existing file is never replaced\n"
    "  --json FILE    also write the runs and summaries as JSON at the end\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "An option's value follows it as a word or after '=' (--runs 20, --runs=20);\n"
    "an option given twice counts as given last, but --port adds a port each time\n"
    "and --reference is given once.\n"
    "\n"
    "A receiver that reports its fix for 10 s after a reset, never \"no fix\" and\n"
    "never silent for 1.5 s, did not obey it: the run fails and that port's\n"
    "campaign stops. Each CSV row also says what was tested (program, host,\n"
    "device, by-id name, family, version texts, speed, command, timeout, pause).\n"
    "\n"
    "A device that goes away, before the first reset or after one, is waited for\n"
    "as long as a run's timeout; a port heard at no valid sentence at the speed\n"
    "given is said to be so (try --baud auto).\n"
    "\n"
    "On a terminal a progress bar per port; otherwise one line per finished run,\n"
    "and one when a port's family and speed are known.\n"
    "Exit status: 0 every run of every port fixed, 1 a run timed out, failed or\n"
    "was stopped (SIGINT, SIGTERM, SIGHUP), or a port's campaign never started,\n"
    "2 a usage error, 3 a result file could not be written whole (a full disk: the\n"
    "CSV keeps the runs up to the failed write, the campaign goes on on screen).\n"
    "A closed standard output ends the progress output, never the campaign.\n";

// A count that is not known (-1) is written as "-".
std::string Count(int v) {
    // Zero is a known count and stays "0"; only a negative value becomes "-".
    return v < 0 ? "-" : std::to_string(v);
}

// NaN stands for a value that is not known and becomes "-"; other values get three decimals, so
// 38.2 gives "38.200". The summary lines, the pair line and the table go through here, so an
// unknown time looks the same in each.
std::string Seconds(double v) {
    if (std::isnan(v)) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// The line for one finished run, used when standard output is no terminal. A run with a fix gives
// its times and counts, another its result name and reason. snprintf cuts a line longer than 511
// characters instead of writing past the buffer.
std::string RunLine(const std::string& port, const TtffRun& run, int runs) {
    char text[512];
    if (run.HasFix()) {
        // No GSA seen: the HDOP is not known, as the table below says.
        char hdop[32] = "-";
        if (!std::isnan(run.hdop)) {
            std::snprintf(hdop, sizeof hdop, "%.1f", run.hdop);
        }
        std::snprintf(text, sizeof text,
                      "%s run %d/%d fixed %.3f s (receiver %s s, %d RMC, %s/%s satellites, "
                      "HDOP %s)",
                      port.c_str(), run.number, runs, run.ttffSeconds,
                      Seconds(run.receiverSeconds).c_str(), run.rmcCount, Count(run.used).c_str(),
                      Count(run.inView).c_str(), hdop);
    } else {
        std::snprintf(text, sizeof text, "%s run %d/%d %s: %s", port.c_str(), run.number, runs,
                      RunResultName(run.result), run.reason.c_str());
    }
    return text;
}

// Used for a single port and, with "all ports" as its name, for the pooled runs. Each statistic
// passes through Seconds, so one that is NaN prints as "-" and does not disturb the rest of the
// line.
std::string SummaryLine(const std::string& port, const TtffSummary& s) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s: %d runs, %d fixed, %d timeouts, %d failed, %d stopped; TTFF s: min %s "
                  "median %s mean %s p90 %s p95 %s max %s sd %s; receiver median %s",
                  port.c_str(), s.runs, s.fixed, s.timeouts, s.failed, s.stopped,
                  Seconds(s.minimum).c_str(), Seconds(s.median).c_str(), Seconds(s.mean).c_str(),
                  Seconds(s.p90).c_str(), Seconds(s.p95).c_str(), Seconds(s.maximum).c_str(),
                  Seconds(s.stdDev).c_str(), Seconds(s.medianReceiverSeconds).c_str());
    return text;
}

// One line per port: "[#####.....] run 3/20  12.4 s  median 38.2 s  MediaTek 9600".
std::string ProgressBar(const CTtffPortRunner& runner) {
    const CTtffCampaign& c = runner.Campaign();
    const int total = c.Settings().runs;
    const int done = static_cast<int>(c.Runs().size());
    constexpr int kWidth = 20;
    // Integer division rounds down: 1 run of 3 gives 20 / 3 = 6 marks and 14 dots, and the bar is
    // full only when the last run is in. At 100000 runs the product is 2000000, well inside an
    // int. The number of runs done must not exceed the total, or the count of dots would go
    // negative.
    const int filled = total > 0 ? done * kWidth / total : 0;
    std::string bar = "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "]";
    const std::string preparing = runner.Session().PreparingText();
    char text[320];
    // While the session still has something to say about its preparation, that text stands in
    // place of the run number, time and median.
    if (!preparing.empty()) {
        std::snprintf(text, sizeof text, "%s %s %s", runner.Path().c_str(), bar.c_str(),
                      preparing.c_str());
        return text;
    }
    // The median is worked out afresh from the finished runs at each drawing. The end message
    // appears only once the runner is no longer active. The temporary strings behind the c_str()
    // calls live until snprintf has returned.
    std::snprintf(text, sizeof text, "%s %s run %d/%d %6.1f s  median %s s  %s %d  %s",
                  runner.Path().c_str(), bar.c_str(), c.CurrentRun(), total, c.Meter().Elapsed(),
                  Seconds(Summarise(c.Runs()).median).c_str(),
                  std::string(FamilyName(runner.Session().FamilyInEffect())).c_str(),
                  runner.Session().Baud(),
                  runner.Active() ? "" : runner.EndMessage().c_str());
    return text;
}

// "/dev/ttyUSB1 against /dev/ttyUSB0: 20 pairs; TTFF difference s: median 1.204 p95 2.310"
std::string PairLine(const std::string& port, const std::string& reference, const TtffPairs& p) {
    // The difference is the device's TTFF minus the reference's, so a positive median means the
    // device was slower to its fix than the reference.
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s against %s: %d pairs; TTFF difference s (device minus reference): "
                  "median %s p95 %s",
                  port.c_str(), reference.c_str(), p.pairs, Seconds(p.median).c_str(),
                  Seconds(p.p95).c_str());
    return text;
}

// Beside a reference every receiver's campaign starts once all are ready,
// and each reset goes out to all at once, when every campaign measuring has
// ended its run and held its fix (a port away does not hold the others).
void StartAndResetTogether(const std::vector<std::unique_ptr<CTtffPortRunner>>& runners) {
    // Gather the state of all runners first: a single session still preparing must hold back the
    // start of every campaign, wherever it stands in the list.
    bool preparing = false;
    bool waiting = false;
    for (const auto& r : runners) {
        preparing = preparing || r->Session().Preparing();
        waiting = waiting || r->WaitingToStart();
    }
    // All campaigns are started in the same pass, and the function returns before any reset is
    // considered; the resets are looked at from the next pass of the main loop on.
    if (!preparing && waiting) {
        for (const auto& r : runners) {
            r->StartNow();
        }
        return;
    }
    // Campaigns still waiting to start are left out, so the common reset is decided among the
    // started ones only.
    std::vector<CTtffCampaign*> campaigns;
    for (const auto& r : runners) {
        if (!r->WaitingToStart()) {
            campaigns.push_back(&r->Campaign());
        }
    }
    ::ResetTogether(campaigns);
}

}  // namespace

// The arguments are checked in full and the CSV is created before any device is opened, so a
// mistake in them costs no receiver a reset. Then the runners are started, one loop serves them
// all in this thread, and the results are finished, written and printed in that order.
int main(int argc, char** argv) {
    std::vector<std::string> ports;
    CampaignSettings settings;
    bool hasReset = false;
    bool hasRuns = false;
    CReceiverSession::Receiver receiver;
    std::string csvPath;
    std::string jsonPath;
    std::string referencePath;
    // The options listed here take a value and are handled in the loop below. The receiver is
    // handed over by reference and not set in that loop; each runner is given it later.
    CToolArguments args("quenvar-ttff", kUsageText, argc, argv, receiver,
                        {"--port", "--reference", "--reset", "--runs", "--timeout", "--pause",
                         "--csv", "--json"});
    auto usage = [&args](const std::string& why) { return args.Usage(why); };
    std::string arg;
    const char* value = nullptr;
    while (args.Next(arg, value)) {
        double v = 0;
        if (arg == "--port") {
            // Adds to the list where the other options overwrite their value, which is why --port
            // can be repeated.
            ports.push_back(value);
        } else if (arg == "--reference") {
            if (!referencePath.empty()) {
                return usage("one --reference only");
            }
            referencePath = value;
        } else if (arg == "--reset") {
            if (!ParseResetKind(value, settings.reset)) {
                return usage("--reset takes hot, warm, cold or factory");
            }
            hasReset = true;
        } else if (arg == "--runs") {
            // The number is parsed into a double, but only whole values up to 100000 pass, so the
            // cast to int below loses nothing.
            if (!ToolOptions::ToWhole(value, 1, 100000, v)) {
                return usage("--runs needs a whole number from 1 to 100000");
            }
            settings.runs = static_cast<int>(v);
            hasRuns = true;
        } else if (arg == "--timeout") {
            // The lower limit of 0.001 is what turns away a timeout of 0, while --pause accepts 0.
            if (!ToolOptions::ToNumber(value, 0.001, 86400, settings.timeoutSeconds)) {
                return usage("--timeout needs seconds, more than 0 and at most 86400");
            }
        } else if (arg == "--pause") {
            if (!ToolOptions::ToNumber(value, 0, 86400, settings.pauseSeconds)) {
                return usage("--pause needs seconds, from 0 to 86400");
            }
        } else if (arg == "--csv") {
            csvPath = value;
            if (csvPath.empty()) {
                return usage("--csv needs a file name");
            }
        } else if (arg == "--json") {
            jsonPath = value;
            if (jsonPath.empty()) {
                return usage("--json needs a file name");
            }
        } else {
            return usage("unknown option " + arg);
        }
    }
    // Must come before the test for the needed options: a call whose exit status is already
    // settled would otherwise be answered with a complaint about missing ones.
    if (args.ExitStatus()) {
        return *args.ExitStatus();
    }
    if (ports.empty() || !hasReset || !hasRuns) {
        return usage("--port, --reset and --runs are needed");
    }
    // The reference is the first port: its runs are there when the others' end.
    if (!referencePath.empty()) {
        // Being first also makes it COM1 and runners[0], if it opens. The code further down relies
        // on that place to find the reference's runs.
        ports.insert(ports.begin(), referencePath);
    }
    // The reference has been added by now, so it counts towards the limit: with one, 98 further
    // ports are left.
    if (ports.size() > static_cast<std::size_t>(CPortTable::kLastNumber)) {
        return usage("at most 99 ports");
    }
    if (!csvPath.empty() && IsFolder(csvPath)) {
        return usage(csvPath + ": is a folder, not a CSV file to write");
    }
    if (!jsonPath.empty() && IsFolder(jsonPath)) {
        return usage(jsonPath + ": is a folder, not a JSON file to write");
    }
    // Tested now because the JSON is written only at the end, when a campaign of many hours could
    // already lie behind it.
    if (!jsonPath.empty() && access(jsonPath.c_str(), F_OK) == 0) {
        return usage(jsonPath + " exists; it is not replaced");
    }

    // The serial layer knows devices by COM names: give each path one.
    CPortTable table;
    // Numbers start at 1: ports[0] becomes number 1, ports[1] number 2. The runners below build
    // their names "COM1", "COM2" from the same index, so both places must count alike or a runner
    // would open another device.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (!table.AddExplicit(static_cast<int>(i) + 1, ports[i])) {
            return usage("--port " + ports[i] + " given twice");
        }
    }
    // The table and the layer are declared before the runners that use them, and so are destroyed
    // after them.
    CPosixSerialLayer layer(table);

    CTtffCsvFile csv;
    // Has to be set before the file is created, because creation already writes the header row.
    csv.SetReferenceColumns(!referencePath.empty());
    std::string error;
    const bool csvMade =
        csvPath.empty()
            ? csv.CreateIn(DocumentsPath(), CTtffMeter::SystemMs() / 1000, settings.reset, error)
            : csv.Create(csvPath, error);
    if (!csvMade) {
        std::fprintf(stderr, "quenvar-ttff: %s\n", error.c_str());
        // A file name given by the user that cannot be created counts as a usage error; a failure
        // in the default folder is status 1.
        return csvPath.empty() ? 1 : kUsage;
    }

    ToolOptions::CatchStopSignals(OnSignal, {SIGINT, SIGTERM, SIGHUP});
    // A closed standard output (a pipe to `head`) ends the progress output,
    // never the campaign; a file-size limit makes a write fail with EFBIG,
    // reported as any failed write is.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    CTtyRescue::Install();

    // Decides between two kinds of output: bars redrawn in place, or one line per event. Warnings
    // and errors go to standard error in both cases.
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    CRunPairing pairing(referencePath);
    std::vector<std::unique_ptr<CTtffPortRunner>> runners;
    bool failedToOpen = false;
    bool drawn = false;  // the progress bars are on the terminal
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const std::string name = "COM" + std::to_string(i + 1);
        auto runner = std::make_unique<CTtffPortRunner>(
            ports[i], std::u16string(name.begin(), name.end()), receiver, layer,
            CTtffMeter::SteadySeconds, CTtffMeter::SystemMs);
        CTtffPortRunner* r = runner.get();
        r->Session().SetProgram("quenvar-ttff " QUENVAR_VERSION);
        const std::string port = ports[i];
        // Held before Start, so that no campaign begins on its own; StartAndResetTogether lets
        // them go once none is preparing.
        if (!referencePath.empty()) {
            r->SetHeld(true);
        }
        // The runner holds this callback itself, so the plain pointer r is valid whenever it is
        // called. The port name is copied because the loop variable is gone by then, while csv and
        // pairing are shared by all ports.
        r->SetRunFinished([&csv, &pairing, r, port, terminal](const TtffRun& run) {
            // Rows reach the CSV only through the pairing, which calls back with the run and its
            // pair. That may be for another port's run than the one just finished, hence the port
            // name p in the callback beside the captured one.
            pairing.Finished(port, run, [&csv](const std::string& p, const TtffRun& one,
                                               const TtffPairedRun& pair) {
                if (csv.WriteError().empty() && !csv.Append(p, one, pair)) {
                    // Said once: the file keeps its whole rows, the campaign
                    // goes on.
                    std::fprintf(stderr,
                                 "quenvar-ttff: %s; no more runs are written to it, the "
                                 "campaign goes on\n",
                                 csv.WriteError().c_str());
                }
            });
            if (!terminal) {
                std::printf("%s\n", RunLine(port, run, r->Campaign().Settings().runs).c_str());
                // Output to a pipe or file is buffered in blocks; without the flush a reader would
                // see the run much later than it ended.
                std::fflush(stdout);
            }
        });
        r->Campaign().SetCampaignEnded([port, terminal](const std::string& message) {
            if (!terminal) {
                std::printf("%s campaign %s\n", port.c_str(), message.c_str());
                std::fflush(stdout);
            }
        });
        r->SetNote([port, terminal](const std::string& note) {
            if (!terminal) {
                std::printf("%s %s\n", port.c_str(), note.c_str());
                std::fflush(stdout);
            }
        });
        r->SetWarning([port, &drawn](const std::string& warning) {
            // Bars still in the buffer go out first, so the warning does not land in the middle of
            // them.
            std::fflush(stdout);
            std::fprintf(stderr, "quenvar-ttff: %s: %s\n", port.c_str(), warning.c_str());
            drawn = false;  // the bars again below it
        });
        // A port that does not open is dropped and the others go on. failedToOpen keeps the exit
        // status from becoming 0, even if every run of the remaining ports gets its fix.
        if (!r->Start(settings, error)) {
            // Why, as the port list says it: in use by, no permission, ...
            std::fprintf(stderr, "quenvar-ttff: %s\n",
                         ToolOptions::OpenFailure(ports[i], error).c_str());
            failedToOpen = true;
            continue;
        }
        runners.push_back(std::move(runner));
    }
    // Only opened ports are in the list, so a reference that failed leaves another port, or none,
    // at the front. There are then no reference runs to pair with. The path itself stays set, so
    // the remaining campaigns are still held and started together.
    if (!referencePath.empty() && (runners.empty() || runners[0]->Path() != referencePath)) {
        pairing.Disable();
    }
    if (!runners.empty()) {
        std::printf("quenvar-ttff: writing %s\n", csv.Path().c_str());
        std::fflush(stdout);
    }

    // The sessions stay where they are, as each runner is held by a unique_ptr and the list no
    // longer changes from here on.
    std::vector<CReceiverSession*> sessions;
    for (const auto& r : runners) {
        sessions.push_back(&r->Session());
    }
    double lastDraw = 0.0;
    auto draw = [&] {
        // Each bar ends with a newline, so the cursor rests below the last one. With 3 runners it
        // goes up 3 lines, and each line is then cleared and written again. After a warning drawn
        // is false and the cursor stays, or the bars would overwrite the warning.
        if (drawn) {
            std::printf("\033[%zuA", runners.size());
        }
        for (const auto& r : runners) {
            std::printf("\r\033[K%s\n", ProgressBar(*r).c_str());
        }
        std::fflush(stdout);
        drawn = true;
    };
    for (;;) {
        // Recomputed on every pass: the loop goes on as long as one runner is active, and ends at
        // once when no port could be opened.
        bool active = false;
        for (const auto& r : runners) {
            active = active || r->Active();
        }
        if (!active || g_bStop) {
            break;
        }
        ToolOptions::PollSessions(sessions, 20);
        for (const auto& r : runners) {
            r->Watch();
        }
        if (!referencePath.empty()) {
            StartAndResetTogether(runners);
        }
        // Drawing is limited to five times a second, however often the loop turns.
        if (terminal && CTtffMeter::SteadySeconds() - lastDraw >= 0.2) {
            lastDraw = CTtffMeter::SteadySeconds();
            draw();
        }
    }
    // Read once, so that all runners are given the same reason even if a signal arrives while they
    // are being finished.
    const bool stopped = g_bStop;
    // The order from here matters: the runners finish first, since a run ended now still goes to
    // the pairing; then the pairing hands over the rows it holds back; only then is the file
    // closed.
    for (const auto& r : runners) {
        r->Finish(stopped ? "stopped by a signal" : "stopped");
    }
    if (terminal) {
        draw();
    }
    pairing.Flush([&csv](const std::string& p, const TtffRun& one, const TtffPairedRun& pair) {
        csv.Append(p, one, pair);
    });
    csv.Close();

    std::vector<TtffCampaignRecord> records;
    // Starts false when a port did not open, and turns false for good at the first port that falls
    // short.
    bool allFixed = !failedToOpen && !runners.empty();
    std::printf("\n");
    for (const auto& r : runners) {
        const TtffSummary s = Summarise(r->Campaign().Runs());
        // Compared with the number of runs asked for, not made: a campaign of 20 stopped after 12
        // good runs has 12 fixed and does not count as complete.
        allFixed = allFixed && s.fixed == r->Campaign().Settings().runs;
        std::printf("%s\n", SummaryLine(r->Path(), s).c_str());
        std::printf("%s: receiver %s\n", r->Path().c_str(), r->Session().DescribeReceiver().Summary().c_str());
        records.push_back({r->Path(), settings, r->Campaign().Runs(), r->EndMessage(), {}, {}});
        // The reference is not paired with itself, and runners[0] is checked again because another
        // port stands there if the reference did not open.
        if (!referencePath.empty() && r->Path() != referencePath && !runners.empty() &&
            runners[0]->Path() == referencePath) {
            records.back().reference = referencePath;
            records.back().referenceRuns = runners[0]->Campaign().Runs();
            std::printf("%s\n", PairLine(r->Path(), referencePath,
                                         PairTtff(r->Campaign().Runs(),
                                                  runners[0]->Campaign().Runs()))
                                    .c_str());
        }
    }
    // Pools the runs of all ports, the reference's included, for the line "all ports" and for the
    // test whether anything was measured.
    std::vector<TtffRun> all;
    for (const TtffCampaignRecord& record : records) {
        all.insert(all.end(), record.runs.begin(), record.runs.end());
    }
    if (all.empty()) {
        // Nothing was measured: no file says otherwise (the CSV made at the
        // start holds its header only, and is this program's own).
        std::remove(csv.Path().c_str());
        for (const auto& r : runners) {
            if (!r->EndMessage().empty()) {
                std::printf("%s: campaign %s\n", r->Path().c_str(), r->EndMessage().c_str());
            }
        }
        std::printf("no run was made: no result file written\n");
        std::fflush(stdout);
        // No runs is status 1 like any incomplete campaign, unless the CSV had a write error as
        // well.
        return csv.WriteError().empty() ? 1 : kFileFailed;
    }
    std::printf("\nport run reset result ttff_s receiver_ttff_s rmc used/in_view hdop\n");
    for (const TtffCampaignRecord& record : records) {
        for (const TtffRun& run : record.runs) {
            // The HDOP has three decimals here but one in the line printed as a run ends: 1.2
            // there is 1.200 in the table.
            std::printf("%s %d %s %s %s %s %d %s/%s %s\n", record.port.c_str(), run.number,
                        ResetKindName(run.reset), RunResultName(run.result),
                        Seconds(run.ttffSeconds).c_str(), Seconds(run.receiverSeconds).c_str(),
                        run.rmcCount, Count(run.used).c_str(), Count(run.inView).c_str(),
                        std::isnan(run.hdop) ? "-" : Seconds(run.hdop).c_str());
        }
    }
    // With a single port this line would only repeat that port's own summary.
    if (records.size() > 1) {
        std::printf("%s\n", SummaryLine("all ports", Summarise(all)).c_str());
    }
    // A failed CSV does not keep the JSON from being written; failure of either one is enough to
    // make this false.
    bool filesWritten = csv.WriteError().empty();
    if (filesWritten) {
        std::printf("runs written to %s\n", csv.Path().c_str());
    } else {
        std::fprintf(stderr, "quenvar-ttff: %s: the runs up to the failed write are in it\n",
                     csv.WriteError().c_str());
    }
    if (!jsonPath.empty()) {
        if (!WriteNewFile(jsonPath, TtffJsonDocument(records), error)) {
            std::fprintf(stderr, "quenvar-ttff: %s\n", error.c_str());
            filesWritten = false;
        } else {
            std::printf("summary written to %s\n", jsonPath.c_str());
        }
    }
    std::fflush(stdout);
    // File failures are looked at first: if every run was fixed but the JSON could not be written,
    // the status is 3, not 0.
    return !filesWritten ? kFileFailed : allFixed ? 0 : 1;
}
