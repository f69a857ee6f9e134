#pragma once

#include <vector>

#include "FrequencyResponse.h"

namespace response {

// Sets response.highest, .peak, .dcDb and .minus3Hz from the measured bins (magnitudes,
// floor and frequencies set), refining the highest level between bins on impulse, the
// impulse response the bins were taken from.
void FindMarkers(FrequencyResponse& response, const std::vector<double>& impulse);

}  // namespace response
