#pragma once

#include <optional>
#include <string>

#include "fix/AccuracyResult.h"
#include "fix/FixRecord.h"

// How the fix and its accuracy read, on the Position tab and in the report
// alike (UTF-8). An unknown value reads "-".
namespace FixText {

std::string Utc(const FixRecord& fix);    // "12:00:01.000"
std::string Date(const FixRecord& fix);   // "2024-06-01"
std::string Latitude(std::optional<double> degrees);   // "48.1173050° N"
std::string Longitude(std::optional<double> degrees);  // "11.5167000° E"
std::string Mode(FixRecord::Mode mode);   // "3D", "2D", "no fix"
std::string Quality(int quality);         // "GPS", "DGPS", "RTK fixed", ...
// "3D, GPS (1)"
std::string FixType(const FixRecord& fix);
// value with decimals and a unit: "545.4 m"
std::string Value(std::optional<double> value, int decimals, const char* unit);
std::string Count(int value);
// "1.0 / 1.2 / 1.5" (HDOP / VDOP / PDOP)
std::string Dops(const FixRecord& fix);
// "2.00 / 2.00 / 2.00 m" (σ latitude / longitude / altitude)
std::string Sigmas(const FixRecord& fix);
// "3000 (3D 2990, 2D 0, no fix 10)"
std::string Epochs(const AccuracySummary& s);
// "GPS 2990, DGPS 0" (the qualities seen)
std::string Qualities(const AccuracySummary& s);

// A reference point farther than this from the fixes is no antenna's
// surveyed position but a point mistyped (a sign, a field swapped).
constexpr double kFarReferenceMetres = 5000.0;
// "The reference is 16,335 km from the fixes: is it right?" when the summary's
// reference point is farther than kFarReferenceMetres from the fixes' mean;
// empty otherwise.
std::string FarReference(const AccuracySummary& s);
// A long distance as FarReference writes it: "12.0 km", "16,335 km".
std::string Kilometres(double metres);

}  // namespace FixText
