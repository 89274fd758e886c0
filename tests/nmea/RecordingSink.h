/*
 * Records what the sentence pipeline hands out: the name of a call goes into one common list,
 * which keeps the order across the kinds of call, and its record or text into a list of its own.
 * AdvanceTtff carries no data and is counted. Nothing is cleared here, so a test that looks at one
 * line empties the lists itself.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "nmea/ISentenceSink.h"

// Records every call of the pipeline, in order, with the records it was given.
class RecordingSink : public ISentenceSink {
public:
    std::vector<std::string> calls;
    std::vector<GsaInfo> signalGsa, satelliteGsa;
    std::vector<GsvInfo> signalGsv, satelliteGsv;
    std::vector<RmcInfo> rmc;
    std::vector<std::u16string> lines;
    std::vector<std::u16string> messages;
    int ttff = 0;
    std::function<void(const std::u16string&)> onMessage;  // runs inside the "box"

    void SignalUpdateGsa(const GsaInfo& gsa) override {
        calls.push_back("SignalUpdateGsa");
        signalGsa.push_back(gsa);
    }
    void SignalUpdateGsv(const GsvInfo& gsv) override {
        calls.push_back("SignalUpdateGsv");
        signalGsv.push_back(gsv);
    }
    void SatelliteUpdateGsa(const GsaInfo& gsa) override {
        calls.push_back("SatelliteUpdateGsa");
        satelliteGsa.push_back(gsa);
    }
    void SatelliteUpdateGsv(const GsvInfo& gsv) override {
        calls.push_back("SatelliteUpdateGsv");
        satelliteGsv.push_back(gsv);
    }
    void SatelliteUpdateRmc(const RmcInfo& r) override {
        calls.push_back("SatelliteUpdateRmc");
        rmc.push_back(r);
    }
    void AdvanceTtff() override {
        calls.push_back("AdvanceTtff");
        ++ttff;
    }
    void AppendText(const std::u16string& line) override {
        calls.push_back("AppendText");
        lines.push_back(line);
    }
    void ShowMessage(const std::u16string& text) override {
        calls.push_back("ShowMessage");
        messages.push_back(text);
        // The message is stored before the callback runs, so the callback already finds it in the
        // list. Calling an empty std::function would throw.
        if (onMessage) {
            onMessage(text);
        }
    }
};

inline std::u16string U16(const std::string& s) {
    std::u16string out;
    // Through unsigned char the byte 0xB5 becomes 0x00B5; a signed char would give 0xFFB5.
    for (const unsigned char c : s) {
        out.push_back(c);
    }
    return out;
}
