/*
 * Reads the program's arguments into the public fields in one pass from left to right. Each of the
 * program's own options is matched through TakeValue or as a whole word, and its value is checked
 * on the spot, while single-dash arguments are gathered in m_rest. The first mistake ends the pass
 * with a text in m_strError; fields set before it keep their values, so a caller has to look at
 * the result first. Rules between two options are checked after the loop, where the order they
 * were typed in no longer matters.
 */
#include "app/CCommandLine.h"

#include <charconv>
#include <string_view>

#include "fix/ReferencePosition.h"
#include "platform/CPosixSerialLayer.h"

namespace {

// "--name VALUE" or "--name=VALUE": true when arg is option `name`; the value
// is taken from the same argument or from the next one.
bool TakeValue(std::string_view arg, std::string_view name, int& i, int argc, char** argv,
               std::string& value, bool& missing) {
    // In the two-word form i moves on to the value, so the loop in Parse does not meet it again as
    // an argument of its own. The next word is taken whatever it looks like, even with leading
    // dashes.
    if (arg == name) {
        if (i + 1 >= argc) {
            missing = true;
            return true;
        }
        value = argv[++i];
        return true;
    }
    // The size test comes first because it keeps arg[name.size()] inside the text. The value
    // starts after the first '=': "--port=COM3=/dev/ttyUSB0" gives "COM3=/dev/ttyUSB0", and
    // "--port=" gives an empty value.
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        return true;
    }
    return false;
}

}  // namespace

bool CCommandLine::Parse(int argc, char** argv) {
    m_rest.clear();
    if (argc > 0) {
        m_rest.push_back(argv[0]);
    }
    // A word of its own is the value of the toolkit option before it (as in
    // "-platform offscreen") or a stray word.
    bool afterToolkitOption = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The flag holds for one argument: in "-platform offscreen extra" the word offscreen is
        // kept, while extra finds the flag cleared and is an error.
        const bool mayBeToolkitValue = afterToolkitOption;
        afterToolkitOption = false;
        std::string value;
        bool missing = false;
        // A TakeValue that does not match changes neither i nor value, so the options can be tried
        // in turn.
        if (TakeValue(arg, "--port", i, argc, argv, value, missing)) {
            if (missing || value.empty()) {
                m_strError = "--port needs a value COMn=PATH";
                return false;
            }
            m_ports.push_back(value);
        } else if (TakeValue(arg, "--test-until-fix", i, argc, argv, value, missing)) {
            int seconds = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, seconds);
            // from_chars stops at the first character it cannot use, so ptr != end refuses "10s";
            // an empty value or one too large for int shows in ec.
            if (missing || ec != std::errc() || ptr != end || seconds < 1 || seconds > 3600) {
                m_strError = "--test-until-fix needs a number of seconds from 1 to 3600";
                return false;
            }
            m_nTestUntilFixSeconds = seconds;
        } else if (TakeValue(arg, "--receiver", i, argc, argv, value, missing)) {
            // An empty result is accepted for the word "auto" alone. m_bReceiverGiven then tells a
            // typed "auto" from an option that was not given.
            m_receiver = FamilyFromWord(value);
            if (missing || (!m_receiver && value != "auto")) {
                m_strError = "--receiver needs auto, sirf, mtk or ublox";
                return false;
            }
            m_bReceiverGiven = true;
        } else if (TakeValue(arg, "--baud", i, argc, argv, value, missing)) {
            int baud = 0;
            unsigned speed = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, baud);
            // BaudToSpeed is asked once the whole text has proved to be a number, and just its yes
            // or no counts here; speed is not used further.
            const bool number = !missing && ec == std::errc() && ptr == end &&
                                CPosixSerialLayer::BaudToSpeed(baud, speed);
            if (!number && (missing || value != "auto")) {
                m_strError = "--baud needs auto or a serial speed such as 9600, 38400 or 115200";
                return false;
            }
            // Past the check above, a value that is not a usable number can only be "auto", stored
            // as 0.
            m_nBaud = number ? baud : 0;
        } else if (TakeValue(arg, "--reference-position", i, argc, argv, value, missing)) {
            m_reference = missing ? std::nullopt : ParseReferencePosition(value);
            if (!m_reference) {
                m_strError =
                    "--reference-position needs LAT,LON or LAT,LON,ALT (degrees, negative south "
                    "and west; metres above sea level)";
                return false;
            }
        } else if (TakeValue(arg, "--sim-option", i, argc, argv, value, missing)) {
            if (missing || value.empty()) {
                m_strError = "--sim-option needs an argument for quenvar-sim";
                return false;
            }
            m_simOptions.push_back(value);
        } else if (arg == "--test-log") {
            // The options without a value, from here to --version, are matched as whole words, so
            // "--help=x" ends as an unknown option.
            m_bTestLog = true;
        } else if (arg == "--simulate") {
            m_bSimulate = true;
        } else if (arg == "--list-ports") {
            m_bListPorts = true;
        } else if (arg == "--help") {
            m_bHelp = true;
        } else if (arg == "--version") {
            m_bVersion = true;
        } else if (arg.size() > 2 && arg.substr(0, 2) == "--") {
            // A bare "--" is too short for this branch and is kept for the toolkit with the
            // single-dash arguments below.
            m_strError = "unknown option " + std::string(arg);
            return false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // The pointer itself is kept, not a copy of the text, so argv must stay alive as long
            // as m_rest is used.
            m_rest.push_back(argv[i]);
            afterToolkitOption = true;
        } else if (mayBeToolkitValue) {
            m_rest.push_back(argv[i]);
        } else {
            m_strError = "unknown argument " + std::string(arg);
            return false;
        }
    }
    // The toolkit's argument count is m_rest.size() - 1, as this null is not an argument. The
    // early returns above leave the list without it.
    m_rest.push_back(nullptr);
    if (!m_simOptions.empty() && !m_bSimulate) {
        m_strError = "--sim-option needs --simulate";
        return false;
    }
    if (m_bTestLog && m_nTestUntilFixSeconds == 0) {
        m_strError = "--test-log needs --test-until-fix";
        return false;
    }
    return true;
}

// Adjacent literals join into one text that ends in a line break. Option names and limits are
// written here apart from Parse, so a change to either must be made in both. The --sim-option
// example relies on TakeValue splitting at the first '=': it yields "--gnss=gps,glonass".
std::string CCommandLine::Usage() {
    return "Usage: quenvar [OPTION]...\n"
           "Shows what a GPS receiver on a serial port reports, sends it reset commands\n"
           "and measures the time to first fix (TTFF).\n"
           "\n"
           "The port list offers COM1 to COM99: the ports given with --port, then the\n"
           "serial devices present (/dev/ttyUSB*, ttyACM*, rfcomm*, real ttyS*) on the\n"
           "free numbers from COM1 up. A port that cannot be opened is left out, with\n"
           "the reason on standard error. The list follows the devices plugged in and\n"
           "out; a device keeps its number while the program runs (a USB device by its\n"
           "/dev/serial/by-id name), and the open port is opened again when its device\n"
           "comes back.\n"
           "\n"
           "  --port COMn=PATH    list the serial device PATH as COMn (n from 1 to 99);\n"
           "                      may be given more than once; the first of them that\n"
           "                      opens is selected, none when none of them opens\n"
           "  --simulate          start the receiver simulator (quenvar-sim) on a\n"
           "                      pseudo-terminal, list it on the lowest free COM\n"
           "                      number and select it; it ends with the program\n"
           "  --receiver FAMILY   the receiver family to send commands for: auto (the\n"
           "                      detected one, SiRF until one is detected; the\n"
           "                      default), sirf, mtk (MediaTek) or ublox\n"
           "  --baud N            the serial speed: 9600 (the default), any speed a\n"
           "                      tty offers, or auto (tried in turn until valid\n"
           "                      sentences arrive)\n"
           "                      Both hold for this run only and are not stored; the\n"
           "                      Receiver tab's choices are remembered per receiver.\n"
           "  --reference-position LAT,LON[,ALT]\n"
           "                      the surveyed antenna position the Position tab\n"
           "                      measures the fixes against (degrees, negative south\n"
           "                      and west; metres above sea level), in place of the\n"
           "                      point typed there for the port\n"
           "  --sim-option ARG    pass ARG on to the simulator, once for each of its\n"
           "                      arguments (see quenvar-sim --help), for example\n"
           "                      quenvar --simulate --sim-option=--gnss=gps,glonass\n"
           "  --list-ports        print the port table (name, device, its by-id name,\n"
           "                      what the system knows of it, and its state: free,\n"
           "                      in use and by which process, no permission and how\n"
           "                      to get it, not a serial device) and exit\n"
           "  --help              print this help and exit\n"
           "  --version           print the version and exit\n"
           "\n"
           "For automated tests:\n"
           "  --test-until-fix SECONDS\n"
           "                      press OPEN on the selected port (with --simulate,\n"
           "                      the simulator's), print each window title on standard\n"
           "                      output and message box texts on standard error, and\n"
           "                      close the window at the first fix (exit status 0),\n"
           "                      after SECONDS without one (1), or at once when the\n"
           "                      port does not open (2)\n"
           "  --test-log          with --test-until-fix: also press Start on the RawData\n"
           "                      page once the port is open, and print \"log: PATH\"\n";
}
