#pragma once

#include <QString>

// The user's documents folder (the XDG documents directory, normally
// ~/Documents), where logs are written. The program never creates it.
QString DocumentsFolder();

// Replaces the folder for tests; an empty path restores the user's own.
void SetDocumentsFolder(const QString& path);
