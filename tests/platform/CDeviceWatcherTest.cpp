#include "platform/CDeviceWatcher.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Waits for the watcher's descriptor to become readable; inotify queues the
// event when the change is made, so this waits no longer than it takes.
bool Readable(const CDeviceWatcher& watcher) {
    pollfd fd{watcher.Fd(), POLLIN, 0};
    return poll(&fd, 1, 5000) == 1;
}

bool NothingWaits(const CDeviceWatcher& watcher) {
    pollfd fd{watcher.Fd(), POLLIN, 0};
    return poll(&fd, 1, 0) == 0;
}

// Which changes in the device folder count: serial device nodes and their
// by-id names do, other devices do not; serial/by-id is watched from when it
// appears.
TEST(DeviceWatcher, TellsChangesOfSerialDevicesAndTheirByIdNames) {
    char pattern[] = "/tmp/quenvar-watch-XXXXXX";
    const std::string dev = mkdtemp(pattern);
    CPortTable table;
    CDeviceWatcher watcher(table, dev, dev + "/no-sys");
    ASSERT_TRUE(watcher.Start());
    ASSERT_GE(watcher.Fd(), 0);
    EXPECT_FALSE(watcher.TakeEvents());

    struct Case {
        const char* what;
        std::function<void()> change;
        bool relevant;
    };
    const Case cases[] = {
        {"a serial device node made", [&] { std::ofstream(dev + "/ttyUSB0"); }, true},
        {"its mode set", [&] { fs::permissions(dev + "/ttyUSB0", fs::perms::owner_read); },
         true},
        {"another device made", [&] { std::ofstream(dev + "/loop0"); }, false},
        {"serial/ made", [&] { fs::create_directory(dev + "/serial"); }, true},
        {"serial/by-id/ made", [&] { fs::create_directory(dev + "/serial/by-id"); }, true},
        {"a by-id name made",
         [&] { fs::create_symlink("../../ttyUSB0", dev + "/serial/by-id/usb-A-if00"); }, true},
        {"a by-id name removed", [&] { fs::remove(dev + "/serial/by-id/usb-A-if00"); }, true},
        {"a serial device node removed", [&] { fs::remove(dev + "/ttyUSB0"); }, true},
        {"another device removed", [&] { fs::remove(dev + "/loop0"); }, false},
    };
    for (const Case& c : cases) {
        c.change();
        ASSERT_TRUE(Readable(watcher)) << c.what;
        EXPECT_EQ(watcher.TakeEvents(), c.relevant) << c.what;
        EXPECT_TRUE(NothingWaits(watcher)) << c.what << ": events left";
    }
    fs::remove_all(dev);
}

// A port given by a path outside the device folder (a link the simulator
// keeps): its folder and the folder its link points into are watched, for
// that name alone.
TEST(DeviceWatcher, TellsChangesOfAGivenPathAndWhereItsLinkLeads) {
    char pattern[] = "/tmp/quenvar-watch-XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string dev = root + "/dev", links = root + "/links", pts = root + "/pts";
    for (const std::string& dir : {dev, links, pts}) {
        fs::create_directory(dir);
    }
    std::ofstream(pts + "/3");
    fs::create_symlink(pts + "/3", links + "/gpsU");
    CPortTable table;
    ASSERT_TRUE(table.AddExplicit(5, links + "/gpsU"));
    CDeviceWatcher watcher(table, dev, dev + "/no-sys");
    ASSERT_TRUE(watcher.Start());
    EXPECT_FALSE(watcher.TakeEvents());

    struct Case {
        const char* what;
        std::function<void()> change;
        bool relevant;
    };
    const Case cases[] = {
        {"another file beside the link", [&] { std::ofstream(links + "/other"); }, false},
        {"another device where it leads", [&] { std::ofstream(pts + "/4"); }, false},
        {"the link's device removed", [&] { fs::remove(pts + "/3"); }, true},
        {"the link removed", [&] { fs::remove(links + "/gpsU"); }, true},
        {"the link made again, renamed over",
         [&] {
             fs::create_symlink(pts + "/4", links + "/gpsU.new");
             fs::rename(links + "/gpsU.new", links + "/gpsU");
         },
         true},
    };
    for (const Case& c : cases) {
        c.change();
        ASSERT_TRUE(Readable(watcher)) << c.what;
        EXPECT_EQ(watcher.TakeEvents(), c.relevant) << c.what;
        EXPECT_TRUE(NothingWaits(watcher)) << c.what << ": events left";
    }
    // Once looked at again, the new target's name counts.
    EXPECT_EQ(watcher.Rescan().added, std::vector<int>{5});
    fs::remove(pts + "/4");
    ASSERT_TRUE(Readable(watcher));
    EXPECT_TRUE(watcher.TakeEvents());
    fs::remove_all(root);
}

TEST(DeviceWatcher, RescansItsOwnFolders) {
    char pattern[] = "/tmp/quenvar-watch-XXXXXX";
    const std::string dev = mkdtemp(pattern);
    CPortTable table;
    CDeviceWatcher watcher(table, dev, dev + "/no-sys");
    std::ofstream(dev + "/ttyACM0");
    EXPECT_EQ(watcher.Rescan().added, std::vector<int>{1});
    EXPECT_EQ(table.Lookup(u"COM1").value_or(""), dev + "/ttyACM0");
    fs::remove_all(dev);
}

}  // namespace
