#pragma once

// What the suites that check the decoders against gpsd's .chk files share:
// the rules that name each difference gpsd's policy makes, the line that
// tells per log what was compared and how often each rule was used, and the
// tests' names of the logs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

// A difference between gpsd's reports and ours, by name, and why it is one.
template <class Rule>
struct ChkRule {
    Rule rule;
    const char* name;
    const char* reason;
};

template <class Rule, std::size_t N>
const ChkRule<Rule>& FindRule(const ChkRule<Rule> (&rules)[N], Rule rule) {
    return *std::find_if(std::begin(rules), std::end(rules),
                         [rule](const ChkRule<Rule>& r) { return r.rule == rule; });
}

// "[ COMPARED ] LOG: kind=count; ... rules: Name=count ..." (the rules used).
template <class Rule, std::size_t N>
void PrintCompared(const std::string& log, const std::map<std::string, int>& compared,
                   const std::map<Rule, int>& uses, const ChkRule<Rule> (&rules)[N]) {
    std::ostringstream report;
    for (const auto& [kind, count] : compared) {
        report << " " << kind << "=" << count << ";";
    }
    report << " rules:";
    for (const auto& [rule, count] : uses) {
        if (count > 0) {
            report << " " << FindRule(rules, rule).name << "=" << count;
        }
    }
    std::cout << "[ COMPARED ] " << log << ":" << report.str() << "\n";
}

// A log's test: its file name without ".log", letters and digits kept,
// anything else '_'.
inline std::string ChkLogTestName(const testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param.substr(0, info.param.size() - 4)) {
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    }
    return name;
}
