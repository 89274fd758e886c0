// The window's own CPU with one tab shown: the main dialog on the simulator,
// the tab chosen, and after a warm-up the process's CPU time (user and
// system, as /proc/self/stat counts it) over a fixed interval, as a share of
// one core. The simulator is a process of its own and is not counted.
//   quenvar-tab-cpu SIMULATOR TAB WIDTHxHEIGHT WARMUP_S SECONDS [SIMULATOR ARGUMENTS...]
// prints "TAB: P % of a core over S s". Run it on a display (xvfb-run) to
// count the drawing as a user's desktop does; bench/tab-cpu.sh runs the tabs
// in turn.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabBar>
#include <QTimer>

#include "app/CMonitorDlg.h"
#include "app/CSimulatorProcess.h"
#include "platform/CPortTable.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"

namespace {

// User and system seconds of this process, fields 14 and 15 of /proc/self/stat.
double CpuSeconds() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name (field 2) may hold blanks: the fields after it follow its ")".
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::strtoull(field.c_str(), nullptr, 10);
        } else if (i == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    int width = 0;
    int height = 0;
    if (argc < 6 || std::sscanf(argv[3], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr,
                     "usage: quenvar-tab-cpu SIMULATOR TAB WIDTHxHEIGHT WARMUP_S SECONDS "
                     "[SIMULATOR ARGUMENTS...]\n");
        return 2;
    }
    const QString tab = QString::fromLocal8Bit(argv[2]);
    const double warmup = std::atof(argv[4]);
    const double seconds = std::atof(argv[5]);
    CSimulatorProcess simulator;
    if (!simulator.Start(argv[1], 5000, std::vector<std::string>(argv + 6, argv + argc))) {
        std::fprintf(stderr, "%s\n", simulator.Error().c_str());
        return 1;
    }
    const int number = CPortTable::Global().AddAtLowestFree(simulator.SlavePath());

    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    CMonitorDlg dlg;
    dlg.Create();
    dlg.showNormal();
    dlg.resize(width, height);
    auto* ports = qobject_cast<QComboBox*>(CDialogBuilder::Find(&dlg, IDC_PORT_COMBO));
    auto* open = qobject_cast<QPushButton*>(CDialogBuilder::Find(&dlg, IDC_OPEN_BUTTON));
    auto* tabs = qobject_cast<QTabBar*>(CDialogBuilder::Find(&dlg, IDC_PAGE_TAB));
    int index = -1;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i).compare(tab, Qt::CaseInsensitive) == 0) {
            index = i;
        }
    }
    if (index < 0) {
        std::fprintf(stderr, "quenvar-tab-cpu: no tab %s\n", argv[2]);
        return 2;
    }
    tabs->setCurrentIndex(index);
    ports->setCurrentIndex(ports->findText(QStringLiteral("COM%1").arg(number)));
    open->click();
    Pump(static_cast<int>(warmup * 1000));
    const double before = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    Pump(static_cast<int>(seconds * 1000));
    const double cpu = CpuSeconds() - before;
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    std::printf("%s: %.2f %% of a core over %.1f s\n", argv[2], 100 * cpu / elapsed, elapsed);
    return 0;
}
