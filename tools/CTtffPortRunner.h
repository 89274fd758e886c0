#pragma once

#include <functional>
#include <optional>
#include <string>

#include "nmea/CSentencePipeline.h"
#include "nmea/ISentenceSink.h"
#include "receivers/CReceiverIdentifier.h"
#include "receivers/CSpeedSearch.h"
#include "receivers/ReceiverFamily.h"
#include "serial/CGpsPort.h"
#include "serial/IPortOwner.h"
#include "serial/ISerialLayer.h"
#include "ttff/CTtffCampaign.h"

// One receiver of quenvar-ttff: its port (opened through CGpsPort as the
// window opens it), the sentence pipeline and the campaign over them.
//
// Before the first reset the runner finds what it needs, as the window does:
// with the speed left to it, the speed (tried in CSpeedSearch's order until
// a sentence with a good checksum arrives); with the family left to it, the
// receiver's family (asked with every family's identify query, and taken from
// what the receiver sends; SiRF when nothing tells within kIdentifySeconds).
// Each reset is the family's in effect at that moment: the chosen one, or the
// latest detected.
//
// The device going away (its path gone) fails the open run; when the path is
// there again the port is opened anew and the campaign goes on.
//
// A run's RMC count follows the window title's rule: counted by the sentence
// pipeline from kCountRestartSeconds after the reset (the window's 500 ms)
// up to and including the first RMC that reports a fix.
class CTtffPortRunner : public ITtffResetSender, private ISentenceSink, private IPortOwner {
public:
    static constexpr double kIdentifySeconds = 2.0;
    static constexpr double kCountRestartSeconds = 0.5;

    struct Receiver {
        std::optional<ReceiverFamily> family;  // none: detect it
        int baud = 9600;                       // 0: search for it
    };

    // comName: the name the serial layer knows the device by ("COM1").
    CTtffPortRunner(std::string path, std::u16string comName, Receiver receiver,
                    ISerialLayer& layer, CTtffMeter::Clock clock, CTtffMeter::WallClock wall);
    ~CTtffPortRunner() override;

    // What the runner finds out before the campaign starts, and why it gave
    // up when it does: "MediaTek (detected), 38400 baud".
    void SetNote(std::function<void(const std::string&)> note) { m_note = std::move(note); }

    // Opens the port and prepares the campaign (speed, family), which starts
    // once that is done; false with the reason when the port cannot be opened.
    bool Start(const CampaignSettings& settings, std::string& error);
    // Takes what was received, watches the device, prepares and ticks the
    // campaign.
    void Poll();
    // Ends the campaign (the open run recorded as stopped) and closes the port,
    // its settings restored.
    void Finish(const std::string& why);

    // Preparing, or the campaign under way.
    bool Active() const;
    // "searching the speed: 38400 baud", "identifying the receiver"; empty
    // once the campaign has started.
    std::string PreparingText() const;
    // Why it ended: the campaign's end message, or why it never started.
    std::string EndMessage() const;

    // The family whose resets are sent now, and the port's speed.
    ReceiverFamily FamilyInEffect() const;
    int Baud() const { return m_nBaud; }

    // Written to by the reader thread when bytes arrive: poll it to wake up.
    int WakeFd() const { return m_wakeFd; }

    const std::string& Path() const { return m_path; }
    const CTtffCampaign& Campaign() const { return m_campaign; }
    CTtffCampaign& Campaign() { return m_campaign; }

    std::optional<SentCommand> SendReset(ResetKind kind) override;
    ReceiverDescription DescribeReceiver() const override;
    // The receiver as the summary names it: "/dev/ttyUSB0 9600 baud, MediaTek
    // (detected) AXN_2.10_3.0".
    std::string ReceiverText() const { return DescribeReceiver().Summary(); }
    // Set by the tool: "quenvar-ttff 0.1.0".
    void SetProgram(std::string program) { m_program = std::move(program); }

private:
    enum class Phase { Speed, Identify, Campaign, GaveUp };

    // ISentenceSink: only the lines matter here.
    void SignalUpdateGsa(const GsaInfo&) override {}
    void SignalUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateGsa(const GsaInfo&) override {}
    void SatelliteUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateRmc(const RmcInfo&) override {}
    void AdvanceTtff() override { ++m_nCount; }
    void AppendText(const std::u16string& line) override;
    void ShowMessage(const std::u16string&) override {}
    // IPortOwner, from the reader thread.
    void PostNotify(unsigned nMsg) override;
    void PostReaderError(const std::u16string& text) override;

    bool DeviceThere() const;
    void Drain();
    void Prepare(double now);
    void SpeedFound();
    void StartCampaign();
    void GiveUp(const std::string& why);
    void Note(const std::string& text) const;
    bool WriteBytes(const std::vector<std::uint8_t>& bytes);

    std::string m_path;
    std::u16string m_comName;
    Receiver m_receiver;
    int m_nBaud;
    int m_wakeFd = -1;
    CTtffMeter::Clock m_clock;
    CGpsPort m_port;
    CSentencePipeline m_pipeline{*this};
    CTtffCampaign m_campaign;
    CReceiverIdentifier m_identifier;
    CSpeedSearch m_speedSearch;
    std::function<void(const std::string&)> m_note;
    CampaignSettings m_settings;
    Phase m_phase = Phase::Speed;
    double m_phaseSince = 0.0;
    std::size_t m_nSpeedsTried = 0;
    bool m_bValidSentence = false;  // a sentence with a good checksum since the last speed change
    std::string m_endMessage;
    bool m_bOpen = false;
    std::string m_program;
    std::string m_host;
    std::string m_byId;
    int m_nCount = 0;              // the pipeline's RMC count since its restart
    double m_countRestartAt = -1;  // when it restarts next; negative: not pending
};
