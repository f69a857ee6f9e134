// RowDesign.h's AVX2 entries. This file alone is built with -mavx2 (never FMA); it is
// entered only when the processor index says AVX2 is there.

#include "RowDesignLanes.h"

void DesignRowsAvx2(const RowDesignJob& job) {
  lanes::DesignRowsIn<Doubles<4>>(job);
}

void TangentsAvx2(const double* x, double* out, int32_t count) {
  lanes::TangentsIn<Doubles<4>>(x, out, count);
}

void RootsAvx2(const double* q, double* out, int32_t count, int32_t n) {
  lanes::RootsIn<Doubles<4>>(q, out, count, n);
}
