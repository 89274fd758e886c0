// The receive path under load, end to end: a receiver process writes the
// recorded corpus into a pseudo-terminal at a chosen rate, the main dialog
// (offscreen, RawData shown, logging on) takes it through the real serial
// layer, and at the end the log is compared byte for byte with what was
// written. Prints the bytes lost and the CPU of the process and of each of its
// threads over the run.
//
//   quenvar-flood [--rate BYTES_PER_SECOND] [--seconds N] [--corpus FILE] [--tab N]
//
// --tab shows another page than RawData (0) during the run.
//
// The receiver is a process of its own, so its CPU is not counted. Only the
// corpus lines that are plain text are sent (one "$", at the start; printable
// ASCII; CR LF or LF at the end): the tty takes DC1/DC3 for flow control and
// the framing drops NULs and restarts at "$", so with other bytes the log could
// not equal the written stream.

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTimer>

#include "app/CMonitorDlg.h"
#include "pages/CRawDataPage.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/AfxMessageBox.h"
#include "platform/qt/CDialogBuilder.h"
#include "platform/qt/DocumentsFolder.h"
#include "res/resource.h"
#include "serial/CGpsPort.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool PlainLine(std::string_view line) {
    if (line.size() < 2 || line[0] != '$' || line.back() != '\n') {
        return false;
    }
    line.remove_suffix(line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1);
    return std::all_of(line.begin() + 1, line.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7E && c != '$'; });
}

std::string PlainLines(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        const std::string_view line(text.data() + at, end - at);
        if (PlainLine(line)) {
            out.append(line);
        }
        at = end;
    }
    return out;
}

// The receiver: waits for the go byte, then writes the corpus over and over
// at `rate` bytes a second for `seconds`, and reports the bytes written.
[[noreturn]] void RunWriter(int master, int go, int report, const std::string& corpus, double rate,
                            double seconds) {
    char c = 0;
    if (read(go, &c, 1) != 1) {
        _exit(1);
    }
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    std::size_t sent = 0;
    std::size_t at = 0;  // position in the corpus
    while (Clock::now() < end) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const auto due = static_cast<std::size_t>(elapsed * rate);
        // Whole sentences, as a receiver sends them.
        std::size_t want = 0;
        if (due > sent) {
            const std::size_t lf = corpus.find('\n', (at + (due - sent) - 1) % corpus.size());
            want = (lf + 1 + corpus.size() - at) % corpus.size();
            want = want == 0 ? corpus.size() : want;
        }
        while (want > 0) {
            const std::size_t n = std::min({want, corpus.size() - at, std::size_t{4096}});
            const ssize_t w = write(master, corpus.data() + at, n);
            if (w <= 0) {
                _exit(2);
            }
            sent += static_cast<std::size_t>(w);
            want -= static_cast<std::size_t>(w);
            at = (at + static_cast<std::size_t>(w)) % corpus.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Whole lines only: finish the line under way.
    while (at != 0 && corpus[at - 1] != '\n') {
        const ssize_t w = write(master, corpus.data() + at, 1);
        if (w <= 0) {
            _exit(2);
        }
        ++sent;
        at = (at + 1) % corpus.size();
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    char line[128];
    const int len = std::snprintf(line, sizeof line, "%zu %.3f\n", sent, took);
    if (write(report, line, static_cast<std::size_t>(len)) != len) {
        _exit(3);
    }
    // Keep the master open until the program has read everything.
    while (read(go, &c, 1) > 0) {
    }
    _exit(0);
}

// CPU nanoseconds of each thread of this process, by thread id, with names.
struct ThreadCpu {
    std::string name;
    double seconds = 0;
};

std::map<int, ThreadCpu> ThreadTimes() {
    std::map<int, ThreadCpu> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const int tid = std::atoi(entry.path().filename().c_str());
        std::ifstream sched(entry.path() / "schedstat");
        long long ns = 0;
        sched >> ns;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        out[tid] = {name, ns / 1e9};
    }
    return out;
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs the event loop for `ms` milliseconds.
void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    double rate = 1000000;
    double seconds = 20;
    int tab = 0;
    std::string corpusPath = QUENVAR_TESTDATA "/corpus/gpsd-nmea-lines.txt";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--rate") {
            rate = std::atof(argv[i + 1]);
        } else if (opt == "--seconds") {
            seconds = std::atof(argv[i + 1]);
        } else if (opt == "--tab") {
            tab = std::atoi(argv[i + 1]);
        } else if (opt == "--corpus") {
            corpusPath = argv[i + 1];
        } else {
            std::fprintf(
                stderr, "usage: quenvar-flood [--rate B/s] [--seconds N] [--corpus F] [--tab N]\n");
            return 2;
        }
    }
    const std::string corpus = PlainLines(ReadFile(corpusPath));
    if (corpus.empty() || corpus.back() != '\n') {
        std::fprintf(stderr, "quenvar-flood: %s: empty or not whole lines\n", corpusPath.c_str());
        return 1;
    }

    int master = -1;
    int slave = -1;
    char slaveName[256] = {};
    if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    int go[2];
    int report[2];
    if (pipe(go) != 0 || pipe(report) != 0) {
        std::perror("pipe");
        return 1;
    }
    // Forked before the toolkit starts threads.
    const pid_t writer = fork();
    if (writer == 0) {
        close(go[1]);
        close(report[0]);
        close(slave);
        RunWriter(master, go[0], report[1], corpus, rate, seconds);
    }
    close(go[0]);
    close(report[1]);
    close(master);

    char tmpl[] = "/tmp/quenvar-flood-XXXXXX";
    const std::string home = mkdtemp(tmpl);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    SetDocumentsFolder(QString::fromStdString(home));
    // The decoders' message boxes are closed at once, as by a quick user.
    int messages = 0;
    SetMessageBoxHook([&messages](const QString&) { ++messages; });
    CPortTable table;
    table.AddExplicit(1, slaveName);
    CPosixSerialLayer layer{table};
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    dlg.show();
    auto* portCombo = qobject_cast<QComboBox*>(CDialogBuilder::Find(&dlg, IDC_PORT_COMBO));
    auto* openButton = qobject_cast<QPushButton*>(CDialogBuilder::Find(&dlg, IDC_OPEN_BUTTON));
    auto* page = dlg.findChild<CRawDataPage*>();
    auto* logButton = qobject_cast<QPushButton*>(CDialogBuilder::Find(page, IDC_LOG_BUTTON));
    auto* logEdit = qobject_cast<QLineEdit*>(CDialogBuilder::Find(page, IDC_LOGFILE_EDIT));
    portCombo->setCurrentIndex(portCombo->findText("COM1"));
    openButton->click();
    if (openButton->text() != "CLOSE") {
        std::fprintf(stderr, "quenvar-flood: the port did not open\n");
        return 1;
    }
    logButton->click();
    qobject_cast<QTabBar*>(CDialogBuilder::Find(&dlg, IDC_PAGE_TAB))->setCurrentIndex(tab);
    const std::string logPath = logEdit->text().toStdString();
    if (logPath.empty()) {
        std::fprintf(stderr, "quenvar-flood: logging did not start\n");
        return 1;
    }
    Pump(100);

    const std::map<int, ThreadCpu> before = ThreadTimes();
    const double processBefore = ProcessCpuSeconds();
    const auto start = Clock::now();
    if (write(go[1], "g", 1) != 1) {
        return 1;
    }
    // The event loop runs as in the program; the writer's report and a look at
    // the log every 50 ms end it once the log stops growing.
    std::string reportText;
    std::size_t sent = 0;
    double writerSeconds = 0;
    bool reported = false;
    std::uintmax_t logged = 0;
    auto quietSince = Clock::now();
    auto lastGrowth = start;
    QEventLoop loop;
    QSocketNotifier notifier(report[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buf[128];
        const ssize_t n = read(report[0], buf, sizeof buf);
        if (n > 0) {
            reportText.append(buf, static_cast<std::size_t>(n));
        }
        if (n <= 0 || reportText.find('\n') != std::string::npos) {
            notifier.setEnabled(false);
            std::sscanf(reportText.c_str(), "%zu %lf", &sent, &writerSeconds);
            reported = true;
            quietSince = Clock::now();
        }
    });
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const std::uintmax_t now = std::filesystem::file_size(logPath);
        if (now != logged) {
            logged = now;
            quietSince = Clock::now();
            lastGrowth = quietSince;
        }
        if (reported && (logged >= sent || Clock::now() - quietSince > std::chrono::seconds(2))) {
            loop.quit();
        }
    });
    look.start(50);
    loop.exec();
    // Up to the last byte logged: the quiet wait after it is not part of the run.
    const double wall = std::chrono::duration<double>(lastGrowth - start).count();
    const std::map<int, ThreadCpu> after = ThreadTimes();
    const double processCpu = ProcessCpuSeconds() - processBefore;
    const std::uint64_t readerLost = dlg.Port()->LostBytes();

    logButton->click();   // stop logging
    openButton->click();  // close the port
    close(go[1]);
    waitpid(writer, nullptr, 0);

    // The log against the written stream: the corpus from its start, cycled.
    const std::string log = ReadFile(logPath);
    std::size_t same = 0;
    while (same < log.size() && same < sent && log[same] == corpus[same % corpus.size()]) {
        ++same;
    }
    const bool whole = same == sent && log.size() == sent;

    std::printf("rate %.0f B/s asked, %.0f B/s written (%zu bytes in %.2f s)\n", rate,
                writerSeconds > 0 ? sent / writerSeconds : 0.0, sent, writerSeconds);
    std::printf("log %zu bytes: %s", log.size(), whole ? "identical to what was written\n" : "");
    if (!whole) {
        std::printf("first difference at byte %zu; %lld bytes missing (%.2f%%)\n", same,
                    static_cast<long long>(sent) - static_cast<long long>(log.size()),
                    sent ? 100.0 * (static_cast<double>(sent) - log.size()) / sent : 0.0);
    }
    std::printf("bytes the reader could not store: %llu; message boxes: %d\n",
                static_cast<unsigned long long>(readerLost), messages);
    std::printf("run %.2f s; process CPU %.3f s (%.2f%% of a core)\n", wall, processCpu,
                100 * processCpu / wall);
    const int self = static_cast<int>(getpid());
    for (const auto& [tid, t] : after) {
        const auto b = before.find(tid);
        const double cpu = t.seconds - (b == before.end() ? 0.0 : b->second.seconds);
        std::printf("  thread %d %-16s %s CPU %.3f s (%.2f%% of a core)\n", tid, t.name.c_str(),
                    tid == self ? "(window)" : "        ", cpu, 100 * cpu / wall);
    }
    std::filesystem::remove_all(home);
    return whole ? 0 : 1;
}
