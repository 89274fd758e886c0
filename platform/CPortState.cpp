#include "platform/CPortState.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    group entry{};
    group* found = nullptr;
    char buffer[4096];
    if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    return std::to_string(gid);
}

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// n of a /proc entry that is a process id, 0 otherwise.
pid_t ProcessId(const std::string& name) {
    if (name.empty() || name.size() > 9 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(name));
}

std::string Command(const fs::path& processDir) {
    std::ifstream in(processDir / "comm");
    std::string line;
    std::getline(in, line);
    return line;
}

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

std::vector<CPortState::Holder> CPortState::FindHolders(const std::string& path) {
    std::vector<Holder> holders;
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) {
        return holders;
    }
    const pid_t self = getpid();
    std::error_code ec;
    for (fs::directory_iterator proc("/proc", ec); !ec && proc != fs::directory_iterator();
         proc.increment(ec)) {
        const pid_t pid = ProcessId(proc->path().filename().string());
        if (pid == 0 || pid == self) {
            continue;
        }
        std::error_code fdError;
        for (fs::directory_iterator fd(proc->path() / "fd", fdError);
             !fdError && fd != fs::directory_iterator(); fd.increment(fdError)) {
            struct stat open {};
            if (stat(fd->path().c_str(), &open) == 0 && S_ISCHR(open.st_mode) &&
                open.st_rdev == device.st_rdev) {
                holders.push_back({pid, Command(proc->path())});
                break;
            }
        }
    }
    std::sort(holders.begin(), holders.end(),
              [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
    return holders;
}

std::string CPortState::Text() const {
    switch (m_kind) {
        case Kind::Free:
            return "free";
        case Kind::InUse: {
            if (m_holders.empty()) {
                return "in use by another program";
            }
            std::string text =
                m_holders.size() == 1 ? "in use by process " : "in use by processes ";
            for (std::size_t i = 0; i < m_holders.size(); ++i) {
                if (i > 0) {
                    text += ", ";
                }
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
            break;
    }
    return std::string("cannot be opened: ") + std::strerror(m_error);
}
