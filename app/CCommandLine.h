#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fix/AccuracyResult.h"
#include "receivers/ReceiverFamily.h"

// The launcher's own options, read before the application runs and never seen
// by it. Arguments that are not ours (the toolkit's, such as -platform) are
// kept in order, after the program name, for the toolkit to read.
class CCommandLine {
public:
    // False, with Error() telling why, on an unknown "--" option, an option
    // without its value, a malformed value, or a stray word (one that is not
    // the value of a toolkit option before it).
    bool Parse(int argc, char** argv);

    const std::string& Error() const { return m_strError; }

    // The --help text.
    static std::string Usage();

    std::vector<std::string> m_ports;  // "COMn=PATH" of each --port, in order
    bool m_bSimulate = false;
    std::vector<std::string> m_simOptions;  // each --sim-option, in order, for quenvar-sim
    bool m_bListPorts = false;
    bool m_bHelp = false;
    bool m_bVersion = false;
    // --receiver: true when given; the family, nullopt for "auto".
    bool m_bReceiverGiven = false;
    std::optional<ReceiverFamily> m_receiver;
    // --baud: the speed in baud, 0 for "auto"; -1 when not given.
    int m_nBaud = -1;
    // --reference-position LAT,LON[,ALT]: the Position tab's reference point.
    std::optional<AccuracyReference> m_reference;
    // --test-until-fix: seconds to wait for the first fix; 0 when not given.
    int m_nTestUntilFixSeconds = 0;
    // --test-log: with --test-until-fix, also start the log once the port is open.
    bool m_bTestLog = false;

    // argv[0] and the arguments that are not ours, then a null pointer, as a
    // toolkit's (argc, argv) wants them.
    std::vector<char*> m_rest;

private:
    std::string m_strError;
};
