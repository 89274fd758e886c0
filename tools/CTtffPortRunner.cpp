#include "tools/CTtffPortRunner.h"

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/CPortTable.h"
#include "receivers/CIdentifyingRing.h"
#include "receivers/CReceiverCommands.h"

CTtffPortRunner::CTtffPortRunner(std::string path, std::u16string comName, Receiver receiver,
                                 ISerialLayer& layer, CTtffMeter::Clock clock,
                                 CTtffMeter::WallClock wall)
    : m_path(std::move(path)),
      m_comName(std::move(comName)),
      m_receiver(receiver),
      m_nBaud(receiver.baud == 0 ? CSpeedSearch::kOrder[0] : receiver.baud),
      m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_clock(clock),
      m_port(this, CGpsPort::WM_GPS_DATA, &layer),
      m_campaign(*this, std::move(clock), std::move(wall)),
      m_host(HostName()),
      m_byId(CPortTable::ByIdName(m_path)) {
    m_campaign.UseOwnerCount();
}

CTtffPortRunner::~CTtffPortRunner() {
    if (m_bOpen) {
        m_port.Close();
    }
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
    }
}

bool CTtffPortRunner::Start(const CampaignSettings& settings, std::string& error) {
    if (m_receiver.baud == 0) {
        m_nBaud = m_speedSearch.Start();
    }
    if (!m_port.Open(m_comName, m_nBaud)) {
        error = "cannot open " + m_path;
        return false;
    }
    m_bOpen = true;
    m_settings = settings;
    m_phaseSince = m_clock();
    m_bValidSentence = false;
    if (m_receiver.baud == 0) {
        m_phase = Phase::Speed;
    } else {
        SpeedFound();
    }
    return true;
}

bool CTtffPortRunner::Active() const {
    switch (m_phase) {
        case Phase::Speed:
        case Phase::Identify:
            return true;
        case Phase::Campaign:
            return m_campaign.Active();
        case Phase::GaveUp:
            break;
    }
    return false;
}

std::string CTtffPortRunner::PreparingText() const {
    switch (m_phase) {
        case Phase::Speed:
            return "searching the speed: " + std::to_string(m_nBaud) + " baud";
        case Phase::Identify:
            return "identifying the receiver";
        case Phase::Campaign:
        case Phase::GaveUp:
            break;
    }
    return {};
}

std::string CTtffPortRunner::EndMessage() const {
    return m_phase == Phase::Campaign ? m_campaign.EndMessage() : m_endMessage;
}

ReceiverFamily CTtffPortRunner::FamilyInEffect() const {
    return m_receiver.family.value_or(m_identifier.Detected().value_or(ReceiverFamily::Sirf));
}

bool CTtffPortRunner::WriteBytes(const std::vector<std::uint8_t>& bytes) {
    const int n = static_cast<int>(bytes.size());
    return m_bOpen && m_port.Write(bytes.data(), n) == n;
}

std::optional<SentCommand> CTtffPortRunner::SendReset(ResetKind kind) {
    SentCommand command = CReceiverCommands::Reset(FamilyInEffect(), kind);
    if (!WriteBytes(command.bytes)) {
        return std::nullopt;
    }
    m_countRestartAt = m_clock() + kCountRestartSeconds;
    return command;
}

ReceiverDescription CTtffPortRunner::DescribeReceiver() const {
    ReceiverDescription r;
    r.program = m_program;
    r.host = m_host;
    r.devicePath = m_path;
    r.byId = m_byId;
    r.baud = m_nBaud;  // the speed the receiver was tested at
    r.family = FamilyInEffect();
    r.source = m_receiver.family        ? FamilySource::Chosen
               : m_identifier.Detected() ? FamilySource::Detected
                                         : FamilySource::Assumed;
    r.versions = m_identifier.Versions();
    return r;
}

void CTtffPortRunner::SpeedFound() {
    m_speedSearch.OnValidSentence();
    if (m_receiver.family || m_identifier.Detected()) {
        StartCampaign();
        return;
    }
    // Asked in every family's way: each receiver answers only its own.
    for (ReceiverFamily family : kAllFamilies) {
        if (const auto query = CReceiverCommands::Identify(family)) {
            WriteBytes(query->bytes);
        }
    }
    m_phase = Phase::Identify;
    m_phaseSince = m_clock();
}

void CTtffPortRunner::StartCampaign() {
    const ReceiverDescription r = DescribeReceiver();
    std::string note = r.FamilyText() + ", " + std::to_string(m_nBaud) + " baud";
    if (!r.versions.empty()) {
        note += " " + r.VersionText();
    }
    Note(note);
    m_phase = Phase::Campaign;
    m_campaign.Start(m_settings);
}

void CTtffPortRunner::GiveUp(const std::string& why) {
    m_phase = Phase::GaveUp;
    m_endMessage = why;
    Note("campaign " + why);
}

void CTtffPortRunner::Note(const std::string& text) const {
    if (m_note) {
        m_note(text);
    }
}

void CTtffPortRunner::Prepare(double now) {
    if (m_phase == Phase::Speed) {
        if (m_bValidSentence) {
            SpeedFound();
        } else if (now - m_phaseSince >= CSpeedSearch::kTryMs / 1000.0) {
            if (++m_nSpeedsTried >= CSpeedSearch::kCount) {
                GiveUp("not started: no valid sentences at any speed");
                return;
            }
            m_nBaud = m_speedSearch.Next();
            if (m_bOpen) {
                m_port.SetBaudRate(m_nBaud);
            }
            m_phaseSince = now;
        }
    } else if (m_phase == Phase::Identify) {
        if (m_identifier.Detected() || now - m_phaseSince >= kIdentifySeconds) {
            StartCampaign();
        }
    }
}

bool CTtffPortRunner::DeviceThere() const {
    struct stat st {};
    return stat(m_path.c_str(), &st) == 0;
}

void CTtffPortRunner::Drain() {
    std::uint64_t count = 0;
    while (read(m_wakeFd, &count, sizeof count) > 0) {
    }
    if (m_bOpen) {
        CIdentifyingRing<CByteRing> ring(m_port.m_ring, m_identifier);
        m_pipeline.OnGpsData(ring);
    }
}

void CTtffPortRunner::AppendText(const std::u16string& line) {
    m_identifier.OnLine(line);
    m_campaign.OnCount(m_nCount, m_pipeline.IsFixed());
    // The speed search ends at the first sentence whose checksum holds.
    if (m_phase == Phase::Speed && m_pipeline.LastChecksumOk() && !line.empty() &&
        line[0] == u'$') {
        m_bValidSentence = true;
    }
    m_campaign.OnLine(line);
}

void CTtffPortRunner::Poll() {
    Drain();
    if (m_bOpen && !DeviceThere()) {
        m_port.Close();
        m_port.m_ring.Reset();
        m_bOpen = false;
        m_campaign.PortGone("device gone: " + m_path);
    } else if (!m_bOpen && Active() && DeviceThere()) {
        if (m_port.Open(m_comName, m_nBaud)) {
            m_bOpen = true;
            m_campaign.PortBack();
        }
    }
    Prepare(m_clock());
    if (m_countRestartAt >= 0.0 && m_clock() >= m_countRestartAt) {
        // As the window's title 500 ms after a reset.
        m_countRestartAt = -1.0;
        m_pipeline.ClearFixed();
        m_nCount = 0;
        m_campaign.RestartCount();
    }
    if (m_phase == Phase::Campaign) {
        m_campaign.Tick();
    }
}

void CTtffPortRunner::Finish(const std::string& why) {
    Drain();
    if (m_phase == Phase::Speed || m_phase == Phase::Identify) {
        GiveUp("not started: " + why);
    }
    m_campaign.Stop(why);
    if (m_bOpen) {
        m_port.Close();
        m_bOpen = false;
    }
}

void CTtffPortRunner::PostNotify(unsigned /*nMsg*/) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
}

void CTtffPortRunner::PostReaderError(const std::u16string& /*text*/) {
    PostNotify(0);
}
