#pragma once

#include "fix/FixRecord.h"

// Where the fix of each navigation epoch goes, as soon as its epoch is known
// to be complete.
class IFixSink {
public:
    virtual ~IFixSink() = default;
    virtual void OnFix(const FixRecord& fix) = 0;
};
