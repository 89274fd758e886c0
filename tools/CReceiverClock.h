#pragma once

#include <cstdint>

class CSentencePipeline;

// The receiver's time as the sky's clock, for input read faster than it was
// received: milliseconds from the time of the latest RMC (of any talker),
// counted on over midnight; 0 before the first RMC with a time.
class CReceiverClock {
public:
    explicit CReceiverClock(const CSentencePipeline& pipeline) : m_pipeline(pipeline) {}

    std::int64_t Now();

private:
    const CSentencePipeline& m_pipeline;
    std::int64_t m_nLastOfDay = -1;
    std::int64_t m_nDays = 0;
};
