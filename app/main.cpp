// The launcher: reads the Linux-side options, builds the port table, starts
// the receiver simulator when asked, then makes the toolkit's application
// object and runs the one CMonitorApp.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTimer>

#include "app/CCommandLine.h"
#include "app/CMonitorApp.h"
#include "app/CMonitorDlg.h"
#include "app/CQuitSignals.h"
#include "app/CSelfTestDriver.h"
#include "app/CSimulatorProcess.h"
#include "platform/CPortState.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/CTtyRescue.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"

CMonitorApp theApp;

namespace {

int Fail(const std::string& text, int status) {
    std::cerr << "quenvar: " << text << '\n';
    return status;
}

// Says on standard error why the dialog's probe left each port out.
void ReportLeftOutPorts(const CPortTable& table, const CPosixSerialLayer& layer) {
    for (const CPortTable::Entry& e : table.Entries()) {
        const std::string name = "COM" + std::to_string(e.number);
        const std::u16string wide(name.begin(), name.end());
        if (const std::optional<CPortState> state = layer.LastProbe(wide);
            state && !state->IsFree()) {
            std::cerr << "quenvar: " << name << " (" << e.path << ") left out: " << state->Text()
                      << '\n';
        }
    }
}

// Selects the first of `wanted` that the port list holds; nothing when it
// holds none of them.
void SelectPort(CMonitorApp& app, const std::vector<std::string>& wanted) {
    if (!app.m_pMainWnd) {
        return;
    }
    auto* combo = qobject_cast<QComboBox*>(CDialogBuilder::Find(app.m_pMainWnd, IDC_PORT_COMBO));
    if (!combo) {
        return;
    }
    for (const std::string& name : wanted) {
        const int index = combo->findText(QString::fromStdString(name));
        if (index >= 0) {
            combo->setCurrentIndex(index);
            return;
        }
    }
    combo->setCurrentIndex(-1);
}

std::string SelfPath() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes a log write fail with EFBIG, reported as any
    // failed write is, instead of SIGXFSZ ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    CTtyRescue::Install();
    CCommandLine commandLine;
    if (!commandLine.Parse(argc, argv)) {
        return Fail(commandLine.Error() + "\nTry 'quenvar --help'.", 2);
    }
    if (commandLine.m_bHelp) {
        std::cout << CCommandLine::Usage();
        return 0;
    }
    if (commandLine.m_bVersion) {
        std::cout << "quenvar " QUENVAR_VERSION "\n";
        return 0;
    }

    CPortTable& table = CPortTable::Global();
    std::vector<std::string> namedPorts;  // COMn of each --port, in order
    for (const std::string& entry : commandLine.m_ports) {
        if (!table.AddExplicit(entry)) {
            return Fail("--port " + entry +
                            ": expected COMn=PATH with n from 1 to 99, each number and path "
                            "given once\nTry 'quenvar --help'.",
                        2);
        }
        const std::string name = entry.substr(0, entry.find('='));
        namedPorts.push_back("COM" + std::to_string(CPortTable::ParsePortName(
                                         std::u16string(name.begin(), name.end()))));
    }
    table.AddPresentDevices();

    // Started before the toolkit starts threads of its own.
    CSimulatorProcess simulator;
    std::string simulatorPort;
    if (commandLine.m_bSimulate) {
        const std::string program = CSimulatorProcess::Find(SelfPath(), QUENVAR_INSTALL_BINDIR);
        if (program.empty()) {
            return Fail("the receiver simulator quenvar-sim was not found", 1);
        }
        if (!simulator.Start(program, 5000, commandLine.m_simOptions)) {
            return Fail(simulator.Error(), 1);
        }
        const int number = table.AddAtLowestFree(simulator.SlavePath());
        if (number == 0) {
            return Fail("no free COM number for the receiver simulator", 1);
        }
        simulatorPort = "COM" + std::to_string(number);
        std::cout << "quenvar: receiver simulator on " << simulatorPort << " ("
                  << simulator.SlavePath() << ", process " << simulator.Pid() << ")" << std::endl;
    }

    if (commandLine.m_bListPorts) {
        table.WriteTable(std::cout, "/sys/class/tty", [](const std::string& path) {
            return CPosixSerialLayer::Examine(path).Text();
        });
        return 0;
    }

    int qtArgc = static_cast<int>(commandLine.m_rest.size()) - 1;
    QApplication application(qtArgc, commandLine.m_rest.data());
    const QStringList leftover = QApplication::arguments().mid(1);
    if (!leftover.isEmpty()) {
        return Fail(
            "unknown argument " + leftover.front().toStdString() + "\nTry 'quenvar --help'.", 2);
    }

    // Once the dialog has probed the ports: say why it left any out, and select
    // what the user asked for in place of the first port: the simulator, or
    // else the first port given with --port that the list holds (none when it
    // holds none of them).
    std::vector<std::string> wanted = namedPorts;
    if (!simulatorPort.empty()) {
        wanted = {simulatorPort};
    }
    QTimer::singleShot(0, [&table, wanted] {
        ReportLeftOutPorts(table, CPosixSerialLayer::Default());
        if (!wanted.empty()) {
            SelectPort(theApp, wanted);
        }
    });

    std::unique_ptr<CSelfTestDriver> driver;
    if (commandLine.m_nTestUntilFixSeconds > 0) {
        driver =
            std::make_unique<CSelfTestDriver>(theApp, commandLine.m_nTestUntilFixSeconds, stdout,
                                              commandLine.m_bTestLog);
        driver->Start();
    }

    theApp.m_bReceiverGiven = commandLine.m_bReceiverGiven;
    theApp.m_receiver = commandLine.m_receiver;
    theApp.m_nBaud = commandLine.m_nBaud;
    theApp.m_reference = commandLine.m_reference;
    if (commandLine.m_bSimulate) {
        theApp.m_pSimulator = &simulator;
    }
    const CQuitSignals quitSignals(theApp);
    theApp.InitInstance();
    return driver ? driver->GetResult() : 0;
}
