#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ttff/TtffPairs.h"
#include "ttff/TtffRun.h"

// The runs of receivers measured beside a reference, handed on (to a CSV
// file) with their partner: a receiver's run waits until the reference's run
// of the same number has ended, so that its difference from it is known. The
// reference's own runs, and every run when there is no reference, are handed
// on as they end.
class CRunPairing {
public:
    using Write = std::function<void(const std::string& port, const TtffRun& run,
                                     const TtffPairedRun& pair)>;

    // reference: the reference's port; empty: none.
    explicit CRunPairing(std::string reference = {}) : m_reference(std::move(reference)) {}

    void Finished(const std::string& port, const TtffRun& run, const Write& write);
    // No reference to pair with (it could not be opened): every run is
    // handed on as it ends.
    void Disable() { m_reference.clear(); }
    // Hands on what waits still: the reference never ran that far.
    void Flush(const Write& write);
    const std::string& Reference() const { return m_reference; }

private:
    void WriteOne(const std::pair<std::string, TtffRun>& w, const Write& write) const;

    std::string m_reference;
    std::vector<TtffRun> m_referenceRuns;
    std::vector<std::pair<std::string, TtffRun>> m_waiting;
};
