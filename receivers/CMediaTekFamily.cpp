/*
 * Builds the reset and version query commands through NmeaCommand, and claims received sentence
 * bodies that start with PMTK.
 */
#include "receivers/CMediaTekFamily.h"

#include "receivers/NmeaCommand.h"

std::vector<std::uint8_t> CMediaTekFamily::Reset(ResetKind kind) const {
    switch (kind) {
        case ResetKind::Hot:
            return NmeaCommand("PMTK101");  // *32
        case ResetKind::Warm:
            return NmeaCommand("PMTK102");  // *31
        case ResetKind::Cold:
            return NmeaCommand("PMTK103");  // *30
        case ResetKind::Factory:
            return NmeaCommand("PMTK104");  // *37, full cold start: clears the configuration
    }
    // Reached only by a value outside the kinds above; the empty result holds no command.
    return {};
}

std::vector<std::uint8_t> CMediaTekFamily::Identify() const {
    return NmeaCommand("PMTK605");  // *31
}

// $PMTK705,AXN_2.10_3339_2012072601,5223,PA6H,1.0
bool CMediaTekFamily::RecogniseSentence(std::string_view body, std::string& version) const {
    if (!body.starts_with("PMTK")) {
        return false;
    }
    // Other PMTK sentences still identify the family but leave version untouched. Here the 8
    // characters of "PMTK705," are cut, so "PMTK705,AXN_2.10,5223" gives "Firmware:
    // AXN_2.10,5223".
    if (body.starts_with("PMTK705,")) {
        version = "Firmware: " + std::string(body.substr(8));
    }
    return true;
}
