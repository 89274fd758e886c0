#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fix/FixRecord.h"
#include "fix/IFixSink.h"
#include "nmea/FixSentence.h"

// Joins the fix sentences of a receiver (GGA, RMC, GSA, GST, VTG, GNS, GLL and
// ZDA of any talker) into one FixRecord per navigation epoch and hands each to the sink.
//
// An epoch is the run of fix sentences with one UTC time (GSA and VTG carry
// none and belong to the epoch they come in). It ends when a sentence brings
// another time, or, in a stream without times (a receiver without a fix
// often leaves them empty), when a sentence of a talker and type the epoch
// already holds comes again (a GSA never does: there is one per
// constellation). So that a fix is not held back until the next epoch
// begins, the stream learns from each epoch that ended so which sentence
// ended it (its talker and type, and how many of them the epoch held) and
// hands the next epoch on as soon as that sentence has come. A sentence of
// that epoch's time that comes after it is left out, and the ending is
// learnt again.
//
// Another protocol's navigation message (UBX) comes in whole through
// OnRecord: an NMEA epoch still open goes out before it.
class CFixStream {
public:
    // An epoch ends after this many sentences at the latest, so that a stream
    // that never ends one cannot grow memory without bound.
    static constexpr std::size_t kMaxSentences = 64;

    explicit CFixStream(IFixSink& sink) : m_sink(sink) {}

    // A received line, as its bytes; every line that is no fix sentence with
    // a good checksum is passed over.
    void OnLine(std::string_view line);
    // A decoded fix sentence.
    void OnSentence(const FixSentence& sentence);
    // The fix of a whole epoch from a binary navigation message; its climb
    // is worked out from the fix before when the message has none.
    void OnRecord(FixRecord fix);
    // The input has ended: the epoch open goes out.
    void Flush();
    // Forgets the epoch open, what was learnt of the epochs and the last fix
    // (another receiver, another stream).
    void Clear();

    // The sentences of one epoch as one record (no climb: that needs the
    // epoch before).
    static FixRecord Join(const std::vector<FixSentence>& sentences);

private:
    struct Ending {
        std::string key;     // talker and type, "GNGSA"
        std::size_t count;   // how many of them the epoch held
    };

    bool HasNavigation() const;
    void Emit();
    std::size_t CountOf(const std::string& key) const;
    void FillClimb(FixRecord& fix) const;

    IFixSink& m_sink;
    std::vector<FixSentence> m_sentences;  // of the epoch open
    std::vector<std::string> m_keys;       // theirs, in order
    std::optional<double> m_epochTime;
    std::optional<Ending> m_ending;        // learnt from the epochs so far
    std::optional<double> m_emittedTime;   // of an epoch handed on at its ending sentence
    std::optional<FixRecord> m_previous;   // the fix last handed on
};
