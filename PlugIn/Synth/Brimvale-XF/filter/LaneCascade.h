#pragma once

#include "CascadeKernels.h"

#if defined(__SSE2__)
// PipelinedCascade for five sections and one row of taps, with the sections in the lanes
// of SSE2 registers: the same contract and the same bits, for every input.
void LaneCascadeFiveSections(const CascadeSpan& span, CascadeHistory& history, double& lastOutput);
#endif
