#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "TtffTestSupport.h"
#include "ttff/CTtffCsvFile.h"
#include "tests/tools/JsonCheck.h"
#include "ttff/TtffJson.h"

namespace {

std::vector<TtffRun> SampleRuns() {
    TtffRun fixed;
    fixed.number = 1;
    fixed.startUnixMs = 1717243200250;
    fixed.reset = ResetKind::Cold;
    fixed.result = RunResult::Fixed;
    fixed.ttffSeconds = 38.204;
    fixed.receiverSeconds = 38.0;
    fixed.rmcCount = 40;
    fixed.used = 7;
    fixed.inView = 11;
    fixed.hdop = 1.3;
    fixed.latitude = -37.3874583;
    fixed.longitude = 121.9723600;
    fixed.receiver.program = "Quenvar 0.1.0";
    fixed.receiver.host = "bench-2";
    fixed.receiver.comName = "COM3";
    fixed.receiver.devicePath = "/dev/ttyUSB0";
    fixed.receiver.byId = "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0";
    fixed.receiver.baud = 9600;
    fixed.receiver.family = ReceiverFamily::MediaTek;
    fixed.receiver.source = FamilySource::Detected;
    // A version text with a comma and a quote in it, as a receiver may send.
    fixed.receiver.versions = {"AXN_2.10_3.0,MT3339", "build \"7\""};
    fixed.command = "$PMTK103*30";
    fixed.timeoutSeconds = 300.0;
    fixed.pauseSeconds = 10.0;
    fixed.reportedSeconds = 36.5;  // the receiver's own count
    TtffRun second = fixed;
    second.number = 2;
    second.ttffSeconds = 40.0;
    second.latitude += 0.0001;
    TtffRun failed;
    failed.number = 3;
    failed.startUnixMs = 1717243300000;
    failed.result = RunResult::Failed;
    failed.rmcCount = 12;
    failed.reason = "device gone, \"unplugged\"";
    return {fixed, second, failed};
}

TEST(TtffCsvFileTest, RunsReadBackFieldByFieldAndNoFileIsReplaced) {
    const std::string folder = MakeTempFolder("csv");
    ASSERT_FALSE(folder.empty());
    const std::int64_t start = 1717243200;
    std::string error;
    CTtffCsvFile first;
    ASSERT_TRUE(first.CreateIn(folder, start, ResetKind::Cold, error)) << error;
    EXPECT_EQ(first.Path(), folder + "/" + CTtffCsvFile::FileName(start, ResetKind::Cold));
    EXPECT_EQ(CTtffCsvFile::FileName(start, ResetKind::Cold).substr(0, 5), "TTFF_");
    EXPECT_NE(first.Path().find("_Cold.csv"), std::string::npos);
    for (const TtffRun& run : SampleRuns()) {
        ASSERT_TRUE(first.Append("COM3", run));
    }
    // Every line is in the file before it is closed.
    const auto rows = ParseCsv(ReadFile(first.Path()));
    ASSERT_EQ(rows.size(), 4u);
    // The columns of old in their order, then what was tested.
    const std::vector<std::string> header = {
        "port",    "run",      "start",    "reset",         "result",   "ttff_s",
        "receiver_ttff_s",     "rmc_count", "used",         "in_view",  "hdop",
        "latitude", "longitude", "reason",  "program",       "host",     "com_name",
        "device",  "by_id",    "family",   "family_source", "versions", "baud",
        "command", "timeout_s", "pause_s", "receiver_reported_ttff_s"};
    EXPECT_EQ(rows[0], header);
    const std::vector<std::string> fixed = {
        "COM3", "1", "2024-06-01T12:00:00.250Z", "Cold", "fixed", "38.204", "38.000", "40", "7",
        "11", "1.30", "-37.3874583", "121.9723600", "", "Quenvar 0.1.0", "bench-2", "COM3",
        "/dev/ttyUSB0", "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0",
        "MediaTek", "detected", "AXN_2.10_3.0,MT3339; build \"7\"", "9600", "$PMTK103*30", "300",
        "10", "36.500"};
    EXPECT_EQ(rows[1], fixed);
    // Nothing known of the receiver: empty fields, the family SiRF assumed.
    const std::vector<std::string> failed = {
        "COM3", "3", "2024-06-01T12:01:40.000Z", "Cold", "failed", "", "", "12", "", "", "", "",
        "", "device gone, \"unplugged\"", "", "", "", "", "", "SiRF", "assumed", "", "", "", "",
        "", ""};
    EXPECT_EQ(rows[3], failed);

    // A second campaign started in the same second gets a file of its own.
    CTtffCsvFile second;
    ASSERT_TRUE(second.CreateIn(folder, start, ResetKind::Cold, error)) << error;
    EXPECT_NE(second.Path(), first.Path());
    EXPECT_NE(second.Path().find("_Cold_2.csv"), std::string::npos);
    EXPECT_EQ(ParseCsv(ReadFile(first.Path())).size(), 4u);
    CTtffCsvFile exact;
    EXPECT_FALSE(exact.Create(first.Path(), error));
    EXPECT_EQ(ParseCsv(ReadFile(first.Path())).size(), 4u);
}

TEST(TtffJsonTest, DocumentReadsBackThroughAJsonParser) {
    const std::string folder = MakeTempFolder("json");
    const std::string path = folder + "/export.json";
    TtffCampaignRecord record;
    record.port = "/dev/ttyUSB0";
    record.settings = {ResetKind::Cold, 3, 300.0, 10.0};
    record.runs = SampleRuns();
    record.endMessage = "complete";
    std::string error;
    ASSERT_TRUE(WriteNewFile(path, TtffJsonDocument({record}), error)) << error;
    EXPECT_FALSE(WriteNewFile(path, "{}", error)) << "an existing file was replaced";

    const std::string script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "c=d['campaigns'][0]; s=c['summary']; r=c['runs']\n"
        "print(c['port'], c['reset'], c['runs_planned'], c['timeout_s'], c['pause_s'], c['end'])\n"
        "print(s['runs'], s['fixed'], s['failed'], s['timeouts'], s['stopped'], s['min_s'], "
        "s['median_s'], s['max_s'], s['mean_s'], round(s['stddev_s'],3), s['p90_s'], s['p95_s'])\n"
        "print(r[0]['ttff_s'], r[0]['receiver_ttff_s'], r[0]['rmc_count'], r[0]['used'], "
        "r[0]['in_view'], r[0]['hdop'], r[0]['distance_m'], r[1]['distance_m'])\n"
        "print(r[2]['result'], r[2]['ttff_s'], r[2]['distance_m'], r[2]['reason'])\n"
        "print(d['combined']['runs'], d['combined']['fixed'])\n"
        "print('|'.join(str(r[0][k]) for k in ('program','host','com_name','device','by_id',"
        "'family','family_source','baud','command','timeout_s','pause_s')))\n"
        "print(r[0]['versions'], r[2]['versions'], r[2]['baud'], r[2]['timeout_s'])\n"
        "print(r[0]['receiver_reported_ttff_s'], r[2]['receiver_reported_ttff_s'], "
        "round(s['median_reported_difference_s'],3))\n";

    const std::string scriptPath = folder + "/read.py";
    ASSERT_TRUE(WriteNewFile(scriptPath, script, error)) << error;
    int status = 0;
    const std::string out = RunCommand("python3 " + scriptPath + " " + path, &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "/dev/ttyUSB0 Cold 3 300 10 complete");
    std::getline(lines, line);
    // Two fixes, 38.204 and 40.0: median and mean 39.102; sd = 1.796/sqrt(2);
    // p95 at h = 0.95 is 38.204 + 0.95 * 1.796.
    EXPECT_EQ(line, "3 2 1 0 0 38.204 39.102 40.0 39.102 1.27 39.82 39.91");
    std::getline(lines, line);
    // The median position lies halfway between the two fixes, 0.0001 degree apart.
    EXPECT_EQ(line, "38.204 38.0 40 7 11 1.3 5.56 5.56");
    std::getline(lines, line);
    EXPECT_EQ(line, "failed None None device gone, \"unplugged\"");
    std::getline(lines, line);
    EXPECT_EQ(line, "3 2");
    std::getline(lines, line);
    EXPECT_EQ(line,
              "Quenvar 0.1.0|bench-2|COM3|/dev/ttyUSB0|"
              "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0|MediaTek|detected|"
              "9600|$PMTK103*30|300|10");
    std::getline(lines, line);
    EXPECT_EQ(line, "['AXN_2.10_3.0,MT3339', 'build \"7\"'] [] None None");
    // The receiver said 36.5 s for both fixes, measured 38.204 and 40.0.
    std::getline(lines, line);
    EXPECT_EQ(line, "36.5 None 2.602");
}

// A campaign's cold runs and resets sent by hand with SEND (a hot one, and a
// cold one beside the campaign's) are exported a reset at a time: a hot
// start's seconds summed with a cold start's are nobody's figure.
TEST(TtffJsonTest, RunsOfSeveralResetsAreSummedAndExportedApart) {
    TtffCampaignRecord record;
    record.port = "COM1";
    record.settings = {ResetKind::Cold, 20, 300.0, 10.0};
    record.endMessage = "complete";
    std::vector<TtffRun> runs = SampleRuns();  // Cold: two campaign fixes, a failure
    TtffRun hot = runs[0];
    hot.number = 4;
    hot.reset = ResetKind::Hot;
    hot.ttffSeconds = 0.3;
    hot.timeoutSeconds = 60.0;
    hot.pauseSeconds = kNoValue;  // sent by hand
    TtffRun cold = runs[1];
    cold.number = 5;
    cold.ttffSeconds = 42.0;
    cold.pauseSeconds = kNoValue;
    runs.insert(runs.begin() + 2, hot);
    runs.push_back(cold);
    record.runs = runs;

    const std::vector<TtffCampaignRecord> apart = RecordsPerReset(record);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].settings.reset, ResetKind::Cold);
    EXPECT_TRUE(apart[0].planned);
    EXPECT_EQ(apart[0].endMessage, "complete");
    EXPECT_EQ(apart[0].settings.runs, 20);
    ASSERT_EQ(apart[0].runs.size(), 4u);
    EXPECT_EQ(apart[0].runs[3].number, 5);
    EXPECT_EQ(apart[1].settings.reset, ResetKind::Hot);
    EXPECT_FALSE(apart[1].planned);
    EXPECT_EQ(apart[1].endMessage, "reset sent by hand");
    EXPECT_DOUBLE_EQ(apart[1].settings.timeoutSeconds, 60.0);
    ASSERT_EQ(apart[1].runs.size(), 1u);
    EXPECT_EQ(apart[1].runs[0].number, 4);

    const std::string folder = MakeTempFolder("json-resets");
    std::string error;
    std::string out[2];
    for (int i = 0; i < 2; ++i) {
        const std::string path = folder + "/" + std::to_string(i) + ".json";
        ASSERT_TRUE(WriteNewFile(path, TtffJsonDocument({apart[static_cast<std::size_t>(i)]}), error))
            << error;
        int status = 0;
        out[i] = RunCommand(
            "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); c=d['campaigns'][0]; "
            "print(c['reset'], c['runs_planned'], c['timeout_s'], c['pause_s'], c['end'], "
            "c['summary']['runs'], c['summary']['median_s'], d['combined']['runs'], "
            "sorted(set(r['reset'] for r in c['runs'])))\" " + path,
            &status);
        ASSERT_EQ(status, 0) << out[i];
    }
    EXPECT_EQ(out[0], "Cold 20 300 10 complete 4 40.0 4 ['Cold']\n");
    EXPECT_EQ(out[1], "Hot None 60 None reset sent by hand 1 0.3 1 ['Hot']\n");

    // SEND alone, no campaign: planned by nobody, whatever the settings say.
    TtffCampaignRecord byHand;
    byHand.runs = {hot};
    const std::vector<TtffCampaignRecord> alone = RecordsPerReset(byHand);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_FALSE(alone[0].planned);
    EXPECT_EQ(alone[0].settings.reset, ResetKind::Hot);
    // A campaign of one reset comes back as it was.
    TtffCampaignRecord campaign = record;
    campaign.runs = SampleRuns();
    const std::vector<TtffCampaignRecord> same = RecordsPerReset(campaign);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(TtffJsonDocument(same), TtffJsonDocument({campaign}));
}

// A receiver's overflowed values (1e999) and bytes that are not UTF-8 (a
// port path, a reason) still make strict JSON, and the CSV leaves such a
// value empty.
TEST(TtffJsonTest, OverflowedValuesAndLatin1BytesStayStrictJson) {
    TtffRun run = SampleRuns().front();
    run.hdop = std::strtod("1e999", nullptr);
    run.latitude = -run.hdop;
    run.longitude = 1e130;
    run.reason = "stopped \xff\xfe by \x1b[31m";
    TtffCampaignRecord record;
    record.port = "/dev/gps-caf\xe9";
    record.settings = {ResetKind::Cold, 1, 300.0, 10.0};
    record.runs = {run};
    record.endMessage = "complete \x80";
    const std::string json = TtffJsonDocument({record});
    EXPECT_EQ(JsonCheck(json), "") << json;
    EXPECT_NE(json.find("\"hdop\":null,\"latitude\":null,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"port\":\"/dev/gps-caf\\u00e9\""), std::string::npos) << json;

    const auto fields = ParseCsv(CTtffCsvFile::Line(record.port, run)).at(0);
    ASSERT_EQ(fields.size(), 27u);
    EXPECT_EQ(fields[10], "");  // hdop
    EXPECT_EQ(fields[11], "");  // latitude
    EXPECT_EQ(std::strtod(fields[12].c_str(), nullptr), 1e130);
}

// A write that fails half-way (a full disk, here a file-size limit) ends the
// file at the last whole row: the cut part is taken off, and when room comes
// back later no row lands on it.
TEST(TtffCsvFileTest, TheFirstFailedWriteEndsTheFileAtAWholeRow) {
    const std::string path = MakeTempFolder("csv-full") + "/full.csv";
    CTtffCsvFile csv;
    std::string error;
    ASSERT_TRUE(csv.Create(path, error)) << error;
    const std::vector<TtffRun> runs = SampleRuns();
    const std::string first = CTtffCsvFile::Line("/dev/ttyUSB0", runs[0]);
    const std::size_t whole = std::string(CTtffCsvFile::Header()).size() + first.size();

    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = whole + first.size() / 2;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool firstWritten = csv.Append("/dev/ttyUSB0", runs[0]);
    const bool cutWritten = csv.Append("/dev/ttyUSB0", runs[1]);
    setrlimit(RLIMIT_FSIZE, &saved);  // room again
    const bool laterWritten = csv.Append("/dev/ttyUSB0", runs[2]);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_TRUE(firstWritten);
    EXPECT_FALSE(cutWritten);
    EXPECT_FALSE(laterWritten);
    EXPECT_EQ(csv.WriteError(), path + ": File too large");
    EXPECT_EQ(ReadFile(path), CTtffCsvFile::Header() + first);
}

}  // namespace
