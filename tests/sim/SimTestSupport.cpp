/*
 * Gives the simulator's tests their plumbing: whole files and command output as strings, simple
 * lookups in one JSON line, and model runs in memory. RunCommand passes its input through a
 * temporary file that exists only for the call. RunModel drives a receiver model and a formatter
 * of its own, so runs share no state. Failures in the readers and lookups show up as an empty
 * result, not as an exception.
 */
#include "SimTestSupport.h"

#include <sys/wait.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pieces joined together give the text back: "a\nb" becomes "a\n" and "b", and an empty text
// gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

std::string RunCommand(const std::string& command, const std::string& input, int* status) {
    char path[] = "/tmp/quenvar-sim-test-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return {};
    }
    std::size_t done = 0;
    // write may take fewer bytes than offered, so each pass continues after those already stored.
    while (done < input.size()) {
        const ssize_t n = write(fd, input.data() + done, input.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    // The redirection goes at the very end, so in a pipeline it feeds the last command.
    const std::string full = command + " < " + path;
    std::string out;
    if (std::FILE* pipe = popen(full.c_str(), "r")) {
        char buffer[65536];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        // pclose waits for the command to end; one that did not exit normally, such as one killed
        // by a signal, is reported as -1.
        const int raw = pclose(pipe);
        if (status != nullptr) {
            *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
    }
    // Removed only after pclose, because the shell opens the file by its name.
    unlink(path);
    return out;
}

// The quotes and colon in the needle keep "lat" from matching "latency", but a blank before the
// colon prevents a match. A value that strtod can't read, such as a quoted string, gives nullopt.
std::optional<double> JsonNumber(const std::string& json, const std::string& key) {
    const std::string needle = "\"" + key + "\":";
    const std::size_t pos = json.find(needle);
    if (pos == std::string::npos) {
        return std::nullopt;
    }
    const char* start = json.c_str() + pos + needle.size();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    if (end == start) {
        return std::nullopt;
    }
    return v;
}

// The value ends at the next quote; escapes are not decoded.
std::string JsonString(const std::string& json, const std::string& key) {
    const std::string needle = "\"" + key + "\":\"";
    const std::size_t pos = json.find(needle);
    if (pos == std::string::npos) {
        return {};
    }
    const std::size_t start = pos + needle.size();
    return json.substr(start, json.find('"', start) - start);
}

// The reset comes before the step of the same index: with resetAt 10, epochs[10] is the first one
// after it. The default -1 never matches. Entry i of sentences belongs to entry i of epochs.
SimRun RunModel(const SimRunSetup& setup) {
    CReceiverModel model(setup.receiver);
    CSentenceFormatter formatter(setup.format);
    SimRun run;
    for (int i = 0; i < setup.seconds; ++i) {
        if (i == setup.resetAt) {
            model.Reset(setup.reset);
        }
        run.epochs.push_back(model.Step());
        run.sentences.push_back(formatter.Format(run.epochs.back()));
        for (const std::string& s : run.sentences.back()) {
            run.bytes += s;
        }
    }
    return run;
}
