// quenvar-report: the report "Report..." writes, made headless from the files
// the program writes: a TTFF CSV and a receiver log (GPSLogFile_*.txt). The
// log goes through the program's own receive path for the fixes and the sky;
// the charts are drawn by the tabs' own code on the offscreen platform, so no
// display is needed.

#include <fcntl.h>
#include <unistd.h>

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
#include "tools/CLogMarkerFilter.h"
#include "tools/CArgumentReader.h"

namespace {

const char* const kUsage =
    "Usage: quenvar-report --ttff FILE.csv|FILE.json --log FILE -o REPORT.html\n"
    "                      [--port NAME] [--reference-position LAT,LON[,ALT]]\n"
    "Makes the report that the window's \"Report...\" writes from the files the\n"
    "program writes: the runs of a TTFF CSV file or its JSON export, and the fixes\n"
    "and the sky at the end of a receiver log (the RawData page's\n"
    "GPSLogFile_HHMMSS.txt, or any raw receiver bytes). One HTML file with its\n"
    "charts inside; an existing file is never replaced. Needs no display.\n"
    "\n"
    "  --ttff FILE     the TTFF CSV file (TTFF_YYYYMMDD_HHMMSS_RESET.csv), or the\n"
    "                  JSON export of one campaign (a .json name, or text that\n"
    "                  begins with '{'); both give the same report\n"
    "  --log FILE      the receiver log\n"
    "  -o FILE         the report to write\n"
    "  --port NAME     the receiver of the report, when the TTFF file holds the\n"
    "                  runs of several (a campaign beside a reference, or of\n"
    "                  several ports): the name its \"port\" column or field\n"
    "                  gives (COM5, /dev/ttyUSB0); such a file without --port\n"
    "                  is refused, naming its receivers\n"
    "  --reference-position LAT,LON[,ALT]\n"
    "                  measure the fixes against this point (degrees, negative\n"
    "                  south and west; metres above sea level), not their mean\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "An option's value follows it as a word or after '=' (--log=FILE); an option\n"
    "given twice counts as given last.\n"
    "\n"
    "Exit status: 0 written; 1 a file cannot be read or written, or a CSV file is\n"
    "malformed; 2 a wrong command line, a JSON file that is damaged or not the\n"
    "TTFF export, or a file of several receivers without --port (or without the\n"
    "one named).\n";

bool ReadAll(const std::string& path, std::string& text, std::string& error) {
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

}  // namespace

int main(int argc, char** argv) {
    std::string csvPath;
    std::string logPath;
    std::string outPath;
    std::string onlyPort;
    std::optional<AccuracyReference> reference;
    auto usage = [](const std::string& why) {
        return CArgumentReader::Refuse("quenvar-report", why);
    };
    CArgumentReader args(argc, argv);
    while (args.Next()) {
        const std::string arg = args.Name();
        if (args.Is({"--help", "-h", "--version"}) && !args.TakeNoValue()) {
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
            logPath = text;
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
    if (csvPath.empty() || logPath.empty() || outPath.empty()) {
        return usage("--ttff, --log and -o are needed");
    }
    std::string csv;
    std::string log;
    std::string error;
    if (!ReadAll(csvPath, csv, error) || !ReadAll(logPath, log, error)) {
        return Fail(error, 1);
    }
    ReportData data;
    // The JSON export by its name or by its first character (a CSV begins
    // with its header), the CSV otherwise.
    const bool json = (csvPath.size() > 5 &&
                       csvPath.compare(csvPath.size() - 5, 5, ".json") == 0) ||
                      LooksLikeJson(csv);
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

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    g_toolkitMessages = qInstallMessageHandler(DropPlatformNoise);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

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
    markers.Feed(reinterpret_cast<const std::uint8_t*>(log.data()), log.size());
    markers.Finish();
    sink.fixes.Flush();

    data.program = std::string("Quenvar ") + ProgramVersion();
    data.written = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    data.source = csvPath + " and " + logPath;
    if (!data.runs.empty()) {
        data.receiver = data.runs.back().receiver;
        const TtffRun& first = data.runs.front();
        data.started = QDateTime::fromMSecsSinceEpoch(first.startUnixMs, Qt::UTC)
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
                           .toStdString();
        data.durationSeconds =
            static_cast<double>(data.runs.back().startUnixMs - first.startUnixMs) / 1000.0 +
            (std::isfinite(data.runs.back().ttffSeconds) ? data.runs.back().ttffSeconds : 0.0);
    } else if (!header.empty()) {
        data.started = header.substr(0, 19);
    }
    data.ttffCharts = TtffPictures(data.runs);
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

    const std::string html = HtmlReport(data);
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
