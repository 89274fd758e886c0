// "Report..." after a TTFF campaign on the simulator: one HTML file that a
// strict (XML) parser reads, every picture in it a PNG that decodes, and the
// runs' figures those of the TTFF CSV the campaign wrote.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "app/CSimulatorProcess.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/DocumentsFolder.h"

#ifdef QUENVAR_SIM_BINARY

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The fields of a CSV line (no quoted commas in the columns compared).
QStringList CsvFields(const QString& line) {
    return line.split(QLatin1Char(','));
}

struct ParsedReport {
    QString error;                  // of the strict parser; empty when it read all
    std::vector<QImage> images;     // every <img>, decoded
    std::vector<QStringList> rows;  // the cells of every table row with <td>
};

ParsedReport Parse(const std::string& html) {
    ParsedReport out;
    QXmlStreamReader xml(QByteArray::fromStdString(html));
    QStringList row;
    QString cell;
    bool inCell = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("img")) {
                const QString src = xml.attributes().value(QLatin1String("src")).toString();
                const QString prefix = QStringLiteral("data:image/png;base64,");
                QImage image;
                if (src.startsWith(prefix)) {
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
            cell += xml.text();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("td")) {
                row << cell;
                inCell = false;
            } else if (xml.name() == QLatin1String("tr") && !row.isEmpty()) {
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
    CSimulatorProcess simulator;
    ASSERT_TRUE(simulator.Start(QUENVAR_SIM_BINARY, 5000,
                                {"--seed", "5", "--speed", "20", "--position-noise", "2", "--gst"}))
        << simulator.Error();
    CPortTable table;
    ASSERT_TRUE(table.AddExplicit(9, simulator.SlavePath()));
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    dlg.showNormal();
    dlg.resize(800, 480);
    DialogControls c(dlg);
    c.portCombo->setCurrentIndex(c.portCombo->findText(QStringLiteral("COM9")));
    c.openButton->click();
    ASSERT_EQ(c.openButton->text(), "CLOSE");
    c.pageTab->setCurrentIndex(CMonitorDlg::kTtffTab);
    CTtffPage& page = dlg.TtffPage();
    page.ResetCombo()->setCurrentIndex(static_cast<int>(ResetKind::Hot));
    page.RunsBox()->setValue(3);
    page.TimeoutBox()->setValue(5.0);
    page.PauseBox()->setValue(0.5);
    page.StartButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return page.StartButton()->text() == "Start"; }, 60000));
    ASSERT_EQ(dlg.TtffCampaign().Runs().size(), 3u);

    page.ReportButton()->click();
    const std::string path = dlg.LastReportPath();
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
        EXPECT_GE(image.width(), 200);
    }

    // Each run's row holds the CSV's figures, column for column.
    std::ifstream csv(dlg.TtffCsv().Path());
    ASSERT_TRUE(csv) << dlg.TtffCsv().Path();
    std::string line;
    std::getline(csv, line);
    const QStringList header = CsvFields(QString::fromStdString(line));
    std::size_t compared = 0;
    while (std::getline(csv, line)) {
        const QStringList fields = CsvFields(QString::fromStdString(line));
        const QString run = fields[header.indexOf("run")];
        const auto row = std::find_if(report.rows.begin(), report.rows.end(), [&](const QStringList& r) {
            return r.size() == 13 && r[0] == run;
        });
        ASSERT_NE(row, report.rows.end()) << "run " << run.toStdString();
        const char* columns[] = {"run",  "start", "reset",   "result",   "ttff_s",   "receiver_ttff_s",
                                 "rmc_count", "used", "in_view", "hdop", "latitude", "longitude"};
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ((*row)[k], fields[header.indexOf(columns[k])]) << columns[k] << " of run " << run.toStdString();
            ++compared;
        }
    }
    EXPECT_EQ(compared, 36u);

    // The position figures as the tab shows them.
    const auto cep50 = std::find_if(report.rows.begin(), report.rows.end(),
                                    [](const QStringList& r) { return r.size() == 1 && r[0].endsWith(" m"); });
    EXPECT_NE(cep50, report.rows.end());
    bool found = false;
    for (const QStringList& r : report.rows) {
        found = found || (r.size() == 1 && r[0] == dlg.PositionPage().FieldText(QStringLiteral("cep95")));
    }
    EXPECT_TRUE(found) << dlg.PositionPage().FieldText(QStringLiteral("cep95")).toStdString();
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
    ASSERT_EQ(std::system((std::string(QUENVAR_SIM_BINARY) +
                           " --output - --speed 0 --count 120 --seed 3 --position-noise 2 --gst > '" +
                           log + "'")
                              .c_str()),
              0);
    const std::string command = std::string(QUENVAR_REPORT_BINARY) + " --ttff '" + csv + "' --log '" +
                                log + "' -o '" + html + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const ParsedReport report = Parse(ReadFile(html));
    ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    ASSERT_EQ(report.images.size(), 5u);
    for (const QImage& image : report.images) {
        EXPECT_FALSE(image.isNull());
    }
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
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_NE(std::system((std::string(QUENVAR_REPORT_BINARY) + " --ttff x.json --log '" + log +
                           "' -o '" + folder + "/b.html' 2>/dev/null")
                              .c_str()),
              0);
}

}  // namespace

#endif
