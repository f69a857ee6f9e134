// Built with -mavx2 (and never -mfma): only code of internal linkage here besides the
// entry, so that nothing of this file can stand in for a baseline caller's function at link
// time.

#include "LaneCascade.h"

#if defined(__SSE2__)
#include "LaneKernel.h"

bool LaneCascadeAvx2(const CascadeSpan& span, CascadeHistory& history, double& lastOutput) {
  return RunLanes<Doubles<4>, 2>(span, history, lastOutput);
}

#endif
