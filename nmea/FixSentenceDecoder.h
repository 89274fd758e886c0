#pragma once

#include <string_view>

#include "nmea/FixSentence.h"

// Decodes a received line (its bytes, with or without its line ending) that
// is a GGA, RMC, GSA, GST or VTG sentence of any talker and whose checksum
// holds. Returns false, out untouched, for every other line: another type, a
// proprietary sentence ("$P..."), a bad or missing checksum, more fields
// than such a sentence has. Shows no message: the pages' decoders speak for
// the lines they take.
bool DecodeFixSentence(std::string_view line, FixSentence& out);
