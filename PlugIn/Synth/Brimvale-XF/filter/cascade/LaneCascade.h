#pragma once

#include "CascadeKernels.h"

// PipelinedCascade for one row of taps with the sections in vector lanes: the same contract
// and the same bits, for every input. Each returns false, touching nothing, for a section
// count it does not take.
#if defined(__SSE2__)
// Two to five sections in the lanes of SSE2 registers, two a register.
bool LaneCascadeSse2(const CascadeSpan& span, CascadeHistory& history, double& lastOutput);
// Two to five sections in AVX2 registers, four a register (never FMA). Only to be called
// when ProcessorIndex() >= ProcessorAvx2.
bool LaneCascadeAvx2(const CascadeSpan& span, CascadeHistory& history, double& lastOutput);
#endif
