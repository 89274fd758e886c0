/*
 * Runs the port table, which ties the numbers COM1 to COM99 to device paths, against small folder
 * trees built in /tmp, so that the outcome does not depend on the serial hardware of the machine.
 * A test lays out device files and sysfs attributes, hands the two folders to the table, and then
 * checks its entries, its lookups or its printed listing. Explicit entries go in before the folder
 * is looked at, because they reserve numbers that found devices must step around. Rescan reports
 * differences from the look before it, so its results depend on the calls already made on the same
 * table.
 */
#include "platform/CPortTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/PtyPair.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder standing in for /dev and /sys/class/tty.
class TempTree {
public:
    TempTree() {
        // mkdtemp writes the unique name into this buffer, so it has to be a writable array ending
        // in six X characters.
        char pattern[] = "/tmp/quenvar-ports-XXXXXX";
        m_root = mkdtemp(pattern);
        fs::create_directories(Dev());
        fs::create_directories(Sys());
    }
    ~TempTree() {
        // With an error code a failed removal is not thrown; an exception leaving a destructor
        // would end the whole test program. Links in the tree are removed themselves, not
        // followed.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::string Dev() const { return m_root + "/dev"; }
    std::string Sys() const { return m_root + "/sys/class/tty"; }
    std::string Root() const { return m_root; }

    // Makes missing parent folders first, so a caller can name a deep path such as Sys() +
    // "/ttyS0/type" directly. An existing file is emptied and rewritten.
    void Touch(const std::string& path, const std::string& text = "") const {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // A device here is an empty regular file: the table's scan goes by the name and by whether the
    // path exists, not by the kind of file.
    void Device(const std::string& name) const { Touch(Dev() + "/" + name); }
    void UartType(const std::string& name, const std::string& type) const {
        Touch(Sys() + "/" + name + "/type", type + "\n");
    }
    std::string ById() const { return Dev() + "/serial/by-id"; }
    // A by-id name for the device `name`, as the system links it.
    void ByIdLink(const std::string& id, const std::string& name) const {
        fs::create_directories(ById());
        std::error_code ec;
        // create_symlink throws when the name is taken, so an earlier link goes first; that there
        // was none is no error.
        fs::remove(ById() + "/" + id, ec);
        // A relative target is resolved from the link's own folder: from serial/by-id,
        // "../../ttyUSB0" leads to Dev() + "/ttyUSB0". The link can be made before its device
        // exists.
        fs::create_symlink("../../" + name, ById() + "/" + id);
    }
    void Remove(const std::string& path) const {
        std::error_code ec;
        fs::remove(path, ec);
    }
    // Another device node in place of `name`: made before the old one goes,
    // so it cannot be given the old one's inode.
    void Replace(const std::string& name) const {
        Touch(Dev() + "/" + name + ".new");
        // The rename puts the new node in place in one step, so the path is never missing and the
        // ".new" name is gone before the next look. Only the node's identity can tell the table
        // that the device changed.
        fs::rename(Dev() + "/" + name + ".new", Dev() + "/" + name);
    }

private:
    std::string m_root;
};

// Gives a braced list its type and keeps its commas inside parentheses, which the EXPECT_EQ macro
// needs. An entry written with two values has no by-id name.
std::vector<CPortTable::Entry> E(std::initializer_list<CPortTable::Entry> entries) {
    return entries;
}

TEST(PortTable, ExplicitEntriesFirstThenEachFamilyInNumericOrderThenTheSimulator) {
    TempTree tree;
    // ttyUSB10 is made before ttyUSB2 so that creation order cannot pass for numeric order. tty0,
    // ttyUSBx, console, ttyAMA0 and ptmx must get no number.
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
    // The return value is the number given. Asking again for a path already in the table returns
    // its number and adds no second entry.
    EXPECT_EQ(table.AddAtLowestFree("/dev/pts/5"), 8);
    EXPECT_EQ(table.AddAtLowestFree("/dev/pts/5"), 8);  // already there

    const std::string d = tree.Dev() + "/";
    // COM2 and COM4 are reserved, so ttyUSB2 takes 1 and ttyUSB10 takes 3. ttyACM0 is already COM4
    // and is not added again; rfcomm0, ttyS0 and ttyS10 fill 5 to 7, ttyS1 having no UART, and 8
    // is left for the pseudo-terminal.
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
    // The accepted form is COM in either case, a number from 1 to 99 without a leading zero, "=",
    // and a path that is not empty. The colon that Lookup allows after a name is refused here.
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
        // A new table for each case, so that a text is refused for its form and not because COM7
        // was taken by an earlier case.
        CPortTable table;
        EXPECT_EQ(table.AddExplicit(c.text), c.ok) << c.text;
        EXPECT_EQ(table.Entries().size(), c.ok ? 1u : 0u) << c.text;
    }
}

TEST(PortTable, ANumberOrAPathIsGivenOnlyOnce) {
    CPortTable table;
    ASSERT_TRUE(table.AddExplicit("COM7=/dev/ttyUSB0"));
    // A refusal changes nothing: neither the taken number nor the taken path replaces the first
    // entry.
    EXPECT_FALSE(table.AddExplicit("COM7=/dev/ttyUSB1"));
    EXPECT_FALSE(table.AddExplicit("COM8=/dev/ttyUSB0"));
    EXPECT_EQ(table.Entries(), E({{7, "/dev/ttyUSB0"}}));
}

TEST(PortTable, LookupTakesTheNameWithOrWithoutItsColon) {
    CPortTable table;
    ASSERT_TRUE(table.AddExplicit("COM7=/dev/ttyUSB0"));
    // One trailing colon is allowed, not two, and a leading zero is refused, so COM07 does not
    // reach COM7.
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
        // EXPECT_EQ lets the test go on after a failure, so the optional is checked again before
        // it is read.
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
    // Numbers start at 1, so 0 can mean that none was free.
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
    // The ids lie two folders above the one that the tty's device link leads to, so the expected
    // row needs a search up the tree from there.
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
    // Both serial core folders carry a driver link, "port" and "ctrl", and both have serial-base
    // as their subsystem. The row must pass over these two and name the driver of the folder above
    // them, "serial".
    fs::create_directory_symlink(base, uart + "/00:00:0/00:00:0.0/subsystem");
    fs::create_directory_symlink(base + "/drivers/port", uart + "/00:00:0/00:00:0.0/driver");
    fs::create_directory_symlink(base, uart + "/00:00:0/subsystem");
    fs::create_directory_symlink(base + "/drivers/ctrl", uart + "/00:00:0/driver");
    fs::create_directory_symlink(tree.Root() + "/sys/bus/pnp/drivers/serial", uart + "/driver");
    // Also creates the ttyS0 folder in which the device link below is made, so it has to come
    // first.
    tree.UartType("ttyS0", "4");
    fs::create_directory_symlink(uart + "/00:00:0/00:00:0.0", tree.Sys() + "/ttyS0/device");

    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CPortTable table;
    table.AddPresentDevices(tree.Dev(), tree.Sys());
    // The three devices found hold COM1 to COM3, with rfcomm0 ahead of ttyS0 by family order.
    ASSERT_EQ(table.AddAtLowestFree(pty.Path()), 4);

    std::ostringstream out;
    table.WriteTable(out, tree.Sys());
    const std::string d = tree.Dev() + "/";
    // rfcomm0 has nothing in sysfs, so its row ends with the path.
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
    // The callback gets the entry's path, and its text goes after a colon at the end of the row:
    // right after the path for /dev/null, after "pseudo-terminal" for the pty.
    table.WriteTable(out, tree.Sys(), [&](const std::string& path) {
        return path == pty.Path() ? std::string("free") : "not a serial device";
    });
    EXPECT_EQ(out.str(), "COM1    /dev/null: not a serial device\nCOM4    " + pty.Path() +
                             "  pseudo-terminal: free\n");
}

// The table follows the devices from one look to the next. Each step changes
// the device folder, looks again, and tells what was reported and where the
// numbers lead ("" for a number that leads nowhere).
TEST(PortTable, RescanKeepsEachDeviceOnItsNumber) {
    TempTree tree;
    const std::string d = tree.Dev() + "/";
    tree.Device("ttyUSB0");
    tree.ByIdLink("usb-A-if00-port0", "ttyUSB0");
    tree.Device("ttyACM0");
    CPortTable table;
    // The path does not exist yet, but the entry holds COM5 from the start and takes its by-id
    // name from the last part of the path.
    ASSERT_TRUE(table.AddExplicit(5, tree.ById() + "/usb-C-if00"));  // not plugged in yet
    table.AddPresentDevices(tree.Dev(), tree.Sys());
    ASSERT_EQ(table.Entries(), E({{1, d + "ttyUSB0", "usb-A-if00-port0"},
                                  {2, d + "ttyACM0"},
                                  {5, tree.ById() + "/usb-C-if00", "usb-C-if00"}}));

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<int> removed;
        std::vector<int> added;
        std::vector<std::pair<int, std::string>> lookups;
    };
    // The steps share one tree and one table, so each starts from what the ones before it left;
    // moving or inserting a step changes the numbers expected later.
    const Step steps[] = {
        {"nothing changed, nothing reported", [] {}, {}, {}, {{1, d + "ttyUSB0"}}},
        {"a device plugged in takes the next free number",
         [&] {
             tree.Device("ttyUSB1");
             tree.ByIdLink("usb-B-if00-port0", "ttyUSB1");
         },
         {},
         {3},
         {{3, d + "ttyUSB1"}}},
        {"unplugged, it leaves and its number waits",
         [&] {
             tree.Remove(d + "ttyUSB0");
             tree.Remove(tree.ById() + "/usb-A-if00-port0");
         },
         {1},
         {},
         {{1, ""}}},
        {"another device takes a free number, not the one waiting",
         [&] {
             // This is COM1's old path, but the by-id name differs, so it is another device. COM1
             // waits for usb-A, and 2, 3 and 5 are held, which leaves 4.
             tree.Device("ttyUSB0");
             tree.ByIdLink("usb-D-if00-port0", "ttyUSB0");
         },
         {},
         {4},
         {{1, ""}, {4, d + "ttyUSB0"}}},
        {"the same by-id name back under another path gets its old number",
         [&] {
             tree.Device("ttyUSB5");
             tree.ByIdLink("usb-A-if00-port0", "ttyUSB5");
         },
         {},
         {1},
         {{1, d + "ttyUSB5"}}},
        {"a device without a by-id name goes", [&] { tree.Remove(d + "ttyACM0"); }, {2}, {},
         {{2, ""}}},
        {"and comes back at its path to its number", [&] { tree.Device("ttyACM0"); }, {}, {2},
         {{2, d + "ttyACM0"}}},
        {"a device replaced between two looks went and came", [&] { tree.Replace("ttyUSB1"); },
         {3},
         {3},
         {{3, d + "ttyUSB1"}}},
        {"a device found before its by-id name", [&] { tree.Device("ttyUSB7"); }, {}, {6},
         {{6, d + "ttyUSB7"}}},
        {"keeps its number when the name appears",
         [&] { tree.ByIdLink("usb-E-if00-port0", "ttyUSB7"); },
         {},
         {},
         {{6, d + "ttyUSB7"}}},
        {"a given path's device appears, and is not listed twice",
         [&] {
             // The found ttyUSB9 is what COM5's link leads to, so it must not take COM7 as well.
             // COM5 still answers with the path it was given.
             tree.Device("ttyUSB9");
             tree.ByIdLink("usb-C-if00", "ttyUSB9");
         },
         {},
         {5},
         {{5, tree.ById() + "/usb-C-if00"}, {7, ""}}},
        {"and goes, its path staying given",
         [&] {
             // Unlike a found device, whose number leads nowhere once it has gone, a given entry
             // keeps answering with its path.
             tree.Remove(d + "ttyUSB9");
             tree.Remove(tree.ById() + "/usb-C-if00");
         },
         {5},
         {},
         {{5, tree.ById() + "/usb-C-if00"}}},
    };
    for (const Step& step : steps) {
        step.change();
        const CPortTable::Changes changes = table.Rescan(tree.Dev(), tree.Sys());
        // One look can report a number in both lists: a replaced device is removed and added as
        // COM3.
        EXPECT_EQ(changes.removed, step.removed) << step.what;
        EXPECT_EQ(changes.added, step.added) << step.what;
        for (const auto& [number, path] : step.lookups) {
            const std::string name = "COM" + std::to_string(number);
            const auto found = table.Lookup(std::u16string(name.begin(), name.end()));
            EXPECT_EQ(found.value_or(""), path) << step.what << ": " << name;
        }
    }
    // COM1 has followed its by-id name to ttyUSB5, and COM6 has gained its name without being
    // reported as a change.
    EXPECT_EQ(table.Entries(), E({{1, d + "ttyUSB5", "usb-A-if00-port0"},
                                  {2, d + "ttyACM0"},
                                  {3, d + "ttyUSB1", "usb-B-if00-port0"},
                                  {4, d + "ttyUSB0", "usb-D-if00-port0"},
                                  {5, tree.ById() + "/usb-C-if00", "usb-C-if00"},
                                  {6, d + "ttyUSB7", "usb-E-if00-port0"}}));
}

// A link whose device has gone (a pty behind it closed) is no device.
TEST(PortTable, ALinkToNothingIsNoDevice) {
    TempTree tree;
    // The name alone would earn COM1; the link has to lead to something that exists.
    fs::create_symlink(tree.Root() + "/nothing", tree.Dev() + "/ttyUSB0");
    CPortTable table;
    table.AddPresentDevices(tree.Dev(), tree.Sys());
    EXPECT_TRUE(table.Entries().empty());
}

// The simulator's port follows it to its new pseudo-terminal: the next look
// counts the number as come back, even when the new one has the old path.
TEST(PortTable, AGivenEntryMovedToAnotherPathIsAddedAtTheNextLook) {
    TempTree tree;
    // Both files lie outside the device folder, so the scan cannot find them and only the given
    // entry refers to them.
    tree.Touch(tree.Root() + "/pts1");
    tree.Touch(tree.Root() + "/pts2");
    CPortTable table;
    ASSERT_EQ(table.AddAtLowestFree(tree.Root() + "/pts1"), 1);
    ASSERT_TRUE(table.AddExplicit(3, tree.Root() + "/other"));
    // The path existed when it was added, so the first look has nothing new to report. COM3's path
    // never exists and is not reported either.
    EXPECT_TRUE(table.Rescan(tree.Dev(), tree.Sys()).added.empty());

    // A move is refused for a number without an entry, for a path another entry holds, and for an
    // empty path.
    EXPECT_FALSE(table.MoveGiven(2, tree.Root() + "/pts2")) << "no entry 2";
    EXPECT_FALSE(table.MoveGiven(1, tree.Root() + "/other")) << "COM3's path";
    EXPECT_FALSE(table.MoveGiven(1, ""));
    ASSERT_TRUE(table.MoveGiven(1, tree.Root() + "/pts2"));
    EXPECT_EQ(table.Lookup(u"COM1").value_or(""), tree.Root() + "/pts2");
    EXPECT_EQ(table.Rescan(tree.Dev(), tree.Sys()).added, std::vector<int>{1});
    EXPECT_TRUE(table.Rescan(tree.Dev(), tree.Sys()).added.empty());
    ASSERT_TRUE(table.MoveGiven(1, tree.Root() + "/pts2"));  // the same path again
    EXPECT_EQ(table.Rescan(tree.Dev(), tree.Sys()).added, std::vector<int>{1});
}

// With every number taken, a new device takes the number of one gone away
// rather than none.
TEST(PortTable, AFullTableGivesANewDeviceTheNumberOfOneGone) {
    TempTree tree;
    CPortTable table;
    // Given entries hold their numbers even though their devices are absent, so COM1 is the only
    // one left.
    for (int n = 2; n <= 99; ++n) {
        ASSERT_TRUE(table.AddExplicit(n, "/dev/x" + std::to_string(n)));
    }
    tree.Device("ttyUSB0");
    table.AddPresentDevices(tree.Dev(), tree.Sys());
    ASSERT_EQ(table.Lookup(u"COM1").value_or(""), tree.Dev() + "/ttyUSB0");
    // Both changes fall within one look, so COM1 has to be released by the device that went before
    // the new one is given a number.
    tree.Remove(tree.Dev() + "/ttyUSB0");
    tree.Device("ttyUSB1");
    const CPortTable::Changes changes = table.Rescan(tree.Dev(), tree.Sys());
    EXPECT_EQ(changes.added, std::vector<int>{1});
    EXPECT_EQ(table.Lookup(u"COM1").value_or(""), tree.Dev() + "/ttyUSB1");
    EXPECT_EQ(table.Entries().size(), 99u);
}

TEST(PortTable, ListShowsTheByIdNameBesideThePath) {
    TempTree tree;
    tree.Device("ttyUSB0");
    tree.ByIdLink("usb-FTDI_FT232R_USB_UART_A1234-if00-port0", "ttyUSB0");
    tree.Device("ttyACM0");
    CPortTable table;
    // The given path already ends in the by-id name, so its row does not repeat it. It is listed
    // though no such device exists, while the found ttyACM0, COM2, drops out once gone.
    ASSERT_TRUE(table.AddExplicit(3, tree.ById() + "/usb-u-blox_GNSS-if00"));
    table.AddPresentDevices(tree.Dev(), tree.Sys());
    tree.Remove(tree.Dev() + "/ttyACM0");
    table.Rescan(tree.Dev(), tree.Sys());  // a device gone is not listed

    std::ostringstream out;
    table.WriteTable(out, tree.Sys());
    const std::string d = tree.Dev() + "/";
    EXPECT_EQ(out.str(), "COM1    " + d + "ttyUSB0  by-id usb-FTDI_FT232R_USB_UART_A1234-if00-port0\n" +
                             "COM3    " + tree.ById() + "/usb-u-blox_GNSS-if00\n");
}

}  // namespace

// Lets GoogleTest print entries readably in failure messages, such as "COM2=/dev/ttyACM0 [] gone".
// It stands outside the unnamed namespace because GoogleTest finds it through the namespace of the
// entry's type.
void PrintTo(const CPortTable::Entry& e, std::ostream* out) {
    *out << "COM" << e.number << "=" << e.path << " [" << e.byId << "]"
         << (e.present ? "" : " gone");
}
