/*
 * Turns finished runs into CSV rows and writes them straight to a file descriptor. CreateIn picks
 * a free name and calls Create, which opens the file and writes the header; Append then adds one
 * row per run. m_size marks the end of the last whole row, so a row cut short can be taken off
 * again, and m_error, once set, blocks further rows until another file is created. Create and
 * CreateIn also share errno, which tells a taken name from a real failure.
 */
#include "ttff/CTtffCsvFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "json/JsonText.h"

namespace {

// Unknown and not finite values (NaN, an overflowed 1e999) are empty fields.
std::string Number(double v, int decimals) {
    return std::isfinite(v) ? JsonNumber(v, decimals) : std::string();
}

// As few digits as read back the same: 300, 0.1.
std::string Shortest(double v) {
    return std::isfinite(v) ? JsonNumber(v) : std::string();
}

// A negative count means unknown and gives an empty field, while 0 is a real count and is written.
std::string Count(int v) {
    return v < 0 ? std::string() : std::to_string(v);
}

// A text without special characters passes unchanged; a"b becomes "a""b".
std::string Quoted(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

}  // namespace

CTtffCsvFile::~CTtffCsvFile() {
    Close();
}

// The order must match the fields joined in Line and ReceiverFields. The line feed must stay last,
// because Create inserts the reference columns just before it.
const char* CTtffCsvFile::Header() {
    return "port,run,start,reset,result,ttff_s,receiver_ttff_s,rmc_count,used,in_view,hdop,"
           "latitude,longitude,reason,program,host,com_name,device,by_id,family,family_source,"
           "versions,baud,command,timeout_s,pause_s,receiver_reported_ttff_s\n";
}

std::string CTtffCsvFile::UtcText(std::int64_t unixMs) {
    // Splits the time into whole seconds and a rest: 1717243200250 gives 1717243200 and 250,
    // written as 2024-06-01T12:00:00.250Z.
    const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(unixMs % 1000));
    return text;
}

std::string CTtffCsvFile::Line(const std::string& port, const TtffRun& run) {
    return Quoted(port) + "," + std::to_string(run.number) + "," + UtcText(run.startUnixMs) +
           "," + ResetKindName(run.reset) + "," + RunResultName(run.result) + "," +
           Number(run.ttffSeconds, 3) + "," + Number(run.receiverSeconds, 3) + "," +
           std::to_string(run.rmcCount) + "," + Count(run.used) + "," + Count(run.inView) + "," +
           Number(run.hdop, 2) + "," + Number(run.latitude, 7) + "," +
           Number(run.longitude, 7) + "," + Quoted(run.reason) + "," + ReceiverFields(run) +
           "\n";
}

std::string CTtffCsvFile::ReceiverFields(const TtffRun& run) {
    const ReceiverDescription& r = run.receiver;
    return Quoted(r.program) + "," + Quoted(r.host) + "," + Quoted(r.comName) + "," +
           Quoted(r.devicePath) + "," + Quoted(r.byId) + "," + std::string(FamilyName(r.family)) + "," +
           FamilySourceName(r.source) + "," + Quoted(r.VersionText()) + "," +
           (r.baud > 0 ? std::to_string(r.baud) : std::string()) + "," + Quoted(run.command) +
           "," + Shortest(run.timeoutSeconds) + "," + Shortest(run.pauseSeconds) + "," +
           Number(run.reportedSeconds, 3);
}

std::string CTtffCsvFile::FileName(std::int64_t unixSeconds, ResetKind reset) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::snprintf(text, sizeof text, "TTFF_%04d%02d%02d_%02d%02d%02d_%s.csv",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, ResetKindName(reset));
    return text;
}

bool CTtffCsvFile::CreateIn(const std::string& folder, std::int64_t unixSeconds,
                            ResetKind reset, std::string& error) {
    const std::string name = FileName(unixSeconds, reset);
    // Drops the four characters of ".csv" so that a number can go before them.
    const std::string stem = folder + "/" + name.substr(0, name.size() - 4);
    for (int n = 1; n < 1000; ++n) {
        const std::string path = n == 1 ? stem + ".csv" : stem + "_" + std::to_string(n) + ".csv";
        if (Create(path, error)) {
            // Set only after success, because each call of Create clears m_namedReset.
            m_namedReset = reset;
            m_lastPaths[reset] = path;
            return true;
        }
        // Only a taken name is worth another number; a missing folder or a denied permission would
        // fail the same way for each one.
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool CTtffCsvFile::Create(const std::string& path, std::string& error) {
    Close();
    m_namedReset.reset();
    // O_EXCL makes the check and the creation one step, so a file that another process makes in
    // between is not overwritten. O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int saved = errno;
        error = path + ": " + std::strerror(saved);
        // Put back because building the message may change errno, and CreateIn reads it to decide
        // whether to try the next name.
        errno = saved;
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_size = 0;
    m_error.clear();
    std::string header = Header();
    if (m_bReferenceColumns) {
        header.insert(header.size() - 1, ",reference,reference_ttff_s,ttff_difference_s");
    }
    if (!WriteAll(header)) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    m_size = header.size();
    return true;
}

bool CTtffCsvFile::Append(const std::string& port, const TtffRun& run) {
    return Append(port, run, TtffPairedRun{});
}

bool CTtffCsvFile::Append(const std::string& port, const TtffRun& run,
                          const TtffPairedRun& pair) {
    if (m_fd < 0 || !m_error.empty()) {
        return false;
    }
    std::string line = Line(port, run);
    if (m_bReferenceColumns) {
        // Inserted before the line feed, in the order of the columns Create added to the header.
        // Without those columns the pair is left out.
        line.insert(line.size() - 1, "," + Quoted(pair.reference) + "," +
                                         Number(pair.referenceSeconds, 3) + "," +
                                         Number(pair.difference, 3));
    }
    if (!WriteAll(line)) {
        // The first failed write (a full disk, a file-size limit) ends the
        // file: what of the line went out is taken off again, so the file
        // keeps whole rows, and no later row is written after the cut one.
        m_error = m_path + ": " + std::strerror(errno);
        if (ftruncate(m_fd, static_cast<off_t>(m_size)) != 0) {
            m_error += " (and the cut row stays: " + std::string(std::strerror(errno)) + ")";
        }
        return false;
    }
    // Moved on only after the whole row is out, so that it stays a valid point to cut back to.
    m_size += line.size();
    return true;
}

bool CTtffCsvFile::WriteAll(const std::string& text) {
    // Straight to the file, no buffer of our own: a killed process loses nothing.
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from what is done, and a call
        // interrupted by a signal is repeated.
        const ssize_t n = write(m_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write of 0 bytes sets no errno, yet the callers build their message from it.
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string CTtffCsvFile::LastPathOf(ResetKind reset) const {
    const auto found = m_lastPaths.find(reset);
    return found == m_lastPaths.end() ? std::string() : found->second;
}

void CTtffCsvFile::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        // Makes a second Close, such as the destructor's, do nothing instead of closing a
        // descriptor number that may since have been reused.
        m_fd = -1;
    }
}
