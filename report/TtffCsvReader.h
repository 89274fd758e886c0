#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ttff/TtffRun.h"

// Reads back a TTFF CSV file as the program writes it (its header names the
// columns; quoted fields with "" inside). Columns it does not know are
// passed over, missing ones stay unknown. False, with the reason, when the
// text has no header with "run" and "result" or a line is malformed.
bool ReadTtffCsv(const std::string& text, std::vector<TtffRun>& runs, std::string& port,
                 std::string& error);

// A run's start as the files write it (2024-06-01T12:00:00.250Z) in
// milliseconds since 1970; 0 when it is not that form.
std::int64_t TtffUtcMs(const std::string& text);
