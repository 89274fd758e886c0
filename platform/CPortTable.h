#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Maps the program's port names COM1..COM99 to device paths. Built once at
// start-up, before any port is opened, in this order:
//   1. explicit entries (`--port COM7=/dev/ttyUSB0`), AddExplicit;
//   2. the serial devices present, AddPresentDevices: /dev/ttyUSB*, ttyACM*,
//      rfcomm*, then the ttyS* that are real UARTs, each family in numeric
//      order, taking the free numbers from COM1 up;
//   3. the simulator's pseudo-terminal, AddAtLowestFree.
// Not safe against changes while another thread looks names up.
class CPortTable {
public:
    static constexpr int kFirstNumber = 1;
    static constexpr int kLastNumber = 99;

    struct Entry {
        int number = 0;    // n of COMn
        std::string path;  // /dev/ttyUSB0
        bool operator==(const Entry&) const = default;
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

    // Gives `path` the lowest free number and returns it; returns the number it
    // already has when it is in the table, 0 when all numbers are taken.
    int AddAtLowestFree(const std::string& path);

    // The device path of "COMn" or "COMn:" (the letters in any case); nothing
    // when the name is malformed or the number is not in the table.
    std::optional<std::string> Lookup(std::u16string_view portName) const;

    // Entries in number order.
    const std::vector<Entry>& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

    // Tells the state of the device at a path ("free", "in use by ..."), for
    // WriteTable.
    using StateFunction = std::function<std::string(const std::string& path)>;

    // Writes one line per entry (COM name, device path, what sysfs knows of
    // the device: USB vendor:product with its names, or the driver; then,
    // when `stateOf` is given, ": " and the device's state), for
    // `quenvar --list-ports`.
    void WriteTable(std::ostream& out, const std::string& sysClassTty = "/sys/class/tty",
                    const StateFunction& stateOf = {}) const;

    // What sysfs knows of the device at `path`: "USB 0403:6001 FTDI FT232R USB
    // UART (ftdi_sio)", "driver serial8250", "pseudo-terminal", or "" when
    // nothing.
    static std::string DescribeDevice(const std::string& path,
                                      const std::string& sysClassTty = "/sys/class/tty");

    // n of "COMn" or "COMn:", 0 when malformed or outside 1..99.
    static int ParsePortName(std::u16string_view portName);

private:
    bool IsTaken(int number) const;
    bool HasPath(const std::string& path) const;
    void Insert(int number, const std::string& path);

    std::vector<Entry> m_entries;
};
