#pragma once

#include <cstdint>

#include "PropertyFields.h"

// Describes the twelve properties to the host, one registration each, in the descriptors'
// order; the limits editors show the limits the fields hold now.
void RegisterProperties(const PropertyFields& fields, PropertyHost& host);

// Marks the modulated properties live (1) or not (0), one partial update each.
void SendLiveUpdates(PropertyHost& host, uint8_t live);
