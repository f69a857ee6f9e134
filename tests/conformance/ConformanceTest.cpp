/*
 * Runs the shared conformance scenarios without an `around` hook, as one test for each matrix
 * case, one for each seed and one for the lifecycle, so a failure names its case.
 */
#include <gtest/gtest.h>

#include "ConformanceRuns.h"

namespace {

using conformance::MatrixCase;

class RatesBlocksAndFormats : public testing::TestWithParam<MatrixCase> {};

TEST_P(RatesBlocksAndFormats, GiveFiniteOutputIdenticalToTheReference) {
  conformance::RunMatrixCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Matrix, RatesBlocksAndFormats,
                         testing::ValuesIn(conformance::MatrixCases()));

class RandomSession : public testing::TestWithParam<uint32_t> {};

TEST_P(RandomSession, RandomLengthsAndPropertyChangesStayFiniteAndExact) {
  conformance::RunRandomSession(GetParam(), 2000);
}

// The end is excluded, so the seeds are 100 to 103.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomSession, testing::Range(100u, 104u));

TEST(Lifecycle, StartStopRestartPinTypeChangesAndDestructionWhileRunning) {
  conformance::RunLifecycle();
}

}  // namespace
