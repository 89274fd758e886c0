#pragma once

#include <string>
#include <vector>

#include "controls/PaintTypes.h"
#include "nmea/GnssSky.h"

// What the pages show of the sky of all constellations, apart from the
// drawing. The specified pages keep their twelve GPS slots while the sky is
// GPS alone, or came from $GP sentences alone, with at most twelve
// satellites; beyond that they show this.

inline constexpr int kGpsSlotsShown = 12;

// Whether the sky needs more than the twelve GPS slots: a satellite of another
// constellation that did not come in a $GP sentence (SBAS in a $GPGSV has its
// slot with its number), or more than twelve in view.
bool NeedsSkyDisplay(const GnssSky& sky);

// Whether the labels carry the constellation letter: any satellite not GPS.
bool ShowsSystemLetters(const GnssSky& sky);

// G, S, R, E, C, J, I.
char SystemLetter(GnssSystem system);
// "GPS", "SBAS", "GLONASS", "Galileo", "BeiDou", "QZSS", "NavIC".
const char* SystemName(GnssSystem system);

// The label under a bar or on a mark: the number with a leading zero below
// 10, after the constellation letter when withLetter ("R07", "05").
std::string SatelliteLabel(const SkySatellite& sat, bool withLetter);

// How a constellation is told apart without its colour: a shape in the sky
// plot, and beside it a label background from a palette that colour-blind
// readers can tell apart (Okabe and Ito).
enum class MarkShape { kCircle, kSquare, kDiamond, kTriangleUp, kTriangleDown, kHexagon };
MarkShape SystemShape(GnssSystem system);
Colour SystemColour(GnssSystem system);

// The constellations present, in the program's order.
std::vector<GnssSystem> SystemsInSky(const GnssSky& sky);

// The bars of the Signal page in a width x height page: as many columns as
// fit with bars at least kMinBarWidth wide, then further rows, each row as
// full as the others. Bars stand in rows from the top; a legend line of
// kLegendHeight lies at the bottom when asked for.
inline constexpr int kMinBarWidth = 24;
inline constexpr int kLegendHeight = 18;
struct SignalCell {
    PaintRect bar;    // the SNR column(s)
    PaintRect label;  // the satellite's label under it
};
std::vector<SignalCell> SignalGrid(int width, int height, int count, bool legend,
                                   int minBarWidth = kMinBarWidth);

// A row shorter than this has bars too short to read (the value inside a bar,
// the band names under): the rows then keep this height in a taller drawing
// that scrolls. The height the cells need in a view of width x height with
// bars at least minBarWidth wide; the view's own height when they fit.
inline constexpr int kMinSignalRow = 72;
int SignalContentHeight(int width, int height, int count, bool legend,
                        int minBarWidth = kMinBarWidth);

// The bars of one cell for a satellite on n bands side by side, 1 pixel apart.
std::vector<PaintRect> BandBars(const PaintRect& bar, int bands);

// When any satellite is reported on more than one band, every cell's bar
// gives up a line of kBandLabelHeight at its bottom, where the bands of a
// pair are named under their bars ("L1" "L5", as the Table tab names them);
// all bars keep one scale.
inline constexpr int kBandLabelHeight = 11;
bool HasSeveralBands(const GnssSky& sky);
struct BandCell {
    PaintRect bars;   // where the SNR bars stand
    PaintRect names;  // the line of band names under them; empty when none
};
BandCell SplitBandLine(const PaintRect& bar, bool bandLine);

// In view and used per constellation, in the program's order.
struct SystemCount {
    GnssSystem system;
    int inView = 0;
    int used = 0;

    bool operator==(const SystemCount&) const = default;
};
std::vector<SystemCount> CountBySystem(const GnssSky& sky);

// The satellite table: its columns (constellation, number, elevation,
// azimuth, an SNR column for each band a satellite is reported on: "41 (L1)",
// used) and a row per satellite. Each cell has its text and, for sorting, a
// number (-1 where empty).
struct TableCell {
    std::string text;
    int sortKey = -1;

    bool operator==(const TableCell&) const = default;
};
struct SatelliteTable {
    std::vector<std::string> headers;
    std::vector<std::vector<TableCell>> rows;
};
SatelliteTable MakeSatelliteTable(const GnssSky& sky);
