// The report's text: what the receiver says is never markup, the file is
// UTF-8 whatever bytes came, and the pictures are embedded as base64.

#include <gtest/gtest.h>

#include <string>

#include "report/HtmlReport.h"

namespace {

TEST(HtmlReportTest, EscapesMarkupAndReplacesBytesThatAreNoUtf8) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Each rejected byte gives its own U+FFFD (EF BF BD), not one per broken sequence: the three
    // bytes of the surrogate give three, the two of the cut euro sign two. The controls case needs
    // its explicit length of 7, as a plain literal would end at the NUL; NUL, 01 and 7F vanish,
    // while the tab becomes a space.
    const Case cases[] = {
        {"plain $GPTXT", "plain $GPTXT"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b \"c\" 'd'", "a &amp; b &quot;c&quot; &#39;d&#39;"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 stays
        {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},                               // not UTF-8
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                               // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},               // a surrogate
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                               // cut short
        {std::string("a\0b\x01\x7F\tc", 7), "ab c"},                            // controls
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
    }
}

// One byte left over ends in two "=", two bytes in one, none in no padding.
TEST(HtmlReportTest, Base64OfEveryLengthModuloThree) {
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    EXPECT_EQ(Base64("foobar"), "Zm9vYmFy");
    // The bits of FF 00 FE split into 63, 48, 3 and 62, so this reaches the last two characters of
    // the alphabet, "/" and "+", and shows that a zero byte does not end the input.
    EXPECT_EQ(Base64(std::string("\xFF\x00\xFE", 3)), "/wD+");
}

TEST(HtmlReportTest, TheReceiversTextsAreTextAndTheFiguresAreTheCsvs) {
    ReportData data;
    data.program = "Quenvar 0.1.0";
    data.receiver.comName = "COM3";
    data.receiver.devicePath = "/dev/ttyUSB0";
    data.receiver.baud = 9600;
    data.receiver.versions = {"<b>AXN</b> & \xFF"};
    TtffRun run;
    run.number = 1;
    run.ttffSeconds = 38.2456;
    run.receiverSeconds = 39.0;
    run.hdop = 1.1;
    run.latitude = 48.1173;
    // A figure that is not a number must give an empty cell, not the text "nan"; the row check
    // below expects "<td></td>" for it.
    run.longitude = std::nan("");
    // Unescaped, this would close its table cell and open a script element.
    run.reason = "</td><script>";
    data.runs = {run};
    // Four bytes, 89 50 4E 47, make one full base64 group and one byte over, hence "iVBORw=="
    // below.
    data.ttffCharts = {ReportImage{"by run", std::string("\x89PNG", 4), 10, 10}};
    const std::string html = HtmlReport(data);
    EXPECT_EQ(html.find("<b>AXN"), std::string::npos);
    // This also requires that the report has no plain script tag of its own.
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;AXN&lt;/b&gt; &amp; \xEF\xBF\xBD"), std::string::npos);
    // Times are rounded to three decimals, 38.2456 to 38.246; hdop gets two and the latitude
    // seven.
    EXPECT_NE(html.find("<td>38.246</td><td>39.000</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>1.10</td><td>48.1173000</td><td></td>"), std::string::npos);
    EXPECT_NE(html.find("src=\"data:image/png;base64,iVBORw==\""), std::string::npos);
    // The closing tag and its newline are 8 characters, so nothing may follow them.
    EXPECT_EQ(html.rfind("</html>\n"), html.size() - 8);
}

// A file of a hot and a cold run (SEND of each): the figures are each
// reset's, a column each, never one median of both.
TEST(HtmlReportTest, EachResetsRunsAreSummedApart) {
    ReportData data;
    data.receiver.comName = "COM3";
    std::vector<TtffRun> runs(3);
    // The cold runs are 40 and 38, so their median is 39 and, with deviations of 1 each, the
    // sample standard deviation is sqrt(2 / (2 - 1)) = 1.414. Dividing by the count would give
    // 1.000. The single hot run must give 0.000, although the count less one is zero there.
    const std::pair<ResetKind, double> made[] = {
        {ResetKind::Hot, 1.622}, {ResetKind::Cold, 40.0}, {ResetKind::Cold, 38.0}};
    for (int i = 0; i < 3; ++i) {
        runs[i].number = i + 1;
        runs[i].reset = made[i].first;
        runs[i].ttffSeconds = made[i].second;
    }
    data.runs = runs;
    const std::string html = HtmlReport(data);
    EXPECT_NE(html.find("<tr><th>Reset</th><th>Hot</th><th>Cold</th></tr>"), std::string::npos) << html;
    EXPECT_NE(html.find("<tr><th>Runs</th><td>1 (fixed 1, timeouts 0, failed 0, stopped 0)</td>"
                        "<td>2 (fixed 2, timeouts 0, failed 0, stopped 0)</td></tr>"),
              std::string::npos);
    EXPECT_NE(html.find("<tr><th>Median s</th><td>1.622</td><td>39.000</td></tr>"), std::string::npos);
    EXPECT_NE(html.find("<tr><th>Standard deviation s</th><td>0.000</td><td>1.414</td></tr>"),
              std::string::npos);

    // Of several receivers, a line each per reset in the overview.
    ReportData other = data;
    other.receiver.comName = "COM4";
    // A receiver with runs of a single reset keeps its bare name in the overview, "COM4" without
    // ", Cold".
    other.runs = {runs[1]};
    const std::string both = HtmlReportOfReceivers({data, other});
    EXPECT_NE(both.find("<tr><td>COM3, Hot</td><td>1</td><td>1</td><td>1.622</td>"), std::string::npos);
    EXPECT_NE(both.find("<tr><td>COM3, Cold</td><td>2</td><td>2</td><td>39.000</td>"), std::string::npos);
    EXPECT_NE(both.find("<tr><td>COM4</td><td>1</td><td>1</td><td>40.000</td>"), std::string::npos);

    // One reset: one column, no reset row, as before.
    data.runs = {runs[1], runs[2]};
    const std::string one = HtmlReport(data);
    // The search includes the start of the next header cell, so it looks for the summary's head
    // row and not for the word Reset alone.
    EXPECT_EQ(one.find("<th>Reset</th><th>"), std::string::npos);
    EXPECT_NE(one.find("<tr><th>Median s</th><td>39.000</td></tr>"), std::string::npos);
}

TEST(HtmlReportTest, TheSkyTableGivesTheBandsWithAnSnrAndADashWithout) {
    ReportData data;
    // An SNR of -1 stands for a band without one. Such a band is left out beside others that have
    // a figure, and a satellite with no figure at all gets a single dash.
    data.sky.satellites = {
        {GnssSystem::kGps, 5, 40, 120, {{"L1", 41}, {"L5", 38}}, true},
        {GnssSystem::kGps, 7, 20, 90, {{"L1", 33}, {"L5", -1}}, false},
        {GnssSystem::kGalileo, 3, 10, 200, {{"E1", -1}}, false},
    };
    const std::string html = HtmlReport(data);
    EXPECT_NE(html.find("<td>41 (L1), 38 (L5)</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>33 (L1)</td>"), std::string::npos);
    // The third satellite's row: its 200, the dash in the SNR cell, then "no" for its false flag.
    EXPECT_NE(html.find("<td>200</td><td>-</td><td>no</td>"), std::string::npos);
    // A dash must never carry a band's name, as "- (L5)" would.
    EXPECT_EQ(html.find("- ("), std::string::npos);
}

}  // namespace
