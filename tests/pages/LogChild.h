#pragma once

// The test program started again as a child that logs and then waits to be
// killed: "pages_tests --log-child FOLDER TEXT...". It starts a log in
// FOLDER, appends each TEXT, writes "logging" on its standard output and
// waits. Returns the exit code when it fails before that.
int RunLogChild(int argc, char** argv);

inline constexpr const char* kLogChildFlag = "--log-child";
