#pragma once

#include <QString>

// The user's documents folder, where logs are written: XDG_DOCUMENTS_DIR of
// the user's user-dirs.dirs ($XDG_CONFIG_HOME, normally ~/.config), and
// ~/Documents when that file does not name one. Asking does not create it.
QString DocumentsFolder();

// Replaces the folder for tests; an empty path restores the user's own.
void SetDocumentsFolder(const QString& path);

// Makes `folder` and every missing folder above it with mode 0755 (less the
// umask), as the desktop's user-dirs tools do; true when it is a folder
// afterwards. Otherwise false, with the system's reason in `reason`.
bool MakeDocumentsFolder(const QString& folder, QString& reason);
