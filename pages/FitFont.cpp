/*
 * Shrinks a font pixel by pixel from its own size until a line and each text fit; if nothing fits,
 * the last size tried, 7 pixels, stays.
 */
#include "pages/FitFont.h"

#include <QFontInfo>
#include <QFontMetrics>

QFont FitFont(const QFont& base, int height, const std::vector<FittedText>& texts) {
    QFont font = base;
    for (int size = QFontInfo(base).pixelSize(); size > 6; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        bool fits = metrics.height() <= height;
        for (const FittedText& t : texts) {
            fits = fits && metrics.horizontalAdvance(t.text) <= t.width;
        }
        if (fits) {
            break;
        }
    }
    return font;
}
