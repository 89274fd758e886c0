#pragma once

// Where a receiver session stands.
enum class SessionState {
    Closed,       // the port is not open
    Speed,        // open, trying the speeds in turn
    Identifying,  // open at its speed, asking the receiver's family
    Ready,        // the speed and the family are known
    Gone,         // the device went away; opened again when it is back
    GaveUp,       // no valid sentence at any speed, or closed while preparing
};

// "closed", "searching the speed", ..., for progress lines.
const char* SessionStateName(SessionState state);
