/*
 * Drives the simulated receiver, or a replay, one step at a time: wait until the step is due while
 * reading commands, make its lines, pass them through the fault injector and write them to the
 * port. The constructor fills either m_replay or m_model with its formatters, and later code tests
 * those optionals to tell the two modes apart. Commands arrive only inside WaitUntil, so a reset
 * or a configuration change shows in the output of the step that follows. The stop flag is looked
 * at around every wait, which is where a blocked signal gets in.
 */
#include "sim/CSimulator.h"

#include <poll.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <thread>

namespace {

// A whole UBX frame: its sync bytes and as many bytes as its length says.
bool WholeUbxFrame(std::string_view w) {
    return w.size() >= 8 && static_cast<unsigned char>(w[0]) == 0xB5 &&
           static_cast<unsigned char>(w[1]) == 0x62 &&
           w.size() == 8 + (static_cast<unsigned char>(w[4]) |
                            static_cast<std::size_t>(static_cast<unsigned char>(w[5])) << 8);
}

const char* ResetName(ResetType type) {
    switch (type) {
        case ResetType::Hot:
            return "hot";
        case ResetType::Warm:
            return "warm";
        case ResetType::Cold:
            return "cold";
        case ResetType::Factory:
            return "factory";
    }
    return "?";
}

// Splits a replay step back into its lines, each with its line feed.
std::vector<std::string> Lines(const std::string& bytes) {
    // Cuts after each line feed and keeps a tail without one: "a\nb" gives "a\n" and "b". Empty
    // input gives no lines.
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t end = bytes.find('\n', pos);
        end = end == std::string::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

}  // namespace

CSimulator::CSimulator(const SimOptions& options)
    : m_options(options),
      m_family(options.family, options.baud, options.ubloxGeneration),
      m_faults(options.faults, options.seed, HasSignalIds(options.nmea) ? 21 : 20) {
    // Only an empty source is made here; RunPort loads it, where a failure can become the exit
    // status. The model and the formatters stay unset for the whole replay.
    if (!m_options.replayPath.empty()) {
        m_replay.emplace();
        return;
    }
    CReceiverModel::Setup setup;
    setup.latitude = options.latitude;
    setup.longitude = options.longitude;
    setup.altitude = options.altitude;
    setup.mask = options.mask;
    setup.startTime = options.startTime;
    setup.seed = options.seed;
    setup.start = options.start;
    setup.systems = options.systems;
    setup.dualBand = options.dualBand;
    setup.cn0Offset = options.cn0Offset;
    setup.ttffScale = options.ttffScale;
    setup.positionNoise = options.positionNoise;
    if (options.positionBias) {
        setup.positionBias = *options.positionBias;
        setup.hasPositionBias = true;
    }
    m_model.emplace(setup);
    CSentenceFormatter::Setup format;
    format.gll = options.gll;
    format.zda = options.zda;
    format.gsvEvery = options.gsvEvery;
    format.nmea = options.nmea;
    format.systems = options.systems;
    format.dualBand = options.dualBand;
    format.gst = options.gst;
    m_formatter.emplace(format);
    if (options.family == ReceiverFamily::Ublox) {
        // Its messages are made whatever it sends at first: a configuration
        // command may turn any of them on.
        m_ubxFormatter.emplace(options.dualBand);
        // Each side is on unless the protocol is exactly the other one, so a choice that is
        // neither Ubx nor Nmea sends both.
        m_family.SetOutput(options.protocol != SimOptions::Protocol::Ubx,
                           options.protocol != SimOptions::Protocol::Nmea);
    }
}

// Notes go to standard error, because standard output may carry the receiver's own bytes or the
// slave path.
void CSimulator::Note(const char* text) const {
    if (m_options.verbose) {
        std::fprintf(stderr, "quenvar-sim: %s\n", text);
    }
}

bool CSimulator::OpenPort() {
    std::string error;
    const bool ok = m_options.outputPath.empty() ? m_port.OpenPty(error)
                                                 : m_port.OpenPath(m_options.outputPath, error);
    if (!ok) {
        std::fprintf(stderr, "quenvar-sim: %s\n", error.c_str());
        return false;
    }
    // The path is non-empty only for a pseudo-terminal, so a device or file prints nothing and
    // gets no link. The flush matters when standard output is a pipe: a script waiting for the
    // path would otherwise not see it yet.
    if (!m_port.SlavePath().empty()) {
        std::printf("%s\n", m_port.SlavePath().c_str());
        std::fflush(stdout);
        if (!m_options.linkPath.empty()) {
            // Made beside and renamed over, so that the link is never missing
            // or half made while the device is there.
            const std::string temporary = m_options.linkPath + ".new";
            // A leftover from an earlier run would make symlink fail with EEXIST.
            unlink(temporary.c_str());
            if (symlink(m_port.SlavePath().c_str(), temporary.c_str()) != 0 ||
                rename(temporary.c_str(), m_options.linkPath.c_str()) != 0) {
                std::fprintf(stderr, "quenvar-sim: %s: %s\n", m_options.linkPath.c_str(),
                             std::strerror(errno));
                return false;
            }
        }
    }
    return true;
}

void CSimulator::RemoveLink() const {
    if (!m_options.linkPath.empty()) {
        unlink(m_options.linkPath.c_str());
    }
}

// RunPort returns from several places; wrapping it lets the link be removed after each of them.
int CSimulator::Run(const std::atomic<bool>& stop, const sigset_t* waitMask) {
    const int status = RunPort(stop, waitMask);
    RemoveLink();
    return status;
}

int CSimulator::RunPort(const std::atomic<bool>& stop, const sigset_t* waitMask) {
    if (m_replay) {
        std::string error;
        if (!m_replay->Load(m_options.replayPath, m_options.rate, error)) {
            std::fprintf(stderr, "quenvar-sim: %s\n", error.c_str());
            return 1;
        }
        if (m_replay->Steps().empty()) {
            std::fprintf(stderr,
                         "quenvar-sim: %s: nothing to replay (no receiver lines or UBX frames)\n",
                         m_options.replayPath.c_str());
            return 1;
        }
    }
    if (!OpenPort()) {
        return 1;
    }
    const Clock::time_point start = Clock::now();
    if (m_options.duration > 0.0) {
        m_deadline = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(m_options.duration));
    }
    // The due time is carried forward by adding delays to it, not to the current time, so the time
    // spent on each step does not add up to a drift.
    Clock::time_point next = start;
    int goneFor = 0;  // seconds the device stays away
    while (!stop) {
        if (m_options.count > 0 && m_nSteps >= m_options.count) {
            break;
        }
        // The replay's step says how long to wait; the receiver waits one
        // second, then works out that second with the commands received
        // until then.
        double delay = m_nSteps == 0 ? 0.0 : 1.0;
        std::vector<std::string> lines;
        bool end = false;
        // A replay step is fetched before the wait because it carries the delay; the model steps
        // after the wait instead.
        if (m_replay) {
            lines = NextLines(delay, end);
            if (end) {
                break;
            }
        }
        if (m_options.speed > 0.0) {
            // With speed 10 a delay of 1 s becomes 0.1 s. A speed of 0 or less drops the pacing:
            // each step is due at once.
            next += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(delay / m_options.speed));
            // After a stall (a suspended process) go on from now, not in a burst.
            next = std::max(next, Clock::now() - std::chrono::seconds(1));
        } else {
            next = Clock::now();
        }
        if (!WaitUntil(next, stop, waitMask)) {
            break;
        }
        // The order matters: the start-up texts go in front and pass the same filter as the
        // sentences and frames, while the EverySecond messages are added after it and are not
        // filtered. Replayed lines skip all of this.
        if (m_model) {
            const SimEpoch epoch = m_model->Step();
            lines = m_formatter->Format(epoch);
            if (m_ubxFormatter) {
                const std::vector<std::string> frames = m_ubxFormatter->Format(epoch);
                lines.insert(lines.end(), frames.begin(), frames.end());
            }
            if (m_bStartTexts) {
                m_bStartTexts = false;
                std::vector<std::string> texts = m_family.StartupTexts();
                lines.insert(lines.begin(), texts.begin(), texts.end());
            }
            std::erase_if(lines, [this](const std::string& line) { return !m_family.Sends(line); });
            const std::vector<std::string> more = m_family.EverySecond();
            lines.insert(lines.end(), more.begin(), more.end());
        }
        // Counted also while the device is away, so an absence uses up steps of the count.
        ++m_nSteps;

        // With an absence of 3 at step 10, the lines of step 10 are dropped, steps 11 to 13 count
        // down, the device is reopened in step 13 and output resumes with step 14. The model keeps
        // stepping meanwhile, so its time goes on.
        if (goneFor > 0) {
            if (--goneFor == 0) {
                Note("device back");
                // The new pseudo-terminal may have another path, so OpenPort prints it and makes
                // the link again. A device or file was never closed, only kept silent.
                if (m_options.outputPath.empty() && !OpenPort()) {
                    return 1;
                }
                if (m_model) {
                    m_model->Reset(ResetType::Hot);  // powered up again
                }
            }
            continue;
        }
        const std::vector<std::string> writes = m_faults.Apply(std::move(lines));
        int gone = m_faults.Unplug();
        // At this step the length from the options replaces whatever the injector chose.
        if (m_options.unplugAt > 0 && m_nSteps == m_options.unplugAt) {
            gone = m_options.unplugFor;
        }
        if (gone > 0) {
            Note("device gone");
            goneFor = gone;
            if (m_options.outputPath.empty()) {
                // The link goes before the port closes, so that it does not point to a terminal
                // that is gone.
                RemoveLink();
                m_port.Close();
            }
            continue;
        }
        if (!WriteAll(writes, stop, waitMask)) {
            std::fprintf(stderr, "quenvar-sim: output failed\n");
            return 1;
        }
    }
    return 0;
}

std::vector<std::string> CSimulator::NextLines(double& delay, bool& end) {
    CReplaySource::Step step;
    // At the end delay keeps its old value and the caller leaves its loop before using it.
    if (!m_replay->Next(m_options.loop, step)) {
        end = true;
        return {};
    }
    delay = step.delay;
    return Lines(step.bytes);
}

bool CSimulator::WriteAll(const std::vector<std::string>& writes, const std::atomic<bool>& stop,
                          const sigset_t* waitMask) {
    for (const std::string& w : writes) {
        // A pipe or file takes every byte but may make us wait: wait where a
        // stop signal can arrive, then write no more than a pipe takes at once
        // without blocking.
        for (std::size_t pos = 0; pos < w.size(); pos += PIPE_BUF) {
            if (!m_port.DropsWhenFull()) {
                struct pollfd fd {};
                fd.fd = m_port.OutputFd();
                fd.events = POLLOUT;
                // An interrupted wait is repeated unless the signal set stop. Other outcomes fall
                // through to Write, which reports a real failure.
                while (!stop && ppoll(&fd, 1, nullptr, waitMask) < 0 && errno == EINTR) {
                }
                if (stop) {
                    return true;
                }
            }
            const std::string_view part = std::string_view(w).substr(pos, PIPE_BUF);
            // The speed is checked for each part, so a monitor that sets it in the middle of a
            // batch gets clean bytes from the next part on. The garbled string is a temporary, but
            // it lives until the whole condition, Write included, has been evaluated.
            if (!m_port.Write(WrongSpeed() ? std::string_view(Garbled(part)) : part)) {
                return false;
            }
        }
        // A write that stops inside a line is a split sentence: let the
        // reader see the two parts apart. A UBX frame ends where its length
        // says, not at a line feed.
        if (m_options.speed > 0.0 && !w.empty() && w.back() != '\n' && !WholeUbxFrame(w)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    return true;
}

bool CSimulator::WaitUntil(Clock::time_point target, const std::atomic<bool>& stop,
                           const sigset_t* waitMask) {
    // Each round looks at stop and the deadline again, since ppoll may return early for a command
    // or a signal. The deadline wins over the target when both have passed.
    for (bool polled = false;; polled = true) {
        if (stop) {
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (now >= m_deadline) {
            return false;
        }
        // Poll at least once, so that commands are read even at full speed.
        if (polled && now >= target) {
            return true;
        }
        // A target already in the past gives a zero timeout, so the first round only peeks at the
        // input. Without a duration m_deadline is the clock's maximum and min picks the target.
        const auto left = std::max(Clock::duration::zero(), std::min(target, m_deadline) - now);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        struct timespec timeout {};
        // 1.5 s is split into 1 s and 500000000 ns, as tv_nsec must stay below one second.
        timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
        timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        struct pollfd fd {};
        fd.fd = m_port.InputFd();
        fd.events = POLLIN;
        // Without an input, or while the port is closed, no descriptor is polled and this is a
        // plain sleep that signals can still interrupt.
        const int n = ppoll(&fd, fd.fd >= 0 ? 1 : 0, &timeout, waitMask);
        // A hangup is read as well: the read finds the end and sets the input to -1. Otherwise
        // ppoll would return at once every round and the wait would spin.
        if (n > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            OnCommandBytes(m_port.ReadAvailable());
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool CSimulator::WrongSpeed() const {
    // A baud of 0 turns the check off. A terminal speed missing from the port's table reads as 0
    // and so counts as wrong.
    return m_options.baud > 0 && !m_port.SlavePath().empty() &&
           m_port.TerminalBaud() != m_options.baud;
}

std::string CSimulator::Garbled(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) {
        if (c != '\n') {
            // The top bit is always set, so no changed byte is ASCII: "$" (36) gives 36 * 7 + 3 =
            // 255, hence 0xFF. The length stays the same.
            c = static_cast<char>(0x80 | ((static_cast<unsigned char>(c) * 7 + 3) & 0x7F));
        }
    }
    return out;
}

void CSimulator::OnCommandBytes(const std::string& bytes) {
    // Bytes at the wrong speed are dropped before Feed, so they leave no half-read command behind.
    if (WrongSpeed()) {
        return;
    }
    const CSimFamily::Outcome outcome = m_family.Feed(bytes);
    // Replies go straight to the port, ahead of the next step's lines and without passing the
    // fault injector.
    for (const std::string& reply : outcome.replies) {
        m_port.Write(reply);
    }
    if (!outcome.reset) {
        return;
    }
    const ResetType type = *outcome.reset;
    // Checked after the replies are written, so this option silences resets only; queries are
    // still answered.
    if (m_options.ignoreResets) {
        if (m_options.verbose) {
            std::fprintf(stderr, "quenvar-sim: %s reset ignored (--ignore-resets)\n",
                         ResetName(type));
        }
        return;
    }
    // The model is reset at once, but this shows only when RunPort takes its next step.
    if (m_model) {
        m_model->Reset(type);
        m_bStartTexts = true;  // the receiver restarts: its texts come again
        if (m_ubxFormatter) {
            m_ubxFormatter->OnReset();
        }
    }
    if (m_options.verbose) {
        std::fprintf(stderr, "quenvar-sim: %s reset%s\n", ResetName(type),
                     m_model ? "" : " (ignored while replaying)");
    }
}
