#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/CPortTable.h"

// Tells when serial devices may have come or gone, and has the port table
// look again. It watches the device folder, its serial/ and serial/by-id/
// folders (made by the system when the first USB serial device arrives) with
// inotify: a device node made or removed, its owner or mode changed (the
// system sets them just after making it), a by-id name made or removed.
// A path given for a port (`--port COM5=/tmp/gps`, the simulator's
// pseudo-terminal) is watched wherever it lives: the folder holding it and,
// for a link, the folder the link points into.
// Single-threaded: the window's thread reads the events and rescans.
class CDeviceWatcher {
public:
    CDeviceWatcher(CPortTable& table, std::string devDir = "/dev",
                   std::string sysClassTty = "/sys/class/tty");
    ~CDeviceWatcher();
    CDeviceWatcher(const CDeviceWatcher&) = delete;
    CDeviceWatcher& operator=(const CDeviceWatcher&) = delete;

    // Starts watching; false when the system offers no inotify (then Fd is
    // -1 and the caller looks again from time to time).
    bool Start();

    // Readable when events wait; -1 when not watching.
    int Fd() const { return m_fd; }

    // Reads the events that wait, without blocking; true when one of them may
    // concern a serial device. Starts watching serial/ and serial/by-id/ when
    // they have appeared.
    bool TakeEvents();

    // Has the table look at the device folder again (and watches where the
    // given paths lead now).
    CPortTable::Changes Rescan();

    CPortTable& Table() { return m_table; }

private:
    void Watch();
    void WatchGiven();

    CPortTable& m_table;
    const std::string m_devDir;
    const std::string m_sysClassTty;
    int m_fd = -1;
    int m_devWatch = -1;
    int m_serialWatch = -1;
    int m_byIdWatch = -1;
    // The names watched in the given paths' folders, by watch.
    std::map<int, std::set<std::string>> m_givenNames;
};
