#pragma once

#include <vector>

#include "nmea/GnssSky.h"
#include "report/ReportData.h"
#include "ttff/TtffRun.h"

class CPositionPage;
class CSkyView;

// The report's pictures, drawn offscreen by the tabs' own chart code: the
// TTFF tab's two charts of the runs, the Position tab's scatter and error
// chart as it shows them, and the sky plot of the Satellite tab.
std::vector<ReportImage> TtffPictures(const std::vector<TtffRun>& runs);
std::vector<ReportImage> PositionPictures(const CPositionPage& page);
// The sky plot as the view given draws it now.
std::vector<ReportImage> SkyPictures(CSkyView& view);
