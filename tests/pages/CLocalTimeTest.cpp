#include "platform/CLocalTime.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace {

// The C library's local time, not UTC: in a zone five hours east of UTC the
// hour is five ahead.
TEST(CLocalTime, IsTheLocalTimeOfDay) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "<+05>-5", 1);
    tzset();
    // A try that straddles a second cannot be judged; three in a row can only
    // mean that Now is slow.
    bool judged = false;
    for (int attempt = 0; attempt < 3 && !judged; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const CLocalTime now = CLocalTime::Now();
        if (std::time(nullptr) != before) {
            continue;
        }
        judged = true;
        std::tm utc{};
        gmtime_r(&before, &utc);
        EXPECT_EQ(now.Hour(), (utc.tm_hour + 5) % 24);
        EXPECT_EQ(now.Minute(), utc.tm_min);
        EXPECT_EQ(now.Second(), utc.tm_sec);
    }
    EXPECT_TRUE(judged) << "every try straddled a second";
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
