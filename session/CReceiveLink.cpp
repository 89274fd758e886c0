/*
 * Turns the pipeline's verdict on its last line or frame into a count and, where needed, a
 * flow-control change.
 */
#include "session/CReceiveLink.h"

#include "nmea/CSentencePipeline.h"
#include "serial/CGpsPort.h"

bool CReceiveLink::TellsSpeed(const CSentencePipeline& pipeline, std::u16string_view line) {
    return pipeline.LastChecksumOk() && !line.empty() &&
           (line[0] == u'$' || pipeline.LastWasUbx());
}

void CReceiveLink::OnReceived(const CSentencePipeline& pipeline, CGpsPort* port, double now) {
    const bool ok = pipeline.LastChecksumOk();
    if (pipeline.LastWasUbx()) {
        // Once flow control is off, later frames skip the call; a failed switch is tried again.
        if (ok && port != nullptr && port->XonXoff()) {
            port->SetXonXoff(false);
        }
        m_counters.OnFrame(ok, now);
    } else {
        m_counters.OnLine(ok, now);
    }
}
