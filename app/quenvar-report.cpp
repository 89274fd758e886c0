// quenvar-report: the report "Report..." writes, made headless from the files
// the program writes: a TTFF CSV and a receiver log (GPSLogFile_*.txt). The
// log goes through the program's own receive path for the fixes and the sky;
// the charts are drawn by the tabs' own code on the offscreen platform, so no
// display is needed.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QDateTime>

#include "app/ProgramVersion.h"
#include "controls/CSkyView.h"
#include "fix/CAccuracyStatistics.h"
#include "fix/CFixStream.h"
#include "fix/ReferencePosition.h"
#include "nmea/CSentencePipeline.h"
#include "pages/CPositionPage.h"
#include "pages/ReportPictures.h"
#include "report/HtmlReport.h"
#include "report/TtffCsvReader.h"
#include "report/TtffJsonReader.h"
#include "ttff/TtffPairs.h"
#include "tools/CLogMarkerFilter.h"
#include "tools/CArgumentReader.h"
#include "tools/IsFolder.h"

namespace {

const char* const kUsage =
    "Usage: quenvar-report --ttff FILE.csv|FILE.json --log FILE -o REPORT.html\n"
    "                      [--port NAME] [--reference-position LAT,LON[,ALT]]\n"
    "       quenvar-report --ttff FILE --all-receivers --log FILE [--log FILE ...]\n"
    "                      -o REPORT.html [--reference-position LAT,LON[,ALT]]\n"
    "Makes the report that the window's \"Report...\" writes from the files the\n"
    "program writes: the runs of a TTFF CSV file or its JSON export, and the fixes\n"
    "and the sky at the end of a receiver log (the RawData page's\n"
    "GPSLogFile_HHMMSS.txt, or any raw receiver bytes). One HTML file with its\n"
    "charts inside; an existing file is never replaced. Needs no display.\n"
    "Runs of several resets (a hot and a cold SEND in one file) are summed a\n"
    "reset at a time, a column each.\n"
    "\n"
    "  --ttff FILE     the TTFF CSV file (TTFF_YYYYMMDD_HHMMSS_RESET.csv), or the\n"
    "                  JSON export of one campaign (a .json name, or text that\n"
    "                  begins with '{'); both give the same report\n"
    "  --log FILE      the receiver log; it must be the log of the report's\n"
    "                  receiver where its first line names one\n"
    "  -o FILE         the report to write\n"
    "  --port NAME     the receiver of the report, when the TTFF file holds the\n"
    "                  runs of several (a campaign beside a reference, or of\n"
    "                  several ports): the name its \"port\" column or field\n"
    "                  gives (COM5, /dev/ttyUSB0); such a file without --port\n"
    "                  is refused, naming its receivers\n"
    "  --all-receivers\n"
    "                  one report of every receiver in the TTFF file: a table\n"
    "                  of each against its reference, then a section each;\n"
    "                  --log is given once per receiver that has a log, each\n"
    "                  going to the receiver its first line names\n"
    "  --reference-position LAT,LON[,ALT]\n"
    "                  measure the fixes against this point (degrees, negative\n"
    "                  south and west; metres above sea level), not their mean\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "An option's value follows it as a word or after '=' (--log=FILE); an option\n"
    "given twice counts as given last, but for --log with --all-receivers.\n"
    "\n"
    "Exit status: 0 written; 1 a file cannot be read or written, or a CSV file is\n"
    "malformed; 2 a wrong command line, a JSON file that is damaged or not the\n"
    "TTFF export, a file of several receivers without --port or --all-receivers\n"
    "(or without the one named), or a log that is another receiver's.\n";

// what: the kind of file wanted there ("TTFF file", "receiver log"), named
// when a folder is given.
bool ReadAll(const std::string& path, const char* what, std::string& text, std::string& error) {
    if (IsFolder(path)) {
        error = path + ": is a folder, not a " + what;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

// The pipeline's calls that draw the sky go to a sky view, as the Satellite
// tab's; every line goes to the fix stream.
class CLogSink : public ISentenceSink, public IFixSink {
public:
    void SignalUpdateGsa(const GsaInfo&) override {}
    void SignalUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateGsa(const GsaInfo& gsa) override { sky.UpdateGsa(gsa); }
    void SatelliteUpdateGsv(const GsvInfo& gsv) override { sky.UpdateGsv(gsv); }
    void SatelliteUpdateRmc(const RmcInfo&) override {}
    void AdvanceTtff() override {}
    void UpdateSky(const GnssSky& s) override { sky.UpdateSky(s); }
    void AppendText(const std::u16string&) override {}
    void AppendLine(std::string_view line) override { fixes.OnLine(line); }
    void ShowMessage(const std::u16string&) override {}
    void OnFix(const FixRecord& fix) override {
        accuracy.Add(fix);
        last = fix;
    }

    CSkyView sky;
    CFixStream fixes{*this};
    CAccuracyStatistics accuracy;
    std::optional<FixRecord> last;
};

// The offscreen platform says that it cannot pass size hints on, each time a
// chart's window is sized, and the toolkit that it picks a runtime folder of
// its own when XDG_RUNTIME_DIR is not set (a cron job, a container): nothing
// the user of a report can act on. Everything else it says is passed on.
QtMessageHandler g_toolkitMessages = nullptr;

void DropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("propagateSizeHints")) ||
        text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    if (g_toolkitMessages) {
        g_toolkitMessages(type, context, text);
    }
}

int Fail(const std::string& text, int status) {
    std::fprintf(stderr, "quenvar-report: %s\n", text.c_str());
    return status;
}

// The names the receiver goes by in the TTFF file and in its log's first
// line: its "port", and the COM name, device and by-id name of its runs.
bool NamedBy(const ReceiverRuns& r, const std::vector<std::string>& names) {
    auto named = [&](const std::string& name) {
        return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
    };
    if (named(r.port)) {
        return true;
    }
    for (const TtffRun& run : r.runs) {
        if (named(run.receiver.comName) || named(run.receiver.devicePath) || named(run.receiver.byId)) {
            return true;
        }
    }
    return false;
}

// Whose log it is, as its first line says: "COM2 (/dev/ttyUSB0)"; the
// names are empty for a log that does not say.
std::vector<std::string> LogNames(const std::string& log) {
    const std::string first = log.substr(0, log.find('\n'));
    const std::optional<std::string> header = ParseLogHeaderLine(first);
    return header ? LogHeaderNames(*header) : std::vector<std::string>();
}

std::string Whose(const std::vector<std::string>& names) {
    std::string text = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) {
        text += (i == 1 ? " (" : ", ") + names[i];
    }
    return names.size() > 1 ? text + ")" : text;
}

std::string NameOrNone(const std::string& port) {
    return port.empty() ? "(no name)" : port;
}

// The figures of one receiver from its runs and its log (none: no position,
// no sky); the pictures are drawn here, so the toolkit runs.
void FromLog(ReportData& data, const std::string* log,
             const std::optional<AccuracyReference>& reference) {
    CLogSink sink;
    sink.accuracy.SetReference(reference);
    CSentencePipeline pipeline(sink);
    // The log's marker lines are the program's own, not the receiver's; its
    // first line says when it began and what was on the port.
    std::string header;
    CLogMarkerFilter markers(
        [&](const std::uint8_t* bytes, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) {
                pipeline.OnByte(bytes[k]);
            }
        },
        [&](const std::string& line) {
            if (header.empty()) {
                if (const std::optional<std::string> text = ParseLogHeaderLine(line)) {
                    header = *text;
                }
            }
        });
    if (log != nullptr) {
        markers.Feed(reinterpret_cast<const std::uint8_t*>(log->data()), log->size());
    }
    markers.Finish();
    sink.fixes.Flush();

    if (!data.runs.empty()) {
        data.receiver = data.runs.back().receiver;
        SetTimesOfRuns(data);
    } else if (!header.empty()) {
        data.started = header.substr(0, 19) + " local time";  // as the log wrote it
        // No runs to name the receiver: the log's first line does.
        if (const std::optional<ReceiverDescription> r = LogHeaderReceiver(header)) {
            data.receiver = *r;
            if (data.port.empty()) {
                data.port = r->comName.empty() ? r->devicePath : r->comName;
            }
        }
    }
    data.ttffCharts = TtffPictures(data.runs);
    if (log == nullptr) {
        return;
    }
    const AccuracyResult accuracy = sink.accuracy.Compute();
    data.accuracy = accuracy.summary;
    data.lastFix = sink.last;
    CPositionPage page;
    page.SetAccuracy(accuracy, QString());
    if (sink.last) {
        page.SetFix(*sink.last);
    }
    data.positionCharts = PositionPictures(page);
    data.sky = pipeline.Sky();
    data.skyCharts = SkyPictures(sink.sky);
}

int WriteReport(const std::string& outPath, const std::string& html) {
    const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Fail(outPath + ": " + std::strerror(errno), 1);
    }
    std::size_t done = 0;
    while (done < html.size()) {
        const ssize_t n = write(fd, html.data() + done, html.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const std::string reason = std::strerror(errno);
            close(fd);
            return Fail(outPath + ": " + reason, 1);
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) {
        return Fail(outPath + ": " + std::strerror(errno), 1);
    }
    return 0;
}

// A report of every receiver of the file, each log going to the receiver
// its first line names.
int AllReceivers(const std::string& ttffPath, const std::string& ttff, bool json,
                 const std::vector<std::string>& logPaths, const std::string& outPath,
                 const std::optional<AccuracyReference>& reference, char** argv) {
    std::vector<ReceiverRuns> receivers;
    std::string error;
    if (json ? !ReadTtffJsonReceivers(ttff, receivers, error)
             : !ReadTtffCsvReceivers(ttff, receivers, error)) {
        return Fail(ttffPath + ": " + error, json ? 2 : 1);
    }
    if (receivers.empty()) {
        return Fail(ttffPath + ": holds no runs", 1);
    }
    std::string list;
    for (const ReceiverRuns& r : receivers) {
        list += (list.empty() ? "" : ", ") + NameOrNone(r.port);
    }
    std::vector<std::string> logs(receivers.size());
    std::vector<std::string> logOf(receivers.size());
    for (const std::string& path : logPaths) {
        std::string log;
        if (!ReadAll(path, "receiver log", log, error)) {
            return Fail(error, 1);
        }
        const std::vector<std::string> names = LogNames(log);
        std::size_t i = 0;
        if (names.empty()) {
            if (receivers.size() > 1) {
                return Fail(path + ": its first line names no port, so whose log it is cannot be "
                                   "told among " + list + "; make one receiver's report of it "
                                   "with --port NAME",
                            2);
            }
        } else {
            while (i < receivers.size() && !NamedBy(receivers[i], names)) {
                ++i;
            }
            if (i == receivers.size()) {
                return Fail(path + ": is the log of " + Whose(names) +
                                ", none of the receivers of " + ttffPath + " (" + list + ")",
                            2);
            }
        }
        if (!logOf[i].empty()) {
            return Fail(path + ": is the log of " + NameOrNone(receivers[i].port) + ", as " +
                            logOf[i] + " is; give one log per receiver",
                        2);
        }
        logs[i] = std::move(log);
        logOf[i] = path;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    g_toolkitMessages = qInstallMessageHandler(DropPlatformNoise);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    std::string source = ttffPath;
    for (const std::string& path : logPaths) {
        source += " and " + path;
    }
    std::vector<ReportData> sections(receivers.size());
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        ReportData& data = sections[i];
        const ReceiverRuns& r = receivers[i];
        data.program = std::string("Quenvar ") + ProgramVersion();
        data.written =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        data.source = source;
        data.port = r.port;
        data.runs = r.runs;
        data.log = logOf[i];
        FromLog(data, logOf[i].empty() ? nullptr : &logs[i], reference);
        // Against the reference's runs of the same file, as the program paired them.
        const auto ref = std::find_if(receivers.begin(), receivers.end(),
                                      [&](const ReceiverRuns& o) { return o.port == r.reference; });
        if (!r.reference.empty() && ref != receivers.end()) {
            data.reference = r.reference;
            for (const TtffRun& run : r.runs) {
                data.paired.push_back(PairOf(r.reference, run, ref->runs));
            }
            data.pairs = PairTtff(r.runs, ref->runs);
        }
    }
    return WriteReport(outPath, HtmlReportOfReceivers(sections));
}

}  // namespace

int main(int argc, char** argv) {
    std::string csvPath;
    std::vector<std::string> logPaths;
    std::string outPath;
    std::string onlyPort;
    bool all = false;
    std::optional<AccuracyReference> reference;
    auto usage = [](const std::string& why) {
        return CArgumentReader::Refuse("quenvar-report", why);
    };
    CArgumentReader args(argc, argv);
    while (args.Next()) {
        const std::string arg = args.Name();
        if (args.Is({"--help", "-h", "--version", "--all-receivers"}) && !args.TakeNoValue()) {
            return usage(args.Error());
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("quenvar-report %s\n", ProgramVersion());
            return 0;
        }
        if (arg == "--all-receivers") {
            all = true;
            continue;
        }
        if (!args.Is({"--ttff", "--log", "-o", "--port", "--reference-position"})) {
            return usage(args.Unknown());
        }
        std::string text;
        if (!args.TakeValue(text)) {
            return usage(args.Error());
        }
        if (text.empty()) {
            return usage(arg + " needs a file name");
        }
        if (arg == "--ttff") {
            csvPath = text;
        } else if (arg == "--log") {
            logPaths.push_back(text);
        } else if (arg == "-o") {
            outPath = text;
        } else if (arg == "--port") {
            onlyPort = text;
        } else {
            reference = ParseReferencePosition(text);
            if (!reference) {
                return usage("--reference-position needs LAT,LON or LAT,LON,ALT");
            }
        }
    }
    if (csvPath.empty() || logPaths.empty() || outPath.empty()) {
        return usage("--ttff, --log and -o are needed");
    }
    if (all && !onlyPort.empty()) {
        return usage("--port and --all-receivers exclude each other");
    }
    if (IsFolder(outPath)) {
        return Fail(outPath + ": is a folder, not a report file to write", 1);
    }
    std::string csv;
    std::string error;
    if (!ReadAll(csvPath, "TTFF file", csv, error)) {
        return Fail(error, 1);
    }
    // The JSON export by its name or by its first character (a CSV begins
    // with its header), the CSV otherwise.
    const bool json = (csvPath.size() > 5 &&
                       csvPath.compare(csvPath.size() - 5, 5, ".json") == 0) ||
                      LooksLikeJson(csv);
    if (all) {
        return AllReceivers(csvPath, csv, json, logPaths, outPath, reference, argv);
    }
    // One receiver: a --log given twice counts as given last.
    const std::string logPath = logPaths.back();
    std::string log;
    if (!ReadAll(logPath, "receiver log", log, error)) {
        return Fail(error, 1);
    }
    ReportData data;
    std::vector<std::string> receivers;
    if (json) {
        if (!ReadTtffJson(csv, data.runs, data.port, error, onlyPort, receivers)) {
            return Fail(csvPath + ": " + error, 2);
        }
    } else if (!ReadTtffCsv(csv, data.runs, data.port, error, onlyPort, receivers)) {
        // Several receivers, or not the one named: the command line is to change.
        const bool choice = receivers.size() > 1 || !onlyPort.empty();
        return Fail(csvPath + ": " + error, choice ? 2 : 1);
    }
    // A log that says it is another receiver's is not mixed into this one's report.
    const std::vector<std::string> names = LogNames(log);
    const ReceiverRuns mine{data.port, {}, data.runs};
    if (!names.empty() && !data.port.empty() && !NamedBy(mine, names)) {
        return Fail(logPath + ": is the log of " + Whose(names) + ", not of " + data.port, 2);
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    g_toolkitMessages = qInstallMessageHandler(DropPlatformNoise);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    data.program = std::string("Quenvar ") + ProgramVersion();
    data.written = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    data.source = csvPath + " and " + logPath;
    FromLog(data, &log, reference);
    return WriteReport(outPath, HtmlReport(data));
}
