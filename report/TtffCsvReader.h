#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/ReceiverRuns.h"
#include "ttff/TtffRun.h"

// Reads back a TTFF CSV file as the program writes it (its header names the
// columns; quoted fields with "" inside). Columns it does not know are
// passed over, missing ones stay unknown. False, with the reason, when the
// text has no header with "run" and "result" or a line is malformed.
//
// A report of one receiver: a file holding the runs of several (a campaign
// of the window's Compare tab, quenvar-ttff with several ports) gives the
// runs of `only`, the receiver named in its "port" column; with `only` empty
// such a file is refused ("holds the runs of 2 receivers (COM5,
// COM2)..."). `ports` gets every receiver the file names, in the order of
// their first rows.
bool ReadTtffCsv(const std::string& text, std::vector<TtffRun>& runs, std::string& port,
                 std::string& error, const std::string& only, std::vector<std::string>& ports);
bool ReadTtffCsv(const std::string& text, std::vector<TtffRun>& runs, std::string& port,
                 std::string& error);
// Every receiver of the file, in the order of their first rows, each with the
// reference its "reference" column names; false for a malformed file.
bool ReadTtffCsvReceivers(const std::string& text, std::vector<ReceiverRuns>& receivers,
                          std::string& error);

// "holds the runs of 2 receivers (COM5, COM2); name one with --port COM5 or
// --port COM2, or give --all-receivers for a section each", or, with `only`
// given, that it has none of it.
std::string OneReceiverError(const std::vector<std::string>& ports, const std::string& only);

// A run's start as the files write it (2024-06-01T12:00:00.250Z) in
// milliseconds since 1970; 0 when it is not that form.
std::int64_t TtffUtcMs(const std::string& text);
