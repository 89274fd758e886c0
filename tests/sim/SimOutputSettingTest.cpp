// The simulated u-blox receiver told what to send: CFG-MSG and CFG-VALSET
// obeyed and acknowledged, what it does not know refused, and the lines it
// then lets out.

#include <gtest/gtest.h>

#include "receivers/CUbloxOutput.h"
#include "receivers/CUbxScanner.h"
#include "receivers/UbxFrame.h"
#include "sim/CSimFamily.h"
#include "sim/NmeaText.h"
#include "sim/UbloxConfigKeys.h"

namespace {

using Output = CUbloxOutput::Output;

std::string Bytes(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

std::string NavFrame(std::uint8_t id) {
    const std::uint8_t payload[] = {0, 0, 0, 0};
    return Bytes(UbxFrame(0x01, id, payload));
}

// The answers to one command: each an ACK-ACK (true) or ACK-NAK (false)
// naming the command's class and id.
std::vector<bool> Answers(CSimFamily& sim, const std::vector<std::uint8_t>& command) {
    std::vector<bool> answers;
    for (const std::string& reply : sim.Feed(Bytes(command)).replies) {
        CUbxScanner scanner;
        std::vector<CUbxScanner::Frame> frames;
        scanner.Feed(std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()),
                     [&](const CUbxScanner::Frame& f) { frames.push_back(f); });
        EXPECT_EQ(frames.size(), 1u);
        for (const auto& f : frames) {
            const auto answer = CUbloxOutput::ParseAnswer(f, command);
            EXPECT_NE(answer, CUbloxOutput::Answer::None);
            answers.push_back(answer == CUbloxOutput::Answer::Acknowledged);
        }
    }
    return answers;
}

bool AllAcknowledged(CSimFamily& sim, Output output, double version) {
    std::size_t acks = 0;
    const auto commands = CUbloxOutput::Commands(output, version);
    for (const auto& command : commands) {
        const auto answers = Answers(sim, command);
        acks += answers.size() == 1 && answers[0];
    }
    return acks == commands.size();
}

struct Seen {
    bool gga, rmc, gsv, txt, pvt, sat, sig, monVer;
};

Seen WhatGoesOut(const CSimFamily& sim) {
    const std::uint8_t none[] = {0};
    return {sim.Sends(MakeSentence("GPGGA,1")),   sim.Sends(MakeSentence("GNRMC,1")),
            sim.Sends(MakeSentence("GLGSV,1")),   sim.Sends(MakeSentence("GPTXT,01,01,02,x")),
            sim.Sends(NavFrame(0x07)),            sim.Sends(NavFrame(0x35)),
            sim.Sends(NavFrame(0x43)),            sim.Sends(Bytes(UbxFrame(0x0A, 0x04, none)))};
}

void ExpectSeen(const Seen& s, bool nmea, bool ubx) {
    EXPECT_EQ(s.gga, nmea);
    EXPECT_EQ(s.rmc, nmea);
    EXPECT_EQ(s.gsv, nmea);
    EXPECT_EQ(s.txt, nmea);
    EXPECT_EQ(s.pvt, ubx);
    EXPECT_EQ(s.sat, ubx);
    EXPECT_EQ(s.sig, ubx);
    EXPECT_TRUE(s.monVer);  // answers always go out
}

// Both generations switched back and forth by the commands made for them.
TEST(SimOutputSetting, SwitchedByTheCommandsOfItsGeneration) {
    for (int generation : {7, 9}) {
        SCOPED_TRACE("generation " + std::to_string(generation));
        const double version = generation == 9 ? 27.11 : 14.0;
        CSimFamily sim(ReceiverFamily::Ublox, 0, generation);
        sim.SetOutput(true, true);
        ExpectSeen(WhatGoesOut(sim), true, true);
        ASSERT_TRUE(AllAcknowledged(sim, Output::Ubx, version));
        ExpectSeen(WhatGoesOut(sim), false, true);
        ASSERT_TRUE(AllAcknowledged(sim, Output::Nmea, version));
        ExpectSeen(WhatGoesOut(sim), true, false);
        ASSERT_TRUE(AllAcknowledged(sim, Output::Both, version));
        ExpectSeen(WhatGoesOut(sim), true, true);
    }
}

TEST(SimOutputSetting, WhatItDoesNotKnowIsRefusedAndChangesNothing) {
    auto valset = [](std::vector<std::uint8_t> payload) {
        return UbxFrame(0x06, 0x8A, payload);
    };
    struct Case {
        const char* legend;
        int generation;
        std::vector<std::uint8_t> command;
    };
    const Case cases[] = {
        {"VALSET before generation 9", 7, CUbloxOutput::Commands(Output::Ubx, 27.11)[0]},
        {"VALSET of an unknown key", 9,
         valset({0, 1, 0, 0, 0x07, 0x00, 0x91, 0x20, 1, 0x01, 0x00, 0x99, 0x10, 1})},
        {"VALSET to the flash only", 9, valset({0, 4, 0, 0, 0x07, 0x00, 0x91, 0x20, 1})},
        {"VALSET with a value cut short", 9, valset({0, 1, 0, 0, 0x07, 0x00, 0x91, 0x20})},
        {"CFG-MSG of a message not simulated", 7, UbxFrame(0x06, 0x01, std::vector<std::uint8_t>{0x02, 0x15, 1})},
        {"CFG-MSG poll", 7, UbxFrame(0x06, 0x01, std::vector<std::uint8_t>{0x01, 0x07})},
        {"CFG-GNSS", 9, UbxFrame(0x06, 0x3E, std::vector<std::uint8_t>{0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CSimFamily sim(ReceiverFamily::Ublox, 0, c.generation);
        const auto answers = Answers(sim, c.command);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0]);
        ExpectSeen(WhatGoesOut(sim), true, false);
    }
}

// CFG-MSG's form with six ports' rates: the second (UART1) is the one here.
TEST(SimOutputSetting, CfgMsgForEveryPortTakesUart1) {
    CSimFamily sim(ReceiverFamily::Ublox, 0);
    const std::vector<std::uint8_t> ggaOff = {0xF0, 0x00, 1, 0, 1, 1, 1, 1};
    const auto answers = Answers(sim, UbxFrame(0x06, 0x01, ggaOff));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0]);
    EXPECT_FALSE(sim.Sends(MakeSentence("GPGGA,1")));
    EXPECT_TRUE(sim.Sends(MakeSentence("GPRMC,1")));
}

TEST(SimOutputSetting, MonVerNamesTheProtocolVersion) {
    for (int generation : {7, 9}) {
        CSimFamily sim(ReceiverFamily::Ublox, 0, generation);
        const auto replies = sim.Feed(std::string("\xB5\x62\x0A\x04\x00\x00\x0E\x34", 8)).replies;
        ASSERT_EQ(replies.size(), 1u);
        const std::string& frame = replies[0];
        std::vector<std::string> extensions;
        for (std::size_t at = 6 + 40; at + 30 <= frame.size() - 2; at += 30) {
            extensions.emplace_back(frame.c_str() + at);
        }
        const auto version = CUbloxOutput::ProtocolVersion(extensions);
        ASSERT_TRUE(version);
        EXPECT_EQ(*version >= CUbloxOutput::kFirstValsetVersion, generation == 9);
    }
}

// MON-VER each second while a navigation message is on, the same frame as
// the answer to a poll; none from an NMEA-only receiver or another family.
TEST(SimOutputSetting, MonVerEachSecondWithTheNavigationMessages) {
    const std::string poll("\xB5\x62\x0A\x04\x00\x00\x0E\x34", 8);
    for (int generation : {7, 9}) {
        SCOPED_TRACE("generation " + std::to_string(generation));
        const double version = generation == 9 ? 27.11 : 14.0;
        CSimFamily sim(ReceiverFamily::Ublox, 0, generation);
        EXPECT_TRUE(sim.EverySecond().empty()) << "NMEA at first";
        ASSERT_TRUE(AllAcknowledged(sim, Output::Ubx, version));
        const std::vector<std::string> second = sim.EverySecond();
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second, sim.Feed(poll).replies);
        ASSERT_TRUE(AllAcknowledged(sim, Output::Both, version));
        EXPECT_EQ(sim.EverySecond().size(), 1u);
        ASSERT_TRUE(AllAcknowledged(sim, Output::Nmea, version));
        EXPECT_TRUE(sim.EverySecond().empty());
        sim.SetOutput(false, true);
        EXPECT_EQ(sim.EverySecond(), second);
    }
    for (std::optional<ReceiverFamily> family :
         {std::optional<ReceiverFamily>(), std::optional(ReceiverFamily::Sirf),
          std::optional(ReceiverFamily::MediaTek)}) {
        CSimFamily sim(family, 0);
        sim.SetOutput(false, true);
        EXPECT_TRUE(sim.EverySecond().empty());
    }
}

// Another family's receiver lets everything out, as it always did.
TEST(SimOutputSetting, OtherFamiliesSendEverything) {
    for (std::optional<ReceiverFamily> family :
         {std::optional<ReceiverFamily>(), std::optional(ReceiverFamily::Sirf),
          std::optional(ReceiverFamily::MediaTek)}) {
        CSimFamily sim(family, 0);
        EXPECT_TRUE(sim.Sends(MakeSentence("GPGGA,1")));
        EXPECT_TRUE(sim.Sends(MakeSentence("GPTXT,1")));
    }
}

}  // namespace

// Every configuration key the monitor sends and the simulator takes is laid
// out as a key of a one-byte value (the rate) in the message-output group:
// size 2 in bits 28-30 (one byte), group 0x91 in bits 16-23, the item in
// bits 0-11, the rest zero; a port's key is its message's UART1 key plus
// two for USB (items by port: I2C, UART1, UART2, USB, SPI). A key of another
// size would make a receiver read the values after it wrongly and refuse the
// whole CFG-VALSET. Both tables name the same keys for each message.
TEST(SimOutputSetting, EveryKeyIsAOneByteMessageRateAndBothTablesAgree) {
    const auto layout = [](std::uint32_t key) {
        return ((key >> 28) & 0x7) == 2 && ((key >> 16) & 0xFF) == 0x91 &&
               (key & 0x8F00F000u) == 0;
    };
    std::size_t found = 0;
    for (const CUbloxOutput::Message& m : CUbloxOutput::Messages()) {
        SCOPED_TRACE(m.name);
        EXPECT_TRUE(layout(m.keyUart1)) << std::hex << m.keyUart1;
        EXPECT_EQ(m.keyUsb, m.keyUart1 + 2);
        for (const UbloxConfigKey& k : kUbloxConfigKeys) {
            if (k.messageClass == m.messageClass && k.messageId == m.id) {
                EXPECT_TRUE(layout(k.id)) << k.name;
                EXPECT_EQ(k.id, k.uart1 ? m.keyUart1 : m.keyUsb) << k.name;
                ++found;
            }
        }
    }
    EXPECT_EQ(found, std::size(kUbloxConfigKeys)) << "a simulator key for no message sent";
    EXPECT_EQ(found, 2 * CUbloxOutput::Messages().size()) << "a message without its two keys";
}
