/*
 * The first pass gives up at the first campaign not ready, before any is reset; the second calls
 * ResetNow on the whole list.
 */
#include "ttff/CampaignGroup.h"

void ResetTogether(const std::vector<CTtffCampaign*>& campaigns) {
    bool ready = false;
    for (const CTtffCampaign* c : campaigns) {
        if (!c->Active() || c->GetState() == CTtffCampaign::State::WaitingForPort) {
            continue;
        }
        if (!c->ReadyForReset()) {
            return;
        }
        ready = true;
    }
    if (ready) {
        for (CTtffCampaign* c : campaigns) {
            c->ResetNow();
        }
    }
}
