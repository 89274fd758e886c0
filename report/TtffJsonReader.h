#pragma once

#include <string>
#include <vector>

#include "report/ReceiverRuns.h"
#include "ttff/TtffRun.h"

// Reads back the TTFF JSON export ({"campaigns":[{"port":..,"runs":[..]}],..})
// into the runs the CSV of the same campaign gives. The text must be strict
// JSON in UTF-8; "\u00XX" gives back the byte the export escaped. A run needs
// "run" and "result"; every other field may be missing or null (unknown), and
// fields it does not know are passed over. False, with a one-line reason,
// for anything else: a syntax error, a field of the wrong type, a number out
// of range, or a document with no campaign or more than one.
// A document of several campaigns (several receivers) gives the one whose
// "port" is `only`; with `only` empty it is refused, naming them (see
// OneReceiverError). `ports` gets every campaign's port.
bool ReadTtffJson(const std::string& text, std::vector<TtffRun>& runs, std::string& port,
                  std::string& error, const std::string& only, std::vector<std::string>& ports);
bool ReadTtffJson(const std::string& text, std::vector<TtffRun>& runs, std::string& port,
                  std::string& error);
// Every campaign of the document, one per receiver, each with the "reference"
// it names; false, with the reason, as above, and for two campaigns of one
// receiver.
bool ReadTtffJsonReceivers(const std::string& text, std::vector<ReceiverRuns>& receivers,
                           std::string& error);

// True when the text looks like JSON (its first non-blank character is '{' or
// '['), which a TTFF CSV never does.
bool LooksLikeJson(const std::string& text);
