#include "platform/CPortTable.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The families of serial devices, in the order they take numbers.
constexpr const char* kFamilies[] = {"ttyUSB", "ttyACM", "rfcomm", "ttyS"};

// n of `name` = prefix followed by decimal digits only; -1 otherwise.
long FamilyIndex(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.size() - prefix.size() > 6) {
        return -1;
    }
    long n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return -1;
        }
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
    const int fd = open(devPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    serial_struct info{};
    const bool real = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    close(fd);
    return real;
}

}  // namespace

CPortTable& CPortTable::Global() {
    static CPortTable table;
    return table;
}

int CPortTable::ParsePortName(std::u16string_view name) {
    if (!name.empty() && name.back() == u':') {
        name.remove_suffix(1);
    }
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
    if (name[3] == u'0' || n < kFirstNumber || n > kLastNumber) {
        return 0;
    }
    return n;
}

bool CPortTable::IsTaken(int number) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [number](const Entry& e) { return e.number == number; });
}

bool CPortTable::HasPath(const std::string& path) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&path](const Entry& e) { return e.path == path; });
}

void CPortTable::Insert(int number, const std::string& path) {
    const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                 [number](const Entry& e) { return e.number > number; });
    m_entries.insert(at, Entry{number, path});
}

bool CPortTable::AddExplicit(int number, const std::string& path) {
    if (number < kFirstNumber || number > kLastNumber || path.empty() || IsTaken(number) ||
        HasPath(path)) {
        return false;
    }
    Insert(number, path);
    return true;
}

bool CPortTable::AddExplicit(std::string_view entry) {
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

int CPortTable::AddAtLowestFree(const std::string& path) {
    for (const Entry& e : m_entries) {
        if (e.path == path) {
            return e.number;
        }
    }
    for (int n = kFirstNumber; n <= kLastNumber; ++n) {
        if (!IsTaken(n)) {
            Insert(n, path);
            return n;
        }
    }
    return 0;
}

void CPortTable::AddPresentDevices(const std::string& devDir, const std::string& sysClassTty) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(devDir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    for (const char* family : kFamilies) {
        std::vector<std::pair<long, std::string>> found;
        for (const std::string& name : names) {
            const long index = FamilyIndex(name, family);
            if (index >= 0) {
                found.emplace_back(index, name);
            }
        }
        std::sort(found.begin(), found.end());
        for (const auto& [index, name] : found) {
            const std::string path = (fs::path(devDir) / name).string();
            if (HasPath(path)) {
                continue;
            }
            if (std::string(family) == "ttyS" && !IsRealUart(path, name, sysClassTty)) {
                continue;
            }
            if (AddAtLowestFree(path) == 0) {
                return;
            }
        }
    }
}

std::optional<std::string> CPortTable::Lookup(std::u16string_view portName) const {
    const int number = ParsePortName(portName);
    for (const Entry& e : m_entries) {
        if (e.number == number) {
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
    if (!fs::exists(device, ec)) {
        return "";
    }
    // Walk up from the port to the device that has a driver of its own (the
    // serial core puts "port" and "ctrl" devices in between) and, for USB, to
    // the device with the ids.
    std::string driverName;
    fs::path dir = fs::canonical(device, ec);
    for (int depth = 0; !ec && depth < 5 && dir.has_relative_path(); ++depth) {
        const fs::path subsystem = fs::read_symlink(dir / "subsystem", ec);
        const bool serialCore = !ec && subsystem.filename() == "serial-base";
        const fs::path driver = fs::read_symlink(dir / "driver", ec);
        if (!ec && driverName.empty() && !serialCore) {
            driverName = driver.filename().string();
        }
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
    return driverName.empty() ? "" : "driver " + driverName;
}

void CPortTable::WriteTable(std::ostream& out, const std::string& sysClassTty,
                            const StateFunction& stateOf) const {
    for (const Entry& e : m_entries) {
        std::string name = "COM" + std::to_string(e.number);
        name.resize(6, ' ');
        out << name << "  " << e.path;
        const std::string what = DescribeDevice(e.path, sysClassTty);
        if (!what.empty()) {
            out << "  " << what;
        }
        if (stateOf) {
            out << ": " << stateOf(e.path);
        }
        out << '\n';
    }
}
