#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nmea/GnssGsaInfo.h"
#include "nmea/GnssGsvInfo.h"
#include "nmea/GnssRmcInfo.h"
#include "nmea/GsaInfo.h"
#include "nmea/GsvInfo.h"
#include "nmea/IMessageSink.h"
#include "nmea/RmcInfo.h"

// Decoders of the three sentence types the monitor shows. Each first zeroes
// its record, splits the line into fields and fills the record. A GSA or RMC
// has at most 20 fields, a GSV 21 (four satellite blocks and the signal ID of
// NMEA 4.10): a line with one comma more before its "*" is rejected:
// "[Error] : " and the whole line go to the message sink (when given) and the
// record stays zero. They keep no state between calls. The line is 16-bit
// characters or, as the framing keeps it, bytes (each the character of the
// same value): both read alike.

void ParseGsa(std::u16string_view line, GsaInfo& info, IMessageSink* messages);
void ParseGsv(std::u16string_view line, GsvInfo& info, IMessageSink* messages);
void ParseRmc(std::u16string_view line, RmcInfo& info, IMessageSink* messages);

// The same, filling with one split also what the sentence says for the sky of
// all constellations; false when the line was rejected (the records zero).
// DecodeGsa fills info only when want (if given) accepts the decoded gnss,
// DecodeGsv only when info is given.
using GsaFilter = bool (*)(const GnssGsaInfo&);
bool DecodeGsa(std::u16string_view line, GsaInfo& info, GnssGsaInfo& gnss,
               IMessageSink* messages, GsaFilter want = nullptr);
bool DecodeGsa(std::string_view line, GsaInfo& info, GnssGsaInfo& gnss, IMessageSink* messages,
               GsaFilter want = nullptr);
bool DecodeGsv(std::u16string_view line, GsvInfo* info, GnssGsvInfo& gnss,
               IMessageSink* messages);
bool DecodeGsv(std::string_view line, GsvInfo* info, GnssGsvInfo& gnss, IMessageSink* messages);
// Quectel's $PQGSV: a GSV with one field more, the system ID after the
// signal ID (gnss.systemId); no GPS record, and no message for a line with
// too many fields (false then).
bool DecodeQuectelGsv(std::u16string_view line, GnssGsvInfo& gnss);
bool DecodeQuectelGsv(std::string_view line, GnssGsvInfo& gnss);
bool DecodeRmc(std::u16string_view line, RmcInfo& info, GnssRmcInfo& gnss,
               IMessageSink* messages);
bool DecodeRmc(std::string_view line, RmcInfo& info, GnssRmcInfo& gnss, IMessageSink* messages);

// Only the field count of a GSV line: false, with the message, when it has
// more fields than a GSV may have.
bool CheckGsvFields(std::u16string_view line, IMessageSink* messages);
bool CheckGsvFields(std::string_view line, IMessageSink* messages);

// What the pipeline needs of a sentence itself when its sink reads none of
// the records (it only counts the calls): each refuses a line with too many
// fields as the decoder above does, with the same message, and fills only
//  - CheckFields: nothing (a GSA or RMC at most maxFields fields);
//  - DecodeGsvSignal: gnss.signalId, as DecodeGsv would (the default when refused);
//  - DecodeGsaSystem: gnss.systemId and gnss.number up to the first one not
//    0 (the rest 0), which say as DecodeGsa's whether it is of the GPS system;
//  - DecodeRmcFix: the time of gnss, and of info the status and the position.
bool CheckFields(std::string_view line, IMessageSink* messages, int maxFields = 20);
bool DecodeGsvSignal(std::string_view line, GnssGsvInfo& gnss, IMessageSink* messages);
bool DecodeGsaSystem(std::string_view line, GnssGsaInfo& gnss, IMessageSink* messages);
bool DecodeRmcFix(std::string_view line, RmcInfo& info, GnssRmcInfo& gnss, IMessageSink* messages);

// The message number of a $GPGSV line: the digit at position 9, 0 when the
// line is shorter than 10 characters or that character is no digit.
int GetGsvMessageNumber(std::u16string_view line);
int GetGsvMessageNumber(std::string_view line);
