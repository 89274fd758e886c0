/*
 * Turns one second's finished sentences into a list of writes, damaged at random by the configured
 * rates. Faults that need whole sentences work on the list of lines first; then each line, an
 * inserted long one included, passes through the byte-level faults in turn, so one line can
 * collect several. All draws come from one generator, so the order of calls, Unplug included,
 * decides which faults a seed gives.
 */
#include "sim/CFaultInjector.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "sim/NmeaText.h"

namespace {

bool IsGsv(const std::string& line) {
    return line.size() > 7 && line.compare(3, 4, "GSV,") == 0;
}

bool IsGsa(const std::string& line) {
    return line.size() > 7 && line.compare(3, 4, "GSA,") == 0;
}

// A GSV that starts its group: message number 1 ("$xxGSV,n,1,").
bool StartsGsvGroup(const std::string& line) {
    // Index 7 is where the message count begins, so this finds the comma that ends it: in
    // "$GPGSV,3,1,11" that is index 8, and ",1,." is not needed beyond the three characters ",1,".
    const std::size_t second = line.find(',', 7);
    return second != std::string::npos && line.compare(second, 3, ",1,") == 0;
}

}  // namespace

CFaultInjector::CFaultInjector(const FaultRates& rates, std::uint64_t seed, int fewestCommas)
    : m_rates(rates), m_random(seed ^ 0x5DEECE66Dull), m_nFewestCommas(fewestCommas) {}

int CFaultInjector::Unplug() {
    return m_random.Chance(m_rates.unplug) ? m_random.Range(3, 6) : 0;
}

std::vector<std::string> CFaultInjector::Apply(std::vector<std::string> lines) {
    if (m_rates.gsvDrop > 0.0) {
        DropLastGsv(lines);
    }
    if (m_random.Chance(m_rates.manyCommas)) {
        AddCommas(lines);
    }
    if (m_random.Chance(m_rates.longLine)) {
        AddLongLine(lines);
    }
    std::vector<std::string> writes;
    writes.reserve(lines.size());
    for (std::string& line : lines) {
        // Comes before the faults that shift or remove bytes, while the "*hh" is still in place to
        // be found.
        if (m_random.Chance(m_rates.badChecksum)) {
            SpoilChecksum(line);
        }
        if (m_random.Chance(m_rates.nul) && line.size() > 1) {
            // From 1 on, so the NULs never come before the line's first character.
            const auto at = static_cast<std::size_t>(m_random.Range(1, int(line.size()) - 1));
            line.insert(at, static_cast<std::size_t>(m_random.Range(1, 3)), '\0');
        }
        if (m_random.Chance(m_rates.lostBytes) && !line.empty()) {
            const auto at = static_cast<std::size_t>(m_random.Range(0, int(line.size()) - 1));
            // Near the end fewer bytes go, as erase stops at the end of the string; losing the
            // line's end makes it run into the next one.
            line.erase(at, static_cast<std::size_t>(m_random.Range(1, 8)));
        }
        if (m_random.Chance(m_rates.garbage)) {
            line.insert(0, Garbage());
        }
        if (m_random.Chance(m_rates.split) && line.size() > 1) {
            // The range leaves at least one byte in each half.
            const auto at = static_cast<std::size_t>(m_random.Range(1, int(line.size()) - 1));
            writes.push_back(line.substr(0, at));
            writes.push_back(line.substr(at));
        } else {
            writes.push_back(std::move(line));
        }
    }
    return writes;
}

// Each GSV group (of each talker and band) loses its last message by chance.
void CFaultInjector::DropLastGsv(std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i;
        // The first line is taken even though it starts a group; a later start ends the run. With
        // messages 1, 2, 3 and then another 1, end - i is 3 and only message 3 can go. A group of
        // one message stays whole.
        while (end < lines.size() && IsGsv(lines[end]) &&
               (end == i || !StartsGsvGroup(lines[end]))) {
            ++end;
        }
        if (end - i >= 2 && m_random.Chance(m_rates.gsvDrop)) {
            lines.erase(lines.begin() + static_cast<long>(end) - 1);
            --end;
        }
        // A line that is no GSV leaves end at i, so step past it or the loop would never finish.
        i = end > i ? end : i + 1;
    }
}

void CFaultInjector::AddCommas(std::vector<std::string>& lines) {
    auto it = std::find_if(lines.begin(), lines.end(), IsGsa);
    if (it == lines.end()) {
        return;
    }
    std::string_view body;
    if (!ParseSentence(*it, body)) {
        return;
    }
    const int commas = static_cast<int>(std::count(body.begin(), body.end(), ','));
    // A GSA with 17 commas and a minimum of 20 gets 3 to 7 more; one that already has enough gets
    // none.
    const int wanted = m_random.Range(m_nFewestCommas, m_nFewestCommas + 4);
    std::string longer(body);
    longer.append(static_cast<std::size_t>(std::max(0, wanted - commas)), ',');
    *it = MakeSentence(longer);
}

void CFaultInjector::AddLongLine(std::vector<std::string>& lines) {
    static const char kText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-:";
    // Mostly a few hundred characters; now and then longer than any line
    // buffer a monitor should keep.
    const int length = m_random.Chance(0.1) ? m_random.Range(4000, 9000) : m_random.Range(83, 1500);
    std::string body = "PSRFTXT,";
    // "$", body, "*hh", CR LF: the whole line is `length` characters long.
    while (static_cast<int>(body.size()) + 6 < length) {
        // The array's size counts its closing NUL, so the last usable index is size - 2.
        body += kText[m_random.Range(0, sizeof kText - 2)];
    }
    const auto at = static_cast<long>(m_random.Range(0, static_cast<int>(lines.size())));
    lines.insert(lines.begin() + at, MakeSentence(body));
}

void CFaultInjector::SpoilChecksum(std::string& line) {
    const std::size_t star = line.rfind('*');
    if (star == std::string::npos || star + 3 > line.size()) {
        return;
    }
    unsigned value = 0;
    if (std::sscanf(line.c_str() + star + 1, "%2x", &value) != 1) {
        return;
    }
    char digits[3];
    // XOR with a nonzero byte always changes the value: 4A with 01 gives 4B.
    std::snprintf(digits, sizeof digits, "%02X", (value ^ m_random.Range(1, 255)) & 0xFF);
    line[star + 1] = digits[0];
    line[star + 2] = digits[1];
}

std::string CFaultInjector::Garbage() {
    std::string noise;
    const int n = m_random.Range(1, 40);
    // Counts only the bytes kept, so a refused one is drawn again; CR and LF may occur, and the
    // noise can break into lines itself.
    while (static_cast<int>(noise.size()) < n) {
        const char c = static_cast<char>(m_random.Range(1, 255));
        // "$" would start a sentence, NUL is a fault of its own, and DC1/DC3
        // would be taken by the tty as flow control.
        if (c != '$' && c != '\x11' && c != '\x13') {
            noise += c;
        }
    }
    return noise;
}
