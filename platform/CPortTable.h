#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Maps the program's port names COM1..COM99 to device paths. Built at
// start-up, before any port is opened, in this order:
//   1. explicit entries (`--port COM7=/dev/ttyUSB0`), AddExplicit;
//   2. the serial devices present, AddPresentDevices: /dev/ttyUSB*, ttyACM*,
//      rfcomm*, then the ttyS* that are real UARTs, each family in numeric
//      order, taking the free numbers from COM1 up;
//   3. the simulator's pseudo-terminal, AddAtLowestFree.
// Afterwards Rescan follows the devices as they come and go. A device keeps
// its number for as long as the program runs: it is known by its name in
// /dev/serial/by-id (vendor, product, serial number) where it has one, by its
// path otherwise, so a receiver that comes back under another ttyUSBn gets its
// old number again; the number of a device that went away waits for it.
// Not safe against changes while another thread looks names up.
class CPortTable {
public:
    static constexpr int kFirstNumber = 1;
    static constexpr int kLastNumber = 99;

    // Where an entry came from: given (--port, the simulator) or found in the
    // device folder. Only found entries come and go with their devices.
    enum class Origin { Given, Found };

    // The file a path leads to (after links), to tell a device that came back
    // at the same path from the one that was there; zero when there is none.
    struct Node {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Node&) const = default;
        bool Exists() const { return inode != 0; }
    };

    struct Entry {
        Entry() = default;
        Entry(int n, std::string devicePath, std::string byIdName = {}, bool isPresent = true)
            : number(n), path(std::move(devicePath)), byId(std::move(byIdName)),
              present(isPresent) {}

        int number = 0;     // n of COMn
        std::string path;   // /dev/ttyUSB0
        std::string byId;   // its name in /dev/serial/by-id, "" when none
        bool present = true;  // false: the device found went away, the number waits
        // The table's own record, left out of comparisons.
        Origin origin = Origin::Given;
        Node node;
        bool operator==(const Entry& o) const {
            return number == o.number && path == o.path && byId == o.byId &&
                   present == o.present;
        }
    };

    // What a Rescan changed: the numbers whose device went away and those
    // whose device appeared (new, come back, or another device at the path).
    // A device replaced between two scans is in both.
    struct Changes {
        std::vector<int> removed;
        std::vector<int> added;
        bool Any() const { return !removed.empty() || !added.empty(); }
        bool Removed(int number) const;
        bool Added(int number) const;
    };

    // The table of this process, used by the default serial layer.
    static CPortTable& Global();

    // Adds "COMn=PATH" (the argument of --port). False, changing nothing, when
    // the text is malformed, n is outside 1..99, or n or the path is taken.
    bool AddExplicit(std::string_view entry);
    bool AddExplicit(int number, const std::string& path);

    // Adds the serial devices found in `devDir`, skipping paths already in the
    // table. `sysClassTty` is where the kernel describes ttys (to tell real
    // UARTs among the ttyS* from placeholders).
    void AddPresentDevices(const std::string& devDir = "/dev",
                           const std::string& sysClassTty = "/sys/class/tty");

    // Looks at `devDir` again: a device found there that the table knows (by
    // its by-id name, else by its path) takes its entry back, a new one the
    // lowest free number; a found entry whose device is no longer there stays
    // in the table, not present, keeping its number. Given entries are looked
    // at too (their device may come and go behind their path) but keep their
    // path. The by-id names are read from `devDir`/serial/by-id.
    Changes Rescan(const std::string& devDir = "/dev",
                   const std::string& sysClassTty = "/sys/class/tty");

    // Whether a file name in the device folder is one Rescan looks at.
    static bool IsSerialDeviceName(const std::string& name);

    // Points the given entry of number n at another path (the simulator's
    // new pseudo-terminal after its device went away): the next Rescan
    // counts n as added. False when n is no given entry or another entry
    // holds the path.
    bool MoveGiven(int number, const std::string& path);

    // Gives `path` the lowest free number and returns it; returns the number it
    // already has when it is in the table, 0 when all numbers are taken.
    int AddAtLowestFree(const std::string& path);

    // The device path of "COMn" or "COMn:" (the letters in any case); nothing
    // when the name is malformed, the number is not in the table, or the
    // device found at it went away.
    std::optional<std::string> Lookup(std::u16string_view portName) const;

    // The entry of number n, nullptr when there is none.
    const Entry* Find(int number) const;

    // Entries in number order, those whose device went away among them.
    const std::vector<Entry>& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

    // Tells the state of the device at a path ("free", "in use by ..."), for
    // WriteTable.
    using StateFunction = std::function<std::string(const std::string& path)>;

    // Writes one line per entry present (COM name, device path, "by-id" and
    // its by-id name when it has one, what sysfs knows of the device: USB
    // vendor:product with its names, or the driver; then, when `stateOf` is
    // given, ": " and the device's state), for `quenvar --list-ports`.
    void WriteTable(std::ostream& out, const std::string& sysClassTty = "/sys/class/tty",
                    const StateFunction& stateOf = {}) const;

    // What sysfs knows of the device at `path`: "USB 0403:6001 FTDI FT232R USB
    // UART (ftdi_sio)", "driver serial8250", "pseudo-terminal", or "" when
    // nothing.
    static std::string DescribeDevice(const std::string& path,
                                      const std::string& sysClassTty = "/sys/class/tty");

    // The name in `devDir`/serial/by-id that leads to the device at `path`
    // (the path's own name when it is in that folder); "" when none does.
    static std::string ByIdName(const std::string& path, const std::string& devDir = "/dev");

    // n of "COMn" or "COMn:", 0 when malformed or outside 1..99.
    static int ParsePortName(std::u16string_view portName);

private:
    struct Found;
    static std::vector<Found> FindDevices(const std::string& devDir,
                                          const std::string& sysClassTty,
                                          const CPortTable& known);

    bool IsTaken(int number) const;
    bool HasPath(const std::string& path) const;
    bool IsGivenDevice(const std::string& canonicalPath) const;
    Entry& Insert(int number, const std::string& path, Origin origin);
    int FreeNumber();

    std::vector<Entry> m_entries;
};
