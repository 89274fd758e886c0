#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/CReceiverModel.h"
#include "sim/CSentenceFormatter.h"
#include "sim/ResetType.h"
#include "sim/SimEpoch.h"

// Helpers shared by the simulator's tests.

std::string ReadFile(const std::string& path);
std::vector<std::string> SplitLines(const std::string& text);  // each line keeps its "\n"

// Runs a shell command with the given bytes on its standard input and
// returns its standard output; status gets the exit status.
std::string RunCommand(const std::string& command, const std::string& input, int* status);

// The first value of "key": in a JSON object line (numbers and strings only).
std::optional<double> JsonNumber(const std::string& json, const std::string& key);
std::string JsonString(const std::string& json, const std::string& key);

// A run of the receiver model through the formatter: the bytes it writes and
// the truth of every second.
struct SimRun {
    std::string bytes;
    std::vector<SimEpoch> epochs;
    std::vector<std::vector<std::string>> sentences;  // per second
};

struct SimRunSetup {
    CReceiverModel::Setup receiver;
    CSentenceFormatter::Setup format;
    int seconds = 60;
    int resetAt = -1;  // second before which a reset is received
    ResetType reset = ResetType::Cold;
};

SimRun RunModel(const SimRunSetup& setup);
