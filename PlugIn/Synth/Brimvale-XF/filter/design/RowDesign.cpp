/*
 * Instantiates the lane templates at two doubles per vector and picks SSE2 or AVX2 per call;
 * without SSE2 it defines nothing, and SectionDesigner designs sample by sample.
 */
#include "RowDesign.h"

#include "../../vector/ProcessorIndex.h"

#if defined(__SSE2__)
#include "RowDesignLanes.h"

void DesignRowsSse2(const RowDesignJob& job) {
  lanes::DesignRowsIn<Doubles<2>>(job);
}

void TangentsSse2(const double* x, double* out, int32_t count) {
  lanes::TangentsIn<Doubles<2>>(x, out, count);
}

void RootsSse2(const double* q, double* out, int32_t count, int32_t n) {
  lanes::RootsIn<Doubles<2>>(q, out, count, n);
}

void DesignRows(const RowDesignJob& job) {
#if defined(__x86_64__) || defined(__i386__)
  // An ordered comparison, so any index ranked above AVX2 also takes the four-lane entry.
  if (ProcessorIndex() >= ProcessorAvx2) {
    DesignRowsAvx2(job);
    return;
  }
#endif
  DesignRowsSse2(job);
}
#endif
