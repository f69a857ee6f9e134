#pragma once

#include <cstdint>

#include "DefaultProps.h"
#include "HostCallback.h"
#include "ZelEffect.h"

// The library's only exported symbols, looked up by name by the host.
extern "C" {

// Creates an instance; the constructor already calls back (code 11) before this returns.
// An allocation failure propagates as std::bad_alloc with nothing left allocated.
ZelEffect* LoadEffect(HostCallback callback, int32_t hostParam1, int32_t hostParam2);

// Destroys an instance made by LoadEffect, running or not; null is allowed. Always 1.
int32_t UnLoadEffect(ZelEffect* effect);

// name: at least 12 bytes; value: one integer; props may be null.
void ZelQuarDefProps(char* name, int32_t* value, DefaultProps* props);

using LoadEffectFunction = ZelEffect* (*)(HostCallback, int32_t, int32_t);
using UnLoadEffectFunction = int32_t (*)(ZelEffect*);
using ZelQuarDefPropsFunction = void (*)(char*, int32_t*, DefaultProps*);
}
