/*
 * Turns a session state into a string literal, which the caller must not free.
 */
#include "session/SessionState.h"

const char* SessionStateName(SessionState state) {
    switch (state) {
        case SessionState::Closed:
            return "closed";
        case SessionState::Speed:
            return "searching the speed";
        case SessionState::Identifying:
            return "identifying the receiver";
        case SessionState::Ready:
            return "ready";
        case SessionState::Gone:
            return "device gone";
        case SessionState::GaveUp:
            return "given up";
    }
    // Reached only by a value outside the enumerators; the result is then empty, not null.
    return "";
}
