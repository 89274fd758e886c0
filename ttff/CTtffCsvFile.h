#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "ttff/TtffPairs.h"
#include "ttff/TtffRun.h"

// The runs of a campaign written through to a CSV file, one line per run as
// it ends, so that a crash or a kill loses no finished run. A file is created
// new and never replaces one that exists.
//
// Columns: port, run, start (UTC, ISO 8601 with milliseconds), reset, result,
// ttff_s, receiver_ttff_s, rmc_count, used, in_view, hdop, latitude,
// longitude, reason; then what was tested: program, host, com_name, device,
// by_id, family, family_source, versions, baud, command, timeout_s, pause_s.
// Unknown values are empty fields; a text with a comma, a quote or a line
// break is quoted, its quotes doubled.
class CTtffCsvFile {
public:
    CTtffCsvFile() = default;
    ~CTtffCsvFile();
    CTtffCsvFile(const CTtffCsvFile&) = delete;
    CTtffCsvFile& operator=(const CTtffCsvFile&) = delete;

    // "TTFF_20240601_120000_Cold.csv", from the local time of `unixSeconds`.
    static std::string FileName(std::int64_t unixSeconds, ResetKind reset);

    // Creates `folder`/FileName(...), or, when that exists, the same name with
    // "_2", "_3", ... before ".csv". False with a message in error.
    bool CreateIn(const std::string& folder, std::int64_t unixSeconds, ResetKind reset,
                  std::string& error);
    // Creates exactly `path`; false when it exists or cannot be made.
    bool Create(const std::string& path, std::string& error);
    // The reset the file's name says, of a file CreateIn made; none for a
    // path given to Create.
    std::optional<ResetKind> NamedReset() const { return m_namedReset; }
    // The last file CreateIn made for that reset (one a file of another
    // reset followed), so that each reset's runs are exported beside their
    // own file; empty when none was made.
    std::string LastPathOf(ResetKind reset) const;
    // Before the file is created: it is to have, after the other columns,
    // each run's partner in a reference's campaign (reference,
    // reference_ttff_s, ttff_difference_s).
    void SetReferenceColumns(bool on) { m_bReferenceColumns = on; }

    // Writes the run's line; false when the write failed. The first failed
    // write ends the file: the part of the row that went out is removed, the
    // file keeps the whole rows before it, and every later Append is false
    // and writes nothing.
    bool Append(const std::string& port, const TtffRun& run);
    // With its partner in the reference's campaign, when the file has those
    // columns (empty values for the reference's own runs).
    bool Append(const std::string& port, const TtffRun& run, const TtffPairedRun& pair);
    // Since a failed write: "PATH: reason"; empty while every write held.
    const std::string& WriteError() const { return m_error; }
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    static const char* Header();  // with its line feed
    static std::string Line(const std::string& port, const TtffRun& run);
    // The columns from program to pause_s, without a line ending.
    static std::string ReceiverFields(const TtffRun& run);
    // "2024-06-01T12:00:00.250Z"
    static std::string UtcText(std::int64_t unixMs);

private:
    bool WriteAll(const std::string& text);

    int m_fd = -1;
    bool m_bReferenceColumns = false;
    std::string m_path;
    std::optional<ResetKind> m_namedReset;
    std::map<ResetKind, std::string> m_lastPaths;
    std::size_t m_size = 0;  // of the whole rows written
    std::string m_error;
};
