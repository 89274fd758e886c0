/*
 * Turns the errno of an exclusive open into a state a user can act on, and finds through /proc
 * which processes hold a device. Of classifies the error alone first, and only for a refused
 * permission or a busy port does it gather more, by AccessOf or by FindHolders. FromError keeps
 * just the part that belongs to the kind, and Text later words that stored snapshot without
 * looking at the device again. HeldBesides and FindHolders share HoldOf, the scan of one process's
 * descriptors.
 */
#include "platform/CPortState.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    // A user without an entry also gives 0, but leaves `found` null, so both tests are needed. The
    // name lies in `buffer` and is copied into the returned string before the buffer goes.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    group entry{};
    group* found = nullptr;
    // The group's member list must fit in here too; if it does not, the call fails and the number
    // is returned instead.
    char buffer[4096];
    if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    return std::to_string(gid);
}

std::string Octal(mode_t mode) {
    char text[8];
    // The mask leaves at most four octal digits, so the text fits: a mode of 020660 (a character
    // device) gives "0660".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// n of a /proc entry that is a process id, 0 otherwise.
pid_t ProcessId(const std::string& name) {
    // Nine digits at most keep the value below 1000000000, so neither stol nor the cast can
    // overflow.
    if (name.empty() || name.size() > 9 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(name));
}

std::string Command(const fs::path& processDir) {
    std::ifstream in(processDir / "comm");
    std::string line;
    // If the process has ended meanwhile, nothing is read and the name stays empty.
    std::getline(in, line);
    return line;
}

// Gives the most useful advice that the access data allow. With owner root, group dialout and mode
// 0660, both group bits are set and joining dialout is proposed; with root, root and 0600 the
// second case names the owner. An empty Access, as after a failed stat, falls through to the bare
// text.
std::string NoPermissionText(const CPortState::Access& a) {
    constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
    constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
    if (!a.group.empty() && a.group != "root" && (a.mode & kGroupReadWrite) == kGroupReadWrite) {
        return "no permission: the device belongs to group " + a.group + "; `sudo usermod -aG " +
               a.group + " $USER` adds you to it (log in again afterwards)";
    }
    if (!a.owner.empty() && (a.mode & kOwnerReadWrite) == kOwnerReadWrite) {
        return "no permission: only user " + a.owner + " may open it (group " + a.group +
               ", mode " + Octal(a.mode) + ")";
    }
    if (!a.owner.empty()) {
        return "no permission (owner " + a.owner + ", group " + a.group + ", mode " +
               Octal(a.mode) + ")";
    }
    return "no permission";
}

}  // namespace

CPortState CPortState::FromError(int error) {
    return FromError(error, Access{}, {});
}

CPortState CPortState::FromError(int error, const Access& access, std::vector<Holder> holders) {
    CPortState state;
    state.m_error = error;
    switch (error) {
        case 0:
            state.m_kind = Kind::Free;
            break;
        case EBUSY:
        // Differs from EBUSY on Linux, where it equals EAGAIN, so the two labels can stand side by
        // side.
        case EWOULDBLOCK:  // another holder of the lock
            state.m_kind = Kind::InUse;
            state.m_holders = std::move(holders);
            break;
        case EACCES:
        case EPERM:
            state.m_kind = Kind::NoPermission;
            state.m_access = access;
            break;
        case ENOTTY:
            state.m_kind = Kind::NotSerial;
            break;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            state.m_kind = Kind::Missing;
            break;
        default:
            state.m_kind = Kind::Unusable;
            break;
    }
    return state;
}

CPortState CPortState::Of(const std::string& path, int error) {
    // The first pass only finds the kind, so the stat or the walk through /proc is made just for
    // the kinds that show its result.
    const CPortState kind = FromError(error);
    switch (kind.GetKind()) {
        case Kind::NoPermission:
            return FromError(error, AccessOf(path), {});
        case Kind::InUse:
            return FromError(error, Access{}, FindHolders(path));
        default:
            return kind;
    }
}

CPortState::Access CPortState::AccessOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {UserName(st.st_uid), GroupName(st.st_gid), st.st_mode & 07777};
}

namespace {

// The number of the pseudo-terminal whose slave side is `device` (/dev/pts/N
// has majors 136 to 143); -1 for any other device.
int PtyIndex(dev_t device) {
    const unsigned ptsMajor = major(device);
    // Each of the eight majors covers 256 terminals: major 137, minor 4 gives (137 - 136) * 256 +
    // 4 = 260, that is /dev/pts/260.
    return ptsMajor >= 136 && ptsMajor <= 143
               ? static_cast<int>((ptsMajor - 136) * 256 + minor(device))
               : -1;
}

// True when descriptor `fd` of process `proc` is the master of pty `index`:
// a /dev/ptmx descriptor whose fdinfo names that index.
bool IsMasterOf(const fs::path& proc, const std::string& fd, int index) {
    std::ifstream info(proc / "fdinfo" / fd);
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("tty-index:", 0) == 0) {
            // Ten is the length of "tty-index:"; atoi skips the blank space before the number.
            return std::atoi(line.c_str() + 10) == index;
        }
    }
    return false;
}

// What one process holds of the device: its own descriptors on it, and
// whether it holds the pty's master too.
struct Hold {
    std::vector<int> descriptors;
    bool master = false;
};

Hold HoldOf(const fs::path& proc, dev_t device, int ptyIndex) {
    Hold hold;
    std::error_code fdError;
    for (fs::directory_iterator fd(proc / "fd", fdError);
         !fdError && fd != fs::directory_iterator(); fd.increment(fdError)) {
        struct stat open {};
        // stat follows the /proc link to the open file itself, so the device is recognised by its
        // number whatever path it was opened by. A descriptor closed since the listing fails here
        // and is skipped.
        if (stat(fd->path().c_str(), &open) != 0 || !S_ISCHR(open.st_mode)) {
            continue;
        }
        const std::string name = fd->path().filename().string();
        if (open.st_rdev == device) {
            // Device 5:2 is /dev/ptmx, which all pty masters share, so the number alone cannot
            // tell which terminal this one belongs to; IsMasterOf reads that from fdinfo.
            hold.descriptors.push_back(std::atoi(name.c_str()));
        } else if (ptyIndex >= 0 && major(open.st_rdev) == 5 && minor(open.st_rdev) == 2 &&
                   IsMasterOf(proc, name, ptyIndex)) {
            hold.master = true;
        }
    }
    return hold;
}

}  // namespace

std::vector<CPortState::Holder> CPortState::FindHolders(const std::string& path) {
    std::vector<Holder> holders;
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) {
        return holders;
    }
    const int ptyIndex = PtyIndex(device.st_rdev);
    const pid_t self = getpid();
    std::error_code ec;
    for (fs::directory_iterator proc("/proc", ec); !ec && proc != fs::directory_iterator();
         proc.increment(ec)) {
        const pid_t pid = ProcessId(proc->path().filename().string());
        if (pid == 0 || pid == self) {
            continue;
        }
        // The program on the pty's other side (a simulator, a terminal) is
        // not a holder of this side, whatever descriptors of it it keeps.
        const Hold hold = HoldOf(proc->path(), device.st_rdev, ptyIndex);
        // A process whose fd folder cannot be read yields an empty Hold and so drops out here as
        // well.
        if (!hold.descriptors.empty() && !hold.master) {
            holders.push_back({pid, Command(proc->path())});
        }
    }
    std::sort(holders.begin(), holders.end(),
              [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
    return holders;
}

bool CPortState::HeldBesides(const std::string& path, int ownFd) {
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) {
        // A path that cannot be examined counts as held, so false is returned only after a real
        // search.
        return true;
    }
    // FindHolders skips this process, so its own descriptors are looked at here. The index -1
    // turns off the search for a master: a second descriptor counts even if this process has the
    // pty's other side.
    const Hold own = HoldOf("/proc/self", device.st_rdev, -1);
    for (const int fd : own.descriptors) {
        if (fd != ownFd) {
            return true;
        }
    }
    return !FindHolders(path).empty();
}

std::string CPortState::Text() const {
    switch (m_kind) {
        case Kind::Free:
            return "free";
        case Kind::InUse: {
            // The port can be busy with no holder known, for instance when the process belongs to
            // another user or closed the device before the search.
            if (m_holders.empty()) {
                return "in use by another program";
            }
            std::string text =
                m_holders.size() == 1 ? "in use by process " : "in use by processes ";
            for (std::size_t i = 0; i < m_holders.size(); ++i) {
                if (i > 0) {
                    text += ", ";
                }
                // Two holders read "in use by processes 812 (gpsd), 990 (cat)".
                text += std::to_string(m_holders[i].pid) + " (" + m_holders[i].command + ")";
            }
            return text;
        }
        case Kind::NoPermission:
            return NoPermissionText(m_access);
        case Kind::NotSerial:
            return "not a serial device";
        case Kind::Missing:
            return "no such device";
        case Kind::Unusable:
            // Leaves the switch for the line below, the one text that needs the stored errno.
            break;
    }
    return std::string("cannot be opened: ") + std::strerror(m_error);
}
