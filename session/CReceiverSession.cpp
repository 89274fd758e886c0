#include "session/CReceiverSession.h"

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/CPortTable.h"
#include "receivers/CIdentifyingRing.h"
#include "receivers/CReceiverCommands.h"
#include "ubx/CUbxDecoder.h"
#include "ubx/UbxFixRecord.h"

namespace {

// "2026-12-25 10:55:08", the local date and time of a log's header line.
std::string LocalDateTime() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local {};
    char date[32] = "";
    if (localtime_r(&now.tv_sec, &local) != nullptr) {
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    }
    return date;
}

}  // namespace

CReceiverSession::TimeOfDay CReceiverSession::LocalNow() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local {};
    if (localtime_r(&now.tv_sec, &local) == nullptr) {
        return {};
    }
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)};
}

CReceiverSession::CReceiverSession(std::string path, std::u16string comName, Receiver receiver,
                                   ISerialLayer& layer, CTtffMeter::Clock clock,
                                   CTtffMeter::WallClock wall)
    : CReceiverSession(std::move(path), std::move(comName), receiver, layer, nullptr,
                       std::move(clock), std::move(wall)) {}

CReceiverSession::CReceiverSession(ISerialLayer& layer, IPortOwner& notify,
                                   CTtffMeter::Clock clock, CTtffMeter::WallClock wall)
    : CReceiverSession({}, {}, Receiver{}, layer, &notify, std::move(clock), std::move(wall)) {}

CReceiverSession::CReceiverSession(std::string path, std::u16string comName, Receiver receiver,
                                   ISerialLayer& layer, IPortOwner* notify,
                                   CTtffMeter::Clock clock, CTtffMeter::WallClock wall)
    : m_path(std::move(path)),
      m_comName(std::move(comName)),
      m_receiver(receiver),
      m_nBaud(receiver.baud == 0 ? CSpeedSearch::kOrder[0] : receiver.baud),
      m_wakeFd(notify ? -1 : eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_clock(clock),
      m_layer(layer),
      m_port(notify ? notify : this, CGpsPort::WM_GPS_DATA, &layer),
      m_campaign(*this, std::move(clock), std::move(wall)),
      m_host(HostName()),
      m_byId(m_path.empty() ? std::string() : CPortTable::ByIdName(m_path)) {
    m_bOwnerOpens = notify != nullptr;
    m_campaign.UseOwnerCount();
    m_campaign.SetRunFinished([this](const TtffRun& run) {
        if (m_events) {
            m_events->OnRunEnded(run);
        }
    });
    m_campaign.SetCampaignEnded([this](const std::string& message) {
        if (m_events) {
            m_events->OnCampaignEnded(message);
        }
    });
}

CReceiverSession::~CReceiverSession() {
    if (m_bOpen) {
        m_port.Close();
    }
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
    }
}

bool CReceiverSession::Open(std::string& error, const std::string& logFolder) {
    if (m_receiver.baud == 0) {
        m_nBaud = m_speedSearch.Start();
    }
    if (!m_port.Open(m_comName, m_nBaud)) {
        error = "cannot open " + m_path;
        return false;
    }
    m_bOpen = true;
    m_bDeviceGone = false;
    m_openNode = NodeAt(DevicePath());
    m_openById = ByIdAt(DevicePath());
    XonXoffForTheFamily();
    if (!logFolder.empty() && !StartLog(logFolder, error)) {
        m_port.Close();
        m_bOpen = false;
        return false;
    }
    m_counters = {};
    m_link.Restart(m_clock(), m_port.LostBytes());
    m_identifier.Clear();
    m_bAskVersion = true;
    ClearFix();
    m_phaseSince = m_clock();
    m_nSpeedsTried = 0;
    m_bValidSentence = false;
    m_giveUpReason.clear();
    if (m_receiver.baud == 0) {
        m_phase = Phase::Speed;
        Changed();
    } else {
        SpeedFound();
    }
    return true;
}

SessionState CReceiverSession::State() const {
    switch (m_phase) {
        case Phase::Closed:
            return SessionState::Closed;
        case Phase::GaveUp:
            return SessionState::GaveUp;
        case Phase::Speed:
        case Phase::Identifying:
        case Phase::Ready:
            break;
    }
    if (!m_bOpen) {
        return SessionState::Gone;
    }
    return m_phase == Phase::Speed         ? SessionState::Speed
           : m_phase == Phase::Identifying ? SessionState::Identifying
                                           : SessionState::Ready;
}

void CReceiverSession::Changed() {
    const SessionState state = State();
    if (state != m_shownState) {
        m_shownState = state;
        if (m_events) {
            m_events->OnState(state);
        }
    }
}

std::string CReceiverSession::PreparingText() const {
    switch (m_phase) {
        case Phase::Speed:
            return "searching the speed: " + std::to_string(m_nBaud) + " baud";
        case Phase::Identifying:
            return "identifying the receiver";
        case Phase::Closed:
        case Phase::Ready:
        case Phase::GaveUp:
            break;
    }
    return {};
}

std::string CReceiverSession::FamilyNote() const {
    const ReceiverDescription r = DescribeReceiver();
    std::string note = r.FamilyText() + ", " + std::to_string(m_nBaud) + " baud";
    if (!r.versions.empty()) {
        note += " " + r.VersionText();
    }
    return note;
}

ReceiverDescription CReceiverSession::DescribeReceiver() const {
    ReceiverDescription r;
    r.program = m_program;
    r.host = m_host;
    r.comName = m_bOwnerOpens ? std::string(m_comName.begin(), m_comName.end()) : m_shownComName;
    r.devicePath = m_path;
    r.byId = m_byId;
    if (m_table && !m_comName.empty()) {
        r.devicePath = m_table->Lookup(m_comName).value_or(std::string());
        const CPortTable::Entry* entry = m_table->Find(CPortTable::ParsePortName(m_comName));
        r.byId = entry && !entry->byId.empty() ? entry->byId : CPortTable::ByIdName(r.devicePath);
    }
    // The speed the receiver is tested at; none while the owner's port is closed.
    r.baud = m_bOwnerOpens && !m_port.m_bRunning ? 0 : m_nBaud;
    r.family = FamilyInEffect();
    r.source = m_receiver.family        ? FamilySource::Chosen
               : m_identifier.Detected() ? FamilySource::Detected
                                         : FamilySource::Assumed;
    r.versions = m_identifier.Versions();
    return r;
}

ReceiverFamily CReceiverSession::FamilyInEffect() const {
    return m_receiver.family.value_or(m_identifier.Detected().value_or(ReceiverFamily::Sirf));
}

bool CReceiverSession::WriteBytes(const std::vector<std::uint8_t>& bytes) {
    const int n = static_cast<int>(bytes.size());
    return m_bOpen && m_port.Write(bytes.data(), n) == n;
}

bool CReceiverSession::SendCommand(const SentCommand& command) {
    if (!WriteBytes(command.bytes)) {
        return false;
    }
    const TimeOfDay t = m_localClock();
    const std::string line =
        CReceiverCommands::MarkerLine(t.hour, t.minute, t.second, t.millisecond, command);
    Show(std::u16string(line.begin(), line.end()), true);
    return true;
}

// A receiver chosen as u-blox may send UBX frames from its first byte on, and
// their DC1/DC3 bytes would be dropped by the tty under XON/XOFF before the
// first good frame turns it off; any other stays on the port's settings until
// a good frame shows UBX.
void CReceiverSession::XonXoffForTheFamily() {
    if (m_receiver.family == ReceiverFamily::Ublox) {
        m_port.SetXonXoff(false);
    }
}

bool CReceiverSession::OpenPort(const std::u16string& comName, int baud) {
    const int first = baud == 0 ? CSpeedSearch::kOrder[0] : baud;
    if (!m_port.Open(comName, first)) {
        return false;
    }
    m_comName = comName;
    m_bOpen = true;
    m_bDeviceGone = false;
    m_openNode = NodeAt(DevicePath());
    m_openById = ByIdAt(DevicePath());
    XonXoffForTheFamily();
    m_nBaud = first;
    if (baud == 0) {
        m_speedSearch.Start();
    }
    m_identifier.Clear();
    // Its start-up texts may have gone out before the port was opened.
    m_bIdentifyAtOpen = !m_receiver.family;
    m_bAskVersion = true;
    RestartReceiveCounters();
    ClearFix();
    m_phase = baud == 0 ? Phase::Speed : Phase::Ready;
    Changed();
    return true;
}

void CReceiverSession::PortClosed() {
    m_bOpen = false;
    m_bDeviceGone = false;
    m_speedSearch.OnValidSentence();  // nothing more to search
    m_bIdentifyAtOpen = false;
    m_bAskVersion = false;
    m_phase = Phase::Closed;
    Changed();
}

bool CReceiverSession::SpeedTimeUp() {
    if (!m_speedSearch.Searching() || !m_port.m_bRunning) {
        return false;
    }
    m_nBaud = m_speedSearch.Next();
    m_port.SetBaudRate(m_nBaud);
    return true;
}

void CReceiverSession::ChooseSpeed(int baud) {
    if (baud == 0) {
        m_nBaud = m_speedSearch.Start();
        m_phase = Phase::Speed;
    } else {
        m_speedSearch.OnValidSentence();
        m_nBaud = baud;
        RestartReceiveCounters();
        m_phase = Phase::Ready;
    }
    m_port.SetBaudRate(m_nBaud);
    Changed();
}

void CReceiverSession::SendIdentifyQueries() {
    m_bIdentifyAtOpen = false;  // asked: once is enough
    for (ReceiverFamily family : kAllFamilies) {
        if (const auto query = CReceiverCommands::Identify(family)) {
            if (SendCommand(*query) && family == ReceiverFamily::Ublox) {
                m_bAskVersion = false;  // asked already
            }
        }
    }
}

// A u-blox receiver, chosen or known by its first frame, that has not said
// its version is asked for it (MON-VER) once an OPEN: one sending UBX alone
// or answering MON-VER only when polled shows none otherwise. Nothing is
// sent while the family is unknown, nor to a receiver of another family.
void CReceiverSession::AskUbloxVersion() {
    if (!m_bAskVersion || !FamilyChosenOrDetected()) {
        return;
    }
    m_bAskVersion = false;
    if (FamilyInEffect() == ReceiverFamily::Ublox && m_identifier.Versions().empty()) {
        if (const auto query = CReceiverCommands::Identify(ReceiverFamily::Ublox)) {
            SendCommand(*query);
        }
    }
}

std::optional<SentCommand> CReceiverSession::SendReset(ResetKind kind) {
    if (m_bOwnerOpens && !m_port.m_bRunning) {
        return std::nullopt;
    }
    SentCommand command = CReceiverCommands::Reset(FamilyInEffect(), kind);
    if (!SendCommand(command)) {
        return std::nullopt;
    }
    if (m_bOwnerOpens) {
        if (m_events) {
            m_events->OnResetSent();
        }
    } else {
        m_countRestartAt = m_clock() + kCountRestartSeconds;
    }
    return command;
}

void CReceiverSession::SpeedFound() {
    m_speedSearch.OnValidSentence();
    if (m_receiver.family || m_identifier.Detected()) {
        AskUbloxVersion();
        BecomeReady();
        return;
    }
    // Asked in every family's way: each receiver answers only its own.
    for (ReceiverFamily family : kAllFamilies) {
        if (const auto query = CReceiverCommands::Identify(family)) {
            SendCommand(*query);
        }
    }
    m_phase = Phase::Identifying;
    m_phaseSince = m_clock();
    Changed();
}

void CReceiverSession::RestartPreparing() {
    if (m_phase == Phase::Speed) {
        m_bValidSentence = false;
        m_phaseSince = m_clock();
    } else if (m_phase == Phase::Identifying) {
        SpeedFound();  // asked again: the questions may have gone with the device
    }
}

void CReceiverSession::BecomeReady() {
    m_phase = Phase::Ready;
    if (m_bLogFamilyPending && m_log.IsOpen()) {
        // The family the header could not name yet, in a line of its form.
        m_pendingLog += DescribeReceiver().LogHeaderLine(LocalDateTime());
        if (!m_bDraining) {
            WritePendingLog();
        }
    }
    m_bLogFamilyPending = false;
    Changed();
}

void CReceiverSession::GiveUp(const std::string& why) {
    m_phase = Phase::GaveUp;
    m_giveUpReason = why;
    Changed();
}

void CReceiverSession::Prepare(double now) {
    if (m_phase == Phase::Speed) {
        if (m_bValidSentence) {
            SpeedFound();
        } else if (now - m_phaseSince >= CSpeedSearch::kTryMs / 1000.0) {
            if (++m_nSpeedsTried >= CSpeedSearch::kCount) {
                GiveUp("no valid sentences at any speed");
                return;
            }
            m_nBaud = m_speedSearch.Next();
            if (m_bOpen) {
                m_port.SetBaudRate(m_nBaud);
            }
            m_phaseSince = now;
            Changed();
        }
    } else if (m_phase == Phase::Identifying) {
        if (m_identifier.Detected() || now - m_phaseSince >= kIdentifySeconds) {
            BecomeReady();
        }
    }
}

std::string CReceiverSession::DevicePath() const {
    return m_locator ? m_locator() : m_path;
}

bool CReceiverSession::DeviceThere() const {
    if (m_path.empty() && !m_locator) {
        return true;  // not located: only a hang-up tells
    }
    return NodeAt(DevicePath()).second != 0;
}

std::pair<std::uint64_t, std::uint64_t> CReceiverSession::NodeAt(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        return {0, 0};
    }
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void CReceiverSession::Drain() {
    std::uint64_t count = 0;
    while (m_wakeFd >= 0 && read(m_wakeFd, &count, sizeof count) > 0) {
    }
    if (m_bOpen) {
        TakeReceived();
    }
}

void CReceiverSession::TakeReceived() {
    CIdentifyingRing<CByteRing> ring(m_port.m_ring, m_identifier);
    m_bDraining = true;
    m_pipeline.OnGpsData(ring);
    m_bDraining = false;
    WritePendingLog();
    TellHeldMessage();  // one raised by no line's hand-on
}

void CReceiverSession::RestartReceiveCounters() {
    m_link.Restart(m_clock(), m_port.LostBytes());
    if (m_events) {
        m_events->OnCountersRestarted();
    }
}

void CReceiverSession::ClearFix() {
    m_fixStream.Clear();
    m_fix = {};
    m_bFixSeen = false;
    m_bOtherLeftOut = false;
}

void CReceiverSession::SignalUpdateGsa(const GsaInfo& gsa) {
    if (m_events) {
        m_events->OnGsa(gsa);
    }
}

void CReceiverSession::SignalUpdateGsv(const GsvInfo& gsv) {
    if (m_events) {
        m_events->OnGsv(gsv);
    }
}

void CReceiverSession::SatelliteUpdateRmc(const RmcInfo& rmc) {
    if (m_events) {
        m_events->OnRmc(rmc);
    }
}

void CReceiverSession::AdvanceCount() {
    ++m_nCount;
    if (m_events) {
        m_events->OnCountAdvanced();
    }
}

void CReceiverSession::RestartCount() {
    m_pipeline.ClearFixed();
    m_nCount = 0;
    m_campaign.RestartCount();
}

bool CReceiverSession::FamilyKnown() const {
    return !m_bOwnerOpens || FamilyChosenOrDetected();
}

void CReceiverSession::SendIdentify() {
    if (m_bOwnerOpens && m_port.m_bRunning) {
        SendIdentifyQueries();
    }
}

void CReceiverSession::Show(const std::u16string& line, bool marker) {
    if (m_log.IsOpen()) {
        // The received bytes again: every character of a line is one.
        const std::size_t at = m_pendingLog.size();
        m_pendingLog.resize(at + line.size());
        for (std::size_t i = 0; i < line.size(); ++i) {
            m_pendingLog[at + i] = line[i] <= 0xFF ? static_cast<char>(line[i]) : '?';
        }
        if (!m_bDraining) {
            WritePendingLog();
        }
    }
    if (m_events) {
        if (marker) {
            m_events->OnMarkerShown(line);
        } else {
            m_events->OnLineShown(line);
        }
    }
}

void CReceiverSession::WritePendingLog() {
    if (m_pendingLog.empty()) {
        return;
    }
    const std::string bytes = std::move(m_pendingLog);
    m_pendingLog.clear();
    if (m_log.IsOpen() && !m_log.Write(bytes) && m_events) {
        m_events->OnLogStopped(m_log.Path(), m_log.Error());
    }
}

bool CReceiverSession::StartLog(const std::string& folder, std::string& error) {
    const TimeOfDay t = m_localClock();
    ReceiverDescription r = DescribeReceiver();
    if (!m_bOpen) {
        r.baud = 0;
    }
    m_pendingLog.clear();
    // Begun at OPEN or while the receiver is being identified, the log cannot
    // name a family not chosen yet: a second such line does once it is known.
    m_bLogFamilyPending = m_bOpen && !m_bOwnerOpens && r.source == FamilySource::Assumed &&
                          m_phase != Phase::Ready && m_phase != Phase::GaveUp;
    return m_log.Open(folder, CReceiverLog::BaseName(t.hour, t.minute, t.second),
                      r.LogHeaderLine(LocalDateTime(), m_bLogFamilyPending), error);
}

void CReceiverSession::StopLog() {
    WritePendingLog();
    m_log.Close();
}

void CReceiverSession::UpdateSky(const GnssSky& sky) {
    if (m_events) {
        m_events->OnSky(sky);
    }
}

void CReceiverSession::UpdateUbx(const CUbxDecoder& ubx, unsigned change) {
    OutputAnswered(ubx, change);
    if (change & CUbxDecoder::kEpoch) {
        m_fixStream.OnRecord(ToFixRecord(ubx.Fix()));
    }
    if (m_events) {
        m_events->OnUbx(ubx, change);
    }
}

void CReceiverSession::ShowMessage(const std::u16string& text) {
    // A decoder complains before the line is handed on. The owner's box may
    // let the lines after it come in meanwhile, so it waits until its line
    // is shown and logged: every line keeps its place. One at a time.
    if (!m_bMessageOpen && !m_heldMessage) {
        m_heldMessage = text;
    }
}

void CReceiverSession::TellHeldMessage() {
    if (!m_heldMessage) {
        return;
    }
    const std::u16string text = std::move(*m_heldMessage);
    m_heldMessage.reset();
    WritePendingLog();
    if (m_events) {
        m_bMessageOpen = true;
        m_events->OnMessage(text);
        m_bMessageOpen = false;
    }
}

void CReceiverSession::AppendLine(std::string_view line) {
    if (m_pipeline.LastChecksumOk()) {
        m_fixStream.OnLine(line);
    }
    LineShown(WidenBytes(line));
    TellHeldMessage();
}

// A line given as text (HandleSentence) rather than framed from bytes.
void CReceiverSession::AppendText(const std::u16string& line) {
    if (m_pipeline.LastChecksumOk()) {
        std::string bytes(line.size(), '?');
        for (std::size_t i = 0; i < line.size(); ++i) {
            bytes[i] = line[i] <= 0xFF ? static_cast<char>(line[i]) : '?';
        }
        m_fixStream.OnLine(bytes);
    }
    LineShown(line);
    TellHeldMessage();
}

void CReceiverSession::LineShown(const std::u16string& line) {
    m_identifier.OnLine(line);
    const bool ok = m_pipeline.LastChecksumOk();
    if (m_bOwnerOpens) {
        OwnersLineShown(line, ok);
        return;
    }
    const double now = m_clock();
    // The speed search ends at the first sentence or frame whose checksum
    // holds; what came at the wrong speeds is not this receiver's.
    if (m_phase == Phase::Speed && !m_bValidSentence && CReceiveLink::TellsSpeed(m_pipeline, line)) {
        m_bValidSentence = true;
        m_link.Restart(now, m_port.LostBytes());
    }
    m_link.OnReceived(m_pipeline, m_bOpen ? &m_port : nullptr, now);
    ++m_counters.lines;
    m_counters.checksumFailures += ok ? 0 : 1;
    m_counters.frames += ok && m_pipeline.LastWasUbx() ? 1 : 0;
    m_counters.lastLineAt = now;
    // The count as this line left it, then the line.
    m_campaign.OnCount(m_nCount, m_pipeline.IsFixed());
    m_campaign.OnLine(line);
    Show(line);
}

void CReceiverSession::OwnersLineShown(const std::u16string& line, bool ok) {
    // The speed search ends at the first sentence or frame whose checksum
    // holds.
    const bool valid = CReceiveLink::TellsSpeed(m_pipeline, line);
    if (m_speedSearch.Searching() && valid) {
        m_speedSearch.OnValidSentence();
        // What came at the wrong speeds is not this receiver's.
        RestartReceiveCounters();
        m_phase = Phase::Ready;
        Changed();
    }
    Show(line);
    if (m_bIdentifyAtOpen && valid && !m_speedSearch.Searching()) {
        m_bIdentifyAtOpen = false;
        if (!FamilyChosenOrDetected()) {
            SendIdentifyQueries();
        }
    }
    // The count as this line left it, then the line.
    m_campaign.OnCount(m_nCount, m_pipeline.IsFixed());
    m_campaign.OnLine(line);
    // Counted once the owner has seen the line (a search it settled
    // restarted the counts before it).
    const double now = m_clock();
    m_link.OnReceived(m_pipeline, &m_port, now);
    ++m_counters.lines;
    m_counters.checksumFailures += ok ? 0 : 1;
    m_counters.frames += ok && m_pipeline.LastWasUbx() ? 1 : 0;
    m_counters.lastLineAt = now;
    // Once a good frame has turned XON/XOFF off: its DC3 bytes hold no write.
    if (valid && !m_speedSearch.Searching()) {
        AskUbloxVersion();
    }
}

void CReceiverSession::OnFix(const FixRecord& fix) {
    // A receiver that sends each epoch both as sentences and as a UBX message
    // has it once: the first to come stands for it, and one record of the
    // other protocol with its time (or, both without one, the next) is left
    // out. One at most, so that a receiver switched to the other protocol
    // alone is followed at once.
    const auto sameTime = [](const std::optional<double>& a, const std::optional<double>& b) {
        return a.has_value() == b.has_value() && (!a || std::fabs(*a - *b) < 0.01);
    };
    if (m_bFixSeen && !m_bOtherLeftOut && fix.source != m_fix.source &&
        sameTime(fix.utcSeconds, m_fix.utcSeconds)) {
        m_bOtherLeftOut = true;
        return;
    }
    m_bOtherLeftOut = false;
    m_bFixSeen = true;
    m_fix = fix;
    if (m_events) {
        m_events->OnFix(m_fix);
    }
}

void CReceiverSession::ShowReopened(const std::string& devicePath) {
    const TimeOfDay t = m_localClock();
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second,
                  t.millisecond);
    const std::string name = m_shownComName.empty()
                                 ? std::string(m_comName.begin(), m_comName.end())
                                 : m_shownComName;
    const std::string marker =
        std::string("# ") + time + " reopened " + name + " (" + devicePath + ")\r\n";
    // The line is no sentence of the receiver's: it counts nowhere.
    Show(std::u16string(marker.begin(), marker.end()), true);
}

void CReceiverSession::WatchDevice() {
    if (!Watched()) {
        return;
    }
    if (m_bOpen && !m_bDeviceGone) {
        const auto node = NodeAt(DevicePath());
        const bool located = !m_path.empty() || m_locator;
        const bool replaced = located && m_openNode.second != 0 && node != m_openNode;
        if ((located && node.second == 0) || m_port.IsDeviceGone()) {
            DeviceWent(true);
        } else if (replaced) {
            DeviceWent(false);  // gone and back between two looks: told as back
        }
    }
    if (m_bDeviceGone && m_watch.reopen) {
        ReopenWhenBack();
    }
}

void CReceiverSession::DeviceWent(bool tell) {
    if (m_bOpen) {
        TakeReceived();  // what arrived before it went
    }
    m_bDeviceGone = true;
    if (!m_bOwnerOpens) {
        // Closed until it is back: the port of a device gone holds nothing.
        m_port.Close();
        m_port.m_ring.Reset();
        m_bOpen = false;
    }
    if (!m_watch.runWaits) {
        m_campaign.PortGone(m_watch.goneReason.empty() ? "device gone: " + m_path
                                                       : m_watch.goneReason);
    } else {
        m_campaign.PortAway();
    }
    Changed();
    if (tell && m_events) {
        m_events->OnDeviceGone();
    }
}

std::string CReceiverSession::ByIdAt(const std::string& path) {
    return path.empty() ? std::string() : CPortTable::ByIdName(path);
}

bool CReceiverSession::SameReceiverBack(const std::string& path) {
    // Only a by-id name (the adapter's or receiver's serial number in it)
    // tells that what came back is the receiver that went.
    const std::string byId = ByIdAt(path);
    const bool same = !byId.empty() && byId == m_openById;
    m_openById = byId;
    return same;
}

void CReceiverSession::ReopenWhenBack() {
    const std::string path = DevicePath();
    const auto node = NodeAt(path);
    if ((!m_path.empty() || m_locator) && node.second == 0) {
        return;  // not back yet
    }
    if (m_bOwnerOpens) {
        // The port held is of the device gone. Back but not usable yet (the
        // system still setting its owner and mode) is tried again later.
        if (!m_layer.Probe(m_comName)) {
            if (m_events) {
                m_events->OnReopenRefused(path);
            }
            return;
        }
        TakeReceived();
        if (!m_port.Reopen()) {
            if (m_events) {
                m_events->OnReopenRefused(path);
            }
            return;
        }
    } else if (!m_port.Open(m_comName, m_nBaud)) {
        return;
    }
    m_bOpen = true;
    m_bDeviceGone = false;
    m_openNode = node;
    // What came back is a new byte stream: half a line or frame of the old
    // device's is joined to none of its bytes.
    m_pipeline.ClearLine();
    if (!SameReceiverBack(path) && m_bOwnerOpens) {
        // Perhaps another receiver: what the one gone said of itself, and its
        // family found from that, are not this one's. It is asked, as at OPEN.
        m_identifier.Clear();
        m_bIdentifyAtOpen = !m_receiver.family;
        m_bAskVersion = true;
    }
    XonXoffForTheFamily();
    ShowReopened(path);
    m_campaign.PortBack();  // a campaign that found the port gone goes on
    if (!m_bOwnerOpens) {
        RestartPreparing();
    }
    Changed();
    if (m_events) {
        m_events->OnDeviceBack(path);
    }
}

void CReceiverSession::TickCampaign() {
    const CTtffMeter& meter = m_campaign.Meter();
    // A run whose device is still away when its time is up failed for that,
    // not for want of a fix.
    if (m_bDeviceGone && m_watch.runWaits && meter.Running() && meter.WaitingForFix() &&
        meter.Elapsed() >= meter.Timeout()) {
        m_campaign.PortGone(kGoneAtTimeout);
    }
    m_campaign.Tick();
}

void CReceiverSession::Poll() {
    if (m_countRestartAt >= 0.0 && m_clock() >= m_countRestartAt) {
        // As the window's title 500 ms after a reset.
        m_countRestartAt = -1.0;
        RestartCount();
    }
    Drain();
    if (m_bOpen || Preparing() || m_phase == Phase::Ready) {
        WatchDevice();
    }
    // The search and the identification wait while the device is away: its
    // silence then says nothing of its speed or family.
    if (m_bOpen) {
        Prepare(m_clock());
    }
    if (m_phase == Phase::Ready) {
        TickCampaign();
    }
}

void CReceiverSession::Close(const std::string& why) {
    Drain();
    if (Preparing()) {
        GiveUp(why);
    }
    m_campaign.Stop(why);
    if (m_bOpen) {
        m_port.Close();
        m_bOpen = false;
    }
    m_bDeviceGone = false;
    if (m_phase == Phase::Ready) {
        m_phase = Phase::Closed;
    }
    Changed();
}

void CReceiverSession::PostNotify(unsigned /*nMsg*/) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
}

void CReceiverSession::PostReaderError(const std::u16string& /*text*/) {
    PostNotify(0);
}

void CReceiverSession::SetUbloxOutput(CUbloxOutput::Output output) {
    m_outputChosen = output;
    m_outputPending.clear();
    m_bOutputRefused = false;
    m_bOutputAwaitsVersion = false;
    OutputAwaited();
    if (const auto version = UbloxProtocolVersion()) {
        SendOutputCommands(version);
        return;
    }
    // The commands depend on the receiver's generation: its MON-VER first.
    m_bOutputAwaitsVersion = true;
    if (const auto query = CReceiverCommands::Identify(ReceiverFamily::Ublox)) {
        SendCommand(*query);
    }
}

std::optional<double> CReceiverSession::UbloxProtocolVersion() const {
    if (const auto& version = m_pipeline.Ubx().Version(); version && version->ProtocolVersion() > 0) {
        return version->ProtocolVersion();
    }
    return CUbloxOutput::ProtocolVersion(m_identifier.Versions());
}

void CReceiverSession::SendOutputCommands(std::optional<double> protocolVersion) {
    m_bOutputAwaitsVersion = false;
    const std::string what =
        std::string("Output ") + CUbloxOutput::Name(m_outputChosen) + " (u-blox)";
    for (auto& bytes : CUbloxOutput::Commands(m_outputChosen, protocolVersion)) {
        SentCommand command;
        command.text = CReceiverCommands::DisplayText(bytes);
        command.what = what;
        command.family = ReceiverFamily::Ublox;
        command.bytes = bytes;
        if (!SendCommand(command)) {
            m_outputPending.clear();
            OutputOutcome("not sent");
            return;
        }
        m_outputPending.push_back(std::move(bytes));
    }
    OutputAwaited();
}

void CReceiverSession::OutputAnswered(const CUbxDecoder& ubx, unsigned change) {
    if (m_bOutputAwaitsVersion && (change & CUbxDecoder::kVersion) && ubx.Version()) {
        const double version = ubx.Version()->ProtocolVersion();
        SendOutputCommands(version > 0 ? std::optional(version) : std::nullopt);
        return;
    }
    if (!(change & CUbxDecoder::kAck) || m_outputPending.empty()) {
        return;
    }
    const UbxAck& ack = ubx.LastAck();
    CUbxScanner::Frame frame;
    frame.messageClass = 0x05;
    frame.id = ack.acknowledged ? 0x01 : 0x00;
    frame.payload = {ack.messageClass, ack.id};
    // Each answer takes the first command still waiting that it names.
    for (auto it = m_outputPending.begin(); it != m_outputPending.end(); ++it) {
        const auto answer = CUbloxOutput::ParseAnswer(frame, *it);
        if (answer == CUbloxOutput::Answer::None) {
            continue;
        }
        m_bOutputRefused = m_bOutputRefused || answer == CUbloxOutput::Answer::Refused;
        m_outputPending.erase(it);
        break;
    }
    if (m_outputPending.empty()) {
        OutputOutcome(m_bOutputRefused ? "not acknowledged" : "acknowledged");
    }
}

void CReceiverSession::OutputTimeUp() {
    if (m_bOutputAwaitsVersion) {
        // No version in time: taken for an older receiver.
        SendOutputCommands(std::nullopt);
        return;
    }
    if (!m_outputPending.empty()) {
        m_outputPending.clear();
        OutputOutcome("no answer");
    }
}

void CReceiverSession::ForgetOutput() {
    m_outputPending.clear();
    m_bOutputAwaitsVersion = false;
}

void CReceiverSession::OutputAwaited() {
    if (m_events) {
        m_events->OnOutputAwaited();
    }
}

void CReceiverSession::OutputOutcome(const char* outcome) {
    if (m_events) {
        m_events->OnOutputOutcome(outcome);
    }
}
