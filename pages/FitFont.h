#pragma once

#include <QFont>
#include <QString>
#include <vector>

// The layout gives some controls fixed pixel sizes that were drawn for a small
// handheld font. On a desktop font the texts would be cut off, so those
// controls get the largest size of their font (at most its own) in which each
// text fits its width and a line fits the height.
struct FittedText {
    QString text;
    int width;
};

QFont FitFont(const QFont& base, int height, const std::vector<FittedText>& texts);
