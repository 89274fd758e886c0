// quenvar-ttff --reference: a slower receiver beside a reference, their
// resets sent together and each run paired with the reference's of the same
// number, in the summary, the CSV and the JSON (read back by Python's csv and
// json modules).

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "TtffTestSupport.h"

namespace {

TEST(QuenvarTtffReference, ARunBesideTheReferenceIsPairedWithItsRun) {
    const std::string folder = MakeTempFolder("ttff-reference");
    ASSERT_FALSE(folder.empty());
    std::vector<int> sims;
    auto sim = [&](const std::string& name, const std::string& seed,
                   std::vector<std::string> extra) {
        const std::string link = folder + "/" + name;
        std::vector<std::string> argv = {QUENVAR_SIM_PROGRAM, "--speed", "100", "--seed", seed,
                                         "--link", link};
        argv.insert(argv.end(), extra.begin(), extra.end());
        sims.push_back(Spawn(argv, folder + "/" + name + ".out").pid);
        EXPECT_TRUE(WaitUntil([&] { return FileExists(link); })) << link;
        return link;
    };
    const std::string ref = sim("ref", "7", {});
    // Half as long again to fix: cold starts 57 to 63 receiver seconds.
    const std::string slow = sim("slow", "8", {"--ttff-scale", "1.5"});
    const std::string csv = folder + "/runs.csv";
    const std::string json = folder + "/runs.json";
    const Background tool = Spawn(
        {QUENVAR_TTFF_PROGRAM, "--reference", ref, "--port", slow, "--receiver", "sirf",
         "--reset", "cold", "--runs", "3", "--timeout", "5", "--pause", "0.1", "--csv", csv,
         "--json", json},
        folder + "/tool.out", {"HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/.config"});
    const int status = WaitExit(tool.pid, 60.0);
    for (const int pid : sims) {
        kill(pid, SIGTERM);
        WaitExit(pid, 10.0);
    }
    const std::string out = ReadFile(tool.outputPath);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find(slow + " against " + ref +
                       ": 3 pairs; TTFF difference s (device minus reference): median 0."),
              std::string::npos)
        << out;

    // Each pair's resets went out together: the same start to a few
    // milliseconds. The difference is the slow one's TTFF minus the
    // reference's: 15 to 26 receiver seconds, here 0.15 to 0.26 s, with the
    // slack of a busy machine.
    int pyStatus = -1;
    const std::string read = RunCommand(
        "python3 -c '"
        "import csv, json, sys\n"
        "from datetime import datetime\n"
        "rows = list(csv.DictReader(open(sys.argv[1])))\n"
        "print(len(rows), list(rows[0].keys())[-3:])\n"
        "at = lambda r: datetime.strptime(r[\"start\"], \"%Y-%m-%dT%H:%M:%S.%fZ\").timestamp()\n"
        "refs = {r[\"run\"]: r for r in rows if r[\"port\"] == sys.argv[3]}\n"
        "for r in rows:\n"
        "    if r[\"port\"] == sys.argv[3]:\n"
        "        assert r[\"reference\"] == \"\" and r[\"ttff_difference_s\"] == \"\", r\n"
        "        continue\n"
        "    p = refs[r[\"run\"]]\n"
        "    d = float(r[\"ttff_difference_s\"])\n"
        "    print(r[\"run\"], r[\"reference\"] == sys.argv[3],\n"
        "          r[\"reference_ttff_s\"] == p[\"ttff_s\"],\n"
        "          abs(d - (float(r[\"ttff_s\"]) - float(p[\"ttff_s\"]))) < 0.0015,\n"
        "          0.1 < d < 0.4, abs(at(r) - at(p)) < 0.05)\n"
        "doc = json.load(open(sys.argv[2]))\n"
        "for c in doc[\"campaigns\"]:\n"
        "    p = c.get(\"paired\")\n"
        "    print(c[\"port\"] == sys.argv[3], c.get(\"reference\") == sys.argv[3],\n"
        "          p and p[\"pairs\"], p and 0.1 < p[\"median_difference_s\"] < 0.4,\n"
        "          p and p[\"p95_difference_s\"] >= p[\"median_difference_s\"],\n"
        "          [r.get(\"ttff_difference_s\") is not None for r in c[\"runs\"]])\n"
        "' " + csv + " " + json + " " + ref + " 2>&1",
        &pyStatus);
    EXPECT_EQ(pyStatus, 0) << read;
    EXPECT_EQ(read,
              "6 ['reference', 'reference_ttff_s', 'ttff_difference_s']\n"
              "1 True True True True True\n"
              "2 True True True True True\n"
              "3 True True True True True\n"
              "True False None None None [False, False, False]\n"
              "False True 3 True True [True, True, True]\n")
        << ReadFile(csv);
}

}  // namespace
