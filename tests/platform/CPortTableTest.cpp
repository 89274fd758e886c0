#include "platform/CPortTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PtyPair.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder standing in for /dev and /sys/class/tty.
class TempTree {
public:
    TempTree() {
        char pattern[] = "/tmp/quenvar-ports-XXXXXX";
        m_root = mkdtemp(pattern);
        fs::create_directories(Dev());
        fs::create_directories(Sys());
    }
    ~TempTree() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::string Dev() const { return m_root + "/dev"; }
    std::string Sys() const { return m_root + "/sys/class/tty"; }
    std::string Root() const { return m_root; }

    void Touch(const std::string& path, const std::string& text = "") const {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    void Device(const std::string& name) const { Touch(Dev() + "/" + name); }
    void UartType(const std::string& name, const std::string& type) const {
        Touch(Sys() + "/" + name + "/type", type + "\n");
    }

private:
    std::string m_root;
};

std::vector<CPortTable::Entry> E(std::initializer_list<CPortTable::Entry> entries) {
    return entries;
}

TEST(PortTable, ExplicitEntriesFirstThenEachFamilyInNumericOrderThenTheSimulator) {
    TempTree tree;
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "rfcomm0", "ttyS0", "ttyS1",
                             "ttyS10", "tty0", "ttyUSBx", "console", "ttyAMA0", "ptmx"}) {
        tree.Device(name);
    }
    tree.UartType("ttyS0", "4");   // a 16550A
    tree.UartType("ttyS1", "0");   // a placeholder without a UART
    tree.UartType("ttyS10", "4");  // numeric, not text, order: after ttyS1

    CPortTable table;
    ASSERT_TRUE(table.AddExplicit("COM2=/custom/gps"));
    ASSERT_TRUE(table.AddExplicit("COM4=" + tree.Dev() + "/ttyACM0"));
    table.AddPresentDevices(tree.Dev(), tree.Sys());
    EXPECT_EQ(table.AddAtLowestFree("/dev/pts/5"), 8);
    EXPECT_EQ(table.AddAtLowestFree("/dev/pts/5"), 8);  // already there

    const std::string d = tree.Dev() + "/";
    EXPECT_EQ(table.Entries(), E({{1, d + "ttyUSB2"},
                                  {2, "/custom/gps"},
                                  {3, d + "ttyUSB10"},
                                  {4, d + "ttyACM0"},
                                  {5, d + "rfcomm0"},
                                  {6, d + "ttyS0"},
                                  {7, d + "ttyS10"},
                                  {8, "/dev/pts/5"}}));
}

TEST(PortTable, ExplicitEntryText) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"COM7=/dev/ttyUSB0", true},
        {"com12=/dev/ttyACM3", true},
        {"COM99=/dev/x", true},
        {"COM0=/dev/x", false},
        {"COM100=/dev/x", false},
        {"COM07=/dev/x", false},
        {"COM7", false},
        {"COM7=", false},
        {"COMX=/dev/x", false},
        {"=/dev/x", false},
        {"COM7:=/dev/x", false},
        {"/dev/ttyUSB0", false},
    };
    for (const auto& c : cases) {
        CPortTable table;
        EXPECT_EQ(table.AddExplicit(c.text), c.ok) << c.text;
        EXPECT_EQ(table.Entries().size(), c.ok ? 1u : 0u) << c.text;
    }
}

TEST(PortTable, ANumberOrAPathIsGivenOnlyOnce) {
    CPortTable table;
    ASSERT_TRUE(table.AddExplicit("COM7=/dev/ttyUSB0"));
    EXPECT_FALSE(table.AddExplicit("COM7=/dev/ttyUSB1"));
    EXPECT_FALSE(table.AddExplicit("COM8=/dev/ttyUSB0"));
    EXPECT_EQ(table.Entries(), E({{7, "/dev/ttyUSB0"}}));
}

TEST(PortTable, LookupTakesTheNameWithOrWithoutItsColon) {
    CPortTable table;
    ASSERT_TRUE(table.AddExplicit("COM7=/dev/ttyUSB0"));
    const struct {
        std::u16string name;
        bool found;
    } cases[] = {
        {u"COM7", true},   {u"COM7:", true}, {u"com7", true},    {u"Com7:", true},
        {u"COM8", false},  {u"COM", false},  {u"COM7::", false}, {u"COM07", false},
        {u"COM 7", false}, {u"", false},     {u":", false},      {u"XCOM7", false},
    };
    for (const auto& c : cases) {
        const auto path = table.Lookup(c.name);
        EXPECT_EQ(path.has_value(), c.found) << std::string(c.name.begin(), c.name.end());
        if (c.found && path) {
            EXPECT_EQ(*path, "/dev/ttyUSB0");
        }
    }
}

TEST(PortTable, AFullTableTakesNoMore) {
    TempTree tree;
    tree.Device("ttyUSB0");
    CPortTable table;
    for (int n = 1; n <= 99; ++n) {
        ASSERT_TRUE(table.AddExplicit(n, "/dev/x" + std::to_string(n)));
    }
    table.AddPresentDevices(tree.Dev(), tree.Sys());
    EXPECT_EQ(table.AddAtLowestFree("/dev/pts/1"), 0);
    EXPECT_EQ(table.Entries().size(), 99u);
    EXPECT_FALSE(table.Lookup(u"COM100").has_value());
}

TEST(PortTable, AMissingDeviceFolderAddsNothing) {
    CPortTable table;
    table.AddPresentDevices("/nonexistent-quenvar-dev", "/nonexistent-quenvar-sys");
    EXPECT_TRUE(table.Entries().empty());
}

TEST(PortTable, ListShowsNamePathAndWhatSysfsKnows) {
    TempTree tree;
    tree.Device("ttyUSB0");
    tree.Device("ttyS0");
    tree.Device("rfcomm0");
    // A USB serial adapter: the port, its interface, and the device with ids.
    const std::string usb = tree.Root() + "/sys/devices/usb1/1-1";
    tree.Touch(usb + "/idVendor", "0403\n");
    tree.Touch(usb + "/idProduct", "6001\n");
    tree.Touch(usb + "/manufacturer", "FTDI\n");
    tree.Touch(usb + "/product", "FT232R USB UART\n");
    fs::create_directories(usb + "/1-1:1.0/ttyUSB0");
    fs::create_directories(tree.Root() + "/sys/bus/usb-serial/drivers/ftdi_sio");
    fs::create_symlink(tree.Root() + "/sys/bus/usb-serial/drivers/ftdi_sio",
                       usb + "/1-1:1.0/ttyUSB0/driver");
    fs::create_directories(tree.Sys() + "/ttyUSB0");
    fs::create_directory_symlink(usb + "/1-1:1.0/ttyUSB0", tree.Sys() + "/ttyUSB0/device");
    // An on-board UART, with the serial core's port and controller devices
    // between the tty and the device that has the UART's driver.
    const std::string uart = tree.Root() + "/sys/devices/pnp0/00:00";
    const std::string base = tree.Root() + "/sys/bus/serial-base";
    fs::create_directories(uart + "/00:00:0/00:00:0.0");
    fs::create_directories(base + "/drivers/port");
    fs::create_directories(base + "/drivers/ctrl");
    fs::create_directories(tree.Root() + "/sys/bus/pnp/drivers/serial");
    fs::create_directory_symlink(base, uart + "/00:00:0/00:00:0.0/subsystem");
    fs::create_directory_symlink(base + "/drivers/port", uart + "/00:00:0/00:00:0.0/driver");
    fs::create_directory_symlink(base, uart + "/00:00:0/subsystem");
    fs::create_directory_symlink(base + "/drivers/ctrl", uart + "/00:00:0/driver");
    fs::create_directory_symlink(tree.Root() + "/sys/bus/pnp/drivers/serial", uart + "/driver");
    tree.UartType("ttyS0", "4");
    fs::create_directory_symlink(uart + "/00:00:0/00:00:0.0", tree.Sys() + "/ttyS0/device");

    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CPortTable table;
    table.AddPresentDevices(tree.Dev(), tree.Sys());
    ASSERT_EQ(table.AddAtLowestFree(pty.Path()), 4);

    std::ostringstream out;
    table.WriteTable(out, tree.Sys());
    const std::string d = tree.Dev() + "/";
    EXPECT_EQ(out.str(),
              "COM1    " + d + "ttyUSB0  USB 0403:6001 FTDI FT232R USB UART (ftdi_sio)\n" +
                  "COM2    " + d + "rfcomm0\n" + "COM3    " + d + "ttyS0  driver serial\n" +
                  "COM4    " + pty.Path() + "  pseudo-terminal\n");
}

TEST(PortTable, ListingGivesEachDevicesStateAfterWhatIsKnownOfIt) {
    TempTree tree;
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CPortTable table;
    ASSERT_TRUE(table.AddExplicit(1, "/dev/null"));
    ASSERT_TRUE(table.AddExplicit(4, pty.Path()));
    std::ostringstream out;
    table.WriteTable(out, tree.Sys(), [&](const std::string& path) {
        return path == pty.Path() ? std::string("free") : "not a serial device";
    });
    EXPECT_EQ(out.str(), "COM1    /dev/null: not a serial device\nCOM4    " + pty.Path() +
                             "  pseudo-terminal: free\n");
}

}  // namespace
