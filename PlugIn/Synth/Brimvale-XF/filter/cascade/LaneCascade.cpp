/*
 * Instantiates the shared lane kernel with two doubles to a vector.
 */
#include "LaneCascade.h"

#if defined(__SSE2__)
#include "LaneKernel.h"

bool LaneCascadeSse2(const CascadeSpan& span, CascadeHistory& history, double& lastOutput) {
  return RunLanes<Doubles<2>, 2>(span, history, lastOutput);
}

#endif
