/*
 * Holds at most one open log file, with a null m_file as the closed state its methods share. Open
 * claims an unused name and sends the header through Write, which closes the file itself on
 * failure.
 */
#include "session/CReceiverLog.h"

#include <cerrno>
#include <cstring>

CReceiverLog::~CReceiverLog() {
    Close();
}

std::string CReceiverLog::BaseName(int hour, int minute, int second) {
    char name[32];
    // Two-digit fields take 18 bytes with the terminator; snprintf would cut longer ones to fit.
    std::snprintf(name, sizeof name, "GPSLogFile_%02d%02d%02d", hour, minute, second);
    return name;
}

bool CReceiverLog::Open(const std::string& folder, const std::string& baseName,
                        const std::string& header, std::string& error) {
    Close();
    m_error.clear();
    if (folder.empty()) {
        error = m_error = "no documents folder is known";
        return false;
    }
    for (int n = 1; n <= kMaxNameSuffix; ++n) {
        const std::string path = folder + "/" + baseName +
                                 (n == 1 ? std::string() : "_" + std::to_string(n)) + ".txt";
        // "x": create the file, never open one that exists.
        m_file = std::fopen(path.c_str(), "wxe");
        if (m_file != nullptr) {
            // Unbuffered: what was shown is in the file, whatever ends the program.
            std::setvbuf(m_file, nullptr, _IONBF, 0);
            m_path = path;
            if (!Write(header)) {
                error = m_error;
                return false;
            }
            return true;
        }
        // Only a taken name is worth another number; other errors end the search at once.
        if (errno != EEXIST) {
            error = m_error = "cannot open the log " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    error = m_error = "cannot open a log in " + folder + ": " + baseName +
                      ".txt and its numbered names up to _" + std::to_string(kMaxNameSuffix) +
                      " are all taken";
    return false;
}

bool CReceiverLog::Write(std::string_view bytes) {
    // m_error stays as it is, so the reason of an earlier failure survives refused writes.
    if (m_file == nullptr) {
        return false;
    }
    // Cleared so that a short write that sets no errno isn't reported with a stale reason.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        // Taken before Close, whose fclose may change errno.
        m_error = errno != 0 ? std::strerror(errno) : "write failed";
        Close();
        return false;
    }
    return true;
}

void CReceiverLog::Close() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}
