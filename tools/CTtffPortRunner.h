#pragma once

#include <memory>
#include <string>

#include "nmea/CSentencePipeline.h"
#include "nmea/ISentenceSink.h"
#include "serial/CGpsPort.h"
#include "serial/IPortOwner.h"
#include "serial/ISerialLayer.h"
#include "ttff/CTtffCampaign.h"
#include "ttff/CTtffCsvFile.h"

// One receiver of quenvar-ttff: its port (opened through CGpsPort as the
// window opens it), the sentence pipeline and the campaign over them. The
// device going away (its path gone) fails the open run; when the path is
// there again the port is opened anew and the campaign goes on.
class CTtffPortRunner : public ITtffResetSender, private ISentenceSink, private IPortOwner {
public:
    // comName: the name the serial layer knows the device by ("COM1").
    CTtffPortRunner(std::string path, std::u16string comName, int baud, ISerialLayer& layer,
                    CTtffMeter::Clock clock, CTtffMeter::WallClock wall);
    ~CTtffPortRunner() override;

    // Opens the port and starts the campaign; false with the reason when the
    // port cannot be opened.
    bool Start(const CampaignSettings& settings, std::string& error);
    // Takes what was received, watches the device and ticks the campaign.
    void Poll();
    // Ends the campaign (the open run recorded as stopped) and closes the port,
    // its settings restored.
    void Finish(const std::string& why);

    // Written to by the reader thread when bytes arrive: poll it to wake up.
    int WakeFd() const { return m_wakeFd; }

    const std::string& Path() const { return m_path; }
    const CTtffCampaign& Campaign() const { return m_campaign; }
    CTtffCampaign& Campaign() { return m_campaign; }

    bool SendReset(ResetKind kind) override;

private:
    // ISentenceSink: only the lines matter here.
    void SignalUpdateGsa(const GsaInfo&) override {}
    void SignalUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateGsa(const GsaInfo&) override {}
    void SatelliteUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateRmc(const RmcInfo&) override {}
    void AdvanceTtff() override {}
    void AppendText(const std::u16string& line) override { m_campaign.OnLine(line); }
    void ShowMessage(const std::u16string&) override {}
    // IPortOwner, from the reader thread.
    void PostNotify(unsigned nMsg) override;
    void PostReaderError(const std::u16string& text) override;

    bool DeviceThere() const;
    void Drain();

    std::string m_path;
    std::u16string m_comName;
    int m_baud;
    int m_wakeFd = -1;
    CGpsPort m_port;
    CSentencePipeline m_pipeline{*this};
    CTtffCampaign m_campaign;
    bool m_bOpen = false;
};
