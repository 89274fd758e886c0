// "Report..." after a TTFF campaign on the simulator: one HTML file that a
// strict (XML) parser reads, every picture in it a PNG that decodes, and the
// runs' figures those of the TTFF CSV the campaign wrote.

#include <cmath>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "app/CSimulatorProcess.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/DocumentsFolder.h"
#include "ttff/CTtffCsvFile.h"
#include "ttff/TtffJson.h"
#include "ttff/TtffPairs.h"

#ifdef QUENVAR_SIM_BINARY

namespace {

// A file that can't be opened reads as an empty string, the same as an empty file, so the tests
// that need to know whether a report exists open it themselves and ask good(). Binary mode keeps
// the "\r\n" of logs as it is.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The fields of a CSV line (no quoted commas in the columns compared).
QStringList CsvFields(const QString& line) {
    // Empty fields are kept, so an index found in the header fits the row too: "COM9,2,,x" gives
    // four fields, the third empty. A comma inside a quoted text would shift the fields after it,
    // not those before.
    return line.split(QLatin1Char(','));
}

struct ParsedReport {
    QString error;                  // of the strict parser; empty when it read all
    // A picture that isn't an embedded PNG, or doesn't decode, is kept here as a null image, so
    // the count covers it and the isNull() checks find it.
    std::vector<QImage> images;     // every <img>, decoded
    // Cells of <th> are left out, so a line of label and value arrives as a row of one cell. That
    // is why the tests look for single figures with size() == 1.
    std::vector<QStringList> rows;  // the cells of every table row with <td>
};

// Reads the page in one pass of tokens: <tr> starts an empty row, <td> starts an empty cell, and
// their end tags store what was gathered. Being an XML reader, it stops at the first unclosed tag
// or bare "&" that a browser would forgive.
ParsedReport Parse(const std::string& html) {
    ParsedReport out;
    QXmlStreamReader xml(QByteArray::fromStdString(html));
    QStringList row;
    QString cell;
    bool inCell = false;
    // atEnd() is also true after an error, so a malformed page ends the loop; images and rows then
    // hold what came before the fault, and a test must look at error first.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("img")) {
                const QString src = xml.attributes().value(QLatin1String("src")).toString();
                const QString prefix = QStringLiteral("data:image/png;base64,");
                QImage image;
                if (src.startsWith(prefix)) {
                    // The format is named, so the bytes must be a PNG; without the name, Qt would
                    // pick a decoder by itself and another picture format could pass.
                    image.loadFromData(QByteArray::fromBase64(src.mid(prefix.size()).toLatin1()), "PNG");
                }
                out.images.push_back(image);
            } else if (xml.name() == QLatin1String("tr")) {
                row.clear();
            } else if (xml.name() == QLatin1String("td")) {
                inCell = true;
                cell.clear();
            }
        } else if (xml.isCharacters() && inCell) {
            // Text is appended because the reader may hand over one cell in several pieces.
            // Entities are already resolved here: "&lt;b&gt;" in the page is "<b>" in the cell,
            // which lets the tests compare with the plain text.
            cell += xml.text();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("td")) {
                row << cell;
                inCell = false;
            } else if (xml.name() == QLatin1String("tr") && !row.isEmpty()) {
                // Rows with header cells alone have gathered nothing and don't get here.
                out.rows.push_back(row);
            }
        }
    }
    if (xml.hasError()) {
        out.error = QStringLiteral("%1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
    }
    return out;
}

TEST(MonitorDlgReport, ACampaignsReportParsesItsPicturesDecodeItsFiguresAreTheCsvs) {
    QTemporaryDir documents;
    SetDocumentsFolder(documents.path());
    // The simulator, the port table and the serial layer are declared before the dialog, so they
    // are destroyed after it; the dialog holds a pointer to the layer and must not outlive it.
    CSimulatorProcess simulator;
    ASSERT_TRUE(simulator.Start(QUENVAR_SIM_BINARY, 5000,
                                {"--seed", "5", "--speed", "20", "--position-noise", "2", "--gst"}))
        << simulator.Error();
    CPortTable table;
    // The simulator's terminal is entered under number 9, which is how it comes to be offered as
    // "COM9" in the port list below.
    ASSERT_TRUE(table.AddExplicit(9, simulator.SlavePath()));
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    dlg.showNormal();
    dlg.resize(800, 480);
    DialogControls c(dlg);
    // findText gives -1 when the port isn't in the list, which would leave nothing selected; the
    // check of the button's text after the click catches that as well as a port that fails to
    // open.
    c.portCombo->setCurrentIndex(c.portCombo->findText(QStringLiteral("COM9")));
    c.openButton->click();
    ASSERT_EQ(c.openButton->text(), "CLOSE");
    c.pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
    CTtffPage& page = dlg.TtffPage();
    page.ResetCombo()->setCurrentIndex(static_cast<int>(ResetKind::Hot));
    // Small values keep the campaign short: three runs of at most 5 s with pauses of 0.5 s come to
    // about 16.5 s, even if no run gets a fix.
    page.RunsBox()->setValue(3);
    page.TimeoutBox()->setValue(5.0);
    page.PauseBox()->setValue(0.5);
    page.StartButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return page.StartButton()->text() == "Start"; }, 60000));
    // The button reads "Start" before a campaign as well as after it, so the wait alone would also
    // pass if the click had started nothing. The three recorded runs show that the campaign took
    // place.
    ASSERT_EQ(dlg.TtffCampaign().Runs().size(), 3u);

    page.ReportButton()->click();
    const std::string path = dlg.LastReportPath();
    // An empty path means that no report was written; the texts of the messages caught are printed
    // as the likely reason.
    ASSERT_FALSE(path.empty()) << messages.Texts().join('|').toStdString();
    EXPECT_TRUE(page.ProgressText().startsWith("Report written to ")) << page.ProgressText().toStdString();
    // QUENVAR_REPORT_COPY: where to keep a copy, for the README's picture.
    if (const char* copy = std::getenv("QUENVAR_REPORT_COPY")) {
        std::ofstream(copy, std::ios::binary) << ReadFile(path);
    }
    const ParsedReport report = Parse(ReadFile(path));
    ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    // Two TTFF charts, the scatter and the error chart, the sky plot.
    ASSERT_EQ(report.images.size(), 5u);
    for (const QImage& image : report.images) {
        EXPECT_FALSE(image.isNull());
        // A picture can decode and still be a stub of a few pixels; the least width rules that
        // out.
        EXPECT_GE(image.width(), 200);
    }

    // Each run's row holds the CSV's figures, column for column.
    std::ifstream csv(dlg.TtffCsv().Path());
    ASSERT_TRUE(csv) << dlg.TtffCsv().Path();
    std::string line;
    std::getline(csv, line);
    // Columns are looked up by their header names, so this comparison doesn't depend on the order
    // in which the CSV has them.
    const QStringList header = CsvFields(QString::fromStdString(line));
    std::size_t compared = 0;
    while (std::getline(csv, line)) {
        const QStringList fields = CsvFields(QString::fromStdString(line));
        const QString run = fields[header.indexOf("run")];
        // A run's row in the report has 13 cells: the twelve compared below and the reason. The
        // size keeps rows of other tables out, whose first cell might also be "1", and is tested
        // first so that r[0] exists.
        const auto row = std::find_if(report.rows.begin(), report.rows.end(), [&](const QStringList& r) {
            return r.size() == 13 && r[0] == run;
        });
        ASSERT_NE(row, report.rows.end()) << "run " << run.toStdString();
        const char* columns[] = {"run",  "start", "reset",   "result",   "ttff_s",   "receiver_ttff_s",
                                 "rmc_count", "used", "in_view", "hdop", "latitude", "longitude"};
        // Here k is the cell's place in the report's row, so the names in columns must stand in
        // the report's order; on the CSV's side the name finds the field.
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ((*row)[k], fields[header.indexOf(columns[k])]) << columns[k] << " of run " << run.toStdString();
            ++compared;
        }
    }
    // Three runs of twelve columns make 36. Without this count a CSV holding just its header would
    // skip the loop and pass with nothing compared.
    EXPECT_EQ(compared, 36u);

    // The position figures as the tab shows them.
    const auto cep50 = std::find_if(report.rows.begin(), report.rows.end(),
                                    [](const QStringList& r) { return r.size() == 1 && r[0].endsWith(" m"); });
    EXPECT_NE(cep50, report.rows.end());
    bool found = false;
    for (const QStringList& r : report.rows) {
        // Compared as the text on show, so the report has to agree with the tab in rounding and
        // unit too, not just in value.
        found = found || (r.size() == 1 && r[0] == dlg.PositionPage().FieldText(QStringLiteral("cep95")));
    }
    EXPECT_TRUE(found) << dlg.PositionPage().FieldText(QStringLiteral("cep95")).toStdString();

    // The report made from the campaign's CSV says what the window's says of
    // the runs: when they began, how long they took, every TTFF figure.
    const std::string folder = documents.path().toStdString();
    const std::string log = folder + "/GPSLogFile_120000.txt";
    // The temporary stream is closed at the end of this statement, so the log is complete on disk
    // before the program below opens it. One sentence is enough, as no position figure is compared
    // between the two reports.
    std::ofstream(log) << "$GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    const std::string headless = folder + "/headless.html";
    // The command goes through the shell, so the paths stand in single quotes; a path with a quote
    // of its own would break it.
    ASSERT_EQ(std::system((std::string(QUENVAR_REPORT_BINARY) + " --ttff '" + dlg.TtffCsv().Path() +
                           "' --log '" + log + "' -o '" + headless + "'")
                              .c_str()),
              0);
    const std::string fromWindow = ReadFile(path);
    const std::string fromFiles = ReadFile(headless);
    for (const char* name : {"Started", "Duration", "Runs", "Minimum s", "Median s", "Mean s",
                             "90th percentile s", "95th percentile s", "Maximum s",
                             "Standard deviation s", "Median receiver s"}) {
        // The closing tag is part of the text searched for, so "Runs" matches that label alone and
        // not a longer one that begins the same way.
        const std::string th = std::string("<tr><th>") + name + "</th><td>";
        // Gives the text between the label's <td> and the next </td>, markup and entities as they
        // stand in the page, or "(none)" when the label isn't there.
        auto value = [&](const std::string& html) {
            const std::size_t at = html.find(th);
            return at == std::string::npos
                       ? std::string("(none)")
                       : html.substr(at + th.size(), html.find("</td>", at) - at - th.size());
        };
        // A label missing from both reports would give "(none)" twice and compare equal, so its
        // presence is checked first.
        EXPECT_NE(value(fromWindow), "(none)") << name;
        EXPECT_EQ(value(fromWindow), value(fromFiles)) << name;
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    c.openButton->click();
    SetDocumentsFolder(QString());
}

// quenvar-report from a TTFF CSV (with a hostile reason) and a simulator log.
TEST(QuenvarReport, AReportFromTheFilesParsesItsPicturesDecodeItsFiguresAreTheCsvs) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string csv = folder + "/TTFF.csv";
    const std::string log = folder + "/GPSLogFile_120000.txt";
    const std::string html = folder + "/report.html";
    // The second run's reason has a comma and doubled quotes inside a quoted field. Read as CSV it
    // is: no fix, "<b>x</b>". Splitting at each comma would break it in two and move the columns
    // behind it.
    const std::string lines =
        "port,run,start,reset,result,ttff_s,receiver_ttff_s,rmc_count,used,in_view,hdop,latitude,"
        "longitude,reason,program,host,com_name,device,by_id,family,family_source,versions,baud,"
        "command,timeout_s,pause_s\n"
        "COM3,1,2024-06-01T12:00:00.250Z,Cold,fixed,38.214,39.000,40,8,10,1.10,48.1172983,"
        "11.5167000,,Quenvar 0.1.0,lab,COM3,/dev/ttyUSB0,usb-Prolific,MediaTek,detected,"
        "\"AXN_2.10, <b>MT3339</b>\",9600,$PMTK103*30,300,10\n"
        "COM3,2,2024-06-01T12:01:00.250Z,Cold,timeout,,,300,,,,,,\"no fix, \"\"<b>x</b>\"\"\",Quenvar "
        "0.1.0,lab,COM3,/dev/ttyUSB0,usb-Prolific,MediaTek,detected,\"AXN_2.10, <b>MT3339</b>\",9600,$PMTK103*30,300,10\n";
    std::ofstream(csv) << lines;
    // The simulator writes to standard output, which the shell redirects into the log. An exit
    // status other than 0 ends the test here, before a report is made from a poor log.
    ASSERT_EQ(std::system((std::string(QUENVAR_SIM_BINARY) +
                           " --output - --speed 0 --count 120 --seed 3 --position-noise 2 --gst > '" +
                           log + "'")
                              .c_str()),
              0);
    // Kept in a variable because the very same command is run again at the end, when its output
    // file already exists.
    const std::string command = std::string(QUENVAR_REPORT_BINARY) + " --ttff '" + csv + "' --log '" +
                                log + "' -o '" + html + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const ParsedReport report = Parse(ReadFile(html));
    ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    ASSERT_EQ(report.images.size(), 5u);
    for (const QImage& image : report.images) {
        EXPECT_FALSE(image.isNull());
    }
    // The cells as a reader of the page sees them, after CSV quoting and HTML escaping have been
    // undone. Values that the timeout doesn't have must be empty cells, not zeros, and still be
    // there, or the reason would not be the thirteenth.
    const QStringList expected[] = {
        {"1", "2024-06-01T12:00:00.250Z", "Cold", "fixed", "38.214", "39.000", "40", "8", "10",
         "1.10", "48.1172983", "11.5167000", ""},
        {"2", "2024-06-01T12:01:00.250Z", "Cold", "timeout", "", "", "300", "", "", "", "", "",
         "no fix, \"<b>x</b>\""}};
    for (const QStringList& row : expected) {
        EXPECT_NE(std::find(report.rows.begin(), report.rows.end(), row), report.rows.end())
            << row.join('|').toStdString();
    }
    // The receiver's version text is text, not markup.
    bool versions = false;
    // Had the version text gone into the page as markup, <b> would be an element and the cell
    // would read "AXN_2.10, MT3339"; the angle brackets in the parsed text show that it was
    // escaped.
    for (const QStringList& r : report.rows) {
        versions = versions || (r.size() == 1 && r[0] == "AXN_2.10, <b>MT3339</b>");
    }
    EXPECT_TRUE(versions);
    // The fixes of the log are measured; an existing report is never replaced.
    bool cep = false;
    for (const QStringList& r : report.rows) {
        cep = cep || (r.size() == 1 && r[0].endsWith(" m") && r[0] != "-");
    }
    EXPECT_TRUE(cep);
    // The first call left report.html behind, so the same arguments must now fail.
    EXPECT_NE(std::system(command.c_str()), 0);
    // The test makes no x.json, so this call has to fail for want of its input. It writes to
    // another name, b.html, so that the report already there can't be the cause.
    EXPECT_NE(std::system((std::string(QUENVAR_REPORT_BINARY) + " --ttff x.json --log '" + log +
                           "' -o '" + folder + "/b.html' 2>/dev/null")
                              .c_str()),
              0);
}

// Three runs of one campaign as the program writes them: a fix, a timeout
// with a reason that has quotes, markup and a Latin-1 byte, and a fix with a
// second version text.
std::vector<TtffRun> CampaignRuns() {
    // The tests use these runs as a fixed campaign: several expect the exact text of these
    // figures, and the tests of damaged files search for some of them. A value changed here has to
    // be changed there too.
    std::vector<TtffRun> runs(3);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        TtffRun& r = runs[i];
        r.number = static_cast<int>(i) + 1;
        // Milliseconds since 1970 in UTC: the first run begins at 2024-06-01T12:00:00.250Z and the
        // others one and two minutes later, so the third is at 12:02:00.250Z.
        r.startUnixMs = 1717243200250 + static_cast<std::int64_t>(i) * 60000;
        r.reset = ResetKind::Cold;
        r.receiver.program = "Quenvar 0.1.0";
        r.receiver.host = "lab";
        r.receiver.comName = "COM3";
        r.receiver.devicePath = "/dev/ttyUSB0";
        r.receiver.byId = "usb-Prolific";
        r.receiver.family = ReceiverFamily::MediaTek;
        r.receiver.source = FamilySource::Detected;
        r.receiver.versions = {"AXN_2.10", "<b>MT3339</b>"};
        r.receiver.baud = 9600;
        r.command = "$PMTK103*30";
        r.timeoutSeconds = 300;
        r.pauseSeconds = 10;
    }
    runs[0].result = RunResult::Fixed;
    runs[0].ttffSeconds = 38.214;
    runs[0].receiverSeconds = 39.0;
    runs[0].rmcCount = 40;
    runs[0].used = 8;
    runs[0].inView = 10;
    runs[0].hdop = 1.1;
    runs[0].latitude = 48.1172983;
    runs[0].longitude = 11.5167;
    runs[1].result = RunResult::Timeout;
    runs[1].rmcCount = 300;
    // The byte \xe9 is an e with an acute accent in Latin-1 but not valid UTF-8 on its own, so the
    // CSV and the JSON must treat it alike for their reports to be equal. The "<" after it ends
    // the hex escape.
    runs[1].reason = "no fix, \"<b>caf\xe9</b>\"";
    runs[2].result = RunResult::Fixed;
    runs[2].ttffSeconds = 31.5;
    runs[2].receiverSeconds = 32.25;
    runs[2].rmcCount = 33;
    runs[2].used = 7;
    runs[2].inView = 11;
    runs[2].hdop = 0.95;
    // Southern and western positions, so that the minus signs are carried through both formats.
    // The test of cut rows also finds this latitude by its "-33.85".
    runs[2].latitude = -33.8567844;
    runs[2].longitude = -151.2152967;
    return runs;
}

// The rows of a report without the two that name when and from what it was
// made, which differ between two reports of the same campaign.
std::vector<QStringList> Figures(const ParsedReport& report) {
    std::vector<QStringList> rows;
    // The anchors limit this to a cell that is nothing but a date and time such as "2026-12-25
    // 10:55:08". A run's start has a "T" and a "Z" and stays in the comparison.
    const QRegularExpression written(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    for (const QStringList& r : report.rows) {
        // Just rows of one cell are candidates, so no run's row can be dropped. The other text, "
        // and /", is that of a cell joining two sources, the second an absolute path.
        if (r.size() == 1 && (written.match(r[0]).hasMatch() || r[0].contains(QStringLiteral(" and /")))) {
            continue;
        }
        rows.push_back(r);
    }
    return rows;
}

struct Outcome {
    // Stays -1 for a program that didn't end by exiting, for example one killed by a signal, so a
    // crash can't be taken for a refusal with status 1 or 2.
    int status = -1;
    std::string error;
};

// Runs the report program to its end and gives its exit status with what it wrote to standard
// error. The file named by errors is overwritten by each call, so one name serves a whole test.
Outcome RunReport(const std::string& ttff, const std::string& log, const std::string& html,
                  const std::string& errors, const std::string& extra = {}) {
    // extra goes in without quotes, so it can hold several options, and a caller must quote the
    // paths in it. It stands after the first --log, which decides which log is the last one given.
    const std::string command = std::string(QUENVAR_REPORT_BINARY) + " --ttff '" + ttff +
                                "' --log '" + log + "' -o '" + html + "' " + extra + " 2>'" +
                                errors + "'";
    const int raw = std::system(command.c_str());
    Outcome out;
    // system() returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
    // and WEXITSTATUS turns it back into 2.
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    out.error = ReadFile(errors);
    return out;
}

// The same campaign written by the program as CSV and as JSON gives the same
// report: every run's row, the statistics, the receiver and the position
// figures.
TEST(QuenvarReport, TheJsonExportGivesTheReportOfTheCsvOfTheSameCampaign) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string log = folder + "/GPSLogFile_120000.txt";
    ASSERT_EQ(std::system((std::string(QUENVAR_SIM_BINARY) +
                           " --output - --speed 0 --count 60 --seed 5 --position-noise 2 > '" + log + "'")
                              .c_str()),
              0);
    const std::vector<TtffRun> runs = CampaignRuns();
    // The CSV's text is built from the program's own header and row functions, so the test follows
    // the format as it is written rather than a copy of it.
    std::string csv = CTtffCsvFile::Header();
    for (const TtffRun& run : runs) {
        csv += CTtffCsvFile::Line("COM3", run);
    }
    TtffCampaignRecord record;
    record.port = "COM3";
    record.settings.reset = ResetKind::Cold;
    record.settings.runs = 3;
    record.runs = runs;
    record.endMessage = "Test finished";
    // Binary mode writes the text unchanged, and each of these temporary streams is closed with
    // its statement, before the program is started on the file.
    std::ofstream(folder + "/TTFF.csv", std::ios::binary) << csv;
    std::ofstream(folder + "/TTFF.json", std::ios::binary) << TtffJsonDocument({record});
    // The JSON by its text alone, under a name that says nothing.
    std::ofstream(folder + "/TTFF.export", std::ios::binary) << TtffJsonDocument({record});

    ASSERT_EQ(RunReport(folder + "/TTFF.csv", log, folder + "/csv.html", folder + "/e").status, 0);
    const ParsedReport fromCsv = Parse(ReadFile(folder + "/csv.html"));
    ASSERT_TRUE(fromCsv.error.isEmpty()) << fromCsv.error.toStdString();
    const std::vector<QStringList> expected = Figures(fromCsv);
    // Two reports that both lack the runs would be equal as well. Finding one known row in the
    // CSV's report makes the comparison below mean something.
    const QStringList firstRun = {"1", "2024-06-01T12:00:00.250Z", "Cold", "fixed", "38.214",
                                  "39.000", "40", "8", "10", "1.10", "48.1172983", "11.5167000", ""};
    ASSERT_NE(std::find(expected.begin(), expected.end(), firstRun), expected.end());

    for (const char* name : {"TTFF.json", "TTFF.export"}) {
        SCOPED_TRACE(name);
        // The input's name is part of the output's, so the second pass doesn't meet the first
        // one's report, which the program would refuse to replace.
        const std::string html = folder + "/" + name + ".html";
        const Outcome outcome = RunReport(folder + "/" + name, log, html, folder + "/e");
        ASSERT_EQ(outcome.status, 0) << outcome.error;
        const ParsedReport fromJson = Parse(ReadFile(html));
        ASSERT_TRUE(fromJson.error.isEmpty()) << fromJson.error.toStdString();
        EXPECT_EQ(fromJson.images.size(), fromCsv.images.size());
        for (const QImage& image : fromJson.images) {
            EXPECT_FALSE(image.isNull());
        }
        const std::vector<QStringList> figures = Figures(fromJson);
        // Must end the test when it fails, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(figures.size(), expected.size());
        for (std::size_t i = 0; i < figures.size(); ++i) {
            EXPECT_EQ(figures[i], expected[i]) << "row " << i << ": " << figures[i].join('|').toStdString()
                                               << " against " << expected[i].join('|').toStdString();
        }
    }
}

// A campaign of two receivers (beside a reference, or two ports) in one file:
// the report is of the one named with --port, and without it the file is
// refused, naming its receivers; CSV and JSON alike.
TEST(QuenvarReport, AFileOfTwoReceiversGivesTheReportOfTheOneNamedOrIsRefused) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string log = folder + "/GPSLogFile_120000.txt";
    ASSERT_EQ(std::system((std::string(QUENVAR_SIM_BINARY) + " --output - --speed 0 --count 30 > '" +
                           log + "'")
                              .c_str()),
              0);
    std::vector<TtffRun> device = CampaignRuns();
    std::vector<TtffRun> reference = CampaignRuns();
    for (TtffRun& run : reference) {
        // Every run gets the value, the timeout too. It has three decimals and is exact in binary,
        // so it appears in the report as "11.125" without rounding.
        run.ttffSeconds = 11.125;  // told apart from the device's runs by this
    }
    std::string csv = CTtffCsvFile::Header();
    std::vector<TtffCampaignRecord> records(2);
    for (std::size_t i = 0; i < device.size(); ++i) {
        // The rows of the two receivers alternate, COM5 first. That is also the order of the
        // JSON's campaigns below, so one expected message, with "COM5, COM2", fits both files.
        csv += CTtffCsvFile::Line("COM5", device[i]) + CTtffCsvFile::Line("COM2", reference[i]);
    }
    records[0].port = "COM5";
    records[0].runs = device;
    records[1].port = "COM2";
    records[1].runs = reference;
    for (TtffCampaignRecord& r : records) {
        r.settings.reset = ResetKind::Cold;
        r.settings.runs = 3;
    }
    std::ofstream(folder + "/two.csv", std::ios::binary) << csv;
    std::ofstream(folder + "/two.json", std::ios::binary) << TtffJsonDocument(records);
    for (const char* name : {"two.csv", "two.json"}) {
        SCOPED_TRACE(name);
        const std::string ttff = folder + "/" + name;
        const std::string html = ttff + ".html";
        Outcome outcome = RunReport(ttff, log, html, folder + "/e");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.error, "quenvar-report: " + ttff +
                                     ": holds the runs of 2 receivers (COM5, COM2); name one "
                                     "with --port COM5 or --port COM2, or give --all-receivers "
                                     "for a section each\n");
        // The refusals must leave no file behind. The calls below use the same html name, and the
        // last one could not write its report if an earlier one had.
        EXPECT_FALSE(std::ifstream(html).good());
        outcome = RunReport(ttff, log, html, folder + "/e", "--port COM9");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.error, "quenvar-report: " + ttff +
                                     ": holds no runs of COM9 (its receivers: COM5, COM2)\n");

        outcome = RunReport(ttff, log, html, folder + "/e", "--port COM2");
        ASSERT_EQ(outcome.status, 0) << outcome.error;
        EXPECT_EQ(outcome.error, "") << "nothing on standard error: the toolkit's noise neither";
        const ParsedReport report = Parse(ReadFile(html));
        ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
        int runs = 0;
        for (const QStringList& row : report.rows) {
            // Picks out the rows of runs: more than four cells with the reset in the third. The
            // size is tested first, as the rows of single figures have no third cell.
            if (row.size() > 4 && row[2] == "Cold") {
                ++runs;
                // Says that if the run is fixed, its TTFF is the reference's. The timeout is let
                // through because it has no figure to check.
                EXPECT_TRUE(row[3] != "fixed" || row[4] == "11.125") << row.join('|').toStdString();
            }
        }
        // Three, not six: the device's runs must be absent, not merely listed after the others.
        EXPECT_EQ(runs, 3);
    }
}

// A device measured beside its reference, as the window's campaign writes it:
// CSV rows with the reference columns, or one JSON campaign per receiver.
struct TwoReceivers {
    // The two lists go together by index: the runs at the same place have the same number and
    // start, and a device's run is paired with its partner from the other list.
    std::vector<TtffRun> device;
    std::vector<TtffRun> reference;
};

TwoReceivers DeviceAndReference() {
    TwoReceivers t{CampaignRuns(), CampaignRuns()};
    // Both lists start as the same campaign and differ in port, device path and the two TTFF
    // values set below. The timeout in the middle is left in both, so just two of the three runs
    // can give a difference.
    for (TtffRun& run : t.device) {
        run.receiver.comName = "COM5";
        run.receiver.devicePath = "/dev/ttyUSB5";
    }
    for (TtffRun& run : t.reference) {
        run.receiver.comName = "COM2";
        run.receiver.devicePath = "/dev/ttyUSB2";
    }
    t.device[0].ttffSeconds = 40.0;  // 1.786 s after the reference's 38.214
    t.device[2].ttffSeconds = 35.0;  // 3.5 s after its 31.5
    return t;
}

// Writes one campaign as two.csv and two.json. It returns nothing because ASSERT_TRUE leaves a
// function with a bare return.
void WriteBoth(const std::string& folder, const TwoReceivers& t) {
    CTtffCsvFile csv;
    // Asked for before Create, so that the columns are there from the header on and each row fits
    // it.
    csv.SetReferenceColumns(true);
    std::string error;
    ASSERT_TRUE(csv.Create(folder + "/two.csv", error)) << error;
    for (std::size_t i = 0; i < t.device.size(); ++i) {
        // The reference's row comes first and with an empty pair, since it has no reference of its
        // own. This makes COM2 the CSV's first receiver, while the JSON below starts with COM5;
        // the tests expect the two orders.
        csv.Append("COM2", t.reference[i], TtffPairedRun{});
        csv.Append("COM5", t.device[i], PairOf("COM2", t.device[i], t.reference));
    }
    csv.Close();
    std::vector<TtffCampaignRecord> records(2);
    records[0].port = "COM5";
    records[0].runs = t.device;
    // Just the device's campaign names a reference and carries its runs, which is what gives it
    // differences; the reference's own campaign leaves both unset.
    records[0].reference = "COM2";
    records[0].referenceRuns = t.reference;
    records[1].port = "COM2";
    records[1].runs = t.reference;
    for (TtffCampaignRecord& r : records) {
        r.settings.reset = ResetKind::Cold;
        r.settings.runs = 3;
    }
    std::ofstream(folder + "/two.json", std::ios::binary) << TtffJsonDocument(records);
}

// The log as the window writes it: its first line names the receiver.
std::string LogOf(const std::string& folder, const std::string& com, const std::string& device,
                  const std::string& receiverBytes) {
    // The port is part of the name, so logs of different ports can lie in one folder; a second
    // call with the same com would overwrite the first log.
    const std::string path = folder + "/GPSLogFile_" + com + ".txt";
    std::ofstream(path, std::ios::binary)
        << "# 2026-12-25 10:55:08 Quenvar 0.1.0 " + com + " " + device +
               " 9600 baud, MediaTek (detected) AXN_2.10\r\n" + receiverBytes;
    return path;
}

// With --all-receivers a file of several receivers gives one report: a table
// of each against its reference, then a section per receiver with its own
// statistics and its runs beside the reference's; the log goes to the
// receiver its first line names, so only that one has a position and a sky.
TEST(QuenvarReport, AllReceiversGivesASectionEachWithTheDifferencesFromTheReference) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string sim = folder + "/sim.log";
    ASSERT_EQ(std::system((std::string(QUENVAR_SIM_BINARY) +
                           " --output - --speed 0 --count 60 --seed 5 --position-noise 2 > '" + sim + "'")
                              .c_str()),
              0);
    // The simulator's output has no line naming a receiver, so its bytes are put behind a first
    // line for COM2; with several receivers in the report, that line is what assigns the log.
    const std::string log = LogOf(folder, "COM2", "/dev/ttyUSB2", ReadFile(sim));
    WriteBoth(folder, DeviceAndReference());
    for (const char* name : {"two.csv", "two.json"}) {
        SCOPED_TRACE(name);
        const std::string ttff = folder + "/" + name;
        const std::string html = ttff + ".html";
        const Outcome outcome = RunReport(ttff, log, html, folder + "/e", "--all-receivers");
        ASSERT_EQ(outcome.status, 0) << outcome.error;
        EXPECT_EQ(outcome.error, "");
        const std::string text = ReadFile(html);
        const ParsedReport report = Parse(text);
        ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
        // Seven pictures are expected in all: two TTFF charts for each of the two receivers, and
        // for COM2 the scatter, the error chart and the sky, so 2 x 2 + 3.
        for (const QImage& image : report.images) {
            EXPECT_FALSE(image.isNull());
        }
        // Two TTFF charts each, and the position's and the sky's for COM2 only.
        EXPECT_EQ(report.images.size(), 7u);
        // Whole rows are compared, so a missing or additional cell fails too. COM5's summary row
        // works out as follows: the median of 40 and 35 is 37.500; the differences 1.786 and 3.5
        // have the median 2.643, and their 95th percentile is 1.786 + 0.95 x 1.714 = 3.414.
        const auto has = [&](const QStringList& row) {
            return std::find(report.rows.begin(), report.rows.end(), row) != report.rows.end();
        };
        // The table at the top: runs, fixed, median, then the paired figures.
        EXPECT_TRUE(has({"COM5", "3", "2", "37.500", "COM2", "2", "2.643", "3.414"}));
        // The median of 38.214 and 31.5 is 34.857. The four columns about a reference hold a dash,
        // because COM2 is the reference.
        EXPECT_TRUE(has({"COM2", "3", "2", "34.857", "-", "-", "-", "-"}));
        // COM5's runs with their partners; the timeout has none.
        EXPECT_TRUE(has({"1", "2024-06-01T12:00:00.250Z", "Cold", "fixed", "40.000", "39.000", "40",
                         "8", "10", "1.10", "48.1172983", "11.5167000", "", "38.214", "1.786"}));
        // Fifteen cells: the usual thirteen, whose last is the empty reason, then the reference's
        // TTFF and the difference, 35.000 - 31.500 = 3.500.
        EXPECT_TRUE(has({"3", "2024-06-01T12:02:00.250Z", "Cold", "fixed", "35.000", "32.250", "33",
                         "7", "11", "0.95", "-33.8567844", "-151.2152967", "", "31.500", "3.500"}));
        // COM2's runs as the one-receiver report shows them.
        EXPECT_TRUE(has({"1", "2024-06-01T12:00:00.250Z", "Cold", "fixed", "38.214", "39.000", "40",
                         "8", "10", "1.10", "48.1172983", "11.5167000", ""}));

        // Each section in the order of the file's receivers (the CSV's
        // first row is the reference's, the JSON's first campaign COM5's).
        const auto section = [&](const std::string& name) {
            // Cuts the page from the receiver's heading to the next </section>, so that a text
            // found belongs to that receiver. The parameter name hides the loop's name here;
            // further down, name is the file again.
            const std::size_t from = text.find("<h2>Receiver " + name + "</h2>");
            return from == std::string::npos ? std::string()
                                             : text.substr(from, text.find("</section>", from) - from);
        };
        const std::string first = section("COM5");
        const std::string second = section("COM2");
        // An empty section would pass the checks below that something is absent, so both must have
        // been found.
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        // Compares two conditions: COM5 comes before COM2 exactly when the file is the JSON. For
        // the CSV both sides are false.
        EXPECT_EQ(text.find("Receiver COM5") < text.find("Receiver COM2"),
                  std::string(name) == "two.json");
        EXPECT_NE(first.find("No log of COM5 was given"), std::string::npos);
        EXPECT_EQ(first.find("<h3>Position</h3>"), std::string::npos);
        EXPECT_NE(second.find("<h3>Position</h3>"), std::string::npos);
        EXPECT_NE(second.find("<th>Log</th><td>" + log + "</td>"), std::string::npos);
        EXPECT_NE(second.find("<h3>The sky at the end</h3>"), std::string::npos);
        // The reference's own section names no reference.
        EXPECT_NE(first.find("<tr><th>Reference</th><td>COM2</td></tr>"), std::string::npos);
        // The summary table has its own column for the reference, so this is asked of COM2's
        // section and not of the whole page.
        EXPECT_EQ(second.find("<th>Reference</th>"), std::string::npos);
    }
}

// A log whose first line names another receiver is not mixed into a report:
// it is named with whose it is, exit status 2 and no report; a log that says
// nothing of itself goes into the report of one receiver as before.
TEST(QuenvarReport, ALogOfAnotherReceiverIsRefused) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string bytes = "$GPRMC,120000.000,A,4807.038,N,01131.000,E,0.0,0.0,010624,,,A*76\r\n";
    const std::string com2 = LogOf(folder, "COM2", "/dev/ttyUSB2", bytes);
    const std::string com5 = LogOf(folder, "COM5", "/dev/ttyUSB5", bytes);
    const std::string com7 = LogOf(folder, "COM7", "/dev/ttyUSB7", bytes);
    // The port name and the device disagree on purpose: COM9 is no receiver of the files, so this
    // log can be placed by its path alone.
    const std::string byPath = LogOf(folder, "COM9", "/dev/ttyUSB5", bytes);  // COM5's device
    const std::string raw = folder + "/raw.log";
    std::ofstream(raw, std::ios::binary) << bytes;
    WriteBoth(folder, DeviceAndReference());
    const std::string csv = folder + "/two.csv";
    const std::string json = folder + "/two.json";
    struct Case {
        std::string ttff;
        // The first log is passed as RunReport's own, the others are added to extra, each as a
        // further --log.
        std::vector<std::string> logs;
        std::string extra;
        int status;
        std::string error;  // after "quenvar-report: "
    } cases[] = {
        {csv, {com2}, "--port COM5", 2, com2 + ": is the log of COM2 (/dev/ttyUSB2), not of COM5"},
        {json, {com5}, "--port COM2", 2, com5 + ": is the log of COM5 (/dev/ttyUSB5), not of COM2"},
        {csv, {com5}, "--port COM5", 0, ""},
        {json, {byPath}, "--port COM5", 0, ""},  // known by its device
        {csv, {raw}, "--port COM5", 0, ""},
        {csv, {com2, com7}, "--all-receivers", 2,
         com7 + ": is the log of COM7 (/dev/ttyUSB7), none of the receivers of " + csv +
             " (COM2, COM5)"},
        {json, {com5, raw}, "--all-receivers", 2,
         raw + ": its first line names no port, so whose log it is cannot be told among COM5, "
               "COM2; make one receiver's report of it with --port NAME"},
        {json, {com5, byPath}, "--all-receivers", 2,
         byPath + ": is the log of COM5, as " + com5 + " is; give one log per receiver"},
        {csv, {com5, com2}, "--all-receivers", 0, ""},
        {csv, {com2}, "--all-receivers --port COM2", 2,
         "--port and --all-receivers exclude each other\nTry 'quenvar-report --help'."},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string extra = c.extra;
        // Starts at 1, because logs.front() is already handed over as the first --log.
        for (std::size_t i = 1; i < c.logs.size(); ++i) {
            extra += " --log '" + c.logs[i] + "'";
        }
        // A new name for each case, so that the check for a report below can't see the file of an
        // earlier one.
        const std::string html = folder + "/" + std::to_string(++n) + ".html";
        const Outcome outcome = RunReport(c.ttff, c.logs.front(), html, folder + "/e", extra);
        SCOPED_TRACE(extra + " " + c.logs.front());
        EXPECT_EQ(outcome.status, c.status) << outcome.error;
        // An accepted case must write nothing at all to standard error; a refused one must write
        // exactly the expected text and one line end.
        EXPECT_EQ(outcome.error, c.error.empty() ? "" : "quenvar-report: " + c.error + "\n");
        EXPECT_EQ(std::ifstream(html).good(), c.status == 0);
    }
    // Given twice without --all-receivers, the last --log counts.
    const Outcome last = RunReport(csv, com5, folder + "/last.html", folder + "/e",
                                   "--port COM5 --log '" + com2 + "'");
    EXPECT_EQ(last.status, 2);
    EXPECT_EQ(last.error,
              "quenvar-report: " + com2 + ": is the log of COM2 (/dev/ttyUSB2), not of COM5\n");
}

// A damaged or foreign JSON file is refused with one line that names it, and
// exit status 2; no report is written.
TEST(QuenvarReport, ADamagedOrForeignJsonFileIsRefusedOnOneLine) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string log = folder + "/GPSLogFile_120000.txt";
    std::ofstream(log) << "$GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    TtffCampaignRecord record;
    record.port = "COM3";
    record.runs = CampaignRuns();
    const std::string good = TtffJsonDocument({record});
    // Damages the good document at the first match, which for the fields of a run is the first
    // run. A text that isn't found fails the test, so a change of the JSON's layout can't quietly
    // turn a case into another one.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
    };
    // Most cases differ from the good document in one place, so a refusal points to that place. In
    // "l\xff" "b" the literal is split because "b" is a hex digit and would be read as part of the
    // escape. The 100000 open brackets try whether the reader limits its depth instead of running
    // out of stack.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"cut inside a string", good.substr(0, good.find("Quenvar 0.1.0") + 4)},
        {"not an object", "[1,2,3]"},
        {"a bare string", "\"campaigns\""},
        {"foreign JSON", "{\"class\":\"TPV\",\"mode\":3}"},
        {"runs not a list", "{\"campaigns\":[{\"port\":\"COM3\",\"runs\":{}}]}"},
        {"no campaign", "{\"campaigns\":[]}"},
        {"two campaigns", "{\"campaigns\":[{\"runs\":[]},{\"runs\":[]}]}"},
        {"run number a string", with("{\"run\":1,", "{\"run\":\"1\",")},
        {"run number a fraction", with("{\"run\":1,", "{\"run\":1.5,")},
        {"ttff a string", with("\"ttff_s\":38.214", "\"ttff_s\":\"38.214\"")},
        {"result unknown", with("\"result\":\"fixed\"", "\"result\":\"won\"")},
        {"result missing", with("\"result\":\"fixed\",", "")},
        {"versions of numbers", with("\"versions\":[\"AXN_2.10\"", "\"versions\":[7")},
        {"a run not an object", with("{\"run\":1,", "[1,")},
        {"a huge ttff", with("\"ttff_s\":38.214", "\"ttff_s\":1e999")},
        {"a huge run number", with("{\"run\":1,", "{\"run\":1e300,")},
        {"used beyond an int", with("\"used\":8", "\"used\":99999999999")},
        {"a negative count", with("\"used\":8", "\"used\":-1")},
        {"invalid UTF-8", with("\"host\":\"lab\"", "\"host\":\"l\xff" "b\"")},
        {"overlong UTF-8", with("\"host\":\"lab\"", "\"host\":\"\xc0\xaf\"")},
        {"a lone surrogate", with("\"host\":\"lab\"", "\"host\":\"\\ud800\"")},
        {"a bad escape", with("\"host\":\"lab\"", "\"host\":\"\\x41\"")},
        {"a control character", with("\"host\":\"lab\"", "\"host\":\"l\tb\"")},
        {"text after it", good + "{}"},
        {"nested far too deep", std::string(100000, '[')},
        {"NaN", with("\"ttff_s\":38.214", "\"ttff_s\":NaN")},
        {"leading zeros", with("\"used\":8", "\"used\":08")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/bad.json";
        // The same file is written anew for each case, truncated so that nothing of a longer text
        // before it remains.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        const std::string html = folder + "/bad.html";
        const Outcome outcome = RunReport(path, log, html, folder + "/e");
        EXPECT_EQ(outcome.status, 2) << outcome.error;
        // rfind with position 0 looks at the start alone, so this asks whether the message begins
        // with the program and the file; the wording after that is left open.
        EXPECT_EQ(outcome.error.rfind("quenvar-report: " + path + ": ", 0), 0u) << outcome.error;
        // Exactly one line end: a parser that reports several errors, or a message of the toolkit
        // beside it, would fail here.
        EXPECT_EQ(std::count(outcome.error.begin(), outcome.error.end(), '\n'), 1) << outcome.error;
        EXPECT_FALSE(std::ifstream(html).good());
    }
    // The good document itself is read, so the table's refusals are its faults'.
    const std::string path = folder + "/good.json";
    std::ofstream(path, std::ios::binary) << good;
    const Outcome outcome = RunReport(path, log, folder + "/good.html", folder + "/e");
    EXPECT_EQ(outcome.status, 0) << outcome.error;
}

// A CSV whose last row was cut (a copy that stopped, a full disk) is
// refused with the file and the line, never read with a cut field as a value;
// a folder given as a file is named as a folder.
TEST(QuenvarReport, ACutCsvRowOrAFolderIsRefusedByName) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string log = folder + "/GPSLogFile_120000.txt";
    std::ofstream(log) << "$GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    const std::string whole = folder + "/whole.csv";
    {
        CTtffCsvFile file;
        std::string error;
        ASSERT_TRUE(file.Create(whole, error)) << error;
        for (const TtffRun& run : CampaignRuns()) {
            ASSERT_TRUE(file.Append("COM3", run));
        }
        file.Close();
    }
    const std::string good = ReadFile(whole);
    // The case that drops the last character relies on that character being the line end.
    ASSERT_EQ(good.back(), '\n');
    const std::size_t third = good.find("\nCOM3,3,") + 1;
    // Searched from the third run on, so the cuts fall in the last row and leave the earlier ones
    // whole.
    const std::size_t latitude = good.find("-33.85", third);
    ASSERT_NE(latitude, std::string::npos);
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"cut within the latitude", good.substr(0, latitude + 6),
         "line 4 has 12 of the header's 27 fields (a cut or damaged row)"},
        {"cut after a comma", good.substr(0, latitude - 1), "line 4 has 11 of the header's 27 fields"},
        {"cut before its line end", good.substr(0, good.size() - 1),
         "line 4 is cut: the file ends within it"},
        {"a row short in the middle", good.substr(0, third) + "COM3,9,x\n" + good.substr(third),
         "line 4 has 3 of the header's 27 fields"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/cut.csv";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        const std::string html = folder + "/cut.html";
        const Outcome outcome = RunReport(path, log, html, folder + "/e");
        // Here the status is 1, while a JSON file that can't be read as a campaign gives 2.
        EXPECT_EQ(outcome.status, 1) << outcome.error;
        // Checks the beginning of the message, as some of the expected texts leave out what
        // follows in brackets.
        EXPECT_EQ(outcome.error.rfind("quenvar-report: " + path + ": " + c.error, 0), 0u)
            << outcome.error;
        EXPECT_FALSE(std::ifstream(html).good());
    }
    // The whole file is read, so the refusals above are the cuts'.
    EXPECT_EQ(RunReport(whole, log, folder + "/whole.html", folder + "/e").status, 0);

    // The folder takes the place of each of the three paths in turn, with the other two valid, so
    // each message has to say which one it was given for.
    const struct {
        std::string ttff, log, html, error;
    } folders[] = {
        {folder, log, folder + "/a.html", folder + ": is a folder, not a TTFF file"},
        {whole, folder, folder + "/b.html", folder + ": is a folder, not a receiver log"},
        {whole, log, folder, folder + ": is a folder, not a report file to write"},
    };
    for (const auto& f : folders) {
        const Outcome outcome = RunReport(f.ttff, f.log, f.html, folder + "/e");
        EXPECT_EQ(outcome.status, 1) << outcome.error;
        EXPECT_EQ(outcome.error, "quenvar-report: " + f.error + "\n");
    }
}

// A campaign's CSV with no row yet: the report names the receiver from the
// log's first line, not "not open".
TEST(QuenvarReport, ACsvWithoutRunsNamesTheReceiverOfTheLog) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string csv = folder + "/TTFF.csv";
    {
        // Create and Close with no Append between them leave a file without a row. The inner block
        // ends the object's life before the program reads the file.
        CTtffCsvFile file;
        std::string error;
        ASSERT_TRUE(file.Create(csv, error)) << error;
        file.Close();
    }
    ReceiverDescription r;
    r.program = "Quenvar 0.1.0";
    r.comName = "COM2";
    r.devicePath = "/dev/pts/5";
    r.baud = 9600;
    r.source = FamilySource::Detected;
    r.versions = {"GSW3.5.0"};
    const std::string log = folder + "/GPSLogFile_211421.txt";
    // The first line comes from the program's own function, so the test follows the form in which
    // logs name their receiver. The fixed time given here is the one expected as the report's
    // start.
    std::ofstream(log) << r.LogHeaderLine("2026-12-25 21:14:21")
                       << "$GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    const std::string html = folder + "/r.html";
    const Outcome outcome = RunReport(csv, log, html, folder + "/e");
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    const std::string text = ReadFile(html);
    // With no run in the CSV to describe the receiver, port, device, rate and version text can
    // come from the log's first line alone. On failure the first 400 characters are printed,
    // enough to see the title.
    EXPECT_NE(text.find("<title>Quenvar report: COM2 /dev/pts/5 9600 baud, SiRF (detected) "
                        "GSW3.5.0</title>"),
              std::string::npos)
        << text.substr(0, 400);
    EXPECT_NE(text.find("<tr><th>Port</th><td>COM2</td></tr>"), std::string::npos);
    // The start is taken from the log's first line too. It is marked as local time, unlike the
    // starts of runs, which are UTC and end in "Z".
    EXPECT_NE(text.find("<tr><th>Started</th><td>2026-12-25 21:14:21 local time</td></tr>"),
              std::string::npos);
}

}  // namespace

#endif
