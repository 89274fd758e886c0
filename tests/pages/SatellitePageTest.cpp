/*
 * Checks how the satellite page places its captions and values, turns decoded RMC, GSA and GSV
 * data into label texts and sky plot entries, and empties them again. The tests hand filled
 * structs to the page's update methods and read the outcome back from its child controls by
 * resource id, so they see what a user would see. RMC data reaches the date, time and position
 * labels, GSA data the fix status and HDOP. The last test runs whole recorded sentences through
 * the decoders and the page, and compares the texts with gpsd's reports stored beside the logs.
 */
#include "pages/CSatellitePage.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "controls/CSkyView.h"
#include "nmea/SentenceDecoders.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"
#include "tests/RecordedLogs.h"

namespace {

// Members are destroyed in reverse order, so the page goes before the dialog it was created on.
// Keep that order: a QWidget that dies first deletes its children itself, and the page is a
// member, not a heap object.
class SatellitePageTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_page.Create(&m_dialog)); }

    // The cast gives null both for an unknown id and for a control that is not a QLabel. The check
    // is an EXPECT because ASSERT cannot be used in a function that returns a value. Text()
    // dereferences the result at once, so pass only ids of labels.
    QLabel* Label(int id) {
        auto* label = qobject_cast<QLabel*>(CDialogBuilder::Find(&m_page, id));
        EXPECT_NE(label, nullptr) << id;
        return label;
    }
    std::string Text(int id) { return Label(id)->text().toStdString(); }
    CSkyView* SkyView() {
        return qobject_cast<CSkyView*>(CDialogBuilder::Find(&m_page, IDC_SKY_VIEW));
    }

    QWidget m_dialog;
    CSatellitePage m_page;
};

// The labels whose text changes with the data, without their captions. The first four are filled
// by UpdateRmc, the last two by UpdateGsa.
const int kValueIds[] = {IDC_UTC_DATE,  IDC_UTC_TIME,   IDC_LATITUDE,
                         IDC_LONGITUDE, IDC_FIX_STATUS, IDC_HDOP};

TEST_F(SatellitePageTest, MakesTheLabelsAndEmptyValues) {
    EXPECT_TRUE(m_page.isHidden());
    EXPECT_NE(SkyView(), nullptr);
    EXPECT_EQ(Text(IDC_UTC_DATE_LABEL), "UTC Date :");
    EXPECT_EQ(Text(IDC_UTC_TIME_LABEL), "UTC Time :");
    EXPECT_EQ(Text(IDC_LATITUDE_LABEL), "Latitude :");
    EXPECT_EQ(Text(IDC_LONGITUDE_LABEL), "Longitude :");
    EXPECT_EQ(Text(IDC_FIX_STATUS_LABEL), "Fix Status :");
    EXPECT_EQ(Text(IDC_HDOP_LABEL), "HDOP :");
    for (int id : kValueIds) {
        EXPECT_EQ(Text(id), "") << id;
        // QLabel's default format guesses whether a text is rich text; plain text shows the
        // characters as they are.
        EXPECT_EQ(Label(id)->textFormat(), Qt::PlainText) << id;
    }
}

// The plot's side is the smaller of width and height, so 800 by 410 gives 410. Captions start 5 to
// the right of it and values 75. On the 150 by 300 page the captions start at 155, beyond its
// right edge, and still keep their geometry.
TEST_F(SatellitePageTest, SkyPlotIsTheLargestSquareWithTheRowsBesideIt) {
    struct Row {
        int labelId;
        int valueId;
        int y;
    };
    // With the date at 5, the rows form pairs: 19 apart within a pair (5 to 24, 48 to 67, 91 to
    // 110) and 24 between pairs.
    const Row rows[] = {{IDC_UTC_TIME_LABEL, IDC_UTC_TIME, 24},
                        {IDC_LATITUDE_LABEL, IDC_LATITUDE, 48},
                        {IDC_LONGITUDE_LABEL, IDC_LONGITUDE, 67},
                        {IDC_FIX_STATUS_LABEL, IDC_FIX_STATUS, 91},
                        {IDC_HDOP_LABEL, IDC_HDOP, 110}};
    struct Size {
        int cx;
        int cy;
        int a;
    };
    m_dialog.show();  // a hidden page is laid out when it is shown
    m_page.show();
    for (const Size& s : {Size{300, 150, 150}, Size{150, 300, 150}, Size{800, 410, 410}}) {
        m_page.resize(s.cx, s.cy);
        EXPECT_EQ(SkyView()->geometry(), QRect(0, 0, s.a, s.a)) << s.cx;
        // The date row stays out of the table because its caption box is 100 by 70, not 70 by 14.
        EXPECT_EQ(Label(IDC_UTC_DATE_LABEL)->geometry(), QRect(s.a + 5, 5, 100, 70)) << s.cx;
        EXPECT_EQ(Label(IDC_UTC_DATE)->geometry(), QRect(s.a + 75, 5, 100, 14)) << s.cx;
        for (const Row& r : rows) {
            EXPECT_EQ(Label(r.labelId)->geometry(), QRect(s.a + 5, r.y, 70, 14)) << s.cx;
            EXPECT_EQ(Label(r.valueId)->geometry(), QRect(s.a + 75, r.y, 100, 14)) << s.cx;
        }
    }
}

TEST_F(SatellitePageTest, RowTextsFitTheirFixedBoxes) {
    RmcInfo rmc;
    // Long values for the coordinates: "W 179.99999999" is 14 characters and has to fit a box 100
    // wide.
    rmc.latitudeHemisphere = 'S';
    rmc.latitude = 89.99999999;
    rmc.longitudeHemisphere = 'W';
    rmc.longitude = 179.99999999;
    rmc.year = 99;
    m_page.UpdateRmc(rmc);
    for (int id : {IDC_UTC_DATE_LABEL, IDC_UTC_TIME_LABEL, IDC_LATITUDE_LABEL, IDC_LONGITUDE_LABEL,
                   IDC_FIX_STATUS_LABEL, IDC_HDOP_LABEL}) {
        const QFontMetrics metrics(Label(id)->font());
        // The limits here and below are the box sizes that the layout test expects, so change them
        // together.
        EXPECT_LE(metrics.horizontalAdvance(Label(id)->text()), 70) << Text(id);
        EXPECT_LE(metrics.height(), 14) << Text(id);
    }
    for (int id : kValueIds) {
        const QFontMetrics metrics(Label(id)->font());
        EXPECT_LE(metrics.horizontalAdvance(Label(id)->text()), 100) << Text(id);
        EXPECT_LE(metrics.height(), 14) << Text(id);
    }
}

TEST_F(SatellitePageTest, FormatsTheRmcValues) {
    struct Case {
        RmcInfo rmc;
        const char* date;
        const char* time;
        const char* latitude;
        const char* longitude;
    };
    // Lets the table use plain integers; the casts narrow them to the field types of RmcInfo.
    auto rmc = [](int y, int mo, int d, int h, int mi, float s, char ns, double lat, char ew,
                  double lon) {
        RmcInfo r;
        r.year = static_cast<std::uint16_t>(y);
        r.month = static_cast<std::uint8_t>(mo);
        r.day = static_cast<std::uint8_t>(d);
        r.hour = static_cast<std::uint8_t>(h);
        r.minute = static_cast<std::uint8_t>(mi);
        r.second = s;
        r.latitudeHemisphere = ns;
        r.latitude = lat;
        r.longitudeHemisphere = ew;
        r.longitude = lon;
        return r;
    };
    // Seconds are cut, not rounded: 59.999 shows as 59 and never carries into the minute. Years
    // count from 2000, so 98 is 2098. The hemisphere decides whether a coordinate shows: 'S' with
    // 0.0 gives "S 0.00000000", while 0 with 37.5 gives an empty text.
    const Case cases[] = {
        {rmc(8, 5, 19, 12, 35, 19.9f, 'N', 48.1173, 'E', 11.516666666666667), "2008 / 05 / 19",
         "12 : 35 : 19", "N 48.11730000", "E 11.51666667"},
        {RmcInfo{}, "2000 / 00 / 00", "00 : 00 : 00", "", ""},  // empty fields
        {rmc(99, 12, 31, 23, 59, 59.999f, 'S', 0.0, 'W', 179.99999999), "2099 / 12 / 31",
         "23 : 59 : 59", "S 0.00000000", "W 179.99999999"},
        {rmc(98, 1, 2, 3, 4, 5.0f, 0, 37.5, 'E', 1.0), "2098 / 01 / 02", "03 : 04 : 05", "",
         "E 1.00000000"},
        // Garbled seconds no int can hold show as 0.
        {rmc(1, 1, 1, 1, 1, 3e30f, 'N', 1.0, 'E', 1.0), "2001 / 01 / 01", "01 : 01 : 00",
         "N 1.00000000", "E 1.00000000"},
        {rmc(1, 1, 1, 1, 1, std::nanf(""), 'N', 1.0, 'E', 1.0), "2001 / 01 / 01", "01 : 01 : 00",
         "N 1.00000000", "E 1.00000000"},
    };
    for (const Case& c : cases) {
        // One page serves all cases, so an update must also remove old text: the second case has
        // to empty the coordinates left by the first.
        m_page.UpdateRmc(c.rmc);
        EXPECT_EQ(Text(IDC_UTC_DATE), c.date);
        EXPECT_EQ(Text(IDC_UTC_TIME), c.time);
        EXPECT_EQ(Text(IDC_LATITUDE), c.latitude);
        EXPECT_EQ(Text(IDC_LONGITUDE), c.longitude);
    }
    EXPECT_EQ(Text(IDC_FIX_STATUS), "") << "an RMC leaves the GSA values alone";
}

TEST_F(SatellitePageTest, FormatsTheGsaValuesFromSinglePrecision) {
    struct Case {
        std::uint8_t fixMode;
        float hdop;
        const char* fix;
        const char* hdopText;
    };
    // HDOP is rounded from the exact value of the float. 0.85f is slightly above 0.85 and gives
    // 0.9, 0.95f is slightly below 0.95 and gives 0.9, and 1.25f is an exact tie that goes to the
    // even digit, 1.2.
    const Case cases[] = {
        {1, 50.0f, "1D", "50.0"}, {2, 0.85f, "2D", "0.9"}, {3, 0.95f, "3D", "0.9"},
        {0, 0.0f, "0D", "0.0"},   {3, 1.25f, "3D", "1.2"},
    };
    for (const Case& c : cases) {
        GsaInfo gsa;
        gsa.fixMode = c.fixMode;
        gsa.hdop = c.hdop;
        m_page.UpdateGsa(gsa);
        EXPECT_EQ(Text(IDC_FIX_STATUS), c.fix);
        EXPECT_EQ(Text(IDC_HDOP), c.hdopText) << c.hdop;
    }
}

TEST_F(SatellitePageTest, ForwardsToTheSkyPlotAndClearEmptiesValuesOnly) {
    GsaInfo gsa;
    gsa.fixMode = 3;
    gsa.prn[0] = 17;
    m_page.UpdateGsa(gsa);
    GsvInfo gsv;
    gsv.numMessages = 1;
    gsv.messageNumber = 1;
    gsv.sat[0] = {17, 72, 207, 32};
    m_page.UpdateGsv(gsv);
    EXPECT_TRUE(SkyView()->IsPrnUsed(17));
    // Number, elevation and azimuth pass through unchanged; the signal value 32 arrives as a
    // colour.
    EXPECT_EQ(SkyView()->Entries()[0], (SkyViewEntry{17, 72, 207, MakeRgb(5, 190, 30)}));
    RmcInfo rmc;
    // Without the hemispheres both coordinates would stay empty and the loop below would fail.
    rmc.latitudeHemisphere = 'N';
    rmc.longitudeHemisphere = 'W';
    m_page.UpdateRmc(rmc);
    for (int id : kValueIds) {
        EXPECT_NE(Text(id), "") << id;
    }

    m_page.Clear();
    for (int id : kValueIds) {
        EXPECT_EQ(Text(id), "") << id;
    }
    EXPECT_EQ(Text(IDC_UTC_DATE_LABEL), "UTC Date :");
    EXPECT_EQ(Text(IDC_HDOP_LABEL), "HDOP :");
    EXPECT_FALSE(SkyView()->IsPrnUsed(17));
    EXPECT_EQ(SkyView()->Entries()[0], SkyViewEntry{});
}

// Every value text from the decoded sentences of the recorded logs, checked
// against gpsd's report of the same sentence (date, time, position) and the
// sentence's own fields (fix mode, HDOP).
std::vector<std::string> Fields(const std::string& line) {
    // Starting with one empty field keeps back() valid and makes n commas yield n + 1 fields:
    // "$GPGSA,A,,*00" gives "$GPGSA", "A" and two empty ones. A line without '*' is split whole.
    std::vector<std::string> fields(1);
    for (char c : line.substr(0, line.find('*'))) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Makes one UTF-16 unit of each char without decoding, which suits ASCII sentences.
std::u16string Wide(const std::string& line) {
    return std::u16string(line.begin(), line.end());
}

TEST_F(SatellitePageTest, ShowsTheRecordedLogsAsGpsdDecodedThem) {
    // The century digits are matched but not captured, because the page puts "20" before the year
    // itself. Fractions of a second are left out, as the page cuts them too.
    const std::regex time(R"("time":"\d\d(\d\d)-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d))");
    const std::regex lat(R"("lat":(-?[0-9.]+))");
    const std::regex lon(R"("lon":(-?[0-9.]+))");
    const std::regex position(R"(([NSEW]) ([0-9]+\.[0-9]{8}))");
    const std::regex hdopText(R"([0-9]+\.[0-9])");
    // Sentences without a usable report are skipped, so these counts prove at the end that the
    // loops really compared something.
    int rmcChecked = 0;
    int gsaChecked = 0;
    for (const std::filesystem::path& log : GpsLogPaths()) {
        const std::filesystem::path chk = log.string() + ".chk";
        ASSERT_TRUE(std::filesystem::exists(chk)) << chk << " is missing";
        const std::string file = chk.filename().string();
        std::ifstream in(chk);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const std::vector<std::string> f = Fields(line);
            // rfind with position 0 tests only the start of the line.
            if (line.rfind("$GPGSA,", 0) == 0) {
                GsaInfo gsa;
                ParseGsa(Wide(line), gsa, nullptr);
                m_page.UpdateGsa(gsa);
                const std::string fix = Text(IDC_FIX_STATUS);
                EXPECT_EQ(fix, (f[2].empty() ? "0" : f[2]) + "D") << file << ": " << line;
                const std::string hdop = Text(IDC_HDOP);
                EXPECT_TRUE(std::regex_match(hdop, hdopText)) << file << ": " << hdop;
                // HDOP is field 16, after the name, two modes, twelve satellites and PDOP, so a
                // GSA line in the logs needs at least 17 fields.
                const double field = f[16].empty() ? 0.0 : std::stod(f[16]);
                // One decimal may be off by half a digit, 0.05. The extra 1e-6 absorbs binary
                // rounding, as when 0.85 shows as 0.9.
                EXPECT_LE(std::fabs(std::stod(hdop) - field), 0.05 + 1e-6) << file << ": " << line;
                ++gsaChecked;
                continue;
            }
            // The size test comes before f[2] is read. Ten fields reach up to the date, and status
            // A marks a valid fix.
            if (line.rfind("$GPRMC,", 0) != 0 || f.size() < 10 || f[2] != "A") {
                continue;
            }
            // gpsd's report of this sentence follows it, up to the next sentence.
            std::smatch t;
            std::smatch la;
            std::smatch lo;
            std::size_t j = i + 1;
            for (; j < lines.size() && lines[j].rfind("$", 0) != 0; ++j) {
                // One report must hold time, latitude and longitude together. The matches point
                // into lines[j], so lines must not change while they are in use.
                if (lines[j].find("\"class\":\"TPV\"") != std::string::npos &&
                    std::regex_search(lines[j], t, time) && std::regex_search(lines[j], la, lat) &&
                    std::regex_search(lines[j], lo, lon)) {
                    break;
                }
            }
            // True when the search ended without a break. The end test comes first so that
            // lines[j] stays in range.
            if (j == lines.size() || lines[j].rfind("$", 0) == 0) {
                continue;
            }
            RmcInfo rmc;
            ParseRmc(Wide(line), rmc, nullptr);
            m_page.UpdateRmc(rmc);
            const std::string where = file + ": " + line;
            EXPECT_EQ(Text(IDC_UTC_DATE),
                      "20" + t[1].str() + " / " + t[2].str() + " / " + t[3].str())
                << where;
            EXPECT_EQ(Text(IDC_UTC_TIME), t[4].str() + " : " + t[5].str() + " : " + t[6].str())
                << where;
            struct Axis {
                int id;
                double degrees;
                char positive;
                char negative;
            };
            for (const Axis& axis : {Axis{IDC_LATITUDE, std::stod(la[1]), 'N', 'S'},
                                     Axis{IDC_LONGITUDE, std::stod(lo[1]), 'E', 'W'}}) {
                // A named string, because the match results point into it.
                const std::string text = Text(axis.id);
                std::smatch p;
                ASSERT_TRUE(std::regex_match(text, p, position)) << where << " gives " << text;
                // gpsd gives signed degrees, the page a letter and a magnitude, so sign and size
                // are compared separately.
                EXPECT_EQ(p[1].str()[0], axis.degrees < 0 ? axis.negative : axis.positive) << where;
                // Rounding to eight decimals costs at most 5e-9; the rest is slack.
                EXPECT_NEAR(std::stod(p[2]), std::fabs(axis.degrees), 6e-9) << where;
            }
            ++rmcChecked;
        }
    }
    // Most logs carry fixes; a few tens of each kind must have been compared.
    EXPECT_GT(rmcChecked, 50);
    EXPECT_GT(gsaChecked, 100);
}

}  // namespace
