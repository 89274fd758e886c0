#pragma once

#include <vector>

#include "ttff/CTtffCampaign.h"

// Held campaigns on receivers side by side (CTtffCampaign::SetHeld): once
// every one of them under way has ended its run and held its fix, all reset
// at once. A campaign waiting for its port, or ended, holds nobody.
void ResetTogether(const std::vector<CTtffCampaign*>& campaigns);
