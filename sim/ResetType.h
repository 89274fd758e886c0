#pragma once

// What a $PSRF104 reset clears, from least to most: a hot start keeps
// everything, a warm start loses the ephemeris, a cold start the almanac too,
// a factory reset every stored setting.
enum class ResetType { Hot, Warm, Cold, Factory };
