/*
 * Builds the export by joining strings, from a run through its campaign to the whole document, and
 * writes finished text to a file whose name is not yet taken. A campaign's summary is computed
 * before its runs are written, because a run's distance is measured from the summary's median
 * position. Member names, commas and braces are literals, so a new field must bring its own
 * separator. RecordsPerReset works on records rather than text: it splits one by reset kind, and
 * its results can go to TtffJsonDocument.
 */
#include "ttff/TtffJson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "json/JsonText.h"
#include "ttff/CTtffCsvFile.h"

namespace {

// Three decimals is the default, used for seconds; callers pass 7 for degrees, about a centimetre
// of latitude, and 2 for metres and hdop.
std::string Number(double v, int decimals = 3) {
    return JsonNumber(v, decimals);
}

// A negative count means unknown, as the -1 in TtffRun does; 0 satellites is a real value and
// stays 0.
std::string Count(int v) {
    return v < 0 ? "null" : std::to_string(v);
}

std::string Text(const std::string& v) {
    return JsonString(v);
}

// What was tested, as the CSV's columns from program to pause_s.
std::string ReceiverJson(const TtffRun& run) {
    const ReceiverDescription& r = run.receiver;
    std::string versions;
    for (const std::string& v : r.versions) {
        versions += (versions.empty() ? "" : ",") + Text(v);
    }
    // A fragment, not an object: it opens with a comma and has no braces, because RunJson places
    // it between two of its own members.
    return ",\"program\":" + Text(r.program) + ",\"host\":" + Text(r.host) +
           ",\"com_name\":" + Text(r.comName) + ",\"device\":" + Text(r.devicePath) +
           ",\"by_id\":" + Text(r.byId) + ",\"family\":" + Text(std::string(FamilyName(r.family))) +
           ",\"family_source\":" + Text(FamilySourceName(r.source)) + ",\"versions\":[" +
           versions + "],\"baud\":" + (r.baud > 0 ? std::to_string(r.baud) : "null") +
           ",\"command\":" + Text(run.command) + ",\"timeout_s\":" +
           JsonNumber(run.timeoutSeconds) + ",\"pause_s\":" + JsonNumber(run.pauseSeconds);
}

// The distance is NaN when the run has no position or when no fixed run gave the summary a median
// one. The text must end with the object's closing brace, since TtffCampaignJson inserts further
// members just before the last character.
std::string RunJson(const TtffRun& run, const TtffSummary& summary) {
    const double distance =
        DistanceMetres(run.latitude, run.longitude, summary.medianLatitude, summary.medianLongitude);
    return "{\"run\":" + std::to_string(run.number) + ",\"start\":" +
           Text(CTtffCsvFile::UtcText(run.startUnixMs)) + ",\"reset\":" +
           Text(ResetKindName(run.reset)) + ",\"result\":" + Text(RunResultName(run.result)) +
           ",\"ttff_s\":" + Number(run.ttffSeconds) + ",\"receiver_ttff_s\":" +
           Number(run.receiverSeconds) + ",\"rmc_count\":" + std::to_string(run.rmcCount) +
           ",\"used\":" + Count(run.used) + ",\"in_view\":" + Count(run.inView) +
           ",\"hdop\":" + Number(run.hdop, 2) + ",\"latitude\":" +
           Number(run.latitude, 7) + ",\"longitude\":" + Number(run.longitude, 7) +
           ",\"distance_m\":" + Number(distance, 2) + ",\"reason\":" + Text(run.reason) +
           ReceiverJson(run) + ",\"receiver_reported_ttff_s\":" + Number(run.reportedSeconds) +
           "}";
}

}  // namespace

// The percentile_rule text describes the formula in Percentile, so the two must change together.
std::string TtffSummaryJson(const TtffSummary& s) {
    return "{\"runs\":" + std::to_string(s.runs) + ",\"fixed\":" + std::to_string(s.fixed) +
           ",\"timeouts\":" + std::to_string(s.timeouts) + ",\"failed\":" +
           std::to_string(s.failed) + ",\"stopped\":" + std::to_string(s.stopped) +
           ",\"min_s\":" + Number(s.minimum) + ",\"median_s\":" + Number(s.median) +
           ",\"mean_s\":" + Number(s.mean) + ",\"p90_s\":" + Number(s.p90) + ",\"p95_s\":" +
           Number(s.p95) + ",\"max_s\":" + Number(s.maximum) + ",\"stddev_s\":" +
           Number(s.stdDev) + ",\"median_receiver_ttff_s\":" + Number(s.medianReceiverSeconds) +
           ",\"median_latitude\":" + Number(s.medianLatitude, 7) +
           ",\"median_longitude\":" + Number(s.medianLongitude, 7) +
           ",\"percentile_rule\":\"linear between the nearest ranks, h = (n-1)p/100\"" +
           ",\"median_reported_difference_s\":" + Number(s.medianReportedDifference) + "}";
}

std::string TtffCampaignJson(const TtffCampaignRecord& c) {
    const TtffSummary summary = Summarise(c.runs);
    std::string runs;
    for (const TtffRun& run : c.runs) {
        std::string one = RunJson(run, summary);
        if (!c.reference.empty()) {
            const TtffPairedRun pair = PairOf(c.reference, run, c.referenceRuns);
            // Inserting at size() - 1 puts the members inside the object: {"run":1} becomes
            // {"run":1,"reference_ttff_s":..,"ttff_difference_s":..}. The leading comma is right
            // because a run's object is not empty.
            one.insert(one.size() - 1, ",\"reference_ttff_s\":" + Number(pair.referenceSeconds) +
                                           ",\"ttff_difference_s\":" + Number(pair.difference));
        }
        runs += (runs.empty() ? "" : ",") + one;
    }
    std::string paired;
    if (!c.reference.empty()) {
        const TtffPairs p = PairTtff(c.runs, c.referenceRuns);
        paired = ",\"reference\":" + Text(c.reference) + ",\"paired\":{\"pairs\":" +
                 std::to_string(p.pairs) + ",\"median_difference_s\":" + Number(p.median) +
                 ",\"p95_difference_s\":" + Number(p.p95) + "}";
    }
    return "{\"port\":" + Text(c.port) + ",\"reset\":" + Text(ResetKindName(c.settings.reset)) +
           ",\"runs_planned\":" + (c.planned ? std::to_string(c.settings.runs) : "null") +
           ",\"timeout_s\":" +
           JsonNumber(c.settings.timeoutSeconds) + ",\"pause_s\":" +
           JsonNumber(c.settings.pauseSeconds) + ",\"end\":" + Text(c.endMessage) +
           ",\"summary\":" + TtffSummaryJson(summary) + ",\"runs\":[" + runs + "]" + paired +
           "}";
}

// Kinds come from the device's runs alone, so reference runs of a kind the device never had are
// left out of the split.
std::vector<TtffCampaignRecord> RecordsPerReset(const TtffCampaignRecord& record) {
    const std::vector<ResetKind> kinds = ResetKindsOf(record.runs);
    // Without runs there is no kind to split by; returning the record itself keeps its settings
    // and end message in the export.
    if (kinds.empty()) {
        return {record};
    }
    std::vector<TtffCampaignRecord> records;
    for (const ResetKind kind : kinds) {
        TtffCampaignRecord r = record;
        r.runs = RunsOfReset(record.runs, kind);
        // Both lists are narrowed to the same kind, so a run is not paired with a reference run of
        // another reset that has the same number.
        r.referenceRuns = RunsOfReset(record.referenceRuns, kind);
        // A campaign's runs have its pause; a SEND's have none.
        const bool campaign = std::any_of(r.runs.begin(), r.runs.end(), [](const TtffRun& run) {
            return !std::isnan(run.pauseSeconds);
        });
        // Either condition is enough. With a campaign of Cold resets, a Hot run gets a record of
        // its own marked as sent by hand, and so do Cold runs if none of them has a pause.
        if (!campaign || kind != record.settings.reset) {
            r.settings.reset = kind;
            // The kind was taken from these runs, so the list has at least one and front() is
            // defined. Its timeout stands for the whole group.
            r.settings.timeoutSeconds = r.runs.front().timeoutSeconds;
            r.settings.pauseSeconds = kNoValue;
            r.planned = false;
            r.endMessage = "reset sent by hand";
        }
        records.push_back(std::move(r));
    }
    return records;
}

// The combined summary is computed afresh from all the runs, as medians and percentiles cannot be
// derived from the campaigns' own summaries.
std::string TtffJsonDocument(const std::vector<TtffCampaignRecord>& campaigns) {
    std::string list;
    std::vector<TtffRun> all;
    for (const TtffCampaignRecord& c : campaigns) {
        list += (list.empty() ? "" : ",") + TtffCampaignJson(c);
        all.insert(all.end(), c.runs.begin(), c.runs.end());
    }
    return "{\"campaigns\":[" + list + "],\"combined\":" + TtffSummaryJson(Summarise(all)) +
           "}\n";
}

bool WriteNewFile(const std::string& path, const std::string& text, std::string& error) {
    // Spares the work when the name is already taken. It does not settle the matter, as a file may
    // still appear during the write; the rename below decides.
    if (access(path.c_str(), F_OK) == 0) {
        error = path + ": " + std::strerror(EEXIST);
        return false;
    }
    // Written whole to a temporary file beside it and then given its name: a
    // failed write (a full disk) leaves no file at all, never a cut one.
    std::string temporary = path + ".XXXXXX";
    // mkostemp replaces the X characters in place, so from here `temporary` holds the real name.
    // Being in the same directory keeps both names on one file system, which rename and link need.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Takes the error as an argument because close and unlink may change errno before the message
    // is made. Only for use while fd is still open.
    auto fail = [&](int saved) {
        close(fd);
        unlink(temporary.c_str());
        error = path + ": " + std::strerror(saved);
        return false;
    };
    std::size_t done = 0;
    // write may take less than it was given. Of 10000 bytes, a first call that takes 4096 leaves
    // done at 4096, and the next call offers the remaining 5904.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 sets no errno, so it is reported as a full disk instead of looping for
        // ever.
        if (n <= 0) {
            return fail(n == 0 ? ENOSPC : errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // mkostemp creates the file readable by its owner only; fchmod sets the exact mode, whatever
    // the umask. The fsync comes before the rename so that the final name is not given to data
    // still unwritten.
    if (fchmod(fd, 0644) != 0 || fsync(fd) != 0) {
        return fail(errno);
    }
    // close can report a late write error. fail() is not used here, as it would close the
    // descriptor a second time.
    if (close(fd) != 0) {
        const int saved = errno;
        unlink(temporary.c_str());
        error = path + ": " + std::strerror(saved);
        return false;
    }
    // The name is taken only when nothing has it: an existing file is never
    // replaced.
    int named = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (named != 0 && errno == EINVAL) {
        // A file system without that kind of rename: a new link does the same.
        named = link(temporary.c_str(), path.c_str());
        // link fails with EEXIST when the name is taken, just as the rename would. On success the
        // file has two names, and the temporary one is dropped.
        if (named == 0) {
            unlink(temporary.c_str());
        }
    }
    if (named != 0) {
        // Saved first, since unlink may overwrite errno.
        const int saved = errno;
        unlink(temporary.c_str());
        error = path + ": " + std::strerror(saved);
        return false;
    }
    return true;
}
