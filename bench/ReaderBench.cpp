// The reader thread through a real pseudo-terminal: bytes written at the master
// side as a receiver would, moved by CGpsPort's reader into its ring, drained by
// the consumer (the benchmark's own thread). The reader's CPU time is taken
// from the kernel's per-thread scheduler statistics.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "serial/CGpsPort.h"

namespace {

using Clock = std::chrono::steady_clock;

class NullOwner : public IPortOwner {
public:
    void PostNotify(unsigned) override { ++notifies; }
    void PostReaderError(const std::u16string&) override {}
    std::atomic<long> notifies{0};
};

std::set<int> Threads() {
    std::set<int> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.') {
                tids.insert(std::stoi(e->d_name));
            }
        }
        closedir(dir);
    }
    return tids;
}

// Nanoseconds the thread has run on a CPU.
double ThreadCpuNs(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}

std::vector<std::uint8_t> Corpus() {
    std::ifstream in(QUENVAR_TESTDATA "/corpus/gpsd-nmea-lines.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A pty in a port table, and a CGpsPort opened on it at 9600 baud.
struct Link {
    Link() {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            return;
        }
        table.AddExplicit(1, name);
        const std::set<int> before = Threads();
        if (!port.Open(u"COM1", 9600)) {
            return;
        }
        for (int tid : Threads()) {
            if (before.count(tid) == 0) {
                reader = tid;
            }
        }
    }
    ~Link() {
        port.Close();
        close(master);
        close(slave);
    }
    bool Ok() const { return reader != 0; }

    int master = -1;
    int slave = -1;
    CPortTable table;
    CPosixSerialLayer layer{table};
    NullOwner owner;
    CGpsPort port{&owner, CGpsPort::WM_GPS_DATA, &layer};
    int reader = 0;
};

long Drain(CByteRing& ring) {
    const int count = ring.GetCount();
    std::uint8_t b = 0;
    long taken = 0;
    for (int i = 0; i < count && ring.Get(b); ++i) {
        ++taken;
    }
    return taken;
}

// As fast as the pty takes it: MB/s into the ring and the reader's CPU.
void BM_ReaderThroughput(benchmark::State& state) {
    const std::vector<std::uint8_t> corpus = Corpus();
    Link link;
    if (corpus.empty() || !link.Ok()) {
        state.SkipWithError("no pty or no corpus");
        return;
    }
    fcntl(link.master, F_SETFL, fcntl(link.master, F_GETFL) | O_NONBLOCK);
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread sender([&] {
        std::size_t at = 0;
        while (!stop) {
            const std::size_t n = std::min<std::size_t>(4096, corpus.size() - at);
            const ssize_t w = write(link.master, corpus.data() + at, n);
            if (w > 0) {
                sent += w;
                at = (at + static_cast<std::size_t>(w)) % corpus.size();
            } else {
                pollfd out = {link.master, POLLOUT, 0};
                poll(&out, 1, 10);
            }
        }
    });

    long received = 0;
    const double cpuStart = ThreadCpuNs(link.reader);
    const long sentStart = sent;
    const auto start = Clock::now();
    for (auto _ : state) {
        // One iteration: 1 MB taken out of the ring.
        long got = 0;
        while (got < (1 << 20)) {
            got += Drain(link.port.m_ring);
        }
        received += got;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = (ThreadCpuNs(link.reader) - cpuStart) / 1e9;
    const long written = sent - sentStart;
    stop = true;
    sender.join();

    state.SetBytesProcessed(received);
    state.counters["ring_MB_per_s"] = static_cast<double>(received) / seconds / 1e6;
    state.counters["reader_cpu_pct"] = 100.0 * cpu / seconds;
    state.counters["reader_cpu_s_per_MB"] = cpu / (static_cast<double>(received) / 1e6);
    state.counters["dropped_pct"] =
        written > 0 ? 100.0 * static_cast<double>(written - received) / written : 0;
}
BENCHMARK(BM_ReaderThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// A receiver at 9600 baud: about 1 KB of sentences once a second, line by line,
// then silence. The reader must sleep between bursts.
void BM_ReaderIdleAt1KBPerSecond(benchmark::State& state) {
    const std::vector<std::uint8_t> corpus = Corpus();
    Link link;
    if (corpus.empty() || !link.Ok()) {
        state.SkipWithError("no pty or no corpus");
        return;
    }
    const int seconds = static_cast<int>(state.range(0));
    double cpu = 0;
    long received = 0;
    for (auto _ : state) {
        const double cpuStart = ThreadCpuNs(link.reader);
        std::size_t at = 0;
        auto next = Clock::now();
        for (int s = 0; s < seconds; ++s) {
            // One epoch: whole lines up to about 1 KB, each its own write.
            std::size_t burst = 0;
            while (burst < 1000) {
                std::size_t end = at;
                while (end < corpus.size() && corpus[end] != '\n') {
                    ++end;
                }
                end = std::min(end + 1, corpus.size());
                if (write(link.master, corpus.data() + at, end - at) > 0) {
                    burst += end - at;
                }
                at = end % corpus.size();
            }
            next += std::chrono::seconds(1);
            while (Clock::now() < next) {
                received += Drain(link.port.m_ring);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        cpu += (ThreadCpuNs(link.reader) - cpuStart) / 1e9;
    }
    state.counters["reader_cpu_ms"] = cpu * 1e3;
    state.counters["reader_cpu_pct_of_core"] = 100.0 * cpu / seconds;
    state.counters["wakeups_per_s"] = static_cast<double>(link.owner.notifies) / seconds;
    state.counters["bytes_per_s"] = static_cast<double>(received) / seconds;
}
BENCHMARK(BM_ReaderIdleAt1KBPerSecond)
    ->Arg(30)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Close while a receiver sends without a pause: how long Close takes to end
// the reader and release the port (the time of each iteration is Close alone).
void BM_CloseDuringBurst(benchmark::State& state) {
    double worst = 0;
    for (auto _ : state) {
        Link link;
        if (!link.Ok()) {
            state.SkipWithError("no pty");
            return;
        }
        fcntl(link.master, F_SETFL, fcntl(link.master, F_GETFL) | O_NONBLOCK);
        std::atomic<bool> stop{false};
        std::atomic<long> sent{0};
        std::thread sender([&] {
            std::vector<std::uint8_t> block(4096, '$');
            while (!stop) {
                const ssize_t w = write(link.master, block.data(), block.size());
                if (w > 0) {
                    sent += w;
                }
            }
        });
        while (link.owner.notifies < 20 || sent < 100000) {
            Drain(link.port.m_ring);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto start = Clock::now();
        const bool closed = link.port.Close();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        stop = true;
        sender.join();
        if (!closed) {
            state.SkipWithError("Close failed");
            return;
        }
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
    }
    state.counters["worst_close_ms"] = worst * 1e3;
}
BENCHMARK(BM_CloseDuringBurst)->Iterations(50)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
