#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/ReportData.h"

// The report as one HTML file that opens anywhere with nothing beside it:
// the charts are embedded (data: URLs), the styles inline, no script. It is
// well-formed XML too (every element closed, attributes quoted), so a strict
// parser reads it. Every text that came from the receiver or a file is
// escaped, and bytes that are no UTF-8 become U+FFFD.
std::string HtmlReport(const ReportData& data);
// The report of several receivers: what the first one's program, written and
// source say, a table of each receiver against its reference, then one
// section per receiver with what HtmlReport shows of one (its position and
// sky only where it has a log), its runs beside their reference's.
std::string HtmlReportOfReceivers(const std::vector<ReportData>& receivers);

// "Started" and "Duration" of a report with runs, from the runs alone, so
// that the window's report and one made from its files say the same: the
// first run's start (UTC, "2026-12-25 21:14:39 UTC") to the last run's fix
// (its start when it has none). Nothing changes without runs.
void SetTimesOfRuns(ReportData& data);

// Text for HTML: & < > " ' as entities, control characters dropped (tab
// kept), invalid UTF-8 replaced.
std::string HtmlEscape(std::string_view text);
std::string Base64(std::string_view bytes);

// The figures of a run as the TTFF CSV writes them (so that they compare
// equal): seconds to 3 decimals, HDOP to 2, degrees to 7; empty when unknown.
std::string CsvNumber(double value, int decimals);
