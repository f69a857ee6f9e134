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

// lv2apply maps a stereo file's channels to the stereo plugin's ports; each comes out as
// the mono plugin gives it.
TEST(Lv2Apply, TheStereoPluginFiltersEachChannelLikeTheMonoOne) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("brimvale-lv2apply-stereo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::vector<double> left = brimvale_test::Noise(20000, 0.5, 5),
                            right = brimvale_test::Noise(20000, 0.3, 6);
  const auto write = [&](const std::string& path,
                         std::vector<const std::vector<double>*> channels) {
    SF_INFO info{0, 48000, int(channels.size()), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0};
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<double> frames;
    for (std::size_t i = 0; i < left.size(); ++i) {
      for (const auto* c : channels) frames.push_back((*c)[i]);
    }
    sf_writef_double(file, frames.data(), static_cast<sf_count_t>(left.size()));
    sf_close(file);
  };
  const std::string both = (folder / "both.wav").string(), l = (folder / "l.wav").string(),
                    r = (folder / "r.wav").string();
  write(both, {&left, &right});
  write(l, {&left});
  write(r, {&right});
  const auto apply = [&](const std::string& in, const std::string& out, const char* uri) {
    const std::string command = "LV2_PATH='" + std::string(BRIMVALE_LV2_PATH) + "' '" + LV2APPLY +
                                "' -i '" + in + "' -o '" + out +
                                "' -c cutoff 900 -c q 3 -c order 8 " + uri + " > /dev/null";
    return std::system(command.c_str());
  };
  ASSERT_EQ(0, apply(both, (folder / "both-out.wav").string(), "urn:brimvale:xf:lowpass-stereo"));
  ASSERT_EQ(0, apply(l, (folder / "l-out.wav").string(), BRIMVALE_LV2_URI));
  ASSERT_EQ(0, apply(r, (folder / "r-out.wav").string(), BRIMVALE_LV2_URI));
  const auto out = ReadFloats((folder / "both-out.wav").string());
  const auto lOut = ReadFloats((folder / "l-out.wav").string());
  const auto rOut = ReadFloats((folder / "r-out.wav").string());
  ASSERT_EQ(2 * left.size(), out.size());
  ASSERT_EQ(left.size(), lOut.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    ASSERT_EQ(lOut[i], out[2 * i]) << i;
    ASSERT_EQ(rOut[i], out[2 * i + 1]) << i;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
