#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// A receiver's log: what is shown of it (every received line and the marker
// lines of what was sent to it or happened to its port), written through as
// it comes, the bytes as received. It is named as the window's log is,
// GPSLogFile_HHMMSS.txt after the local time it starts at, and never replaces
// a file: a name taken gets _2, _3, ... up to _999. Its first line is the
// header given to Open (a marker line saying what it holds).
//
// The first write that fails (a full disk) ends the log: the file keeps what
// was written, and every later Write is refused.
class CReceiverLog {
public:
    static constexpr int kMaxNameSuffix = 999;

    CReceiverLog() = default;
    ~CReceiverLog();
    CReceiverLog(const CReceiverLog&) = delete;
    CReceiverLog& operator=(const CReceiverLog&) = delete;

    // "GPSLogFile_090507" for 09:05:07.
    static std::string BaseName(int hour, int minute, int second);

    // Creates folder/baseName.txt (or the first free numbered name) in an
    // existing folder and writes the header; false with the reason.
    bool Open(const std::string& folder, const std::string& baseName, const std::string& header,
              std::string& error);
    // Appends the bytes; false (the log closed, the reason in Error) when
    // they could not be written whole.
    bool Write(std::string_view bytes);
    void Close();

    bool IsOpen() const { return m_file != nullptr; }
    // The file being written, or the one last written.
    const std::string& Path() const { return m_path; }
    // Why the last Open or Write failed.
    const std::string& Error() const { return m_error; }

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
    std::string m_error;
};
