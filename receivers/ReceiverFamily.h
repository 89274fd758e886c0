#pragma once

#include <optional>
#include <string_view>

// The receiver families the monitor knows, and the four resets every one of
// them offers.
enum class ReceiverFamily { Sirf, MediaTek, Ublox };
enum class ResetKind { Hot, Warm, Cold, Factory };

// "Hot", "Warm", "Cold", "Factory": the reset list's texts.
const char* ResetKindName(ResetKind kind);

// The name shown to the user: "SiRF", "MediaTek", "u-blox".
std::string_view FamilyName(ReceiverFamily family);

// The word on the command line: "sirf", "mtk", "ublox".
std::string_view FamilyWord(ReceiverFamily family);
std::optional<ReceiverFamily> FamilyFromWord(std::string_view word);

inline constexpr ReceiverFamily kAllFamilies[] = {ReceiverFamily::Sirf, ReceiverFamily::MediaTek,
                                                   ReceiverFamily::Ublox};
inline constexpr ResetKind kAllResets[] = {ResetKind::Hot, ResetKind::Warm, ResetKind::Cold,
                                           ResetKind::Factory};
