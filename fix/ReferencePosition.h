#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fix/AccuracyResult.h"

// "LAT,LON" or "LAT,LON,ALT" (degrees, negative south and west; metres above
// mean sea level), as given on the command line or typed on the Position
// tab; none when the text is not such a point (a latitude beyond 90, a
// longitude beyond 180, a field that is no plain number).
std::optional<AccuracyReference> ParseReferencePosition(std::string_view text);

// The point as ParseReferencePosition reads it back: "48.1173,11.5167,545.4".
std::string ReferenceText(const AccuracyReference& reference);
