#pragma once

// What a GSV sentence of any talker says beyond its GsvInfo: the numbers as
// sent (above 255 too), which fields were empty, and the NMEA 4.10 signal ID.
// $GAGSV,2,1,07,36,76,149,45,09,47,142,50,04,40,062,35,11,26,120,44,7*73
struct GnssGsvInfo {
    struct Satellite {
        int number = 0;      // the NMEA satellite number; 0 for an empty field
        int elevation = -1;  // degrees; -1 for an empty field
        int azimuth = -1;    // degrees; -1 for an empty field
        int snr = -1;        // dB-Hz; -1 for an empty field (not tracked)

        bool operator==(const Satellite&) const = default;
    };

    int numMessages = 0;
    int messageNumber = 0;
    int satellitesInView = 0;
    Satellite sat[4] = {};
    int count = 0;      // satellite blocks in the sentence, 0 to 4
    // The last field after whole blocks when it is one hexadecimal digit (the
    // signal ID of NMEA 4.10); kNoSignalId when the sentence has no such
    // field, kEmptySignalId when it is empty (a receiver's second band left
    // unnamed, or a trailing comma). Any other text there is a satellite's.
    static constexpr int kNoSignalId = -1;
    static constexpr int kEmptySignalId = -2;
    int signalId = kNoSignalId;
    // Of Quectel's $PQGSV only: the NMEA 4.11 system ID after the signal ID
    // (1 GPS ... 6 NavIC); 0 for every other GSV.
    int systemId = 0;

    bool operator==(const GnssGsvInfo&) const = default;
};
