#pragma once

#include <cstdint>
#include <string>

#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"
#include "nmea/IMessageSink.h"
#include "nmea/RmcInfo.h"

// Decoders of the three sentence types the monitor shows. Each first zeroes
// its record, splits the line into at most 20 fields and fills the record.
// A line with a 20th comma before its "*" is rejected: "[Error] : " and the
// whole line go to the message sink (when given) and the record stays zero.
// They keep no state between calls.

void ParseGsa(const std::u16string& line, GsaInfo& info, IMessageSink* messages);
void ParseGsv(const std::u16string& line, GsvInfo& info, IMessageSink* messages);
void ParseRmc(const std::u16string& line, RmcInfo& info, IMessageSink* messages);

// The message number of a $GPGSV line: the digit at position 9, 0 when the
// line is shorter than 10 characters or that character is no digit.
int GetGsvMessageNumber(const std::u16string& line);
