#pragma once

// The constellations the simulated receiver can track, in the order it
// reports them.
enum class SimSystem {
    Gps,
    Glonass,
    Galileo,
    BeiDou,
};

inline constexpr SimSystem kSimSystems[] = {SimSystem::Gps, SimSystem::Glonass, SimSystem::Galileo,
                                            SimSystem::BeiDou};
