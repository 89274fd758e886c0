#include <gtest/gtest.h>

#include "receivers/ReceiverDescription.h"

namespace {

ReceiverDescription MediaTekOnCom2() {
    ReceiverDescription r;
    r.program = "Quenvar 0.1.0";
    r.comName = "COM2";
    r.devicePath = "/dev/ttyUSB0";
    r.baud = 9600;
    r.family = ReceiverFamily::MediaTek;
    r.source = FamilySource::Detected;
    r.versions = {"AXN_2.10_3.0", "MT3339"};
    return r;
}

TEST(ReceiverDescriptionTest, OneLineNamesTheReceiverAsKnown) {
    struct Case {
        const char* legend;
        ReceiverDescription receiver;
        const char* summary;
    };
    ReceiverDescription byPath = MediaTekOnCom2();
    byPath.comName.clear();
    byPath.versions.clear();
    byPath.source = FamilySource::Chosen;
    ReceiverDescription assumed;
    assumed.devicePath = "/dev/ttyACM0";
    assumed.baud = 38400;
    const Case cases[] = {
        {"detected, with its version texts", MediaTekOnCom2(),
         "COM2 /dev/ttyUSB0 9600 baud, MediaTek (detected) AXN_2.10_3.0; MT3339"},
        {"chosen, known by its path", byPath, "/dev/ttyUSB0 9600 baud, MediaTek (chosen)"},
        {"nothing told", assumed, "/dev/ttyACM0 38400 baud, SiRF assumed: not identified"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.receiver.Summary(), c.summary) << c.legend;
    }
}

TEST(ReceiverDescriptionTest, TheLogsFirstLineReadsBack) {
    ReceiverDescription r = MediaTekOnCom2();
    r.versions.push_back("line\r\nbreak");  // a receiver's text is kept on one line
    const std::string line = r.LogHeaderLine("2026-12-25 10:55:08");
    EXPECT_EQ(line,
              "# 2026-12-25 10:55:08 Quenvar 0.1.0 COM2 /dev/ttyUSB0 9600 baud, MediaTek "
              "(detected) AXN_2.10_3.0; MT3339; line  break\r\n");
    EXPECT_EQ(ParseLogHeaderLine(line), line.substr(2, line.size() - 4));
    r.baud = 0;
    EXPECT_EQ(r.LogHeaderLine("2026-12-25 10:55:08"),
              "# 2026-12-25 10:55:08 Quenvar 0.1.0, no port open\r\n");
    for (const char* other : {"# 12:00:01.234 sent Command: $PMTK000*32\r\n",
                              "# 2026-12-25 10:55:08\r\n", "# 2026-12-25 10:55:08 ",
                              "# 2026-12-25T10:55:08 Quenvar", "$GPGGA,2026-12-25 10:55:08 x"}) {
        EXPECT_FALSE(ParseLogHeaderLine(other).has_value()) << other;
    }
}

}  // namespace

// Whose log it is, from its first line as the program writes it: the COM name
// and the device, whatever the receiver's texts after the speed say.
TEST(ReceiverDescriptionTest, TheLogsFirstLineNamesItsReceiver) {
    ReceiverDescription r = MediaTekOnCom2();
    r.versions = {"fw 1 baud, COM9 9600 baud, x"};
    const auto names = [](const ReceiverDescription& d) {
        return LogHeaderNames(*ParseLogHeaderLine(d.LogHeaderLine("2026-12-25 10:55:08")));
    };
    EXPECT_EQ(names(r), (std::vector<std::string>{"COM2", "/dev/ttyUSB0"}));
    r.comName.clear();  // a tool that knows its ports by path
    EXPECT_EQ(names(r), (std::vector<std::string>{"/dev/ttyUSB0"}));
    r.baud = 0;  // no port open: the log says not whose it is
    EXPECT_TRUE(names(r).empty());
    EXPECT_TRUE(LogHeaderNames("2026-12-25 10:55:08 Quenvar 0.1.0 9600 baud, SiRF (chosen)").empty());
}

// A report made from a log alone names the receiver its first line names:
// read back, the line gives the receiver it was written from (less its host
// and by-id name, which it does not hold), one version text per line.
TEST(ReceiverDescriptionTest, TheLogsFirstLineReadsBackAsItsReceiver) {
    ReceiverDescription mediaTek = MediaTekOnCom2();
    mediaTek.versions = {"AXN_2.10_3.0; MT3339 9600 baud, x"};
    ReceiverDescription byPath = mediaTek;
    byPath.comName.clear();
    byPath.family = ReceiverFamily::Ublox;
    byPath.source = FamilySource::Chosen;
    byPath.baud = 115200;
    ReceiverDescription assumed = mediaTek;
    assumed.family = ReceiverFamily::Sirf;
    assumed.source = FamilySource::Assumed;
    assumed.versions.clear();
    for (const ReceiverDescription& r : {mediaTek, byPath, assumed}) {
        const std::optional<std::string> text =
            ParseLogHeaderLine(r.LogHeaderLine("2026-12-25 10:55:08"));
        ASSERT_TRUE(text.has_value());
        const std::optional<ReceiverDescription> back = LogHeaderReceiver(*text);
        ASSERT_TRUE(back.has_value()) << *text;
        EXPECT_EQ(*back, r) << *text;
    }
    // Begun while the receiver was being identified: a family not known yet.
    const std::string pendingText =
        *ParseLogHeaderLine(assumed.LogHeaderLine("2026-12-25 10:55:08", true));
    ASSERT_NE(pendingText.find("family not known yet"), std::string::npos) << pendingText;
    const auto pending = LogHeaderReceiver(pendingText);
    ASSERT_TRUE(pending.has_value()) << pendingText;
    EXPECT_EQ(*pending, assumed);
    ReceiverDescription closed = mediaTek;
    closed.baud = 0;
    for (const std::string& text :
         {*ParseLogHeaderLine(closed.LogHeaderLine("2026-12-25 10:55:08")),
          std::string("2026-12-25 10:55:08 Quenvar 0.1.0 COM2 fast baud, SiRF (chosen)"),
          std::string("2026-12-25 10:55:08 Quenvar 0.1.0 COM2 9600 baud, Garmin (chosen)")}) {
        EXPECT_FALSE(LogHeaderReceiver(text).has_value()) << text;
    }
}
