#include "sim/CFaultInjector.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "SimTestSupport.h"
#include "sim/NmeaText.h"

namespace {

// One second of the receiver with a three-message GSV group.
std::vector<std::string> OneSecond() {
    SimRunSetup setup;
    setup.receiver.startTime = 1717243200;
    setup.receiver.seed = 1;
    setup.seconds = 5;
    return RunModel(setup).sentences.back();
}

std::string Join(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& p : parts) {
        all += p;
    }
    return all;
}

bool AllValid(const std::vector<std::string>& lines) {
    std::string_view body;
    return std::all_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return ParseSentence(l, body); });
}

TEST(FaultInjector, WithoutFaultsEachSentenceIsOneWriteUnchanged) {
    const std::vector<std::string> second = OneSecond();
    ASSERT_TRUE(AllValid(second));
    CFaultInjector faults(FaultRates{}, 1);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(faults.Apply(second), second);
        EXPECT_EQ(faults.Unplug(), 0);
    }
}

TEST(FaultInjector, EachFaultDoesWhatItSays) {
    const std::vector<std::string> second = OneSecond();
    const std::string clean = Join(second);
    auto with = [](double FaultRates::*rate) {
        FaultRates r;
        r.*rate = 1.0;
        return r;
    };

    // Wrong checksum digits, everything else as it was.
    auto bad = CFaultInjector(with(&FaultRates::badChecksum), 2).Apply(second);
    ASSERT_EQ(bad.size(), second.size());
    for (std::size_t i = 0; i < bad.size(); ++i) {
        std::string_view body;
        EXPECT_FALSE(ParseSentence(bad[i], body)) << bad[i];
        EXPECT_EQ(bad[i].substr(0, bad[i].find('*')), second[i].substr(0, second[i].find('*')));
    }

    // NUL bytes inside each sentence; without them the sentence is whole.
    auto nul = CFaultInjector(with(&FaultRates::nul), 3).Apply(second);
    std::string joined = Join(nul);
    EXPECT_GE(std::count(joined.begin(), joined.end(), '\0'), long(second.size()));
    joined.erase(std::remove(joined.begin(), joined.end(), '\0'), joined.end());
    EXPECT_EQ(joined, clean);

    // Lost bytes: each sentence is 1 to 8 bytes shorter.
    auto lost = CFaultInjector(with(&FaultRates::lostBytes), 4).Apply(second);
    for (std::size_t i = 0; i < lost.size(); ++i) {
        EXPECT_LT(lost[i].size(), second[i].size());
        EXPECT_GE(lost[i].size() + 8, second[i].size());
    }

    // Split: two writes per sentence that join up to the same bytes.
    auto split = CFaultInjector(with(&FaultRates::split), 5).Apply(second);
    EXPECT_EQ(split.size(), 2 * second.size());
    EXPECT_EQ(Join(split), clean);

    // Garbage between sentences: no "$", no NUL, no XON/XOFF; the sentences stay.
    auto noisy = CFaultInjector(with(&FaultRates::garbage), 6).Apply(second);
    ASSERT_EQ(noisy.size(), second.size());
    for (std::size_t i = 0; i < noisy.size(); ++i) {
        const std::size_t dollar = noisy[i].find('$');
        ASSERT_GT(dollar, 0u);
        const std::string noise = noisy[i].substr(0, dollar);
        EXPECT_EQ(noise.find_first_of(std::string("\0\x11\x13", 3)), std::string::npos);
        EXPECT_EQ(noisy[i].substr(dollar), second[i]);
    }

    // An over-long sentence with a valid checksum among the others.
    auto longer = CFaultInjector(with(&FaultRates::longLine), 7).Apply(second);
    ASSERT_EQ(longer.size(), second.size() + 1);
    EXPECT_TRUE(AllValid(longer));
    const auto longest = std::max_element(
        longer.begin(), longer.end(),
        [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    EXPECT_GT(longest->size(), 82u);
    // Now and then one longer than a monitor's line buffer should be.
    CFaultInjector longLines(with(&FaultRates::longLine), 70);
    std::size_t longestOfAll = 0;
    for (int i = 0; i < 100; ++i) {
        for (const std::string& w : longLines.Apply(second)) {
            std::string_view body;
            ASSERT_TRUE(ParseSentence(w, body));
            longestOfAll = std::max(longestOfAll, w.size());
        }
    }
    EXPECT_GT(longestOfAll, 4096u);
    EXPECT_LE(longestOfAll, 9000u);

    // The GSA with 20 commas or more, its checksum valid, the rest untouched.
    auto commas = CFaultInjector(with(&FaultRates::manyCommas), 8).Apply(second);
    ASSERT_EQ(commas.size(), second.size());
    EXPECT_TRUE(AllValid(commas));
    for (std::size_t i = 0; i < commas.size(); ++i) {
        if (commas[i].compare(0, 6, "$GPGSA") == 0) {
            EXPECT_GE(std::count(commas[i].begin(), commas[i].end(), ','), 20);
        } else {
            EXPECT_EQ(commas[i], second[i]);
        }
    }

    // The GSV group loses its last message only.
    auto dropped = CFaultInjector(with(&FaultRates::gsvDrop), 9).Apply(second);
    ASSERT_EQ(dropped.size(), second.size() - 1);
    const auto lastGsv = std::find_if(second.rbegin(), second.rend(), [](const std::string& s) {
        return s.compare(0, 6, "$GPGSV") == 0;
    });
    ASSERT_EQ(lastGsv->compare(0, 10, "$GPGSV,3,3"), 0);
    EXPECT_EQ(std::find(dropped.begin(), dropped.end(), *lastGsv), dropped.end());

    // Unplugging: away for 3 to 6 seconds.
    CFaultInjector unplug(with(&FaultRates::unplug), 10);
    for (int i = 0; i < 20; ++i) {
        const int gone = unplug.Unplug();
        EXPECT_GE(gone, 3);
        EXPECT_LE(gone, 6);
    }
}

TEST(FaultInjector, RatesAreRatesAndTheSeedRepeats) {
    const std::vector<std::string> second = OneSecond();
    FaultRates rates;
    rates.badChecksum = 0.25;
    CFaultInjector a(rates, 77);
    CFaultInjector b(rates, 77);
    int spoiled = 0;
    int total = 0;
    for (int i = 0; i < 400; ++i) {
        const auto writes = a.Apply(second);
        ASSERT_EQ(writes, b.Apply(second));
        for (const std::string& w : writes) {
            std::string_view body;
            spoiled += ParseSentence(w, body) ? 0 : 1;
            ++total;
        }
    }
    EXPECT_NEAR(static_cast<double>(spoiled) / total, 0.25, 0.03);
}

}  // namespace
