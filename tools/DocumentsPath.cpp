/*
 * Reads the user-dirs file as plain text, line by line, expanding nothing but a leading $HOME, and
 * takes the first usable entry.
 */
#include "tools/DocumentsPath.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

// The value of XDG_DOCUMENTS_DIR="$HOME/..." in a user-dirs file.
std::string FromUserDirs(const std::string& file, const std::string& home) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=\"";
        // The key must open the line, so a commented-out entry is passed over, and back() is not
        // reached on an empty line.
        if (line.rfind(key, 0) != 0 || line.back() != '"') {
            continue;
        }
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) {
            value = home + value.substr(5);
        }
        // "$HOME/" alone means no documents folder of its own.
        if (!value.empty() && value[0] == '/' && value != home && value != home + "/") {
            return value;
        }
    }
    return {};
}

}  // namespace

std::string DocumentsPath() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        return {};
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored.
    const std::string configDir =
        config && *config == '/' ? std::string(config) : std::string(home) + "/.config";
    std::string path = FromUserDirs(configDir + "/user-dirs.dirs", home);
    if (path.empty()) {
        path = std::string(home) + "/Documents";
    }
    // The result is not checked: with the folder already there the call fails and changes nothing.
    mkdir(path.c_str(), 0755);
    return path;
}
