#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// What a port's device is to this program right now, told so that a user can
// put it right alone: free; in use, and by which processes where /proc tells;
// no permission, with the group to join; not a serial device; no device.
class CPortState {
public:
    enum class Kind {
        Free,          // opens exclusively
        InUse,         // another program holds it (flock or TIOCEXCL)
        NoPermission,  // the user may not open it
        NotSerial,     // opens, but is not a tty
        Missing,       // nothing at the path, or no device behind it
        Unusable,      // refused for another reason (Error() tells which)
    };

    // A process that has the device open.
    struct Holder {
        pid_t pid = 0;
        std::string command;  // its name, as /proc/PID/comm gives it
        bool operator==(const Holder&) const = default;
    };

    // Who may open a device: what stat and the user and group names tell.
    struct Access {
        std::string owner;  // user name, or the number when it has no name
        std::string group;  // group name, or the number
        mode_t mode = 0;    // permission bits
    };

    CPortState() = default;

    // The state of a device that the exclusive open refused with `error`
    // (errno), 0 when it opened. `access` matters for a refused permission,
    // `holders` for a port in use.
    static CPortState FromError(int error);
    static CPortState FromError(int error, const Access& access, std::vector<Holder> holders);

    // The state of the device at `path` after the exclusive open ended with
    // `error`: asks stat for its owner when permission was refused and /proc
    // for its holders when it is in use.
    static CPortState Of(const std::string& path, int error);

    // The processes other than this one that have the device at `path` open,
    // in process-id order; only those whose descriptors this user may see.
    // For a pseudo-terminal's slave side, a process that holds its master is
    // left out: it is the other side (a simulator), not a holder of this one.
    static std::vector<Holder> FindHolders(const std::string& path);
    // True when the device at `path` is open anywhere but in `ownFd`: in
    // another descriptor of this process, or in a holder FindHolders names.
    static bool HeldBesides(const std::string& path, int ownFd);

    // The owner, group and mode of `path`; empty names when stat fails.
    static Access AccessOf(const std::string& path);

    Kind GetKind() const { return m_kind; }
    bool IsFree() const { return m_kind == Kind::Free; }
    int Error() const { return m_error; }
    const std::vector<Holder>& Holders() const { return m_holders; }

    // One line for the user: "free", "in use by process 812 (gpsd)", "no
    // permission: ...", "not a serial device", "no such device", ...
    std::string Text() const;

private:
    Kind m_kind = Kind::Free;
    int m_error = 0;
    Access m_access;
    std::vector<Holder> m_holders;
};
