#pragma once

#include <string>

// The user's documents folder without a toolkit: XDG_DOCUMENTS_DIR from the
// user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, normally
// ~/.config/user-dirs.dirs), else ~/Documents. Created (mode 0755) when
// missing. Empty when HOME is not set.
std::string DocumentsPath();
