#include "platform/CDeviceWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace {

constexpr std::uint32_t kDeviceEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
// A watched folder that goes away (its watch is then dropped) or moves.
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

}  // namespace

CDeviceWatcher::CDeviceWatcher(CPortTable& table, std::string devDir, std::string sysClassTty)
    : m_table(table), m_devDir(std::move(devDir)), m_sysClassTty(std::move(sysClassTty)) {}

CDeviceWatcher::~CDeviceWatcher() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool CDeviceWatcher::Start() {
    if (m_fd >= 0) {
        return true;
    }
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        return false;
    }
    Watch();
    return true;
}

void CDeviceWatcher::Watch() {
    // Adding a watch again on a watched folder gives back the same one.
    m_devWatch = inotify_add_watch(m_fd, m_devDir.c_str(), kDeviceEvents);
    m_serialWatch =
        inotify_add_watch(m_fd, (m_devDir + "/serial").c_str(), IN_CREATE | IN_MOVED_TO);
    m_byIdWatch = inotify_add_watch(m_fd, (m_devDir + "/serial/by-id").c_str(), kDeviceEvents);
}

bool CDeviceWatcher::TakeEvents() {
    if (m_fd < 0) {
        return false;
    }
    bool relevant = false;
    bool rewatch = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::string name = event->len > 0 ? std::string(event->name) : std::string();
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                relevant = rewatch = true;  // events were lost: look at everything
            } else if ((event->mask & kFolderGone) != 0) {
                relevant = rewatch = true;
            } else if (event->wd == m_devWatch) {
                if (name == "serial") {
                    rewatch = relevant = true;
                } else if (CPortTable::IsSerialDeviceName(name)) {
                    relevant = true;
                }
            } else if (event->wd == m_serialWatch) {
                rewatch = relevant = true;  // by-id appeared
            } else if (event->wd == m_byIdWatch) {
                relevant = true;
            }
        }
    }
    if (rewatch) {
        Watch();
    }
    return relevant;
}
