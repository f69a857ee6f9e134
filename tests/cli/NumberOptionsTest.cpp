// Whole-number options read as the user wrote them, in decimal: a leading zero makes no
// octal number ("044100" is not 18496 Hz, "010" not eight, "09" not a fault).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CommandLineFixture.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;
using testing::HasSubstr;

// Values that octal would read otherwise, each run where the difference shows.
TEST_F(CommandLine, WholeNumbersWithLeadingZerosReadInDecimal) {
  Write("in.wav", 1, 48000, Noise(1000, 0.5, 1));
  const std::string apply = "apply -q " + Quoted("in.wav") + " " + Quoted("out.wav");
  // Octal 15 is shorter than the float pins' shortest block; 14 no resolution; 9 no number.
  for (const char* options :
       {"--pin-format float --block 017", "--resolution 016", "--threads 09", "--block 00512"}) {
    const Result result = Run(apply + " " + options);
    EXPECT_EQ(0, result.status) << options << ": " << result.err;
  }

  ASSERT_EQ(0, Run("generate -q " + Quoted("g.wav") +
                   " --seconds 0.01 --rate 044100 "
                   "--channels 010")
                   .status);
  SF_INFO info{};
  Read("g.wav", &info);
  EXPECT_EQ(44100, info.samplerate);
  EXPECT_EQ(10, info.channels);

  // Octal 56 is below the shortest length.
  const Result response = Run("response --rate 096000 --length 070");
  EXPECT_EQ(0, response.status) << response.err;
  EXPECT_THAT(response.out, HasSubstr("response at 96000 Hz"));
}

// The sign stays, hexadecimal stays hexadecimal, and what is no number is still refused.
TEST_F(CommandLine, OtherWholeNumberFormsReadAsBefore) {
  Write("in.wav", 1, 48000, Noise(1000, 0.5, 1));
  const std::string apply = "apply -q " + Quoted("in.wav") + " " + Quoted("out.wav");
  EXPECT_EQ(0, Run(apply + " --block 0x200").status);
  EXPECT_EQ(0, Run(apply + " --block +0512").status);
  for (const char* value : {"-01", "0b11", "1e3", "0", "00", ""}) {
    const Result result = Run(apply + " --block '" + value + "'");
    EXPECT_EQ(2, result.status) << value;
  }
  const Result negative = Run(apply + " --threads -02");
  EXPECT_EQ(2, negative.status);
  EXPECT_THAT(negative.err, HasSubstr("is not a whole number, 0 or more"));
}

}  // namespace
