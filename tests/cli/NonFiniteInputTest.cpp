// NaN and infinities in an input file: taken as 0 and counted, in every pin format, never
// a burst of whatever an integer cast of a NaN happens to give.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "CommandLineFixture.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;
using testing::HasSubstr;

TEST_F(CommandLine, NonFiniteInputSamplesAreTakenAsZeroInEveryPinFormat) {
  std::vector<double> clean = Noise(20000, 0.5, 5);
  clean[3000] = 0.0;
  clean[15000] = 0.0;
  std::vector<double> dirty = clean;
  dirty[3000] = std::numeric_limits<double>::quiet_NaN();
  dirty[15000] = std::numeric_limits<double>::infinity();
  Write("clean.wav", 1, 48000, clean, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  Write("dirty.wav", 1, 48000, dirty, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  for (const char* pins : {"double", "float", "int32", "int16"}) {
    SCOPED_TRACE(pins);
    const std::string common =
        std::string(" --quiet --set q=4 --set cutoff=3000 --pin-format ") + pins;
    ASSERT_EQ(0, Run("apply " + Quoted("clean.wav") + " " + Quoted("clean-out.wav") + common)
                     .status);
    const Result dirtyRun =
        Run("apply " + Quoted("dirty.wav") + " " + Quoted("dirty-out.wav") + common);
    ASSERT_EQ(0, dirtyRun.status) << dirtyRun.err;
    EXPECT_THAT(dirtyRun.err, HasSubstr("2 non-finite input samples taken as 0"));
    EXPECT_EQ(Read("clean-out.wav"), Read("dirty-out.wav"));
  }
}

}  // namespace
