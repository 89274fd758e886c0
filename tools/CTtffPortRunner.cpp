#include "tools/CTtffPortRunner.h"

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "tools/SirfResets.h"

CTtffPortRunner::CTtffPortRunner(std::string path, std::u16string comName, int baud,
                                 ISerialLayer& layer, CTtffMeter::Clock clock,
                                 CTtffMeter::WallClock wall)
    : m_path(std::move(path)),
      m_comName(std::move(comName)),
      m_baud(baud),
      m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_port(this, CGpsPort::WM_GPS_DATA, &layer),
      m_campaign(*this, std::move(clock), std::move(wall)) {}

CTtffPortRunner::~CTtffPortRunner() {
    if (m_bOpen) {
        m_port.Close();
    }
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
    }
}

bool CTtffPortRunner::Start(const CampaignSettings& settings, std::string& error) {
    if (!m_port.Open(m_comName, m_baud)) {
        error = "cannot open " + m_path;
        return false;
    }
    m_bOpen = true;
    m_campaign.Start(settings);
    return true;
}

bool CTtffPortRunner::SendReset(ResetKind kind) {
    if (!m_bOpen) {
        return false;
    }
    const std::string_view bytes = SirfReset(kind);
    const int n = static_cast<int>(bytes.size());
    return m_port.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), n) == n;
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
        m_pipeline.OnGpsData(m_port.m_ring);
    }
}

void CTtffPortRunner::Poll() {
    Drain();
    if (m_bOpen && !DeviceThere()) {
        m_port.Close();
        m_port.m_ring.Reset();
        m_bOpen = false;
        m_campaign.PortGone("device gone: " + m_path);
    } else if (!m_bOpen && m_campaign.Active() && DeviceThere()) {
        if (m_port.Open(m_comName, m_baud)) {
            m_bOpen = true;
            m_campaign.PortBack();
        }
    }
    m_campaign.Tick();
}

void CTtffPortRunner::Finish(const std::string& why) {
    Drain();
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
