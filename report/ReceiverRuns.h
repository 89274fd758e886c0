#pragma once

#include <string>
#include <vector>

#include "ttff/TtffRun.h"

// The runs of one receiver in a TTFF file that may hold several: its name
// (the file's "port"), the receiver its runs were measured against (empty
// when none, and for the reference itself), and its runs in file order.
struct ReceiverRuns {
    std::string port;
    std::string reference;
    std::vector<TtffRun> runs;
};
