#include "controls/SkyPlotLayout.h"

#include <algorithm>
#include <array>
#include <limits>

#include "controls/SkyViewArithmetic.h"

bool Overlaps(const PaintRect& a, const PaintRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

SkyPlotLayout LayOutSkyPlot(int width, int height, int lines, int lineWidth) {
    SkyPlotLayout layout;
    if (lines <= 0 || width <= 0 || height <= 0) {
        layout.plot = PlotSquare(std::max(width, 0), std::max(height, 0));
        return layout;
    }
    const int beside = std::max(0, std::min(width - SkyLegendRoom(lineWidth), height));
    const int columns = std::clamp((width + kSkyLegendGap) / SkyLegendRoom(lineWidth), 1, lines);
    const int rows = (lines + columns - 1) / columns;
    const int under = std::max(0, std::min(width, height - kSkyLegendGap - rows * kSkyLegendLine));
    if (beside >= under) {
        layout.plot = {0, 0, beside, beside};
        const int left = beside + kSkyLegendGap;
        layout.legend = {left, 0, left + lineWidth, lines * kSkyLegendLine};
        return layout;
    }
    const int left = (width - under) / 2;
    layout.plot = {left, 0, left + under, under};
    const int top = under + kSkyLegendGap;
    // Under the plot's left edge, as far as the columns leave room.
    const int legendWidth = columns * SkyLegendRoom(lineWidth) - kSkyLegendGap;
    const int legendLeft = std::max(0, std::min(left, width - legendWidth));
    layout.legend = {legendLeft, top, legendLeft + legendWidth, top + rows * kSkyLegendLine};
    layout.legendColumns = columns;
    return layout;
}

namespace {

// The rings of places around a mark a label may take.
constexpr int kRings = 3;
// How many orders of the marks are tried.
constexpr int kAttempts = 4;

PaintRect LabelAt(int left, int top, int w, int h) {
    return {left, top, left + w, top + h};
}

bool Inside(const PaintRect& r, const PaintRect& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right &&
           r.bottom <= area.bottom;
}

struct LabelSizes {
    int w;         // a label's width
    int h;         // and height
    int r;         // from a mark's centre to its edge
    bool fitsMark; // a label fits inside a mark
};

// The places a label may take around the mark at (x, y): on it, then right,
// left, above, below and the four corners, touching the mark, then about a
// label's height further out each ring.
std::array<PaintRect, 1 + kRings * 8> Candidates(int x, int y, const LabelSizes& s) {
    const int w = s.w;
    const int h = s.h;
    const int d = (2 * s.r) / 3;  // a corner's offset, about r / sqrt(2)
    std::array<PaintRect, 1 + kRings * 8> candidates;
    candidates[0] = LabelAt(x - w / 2, y - h / 2, w, h);
    for (int ring = 0; ring < kRings; ++ring) {
        const int e = s.r + ring * h;  // from the centre to the near edge, less one
        const int c = d + ring * (2 * h) / 3;
        PaintRect* around = candidates.data() + 1 + ring * 8;
        around[0] = LabelAt(x + e + 1, y - h / 2, w, h);  // right
        around[1] = LabelAt(x - e - w, y - h / 2, w, h);  // left
        around[2] = LabelAt(x - w / 2, y - e - h, w, h);  // above
        around[3] = LabelAt(x - w / 2, y + e + 1, w, h);  // below
        around[4] = LabelAt(x + c, y - c - h, w, h);      // above right
        around[5] = LabelAt(x - c - w, y - c - h, w, h);  // above left
        around[6] = LabelAt(x + c, y + c, w, h);          // below right
        around[7] = LabelAt(x - c - w, y + c, w, h);      // below left
    }
    return candidates;
}

// The labels placed mark by mark in `order`, each at its first good place
// given those placed before it; indexed as the marks.
std::vector<PaintRect> PlaceInOrder(const std::vector<PaintPoint>& marks,
                                    const std::vector<std::size_t>& order, const LabelSizes& s,
                                    const PaintRect& area, const std::vector<PaintRect>& taken) {
    std::vector<PaintRect> markBoxes;
    markBoxes.reserve(marks.size());
    for (const PaintPoint& m : marks) {
        markBoxes.push_back({m.x - s.r, m.y - s.r, m.x + s.r + 1, m.y + s.r + 1});
    }
    std::vector<PaintRect> placed = taken;  // what a label must keep clear of
    placed.reserve(taken.size() + marks.size());
    std::vector<PaintRect> labels(marks.size());
    for (const std::size_t i : order) {
        const auto candidates = Candidates(marks[i].x, marks[i].y, s);
        auto hiddenLabels = [&](const PaintRect& c) {
            return static_cast<int>(std::count_if(placed.begin(), placed.end(),
                                                  [&](const PaintRect& l) { return Overlaps(c, l); }));
        };
        auto coversMarks = [&](const PaintRect& c) {
            for (std::size_t k = 0; k < markBoxes.size(); ++k) {
                if (k != i && Overlaps(c, markBoxes[k])) {
                    return true;
                }
            }
            return false;
        };
        const PaintRect* chosen = nullptr;
        if (s.fitsMark && hiddenLabels(candidates[0]) == 0) {
            chosen = &candidates[0];
        }
        // Beside the mark, nearest first: in each ring clear of every label
        // and mark, else of every label.
        for (int ring = 0; ring < kRings && chosen == nullptr; ++ring) {
            for (const bool clearOfMarks : {true, false}) {
                for (int k = 0; k < 8 && chosen == nullptr; ++k) {
                    const PaintRect& c = candidates[static_cast<std::size_t>(1 + ring * 8 + k)];
                    if (Inside(c, area) && hiddenLabels(c) == 0 && !(clearOfMarks && coversMarks(c))) {
                        chosen = &c;
                    }
                }
            }
        }
        if (chosen == nullptr) {
            chosen = &candidates[s.fitsMark ? 0 : 1];
            int fewest = std::numeric_limits<int>::max();
            for (const PaintRect& c : candidates) {
                const int hidden = hiddenLabels(c);
                if ((&c == chosen || Inside(c, area)) && hidden < fewest) {
                    fewest = hidden;
                    chosen = &c;
                }
            }
        }
        labels[i] = *chosen;
        placed.push_back(*chosen);
    }
    return labels;
}

// The marks whose labels share pixels with another label.
std::vector<bool> Hidden(const std::vector<PaintRect>& labels) {
    std::vector<bool> hidden(labels.size(), false);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (std::size_t k = i + 1; k < labels.size(); ++k) {
            if (Overlaps(labels[i], labels[k])) {
                hidden[i] = hidden[k] = true;
            }
        }
    }
    return hidden;
}

}  // namespace

std::vector<PaintRect> PlaceSkyLabels(const std::vector<PaintPoint>& marks, int markRadius,
                                      int labelWidth, int labelHeight, const PaintRect& area,
                                      const std::vector<PaintRect>& taken) {
    const LabelSizes sizes{labelWidth, labelHeight, markRadius, labelWidth <= 2 * markRadius};
    std::vector<std::size_t> order(marks.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // In the marks' order first; where labels still hide each other, those
    // marks choose first on the next try, a few times, and the try that
    // leaves the fewest hidden wins.
    std::vector<PaintRect> best;
    std::ptrdiff_t fewest = std::numeric_limits<std::ptrdiff_t>::max();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::vector<PaintRect> labels = PlaceInOrder(marks, order, sizes, area, taken);
        const std::vector<bool> hidden = Hidden(labels);
        const std::ptrdiff_t count = std::count(hidden.begin(), hidden.end(), true);
        if (count < fewest) {
            fewest = count;
            best = std::move(labels);
        }
        if (count == 0) {
            break;
        }
        std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return hidden[i]; });
    }
    return best;
}
