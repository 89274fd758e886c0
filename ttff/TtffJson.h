#pragma once

#include <string>
#include <vector>

#include "ttff/CTtffCampaign.h"
#include "ttff/TtffPairs.h"
#include "ttff/TtffRun.h"
#include "ttff/TtffStatistics.h"

// The export of campaigns as one JSON document:
// {"campaigns":[{"port":..,"reset":..,"runs_planned":..,"timeout_s":..,"pause_s":..,
//   "end":..,"summary":{..},"runs":[{..},..]},..],"combined":{..}}
// Unknown values are null. Field names are listed in README.
struct TtffCampaignRecord {
    std::string port;
    CampaignSettings settings;
    std::vector<TtffRun> runs;
    std::string endMessage;
    // A receiver measured beside a reference: the reference's port and runs;
    // the campaign then has "reference" and "paired" (the TTFF differences,
    // device minus reference, of the runs both fixed), and each run
    // "reference_ttff_s" and "ttff_difference_s".
    std::string reference;
    std::vector<TtffRun> referenceRuns;
    // False for runs sent by hand: "runs_planned" is null.
    bool planned = true;
};

// A record of runs of several resets (a campaign's and resets sent by hand
// with SEND) as one record per reset kind, in the order each first comes,
// each with its runs only and its own reset. A kind no campaign run of
// which is among them was sent by hand only: no runs were planned, it has
// no pause and its end says so. A campaign's record of one kind (or of no
// runs yet) comes back as it is.
std::vector<TtffCampaignRecord> RecordsPerReset(const TtffCampaignRecord& record);

std::string TtffSummaryJson(const TtffSummary& summary);
std::string TtffCampaignJson(const TtffCampaignRecord& campaign);
// The whole document, with "combined", the summary over all campaigns' runs.
std::string TtffJsonDocument(const std::vector<TtffCampaignRecord>& campaigns);

// Writes the text to a new file; false (and nothing replaced) when `path`
// exists or cannot be written.
bool WriteNewFile(const std::string& path, const std::string& text, std::string& error);
