#pragma once

#include <cstdint>
#include <optional>

#include "../filter/FilterParameters.h"
#include "PropertyHost.h"

// The get, set and step rules of the properties, on the parameters they store into. The pin type
// and the order, whose changes are the instance's own work, are decided here and carried out by it.
// Hosts' value buffers carry no alignment promise; values go in and out through memcpy.

// GetProperty for every property but the pin type: 1 with the value written, 0 for an id
// that is no such property or a null buffer.
int32_t ReadProperty(const FilterParameters& parameters, int32_t id, void* buffer);

// SetProperty for the switches, values, ranges, mix and feedback: stores the clamped
// request and announces it. A null buffer, an unknown id, the pin type and the order are
// left alone.
void WriteProperty(FilterParameters& parameters, PropertyHost& host, int32_t id, void* buffer);

// StepProperty: the proposal for the order, mix or feedback (1), or nothing (0).
int32_t StepProperty(FilterParameters& parameters, int32_t selector1, int32_t selector2, int32_t id,
                     double* value);

// The order a request asks for, even and within 2 … MaximumOrder; nothing when it asks for
// the order in force (sectionsExist false: a rebuild failed, and the same order is taken).
std::optional<int32_t> OrderChange(int32_t requested, int32_t current, bool sectionsExist);

// Values and limits as a new instance has them.
void SetDefaults(FilterParameters& parameters);
