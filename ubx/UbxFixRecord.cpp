/*
 * Turns a decoded UBX fix into the protocol-neutral record, leaving a field unset wherever the fix
 * holds NaN or lacks the time, date or position it needs.
 */
#include "ubx/UbxFixRecord.h"

#include <cmath>

#include "ubx/UbxTime.h"

namespace {

std::optional<double> Known(double value) {
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

}  // namespace

FixRecord ToFixRecord(const UbxFix& fix) {
    FixRecord r;
    r.source = FixRecord::Source::Ubx;
    r.messages.emplace_back(fix.source);
    const std::int64_t day = 86400000;
    if (fix.hasTime) {
        r.utcSeconds = fix.UtcSeconds();
    }
    if (fix.hasTime && fix.hasDate) {
        // Rounds down to midnight before dividing, since plain division would put moments before
        // 1970 a day late: -1 ms gives day -1, 1969-12-31, not day 0.
        const std::int64_t days = (fix.utcMs - (((fix.utcMs % day) + day) % day)) / day;
        CivilFromDays(days, r.year, r.month, r.day);
    }
    r.mode = fix.mode == 3   ? FixRecord::Mode::Fix3D
             : fix.mode == 2 ? FixRecord::Mode::Fix2D
                             : FixRecord::Mode::NoFix;
    if (fix.mode >= 2) {
        r.latitude = Known(fix.latitude);
        r.longitude = Known(fix.longitude);
        r.altitudeMsl = Known(fix.altitudeMsl);
        r.altitudeEllipsoid = Known(fix.altitudeHae);
        // The separation is ellipsoidal minus sea-level height, so it stays unset unless both are
        // known.
        if (r.altitudeMsl && r.altitudeEllipsoid) {
            r.geoidSeparation = *r.altitudeEllipsoid - *r.altitudeMsl;
        }
    }
    r.speed = Known(fix.speed);
    r.course = Known(fix.course);
    r.horizontalAccuracy = Known(fix.horizontalAccuracy);
    r.verticalAccuracy = Known(fix.verticalAccuracy);
    r.used = fix.used;
    r.hdop = Known(fix.hdop);
    r.vdop = Known(fix.vdop);
    r.pdop = Known(fix.pdop);
    return r;
}
