#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fix/AccuracyResult.h"
#include "fix/FixRecord.h"
#include "nmea/GnssSky.h"
#include "receivers/ReceiverDescription.h"
#include "ttff/TtffPairs.h"
#include "ttff/TtffRun.h"

// A picture of the report: a chart drawn by the program's own chart code,
// as PNG bytes.
struct ReportImage {
    std::string title;
    std::string png;
    int width = 0;
    int height = 0;
};

// Everything a report shows; HtmlReport writes it as one self-contained page.
struct ReportData {
    std::string program;   // "Quenvar 0.1.0"
    std::string written;   // local date and time the report was made, "2026-12-25 13:50:00"
    ReceiverDescription receiver;
    std::string port;      // the COM name or device path the runs name
    std::string started;   // when the session (or the log) began; empty when unknown
    double durationSeconds = kNoValue;
    std::string source;    // where it came from: "window", or the files read

    std::vector<TtffRun> runs;  // the TTFF campaign
    std::vector<ReportImage> ttffCharts;

    AccuracySummary accuracy;
    std::optional<FixRecord> lastFix;
    std::vector<ReportImage> positionCharts;

    GnssSky sky;  // at the end
    std::vector<ReportImage> skyCharts;

    // In a report of several receivers, one section each: the log read for
    // this one (empty: none given, so no position and no sky), and the
    // receiver its runs were measured against (empty: none) with each run's
    // partner there (one per run) and the pairs' figures.
    std::string log;
    std::string reference;
    std::vector<TtffPairedRun> paired;
    TtffPairs pairs;
};
