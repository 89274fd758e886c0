// Setting what a u-blox receiver sends: the commands byte for byte, the
// generation read from MON-VER, and the answers to the commands.

#include "receivers/CUbloxOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char two[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%s%02X", text.empty() ? "" : " ", b);
        text += two;
    }
    return text;
}

using Output = CUbloxOutput::Output;

// Before generation 9: one CFG-MSG (class, id, rate on this port) per
// message, navigation messages first, then the NMEA sentences.
TEST(UbloxOutput, CfgMsgFramesByteForByte) {
    struct Case {
        Output output;
        std::size_t index;  // into the commands
        const char* frame;
    };
    const Case cases[] = {
        {Output::Ubx, 0, "B5 62 06 01 03 00 01 07 01 13 51"},   // NAV-PVT on
        {Output::Nmea, 0, "B5 62 06 01 03 00 01 07 00 12 50"},  // NAV-PVT off
        {Output::Both, 0, "B5 62 06 01 03 00 01 07 01 13 51"},
        {Output::Ubx, 5, "B5 62 06 01 03 00 F0 00 00 FA 0F"},   // GGA off
        {Output::Nmea, 9, "B5 62 06 01 03 00 F0 04 01 FF 18"},  // RMC on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CUbloxOutput::Name(c.output)) + " #" + std::to_string(c.index));
        const auto commands = CUbloxOutput::Commands(c.output, 14.0);
        ASSERT_EQ(commands.size(), CUbloxOutput::Messages().size());
        EXPECT_EQ(Hex(commands[c.index]), c.frame);
    }
    // An unknown version is taken for an older receiver.
    EXPECT_EQ(CUbloxOutput::Commands(Output::Ubx, std::nullopt),
              CUbloxOutput::Commands(Output::Ubx, 23.01));
}

// From generation 9: one CFG-VALSET in RAM, each message's rate key on
// UART1 then USB with a one-byte value.
TEST(UbloxOutput, ValsetFrameByteForByte) {
    const auto commands = CUbloxOutput::Commands(Output::Ubx, 27.11);
    ASSERT_EQ(commands.size(), 1u);
    const std::string frame = Hex(commands[0]);
    // Header, 134 bytes: version 0, RAM layer, reserved; NAV-PVT on UART1 and USB.
    EXPECT_EQ(frame.substr(0, 59), "B5 62 06 8A 86 00 00 01 00 00 07 00 91 20 01 09 00 91 20 01");
    // ... the last key: ZDA on USB, off; and the checksum.
    EXPECT_EQ(frame.substr(frame.size() - 20), "DB 00 91 20 00 D1 23");
    const auto nmea = CUbloxOutput::Commands(Output::Nmea, 27.11);
    ASSERT_EQ(nmea.size(), 1u);
    EXPECT_EQ(Hex(nmea[0]).substr(30, 29), "07 00 91 20 00 09 00 91 20 00");
}

TEST(UbloxOutput, ProtocolVersionFromExtensions) {
    struct Case {
        std::vector<std::string> extensions;
        std::optional<double> version;
    };
    const Case cases[] = {
        {{"FWVER=HPG 1.13", "PROTVER=27.11", "MOD=ZED-F9P"}, 27.11},
        {{"PROTVER 14.00"}, 14.0},
        {{"PROTVER=34.10"}, 34.1},
        {{"MOD=NEO-6M"}, std::nullopt},
        {{"PROTVER="}, std::nullopt},
        {{"PROTVERSION 1"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extensions.empty() ? "none" : c.extensions.front());
        const auto version = CUbloxOutput::ProtocolVersion(c.extensions);
        ASSERT_EQ(version.has_value(), c.version.has_value());
        if (version) {
            EXPECT_DOUBLE_EQ(*version, *c.version);
        }
    }
}

TEST(UbloxOutput, AnswersToACommand) {
    const auto valset = CUbloxOutput::Commands(Output::Both, 27.11)[0];
    const auto msg = CUbloxOutput::Commands(Output::Both, 14.0)[0];
    using Answer = CUbloxOutput::Answer;
    struct Case {
        CUbxScanner::Frame frame;
        Answer forValset;
        Answer forMsg;
    };
    const Case cases[] = {
        {{0x05, 0x01, {0x06, 0x8A}}, Answer::Acknowledged, Answer::None},
        {{0x05, 0x00, {0x06, 0x8A}}, Answer::Refused, Answer::None},
        {{0x05, 0x01, {0x06, 0x01}}, Answer::None, Answer::Acknowledged},
        {{0x05, 0x00, {0x06, 0x01}}, Answer::None, Answer::Refused},
        {{0x05, 0x01, {0x06, 0x04}}, Answer::None, Answer::None},        // another command's
        {{0x05, 0x01, {0x06, 0x01, 0x00}}, Answer::None, Answer::None},  // wrong length
        {{0x05, 0x02, {0x06, 0x01}}, Answer::None, Answer::None},        // not an ACK
        {{0x01, 0x07, {0x06, 0x01}}, Answer::None, Answer::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CUbloxOutput::ParseAnswer(c.frame, valset), c.forValset);
        EXPECT_EQ(CUbloxOutput::ParseAnswer(c.frame, msg), c.forMsg);
    }
}

}  // namespace
