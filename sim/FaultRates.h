#pragma once

// How often each fault of a bad line or a bad receiver is put into the
// stream, as a probability from 0 to 1.
struct FaultRates {
    double badChecksum = 0.0;  // per sentence: wrong checksum digits
    double lostBytes = 0.0;    // per sentence: a run of 1 to 8 bytes lost
    double split = 0.0;        // per sentence: written in two parts, split at a random point
    double nul = 0.0;          // per sentence: 1 to 3 NUL bytes inside it
    double garbage = 0.0;      // per sentence: 1 to 40 bytes of line noise before it
    double longLine = 0.0;     // per second: an over-long sentence (83 to 9000 characters)
    double manyCommas = 0.0;   // per second: the GSA sentence with 20 to 24 commas
    double gsvDrop = 0.0;      // per GSV group of two or more: its last message lost
    double unplug = 0.0;       // per second: the device goes away for a few seconds

    bool Any() const {
        return badChecksum > 0 || lostBytes > 0 || split > 0 || nul > 0 || garbage > 0 ||
               longLine > 0 || manyCommas > 0 || gsvDrop > 0 || unplug > 0;
    }
};
