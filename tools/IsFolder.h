#pragma once

#include <sys/stat.h>

#include <string>

// True when `path` names a folder (a link to one included): the tools say so
// by name where a file is wanted, rather than what opening it happens to give
// ("File exists", "Is a directory", an empty read).
inline bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
