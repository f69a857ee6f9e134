#pragma once

#include "CascadeKernels.h"

#if defined(__SSE2__)
// PipelinedCascade for three to five sections and one row of taps, with the sections in
// the lanes of SSE2 registers: the same contract and the same bits, for every input.
// Returns false, touching nothing, for another section count.
bool LaneCascade(const CascadeSpan& span, CascadeHistory& history, double& lastOutput);
#endif
