/*
 * Turns inotify events on the device folders and on the folders of given paths into one answer:
 * whether the port table needs another look. Start opens the descriptor and sets the watches,
 * TakeEvents drains the queue and renews the watches when a watched folder appears or goes, and
 * Rescan refreshes the table before the given paths' watches. The watch numbers and the names kept
 * for them are shared state, against which each event is judged.
 */
#include "platform/CDeviceWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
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
    // This watch serves to notice by-id being made, so removals are not asked for. A folder that
    // does not exist yet leaves -1 here and does not make Start fail.
    m_serialWatch =
        inotify_add_watch(m_fd, (m_devDir + "/serial").c_str(), IN_CREATE | IN_MOVED_TO);
    m_byIdWatch = inotify_add_watch(m_fd, (m_devDir + "/serial/by-id").c_str(), kDeviceEvents);
    WatchGiven();
}

CPortTable::Changes CDeviceWatcher::Rescan() {
    CPortTable::Changes changes = m_table.Rescan(m_devDir, m_sysClassTty);
    if (m_fd >= 0) {
        WatchGiven();  // a link may point elsewhere now
    }
    return changes;
}

void CDeviceWatcher::WatchGiven() {
    namespace fs = std::filesystem;
    // Built anew from the table's entries, so the names of ports no longer given stop counting.
    m_givenNames.clear();
    const auto watch = [this](const fs::path& path) {
        if (!path.has_filename() || !path.has_parent_path()) {
            return;
        }
        // The folder is watched rather than the path itself, so a path that does not exist yet is
        // noticed when it is made. Paths in one folder get the same watch number, hence a set of
        // names for each.
        const int wd = inotify_add_watch(m_fd, path.parent_path().c_str(), kDeviceEvents);
        if (wd >= 0) {
            m_givenNames[wd].insert(path.filename().string());
        }
    };
    for (const CPortTable::Entry& e : m_table.Entries()) {
        if (e.origin != CPortTable::Origin::Given) {
            continue;
        }
        const fs::path path(e.path);
        watch(path);
        std::error_code ec;
        if (fs::is_symlink(path, ec)) {
            const fs::path target = fs::read_symlink(path, ec);
            if (!ec) {
                // A relative target counts from the link's own folder: /tmp/gps pointing to pts3
                // is watched as /tmp/pts3.
                watch(target.is_absolute() ? target : path.parent_path() / target);
            }
        }
    }
}

bool CDeviceWatcher::TakeEvents() {
    if (m_fd < 0) {
        return false;
    }
    bool relevant = false;
    bool rewatch = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // The descriptor is non-blocking, so the read fails once the queue is empty and that ends
        // the loop.
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records differ in length: the padded name follows the fixed part, and len counts its
            // bytes.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::string name = event->len > 0 ? std::string(event->name) : std::string();
            // Tested apart from the chain below, because a given path inside the device folder
            // shares that folder's watch number and may have a name that IsSerialDeviceName turns
            // down.
            if (const auto given = m_givenNames.find(event->wd);
                given != m_givenNames.end() && given->second.count(name) != 0) {
                relevant = true;  // a given path, or where its link leads
            }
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
