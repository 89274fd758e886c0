/*
 * Keeps a list of numbered ports, ordered by number, in step with the serial devices in the device
 * folder. Rescan does the main work: FindDevices lists the devices present, Rescan matches them to
 * the entries they had, marks the unmatched ones absent, and numbers new devices through
 * FreeNumber and Insert. A device is recognised by its by-id name, its path and its Node, which
 * the helpers read from the file system. Given and found entries share m_entries, and the origin
 * decides which of them may become absent or lose their number.
 */
#include "platform/CPortTable.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The families of serial devices, in the order they take numbers.
constexpr const char* kFamilies[] = {"ttyUSB", "ttyACM", "rfcomm", "ttyS"};

// n of `name` = prefix followed by decimal digits only; -1 otherwise.
long FamilyIndex(const std::string& name, const std::string& prefix) {
    // At least one and at most six digits must follow the prefix, which also keeps `n` from
    // overflowing.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.size() - prefix.size() > 6) {
        return -1;
    }
    long n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return -1;
        }
        // "ttyUSB12" after "ttyUSB" gives 1, then 1 * 10 + 2 = 12. A name such as "ttySAC0" was
        // refused above at its "A".
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// First line of a sysfs attribute, "" when there is none.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (in) {
        std::getline(in, line);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// A ttyS that a UART stands behind. The serial core gives the port type in
// sysfs (0 is "unknown": a placeholder); without that attribute, the driver is
// asked.
bool IsRealUart(const std::string& devPath, const std::string& name,
                const std::string& sysClassTty) {
    const std::string type = ReadAttribute(fs::path(sysClassTty) / name / "type");
    if (!type.empty()) {
        return type != "0";
    }
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming this process's controlling terminal.
    const int fd = open(devPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    serial_struct info{};
    const bool real = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    close(fd);
    return real;
}

CPortTable::Node NodeOf(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link and its target give the same Node; the zero Node on failure is
    // what Exists reports as no device.
    if (stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {st.st_dev, st.st_ino};
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    // The weak form accepts a path whose last parts do not exist, so a device that has gone can
    // still be compared by its path.
    const fs::path real = fs::weakly_canonical(path, ec);
    return ec ? path : real.string();
}

// The by-id names in `byIdDir` by the device they lead to (its canonical
// path); the first name in text order where two lead to one device.
std::map<std::string, std::string> ReadByIdNames(const std::string& byIdDir) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(byIdDir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    // emplace below leaves a key that is already there alone, so this order decides which of two
    // names for one device is kept.
    std::sort(names.begin(), names.end());
    std::map<std::string, std::string> byDevice;
    for (const std::string& name : names) {
        const std::string link = (fs::path(byIdDir) / name).string();
        if (NodeOf(link).Exists()) {
            byDevice.emplace(Canonical(link), name);
        }
    }
    return byDevice;
}

// Keeps `numbers` ascending and without duplicates, which upper_bound relies on: adding 3 to {2,
// 5} gives {2, 3, 5}, and adding it again changes nothing.
void AddOnce(std::vector<int>& numbers, int n) {
    if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) {
        numbers.insert(std::upper_bound(numbers.begin(), numbers.end(), n), n);
    }
}

}  // namespace

// A serial device found in the device folder.
struct CPortTable::Found {
    // The path inside the device folder, with links left unresolved; matching by path compares
    // this text.
    std::string path;
    std::string byId;
    Node node;
};

bool CPortTable::Changes::Removed(int number) const {
    return std::find(removed.begin(), removed.end(), number) != removed.end();
}

bool CPortTable::Changes::Added(int number) const {
    return std::find(added.begin(), added.end(), number) != added.end();
}

CPortTable& CPortTable::Global() {
    // Created at the first call and the same object from then on.
    static CPortTable table;
    return table;
}

// Strips one colon, compares three letters without regard to case, then reads the digits: "com12:"
// becomes "com12" and gives 12. As 0 is outside the valid range, it can stand for a refusal.
int CPortTable::ParsePortName(std::u16string_view name) {
    if (!name.empty() && name.back() == u':') {
        name.remove_suffix(1);
    }
    // Three letters and one or two digits; this also makes the indexes used below valid.
    if (name.size() < 4 || name.size() > 5) {
        return 0;
    }
    const char16_t* letters = u"COM";
    for (int i = 0; i < 3; ++i) {
        char16_t c = name[static_cast<std::size_t>(i)];
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
        if (c != letters[i]) {
            return 0;
        }
    }
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9') {
            return 0;
        }
        n = n * 10 + (name[i] - u'0');
    }
    // A leading zero is refused, so "COM07" is not a second spelling of COM7.
    if (name[3] == u'0' || n < kFirstNumber || n > kLastNumber) {
        return 0;
    }
    return n;
}

// Counts absent entries too, and so reserves the number of a device that went away.
bool CPortTable::IsTaken(int number) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [number](const Entry& e) { return e.number == number; });
}

// A found entry whose device went away does not hold its path: another
// device may appear there.
bool CPortTable::HasPath(const std::string& path) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&path](const Entry& e) {
        return e.path == path && (e.present || e.origin == Origin::Given);
    });
}

// A given path may be a link, for instance one in /dev/serial/by-id, which HasPath cannot
// recognise because it compares text. Resolving the link keeps the same device from getting a
// second number as a found one.
bool CPortTable::IsGivenDevice(const std::string& canonicalPath) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.origin == Origin::Given && e.node.Exists() && Canonical(e.path) == canonicalPath;
    });
}

// Places the entry before the first higher number, which keeps m_entries in order. The caller must
// have made sure the number is free. The reference returned holds only until the next insertion or
// removal.
CPortTable::Entry& CPortTable::Insert(int number, const std::string& path, Origin origin) {
    const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                 [number](const Entry& e) { return e.number > number; });
    Entry entry;
    entry.number = number;
    entry.path = path;
    entry.origin = origin;
    // Records what is behind the path now, so the next Rescan does not report a device that was
    // already there as added.
    entry.node = NodeOf(path);
    return *m_entries.insert(at, entry);
}

// The lowest free number; when all are taken, that of the found device gone
// away with the lowest number, whose entry is dropped; 0 when none is left.
int CPortTable::FreeNumber() {
    for (int n = kFirstNumber; n <= kLastNumber; ++n) {
        if (!IsTaken(n)) {
            return n;
        }
    }
    // Entries are in number order, so the first match is the lowest. Given entries are passed
    // over, even when no device is behind them.
    const auto gone = std::find_if(m_entries.begin(), m_entries.end(), [](const Entry& e) {
        return e.origin == Origin::Found && !e.present;
    });
    if (gone == m_entries.end()) {
        return 0;
    }
    const int n = gone->number;
    // Erasing shifts later entries, so no index, pointer or reference into m_entries may be
    // carried across a call.
    m_entries.erase(gone);
    return n;
}

// Unlike Lookup, also returns a found entry whose device is absent. The pointer refers into the
// vector and does not outlast a change that adds or removes entries.
const CPortTable::Entry* CPortTable::Find(int number) const {
    for (const Entry& e : m_entries) {
        if (e.number == number) {
            return &e;
        }
    }
    return nullptr;
}

bool CPortTable::AddExplicit(int number, const std::string& path) {
    // All tests come before the insertion, so a refused entry leaves the table as it was.
    if (number < kFirstNumber || number > kLastNumber || path.empty() || IsTaken(number) ||
        HasPath(path)) {
        return false;
    }
    Insert(number, path, Origin::Given);
    return true;
}

bool CPortTable::AddExplicit(std::string_view entry) {
    // Splits at the first "=", so the path may contain others: in "COM7=/dev/ttyUSB0" it is at 4,
    // the name is the first four characters and the path starts at 5. An empty path is refused by
    // the other overload.
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    const std::string_view name = entry.substr(0, eq);
    const std::u16string wide(name.begin(), name.end());
    if (!name.empty() && name.back() == ':') {
        return false;  // "COM7:=..." is not how the option is written
    }
    const int number = ParsePortName(wide);
    return number != 0 && AddExplicit(number, std::string(entry.substr(eq + 1)));
}

bool CPortTable::MoveGiven(int number, const std::string& path) {
    for (Entry& e : m_entries) {
        if (e.number == number && e.origin == Origin::Given) {
            // An unchanged path is let through first, since HasPath would find this very entry and
            // refuse it.
            if (e.path != path && (path.empty() || HasPath(path))) {
                return false;
            }
            e.path = path;
            // With the old Node cleared, the next Rescan sees a device appear and none leave, so
            // the number is in `added` but not in `removed`. If nothing is at the path by then,
            // neither list gets it.
            e.node = {};
            return true;
        }
    }
    return false;
}

int CPortTable::AddAtLowestFree(const std::string& path) {
    // Applies the same condition as HasPath, but needs the number. An absent found entry with this
    // path does not count, so the path then gets a number of its own.
    for (const Entry& e : m_entries) {
        if (e.path == path && (e.present || e.origin == Origin::Given)) {
            return e.number;
        }
    }
    const int n = FreeNumber();
    if (n != 0) {
        Insert(n, path, Origin::Given);
    }
    return n;
}

bool CPortTable::IsSerialDeviceName(const std::string& name) {
    // Uses the same FamilyIndex test as FindDevices, so both accept the same names.
    return std::any_of(std::begin(kFamilies), std::end(kFamilies),
                       [&name](const char* family) { return FamilyIndex(name, family) >= 0; });
}

std::vector<CPortTable::Found> CPortTable::FindDevices(const std::string& devDir,
                                                      const std::string& sysClassTty,
                                                      const CPortTable& known) {
    std::error_code ec;
    std::vector<std::string> names;
    // If the folder cannot be opened the list stays empty, and Rescan then marks the found entries
    // absent.
    for (fs::directory_iterator it(devDir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    const std::map<std::string, std::string> byIdNames =
        ReadByIdNames((fs::path(devDir) / "serial" / "by-id").string());
    std::vector<Found> devices;
    for (const char* family : kFamilies) {
        std::vector<std::pair<long, std::string>> inFamily;
        for (const std::string& name : names) {
            const long index = FamilyIndex(name, family);
            if (index >= 0) {
                inFamily.emplace_back(index, name);
            }
        }
        // Sorts by the number first, so ttyUSB2 comes before ttyUSB10, which text order would
        // reverse.
        std::sort(inFamily.begin(), inFamily.end());
        for (const auto& [index, name] : inFamily) {
            Found device;
            device.path = (fs::path(devDir) / name).string();
            device.node = NodeOf(device.path);
            if (!device.node.Exists()) {
                continue;  // a link whose device is gone
            }
            // A UART once found stays one; looking again would open a port
            // that may be the one open in the window.
            const bool knownUart = std::any_of(
                known.m_entries.begin(), known.m_entries.end(), [&device](const Entry& e) {
                    return e.present && e.path == device.path && e.node == device.node;
                });
            // IsRealUart stands last because it may open the port; the two cheaper tests spare the
            // other families and the known UARTs that.
            if (std::string(family) == "ttyS" && !knownUart &&
                !IsRealUart(device.path, name, sysClassTty)) {
                continue;
            }
            // The map is keyed by canonical path, so this path has to be resolved the same way to
            // be found.
            const auto id = byIdNames.find(Canonical(device.path));
            if (id != byIdNames.end()) {
                device.byId = id->second;
            }
            devices.push_back(std::move(device));
        }
    }
    return devices;
}

void CPortTable::AddPresentDevices(const std::string& devDir, const std::string& sysClassTty) {
    // A scan whose list of changes is dropped; on a table with no found entries yet, each device
    // is simply new.
    Rescan(devDir, sysClassTty);
}

std::string CPortTable::ByIdName(const std::string& path, const std::string& devDir) {
    const fs::path given(path);
    // Decided by the folder's name alone, without looking whether the link exists.
    if (given.parent_path().filename() == "by-id") {
        return given.filename().string();
    }
    const std::map<std::string, std::string> names =
        ReadByIdNames((fs::path(devDir) / "serial" / "by-id").string());
    const auto it = names.find(Canonical(path));
    return it != names.end() ? it->second : std::string();
}

// Works in a fixed order: refresh the given entries, let found devices claim their old entries,
// mark the unclaimed ones absent, then number the new devices. The last step relies on the earlier
// ones, because HasPath and IsGivenDevice read the presence and Nodes they have just set.
CPortTable::Changes CPortTable::Rescan(const std::string& devDir,
                                       const std::string& sysClassTty) {
    Changes changes;
    // Must run before any entry is changed: it recognises known UARTs by the presence, path and
    // Node that the last scan left.
    const std::vector<Found> devices = FindDevices(devDir, sysClassTty, *this);
    const std::map<std::string, std::string> byIdNames =
        ReadByIdNames((fs::path(devDir) / "serial" / "by-id").string());

    // Given entries keep their path; what is behind it may change.
    for (Entry& e : m_entries) {
        if (e.origin != Origin::Given) {
            continue;
        }
        const Node now = NodeOf(e.path);
        // Going from a device to none counts as removed, from none to a device as added, and from
        // one device to another as both.
        if (now != e.node) {
            if (e.node.Exists()) {
                AddOnce(changes.removed, e.number);
            }
            if (now.Exists()) {
                AddOnce(changes.added, e.number);
            }
            e.node = now;
        }
        // A path given in the by-id folder is its own by-id name.
        const fs::path given(e.path);
        const auto id = byIdNames.find(Canonical(e.path));
        if (given.parent_path().filename() == "by-id") {
            e.byId = given.filename().string();
        } else {
            e.byId = id != byIdNames.end() ? id->second : std::string();
        }
    }

    // Found devices take back the entries they had: by their by-id name, by
    // the same file at the same path (its by-id name came or went), or by
    // their path when neither has a by-id name.
    std::vector<bool> claimed(m_entries.size(), false);
    // Points into `devices`, which is not changed after this and so keeps the pointers valid.
    std::vector<const Found*> unknown;
    using Rule = bool (*)(const Entry&, const Found&);
    // Tried in this order for each device, the strongest evidence first. By the first rule, a
    // device with a by-id name that moves from ttyUSB0 to ttyUSB1 keeps its number.
    const Rule rules[] = {
        [](const Entry& e, const Found& f) { return !f.byId.empty() && e.byId == f.byId; },
        [](const Entry& e, const Found& f) {
            // Needs a present entry, since the Node is cleared when a device goes away.
            return e.present && e.path == f.path && e.node == f.node;
        },
        [](const Entry& e, const Found& f) {
            // Both sides must lack a name; otherwise a named device could take the number of a
            // different one that used to be at its path.
            return f.byId.empty() && e.byId.empty() && e.path == f.path;
        },
    };
    for (const Found& f : devices) {
        // The vector's size stands for "no match yet". Once an entry is found, the inner loop's
        // condition fails, so the later rules cannot replace it.
        std::size_t match = m_entries.size();
        for (const Rule rule : rules) {
            for (std::size_t i = 0; i < m_entries.size() && match == m_entries.size(); ++i) {
                if (!claimed[i] && m_entries[i].origin == Origin::Found && rule(m_entries[i], f)) {
                    match = i;
                }
            }
        }
        if (match == m_entries.size()) {
            unknown.push_back(&f);
            continue;
        }
        // Keeps a second device in the same scan from taking this entry too.
        claimed[match] = true;
        Entry& e = m_entries[match];
        // Compares with the old values, so it has to come before the assignments below. If COM1
        // and COM2 swap paths, by-id names lead each device to its own entry, and both numbers are
        // reported as removed and added.
        if (!e.present) {
            AddOnce(changes.added, e.number);
        } else if (e.node != f.node || e.path != f.path) {
            AddOnce(changes.removed, e.number);
            AddOnce(changes.added, e.number);
        }
        e.path = f.path;
        e.byId = f.byId;
        e.node = f.node;
        e.present = true;
    }
    // Nothing has been inserted or erased since `claimed` was sized, so its indexes still fit the
    // entries.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        if (!claimed[i] && e.origin == Origin::Found && e.present) {
            e.present = false;
            // Only the Node is cleared; the path and by-id name stay, for the rules above to
            // recognise the device when it returns.
            e.node = {};
            AddOnce(changes.removed, e.number);
        }
    }

    // New devices, in the order of the families, on the lowest free numbers.
    for (const Found* f : unknown) {
        // Leaves out devices that a given entry already covers, by the same path or through a
        // link.
        if (HasPath(f->path) || IsGivenDevice(Canonical(f->path))) {
            continue;
        }
        const int n = FreeNumber();
        if (n == 0) {
            // FreeNumber found neither a free number nor an absent entry to drop, so the remaining
            // devices would fare no better.
            break;
        }
        Entry& e = Insert(n, f->path, Origin::Found);
        e.byId = f->byId;
        AddOnce(changes.added, n);
    }
    return changes;
}

std::optional<std::string> CPortTable::Lookup(std::u16string_view portName) const {
    // A malformed name gives 0, which no entry has, so the search ends without a result.
    const int number = ParsePortName(portName);
    for (const Entry& e : m_entries) {
        // A given entry answers even while no device is behind its path; a found one must be
        // present.
        if (e.number == number && (e.present || e.origin == Origin::Given)) {
            return e.path;
        }
    }
    return std::nullopt;
}

std::string CPortTable::DescribeDevice(const std::string& path, const std::string& sysClassTty) {
    std::error_code ec;
    // Follow links such as /dev/serial/by-id/... or a pty's /dev/pts/N.
    const fs::path real = fs::weakly_canonical(path, ec);
    const std::string name = (ec ? fs::path(path) : real).filename().string();
    const std::string parent = (ec ? fs::path(path) : real).parent_path().string();
    if (parent == "/dev/pts") {
        return "pseudo-terminal";
    }
    const fs::path device = fs::path(sysClassTty) / name / "device";
    // A tty without this link has no hardware device to describe.
    if (!fs::exists(device, ec)) {
        return "";
    }
    // Walk up from the port to the device that has a driver of its own (the
    // serial core puts "port" and "ctrl" devices in between) and, for USB, to
    // the device with the ids.
    std::string driverName;
    // Resolved to the real directory, so that parent_path climbs the device tree and not the path
    // of the link.
    fs::path dir = fs::canonical(device, ec);
    // For a usb-serial port the walk goes from the port to the interface to the USB device, whose
    // idVendor ends it at depth 2. Five levels are the limit when no ids turn up.
    for (int depth = 0; !ec && depth < 5 && dir.has_relative_path(); ++depth) {
        const fs::path subsystem = fs::read_symlink(dir / "subsystem", ec);
        // Has to be worked out here, because the next read_symlink overwrites `ec`.
        const bool serialCore = !ec && subsystem.filename() == "serial-base";
        const fs::path driver = fs::read_symlink(dir / "driver", ec);
        // Keeps the first driver met, the one nearest the port, so drivers further up, such as a
        // hub's, do not replace it.
        if (!ec && driverName.empty() && !serialCore) {
            driverName = driver.filename().string();
        }
        // A missing link is normal at some levels; without this, the loop's condition would end
        // the walk there.
        ec.clear();
        const std::string vendor = ReadAttribute(dir / "idVendor");
        if (!vendor.empty()) {
            std::string text = "USB " + vendor + ":" + ReadAttribute(dir / "idProduct");
            for (const char* attr : {"manufacturer", "product"}) {
                const std::string value = ReadAttribute(dir / attr);
                if (!value.empty()) {
                    text += " " + value;
                }
            }
            if (!driverName.empty()) {
                text += " (" + driverName + ")";
            }
            return text;
        }
        dir = dir.parent_path();
    }
    // Reached when no level had USB ids, as with an on-board UART.
    return driverName.empty() ? "" : "driver " + driverName;
}

void CPortTable::WriteTable(std::ostream& out, const std::string& sysClassTty,
                            const StateFunction& stateOf) const {
    for (const Entry& e : m_entries) {
        // Given entries are listed even with no device behind them.
        if (!e.present && e.origin == Origin::Found) {
            continue;
        }
        std::string name = "COM" + std::to_string(e.number);
        // Pads to the width of the longest name plus one, so the paths line up: "COM7" gets two
        // blanks, "COM12" one.
        name.resize(6, ' ');
        out << name << "  " << e.path;
        // A path given in the by-id folder already ends in this name, so it is not written twice.
        if (!e.byId.empty() && fs::path(e.path).filename() != e.byId) {
            out << "  by-id " << e.byId;
        }
        const std::string what = DescribeDevice(e.path, sysClassTty);
        if (!what.empty()) {
            out << "  " << what;
        }
        // An empty function tests false, and the line then ends without a state.
        if (stateOf) {
            out << ": " << stateOf(e.path);
        }
        out << '\n';
    }
}
