// quenvar-screenshots: the main dialog on the simulator, each tab grabbed
// into a PNG file, for the README's pictures.
//   quenvar-screenshots SIMULATOR PREFIX WIDTHxHEIGHT SECONDS [SIMULATOR ARGUMENTS...]
// writes PREFIX<tab>-WIDTHxHEIGHT.png after SECONDS of the simulator's output.

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabBar>
#include <QThread>

#include "app/CMonitorDlg.h"
#include "app/CSimulatorProcess.h"
#include "platform/CPortTable.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"

// Runs the main dialog against a live simulator and saves what each tab then shows. The simulator
// starts first and its path enters the port table before the dialog is created; the number
// returned there selects the matching COM entry ahead of the click that opens the port. Events are
// then pumped for the given time, and the tabs are grabbed in order. Exit code 2 means bad
// arguments, 1 a simulator or file failure.
int main(int argc, char** argv) {
    int width = 0;
    int height = 0;
    if (argc < 5 || std::sscanf(argv[3], "%dx%d", &width, &height) != 2) {
        std::fprintf(
            stderr, "usage: quenvar-screenshots SIMULATOR PREFIX WIDTHxHEIGHT SECONDS [ARGS...]\n");
        return 2;
    }
    const std::string prefix = argv[2];
    const int seconds = std::atoi(argv[4]);
    CSimulatorProcess simulator;
    // When argc is 5 both pointers are equal, so the simulator gets an empty argument list.
    if (!simulator.Start(argv[1], 5000, std::vector<std::string>(argv + 5, argv + argc))) {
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
    ports->setCurrentIndex(ports->findText(QStringLiteral("COM%1").arg(number)));
    open->click();
    QElapsedTimer clock;
    clock.start();
    // The window side is notified through posted events, so the wait has to keep processing them;
    // 3 seconds give 3000 ms, 0 skips the loop.
    while (clock.elapsed() < seconds * 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // Lets the page switch be handled before the grab.
        QApplication::processEvents();
        const QString path = QStringLiteral("%1%2-%3x%4.png")
                                 .arg(QString::fromStdString(prefix), tabs->tabText(i).toLower())
                                 .arg(width)
                                 .arg(height);
        if (!dlg.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
