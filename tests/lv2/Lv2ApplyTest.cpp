// lilv's own command-line host filters a file through the bundle exactly as the
// command-line host does with float pins. The bridge hands the host's samples to the
// module as they are, the command-line host scales them by the 16-bit full scale first;
// the filter is linear and the scale a power of two, so every rounding is the same and the
// files agree sample for sample (a sample that became subnormal in one scale and not the
// other could differ, which noise at this level never produces).

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SignalRig.h"

namespace {

std::vector<float> ReadFloats(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<float> samples(info.frames * info.channels);
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

TEST(Lv2Apply, FiltersLikeTheCommandLineHost) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("brimvale-lv2apply-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string in = (folder / "in.wav").string();
  const std::vector<double> noise = brimvale_test::Noise(20000, 0.5, 4);
  SF_INFO info{0, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0};
  SNDFILE* file = sf_open(in.c_str(), SFM_WRITE, &info);
  ASSERT_NE(nullptr, file);
  sf_writef_double(file, noise.data(), static_cast<sf_count_t>(noise.size()));
  sf_close(file);

  const std::string lv2Out = (folder / "lv2.wav").string(), cliOut = (folder / "cli.wav").string();
  const std::string lv2 = "LV2_PATH='" + std::string(BRIMVALE_LV2_PATH) + "' '" + LV2APPLY +
                          "' -i '" + in + "' -o '" + lv2Out +
                          "' -c cutoff 1200 -c q 4 -c order 6 -c mix 0.25 -c gain -3 " +
                          BRIMVALE_LV2_URI + " > /dev/null";
  const std::string cli = std::string("'") + BRIMVALE_CLI + "' apply '" + in + "' '" + cliOut +
                          "' --pin-format float --set cutoff=1200 --set q=4 --set order=6 "
                          "--set mix=0.25 --set gain=-3 --quiet";
  ASSERT_EQ(0, std::system(lv2.c_str()));
  ASSERT_EQ(0, std::system(cli.c_str()));
  const auto a = ReadFloats(lv2Out), b = ReadFloats(cliOut);
  ASSERT_EQ(noise.size(), a.size());
  EXPECT_EQ(b, a);
  std::filesystem::remove_all(folder);
}

}  // namespace
