#pragma once

#include <cstdint>

#include "../filter/FilterParameters.h"
#include "PropertyHost.h"

// Describes the twelve properties to the host, one registration each, in the descriptors'
// order; the limits editors show the limits the parameters hold now.
void RegisterProperties(const FilterParameters& parameters, PropertyHost& host);

// Marks the modulated properties live (1) or not (0), one partial update each.
void SendLiveUpdates(PropertyHost& host, uint8_t live);
