// The host kit's channel group against one ChannelDriver per channel: over random sessions
// every channel gives the bits its own driver gives, and the same count of non-finite inputs,
// whatever the lane width, channel count, pin format, block length and pieces.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ChannelGroup.h"
#include "ModuleUnderTest.h"
#include "PropertyAccess.h"
#include "filter/channels/ChannelBank.h"
#include "params/PropertyId.h"

namespace {

using brimvale_test::Module;
using hostkit::ChannelDriver;
using hostkit::ChannelGroup;
using hostkit::GroupPath;
using hostkit::PinFormat;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Restores the processor's own lanes when a test ends.
struct LaneCap {
  explicit LaneCap(int32_t width) { ChannelBank::CapLaneWidth(width); }
  ~LaneCap() { ChannelBank::CapLaneWidth(8); }
};

struct Setting {
  double cutoffRange[2] = {20.0, 20000.0};
  double qRange[2] = {0.5, 20.0};
  double gainRange[2] = {-24.0, 24.0};
  int32_t order = 4;
  double cutoff = 1000.0, q = 0.7, gain = 0.0, mix = 0.0, feedback = 0.0;
  int32_t mute = 0, bypass = 0;
};

void Apply(ZelEffect* effect, const Setting& s) {
  hostkit::SetRange(effect, PropCutoffRange, s.cutoffRange[0], s.cutoffRange[1]);
  hostkit::SetRange(effect, PropQRange, s.qRange[0], s.qRange[1]);
  hostkit::SetRange(effect, PropGainRange, s.gainRange[0], s.gainRange[1]);
  hostkit::Set<int32_t>(effect, PropOrder, s.order);
  hostkit::Set<double>(effect, PropCutoff, s.cutoff);
  hostkit::Set<double>(effect, PropQ, s.q);
  hostkit::Set<double>(effect, PropGain, s.gain);
  hostkit::Set<double>(effect, PropMix, s.mix);
  hostkit::Set<double>(effect, PropFeedback, s.feedback);
  hostkit::Set<int32_t>(effect, PropMute, s.mute);
  hostkit::Set<int32_t>(effect, PropBypass, s.bypass);
}

struct Session {
  int32_t channels = 1;
  int32_t laneWidth = 1;
  PinFormat format = PinFormat::Double;
  int32_t resolution = 16;
  int32_t block = 64;
  std::size_t frames = 6000;
  uint64_t seed = 1;
  GroupPath path = GroupPath::Lanes;
};

std::string Describe(const Session& s) {
  return std::to_string(s.channels) + " channels, lanes " + std::to_string(s.laneWidth) + ", " +
         hostkit::PinFormatName(s.format) + " at " + std::to_string(s.resolution) +
         " bits, block " + std::to_string(s.block) + ", seed " + std::to_string(s.seed);
}

class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(engine_); }
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
  }
  bool Chance(double p) { return Uniform(0.0, 1.0) < p; }

 private:
  std::mt19937_64 engine_;
};

Setting RandomSetting(Random& r) {
  Setting s;
  s.order = 2 * static_cast<int32_t>(1 + r.Below(5));
  if (r.Chance(0.1)) s.order -= 1;  // an odd request, taken up to the even order
  s.cutoff = std::exp(r.Uniform(std::log(40.0), std::log(3500.0)));
  s.q = r.Chance(0.5) ? r.Uniform(0.5, 1.5) : r.Uniform(1.5, 12.0);
  s.gain = r.Uniform(-20.0, 20.0);
  s.mix = r.Chance(0.5) ? 0.0 : r.Uniform(0.0, 1.0);
  s.feedback = r.Chance(0.5) ? 0.0 : r.Uniform(0.0, 0.9);
  s.cutoffRange[0] = r.Uniform(20.0, 300.0);
  s.cutoffRange[1] = r.Uniform(1000.0, 3900.0);
  s.qRange[1] = r.Uniform(2.0, 15.0);
  s.gainRange[0] = r.Uniform(-30.0, -1.0);
  s.gainRange[1] = r.Uniform(1.0, 30.0);
  s.mute = r.Chance(0.04);
  s.bypass = r.Chance(0.04);
  return s;
}

// One channel's input: stretches of noise at several levels, exact zeros of both signs,
// silence long enough for a tail to end, NaN, infinities, tiny numbers and numbers that
// overflow the recursion.
std::vector<double> RandomInput(Random& r, std::size_t frames) {
  std::vector<double> x(frames, 0.0);
  for (std::size_t at = 0; at < frames;) {
    const std::size_t kind = r.Below(9);
    const std::size_t length =
        std::min(frames - at, kind <= 1 ? 200 + r.Below(2500) : 1 + r.Below(400));
    const double level = std::pow(10.0, r.Uniform(-4.0, 0.5));
    for (std::size_t i = at; i < at + length; ++i) {
      switch (kind) {
        case 0:
        case 1:
          x[i] = 0.0;  // silence
          break;
        case 2:
          x[i] = r.Chance(0.5) ? -0.0 : 0.0;
          break;
        case 3:
          x[i] = r.Chance(0.03) ? (r.Chance(0.5) ? NaN : (r.Chance(0.5) ? Inf : -Inf))
                                : r.Uniform(-level, level);
          break;
        case 4:
          x[i] = r.Chance(0.05) ? r.Uniform(-1.0, 1.0) * 1e300 : r.Uniform(-level, level);
          break;
        case 5:
          x[i] = r.Chance(0.5) ? 0.0 : r.Uniform(-1.0, 1.0) * 1e-310;
          break;
        case 6:
          x[i] = i == at ? r.Uniform(-1.0, 1.0) : 0.0;  // an impulse, then its tail
          break;
        default:
          x[i] = r.Uniform(-level, level);
          break;
      }
    }
    at += length;
  }
  return x;
}

// A control row: a slow sweep with steps and noise, now and then beyond -1 ... 1.
std::vector<double> RandomControl(Random& r, std::size_t frames) {
  std::vector<double> row(frames);
  const double rate = r.Uniform(1e-4, 2e-2), reach = r.Uniform(0.2, 1.3);
  const bool steps = r.Chance(0.3);
  double phase = r.Uniform(0.0, 6.3);
  for (std::size_t i = 0; i < frames; ++i) {
    phase += rate;
    double v = reach * std::sin(phase);
    if (steps) v = std::round(v * 4.0) / 4.0;
    if (r.Chance(0.01)) v = r.Uniform(-1.0, 1.0);
    row[i] = v;
  }
  return row;
}

// What differs between two runs, for the failure message; empty when the bits agree.
std::string FirstDifference(const Session& s, const std::vector<double>& group,
                            const std::vector<std::vector<double>>& single) {
  const auto n = static_cast<std::size_t>(s.channels);
  for (std::size_t f = 0; f < s.frames; ++f) {
    for (std::size_t c = 0; c < n; ++c) {
      if (std::memcmp(&group[f * n + c], &single[c][f], sizeof(double)) != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "channel %zu, frame %zu: group %.17g, driver %.17g", c, f,
                      group[f * n + c], single[c][f]);
        return text;
      }
    }
  }
  return {};
}

// Runs a session through a group and through one driver per channel, the same setting
// applied to each, the signal in the same pieces of odd sizes; between pieces a setting may
// change and the stream restart. Expects the same bits and counts.
void RunSession(const Session& s) {
  SCOPED_TRACE(Describe(s));
  LaneCap cap(s.laneWidth);
  Random r(s.seed);
  const hostkit::ChannelSetup setup{8000, s.block, s.format, s.resolution};
  const auto n = static_cast<std::size_t>(s.channels);

  ChannelGroup group(Module(), setup, s.channels, s.path);
  ASSERT_EQ(s.path == GroupPath::Lanes, group.lanes());
  std::vector<std::unique_ptr<ChannelDriver>> drivers;
  for (std::size_t c = 0; c < n; ++c)
    drivers.push_back(std::make_unique<ChannelDriver>(Module(), setup));
  const Setting setting = RandomSetting(r);
  Apply(group.effect(), setting);
  group.Start();
  for (auto& d : drivers) {
    Apply(d->effect(), setting);
    d->Start();
  }

  std::vector<double> in(s.frames * n);
  for (std::size_t c = 0; c < n; ++c) {
    const std::vector<double> x = RandomInput(r, s.frames);
    for (std::size_t f = 0; f < s.frames; ++f) in[f * n + c] = x[f];
  }
  // Silence in every channel at once, so that whole blocks of lanes are silent.
  const std::size_t quiet = r.Below(s.frames / 2), quietEnd = std::min(s.frames, quiet + 1500);
  for (std::size_t i = quiet * n; i < quietEnd * n; ++i) in[i] = 0.0;
  std::vector<double> controls[3];
  const bool modulated[3] = {r.Chance(0.4), r.Chance(0.4), r.Chance(0.4)};
  for (int pin = 0; pin < 3; ++pin) {
    if (modulated[pin]) controls[pin] = RandomControl(r, s.frames);
  }

  // The same signal as rows, for the pieces that go through ProcessRows(): rows of an odd
  // length now and then, and a start off the 16-byte grid, so that the streamed writes meet
  // every layout.
  const std::size_t stride = s.frames + s.seed % 3 / 2, offset = s.seed % 2;
  std::vector<double> rowsIn(offset + n * stride), rowsOut(offset + n * stride, -1.0);
  for (std::size_t c = 0; c < n; ++c) {
    for (std::size_t f = 0; f < s.frames; ++f) rowsIn[offset + c * stride + f] = in[f * n + c];
  }
  std::vector<double> out(s.frames * n, -1.0);
  std::vector<std::vector<double>> single(n, std::vector<double>(s.frames, -1.0));
  std::vector<double> channel(s.frames);
  for (std::size_t done = 0; done < s.frames;) {
    // Now and then a piece longer than the group cuts its calls into.
    const std::size_t count =
        std::min(s.frames - done, r.Chance(0.1) ? 4500 + r.Below(3000) : 1 + 2 * r.Below(700));
    if (done > 0 && r.Chance(0.15)) {
      // A change between pieces, moved values and all.
      const std::size_t what = r.Below(6);
      const double value = r.Uniform(0.0, 1.0);
      const int32_t order = static_cast<int32_t>(1 + r.Below(10));
      const auto change = [&](ZelEffect* effect) {
        if (what == 0) hostkit::Set<double>(effect, PropMix, value);
        if (what == 1) hostkit::Set<double>(effect, PropFeedback, value * 0.9);
        if (what == 2) hostkit::Set<double>(effect, PropCutoff, 100.0 + value * 3000.0);
        if (what == 3) hostkit::Set<double>(effect, PropGain, value * 20.0 - 10.0);
        if (what == 4) hostkit::SetRange(effect, PropQRange, 0.5 + value, 2.0 + value * 10.0);
        if (what == 5) hostkit::Set<int32_t>(effect, PropOrder, order);  // even if in force
      };
      change(group.effect());
      for (auto& d : drivers) change(d->effect());
    }
    if (done > 0 && r.Chance(0.05)) {
      group.Start();
      for (auto& d : drivers) d->Start();
    }
    hostkit::ChannelGroup::Controls at{};
    for (int pin = 0; pin < 3; ++pin) {
      if (modulated[pin]) at[pin] = controls[pin].data() + done;
    }
    // In place for the group now and then, as the command line runs it; as rows now and
    // then, as the Python package runs it, in place or not, streamed or not.
    const std::size_t way = r.Below(4);
    if (way == 0) {
      group.Process(in.data() + done * n, out.data() + done * n, at, count);
    } else if (way == 1) {
      std::copy_n(in.data() + done * n, count * n, out.data() + done * n);
      group.Process(out.data() + done * n, out.data() + done * n, at, count);
    } else {
      double* rows = rowsOut.data() + offset + done;
      const double* from = rowsIn.data() + offset + done;
      if (r.Chance(0.5)) {
        for (std::size_t c = 0; c < n; ++c)
          std::copy_n(from + c * stride, count, rows + c * stride);
        from = rows;
      }
      group.ProcessRows(from, rows, stride, at, count, way == 3);
      for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t f = 0; f < count; ++f) out[(done + f) * n + c] = rows[c * stride + f];
      }
    }
    for (std::size_t c = 0; c < n; ++c) {
      for (std::size_t f = 0; f < count; ++f) channel[f] = in[(done + f) * n + c];
      drivers[c]->Process(channel.data(), single[c].data() + done, at, count);
    }
    done += count;
  }
  EXPECT_EQ("", FirstDifference(s, out, single));
  uint64_t total = 0;
  for (std::size_t c = 0; c < n; ++c) {
    EXPECT_EQ(drivers[c]->nonFiniteInputs(), group.nonFiniteInputs(static_cast<int32_t>(c)))
        << "channel " << c;
    total += drivers[c]->nonFiniteInputs();
  }
  EXPECT_EQ(total, group.nonFiniteInputs());
}

// Every channel count from 1 to 17 at every lane width; the pin formats, resolutions and
// block lengths turn with them, so that each meets every width and many counts.
TEST(ChannelGroup, EveryChannelGivesItsOwnDriversBits) {
  const PinFormat formats[] = {PinFormat::Double, PinFormat::Float, PinFormat::Int32,
                               PinFormat::Int16};
  const int32_t blocks[] = {17, 64, 100, 512, 1, 333, 4096};
  uint64_t seed = 1;
  for (int32_t channels = 1; channels <= 17; ++channels) {
    for (const int32_t width : {1, 2, 4, 8}) {
      for (int32_t turn = 0; turn < 2; ++turn) {
        Session s;
        s.channels = channels;
        s.laneWidth = width;
        s.format = formats[(channels + width / 2 + turn * 2) % 4];
        s.resolution = s.format != PinFormat::Int16 && (channels + width + turn) % 3 == 0 ? 32 : 16;
        s.block = blocks[(channels * 5 + width + turn * 3) % std::size(blocks)];
        if (s.format != PinFormat::Double && s.block < MinConvertedPinLength) s.block = 17;
        s.frames = 8000;
        s.seed = seed++;
        RunSession(s);
        if (HasFailure()) return;
      }
    }
  }
}

// A control pin let go leaves its last value in force, and a request for the value set
// before the pin moved it is a change: the group's instance is kept holding what a playing
// instance holds.
TEST(ChannelGroup, ValuesMovedByAPinStayInForceAfterIt) {
  const hostkit::ChannelSetup setup{8000, 64, PinFormat::Double, 16};
  const int32_t channels = 3;
  const std::size_t frames = 3000, half = 1500;
  Setting setting;
  setting.cutoff = 500.0;
  setting.q = 4.0;
  std::vector<double> in(frames * channels);
  Random r(5);
  for (double& x : in) x = r.Uniform(-0.5, 0.5);
  std::vector<double> sweep(frames);
  for (std::size_t i = 0; i < frames; ++i) sweep[i] = std::sin(static_cast<double>(i) * 2e-3);

  ChannelGroup group(Module(), setup, channels);
  Apply(group.effect(), setting);
  group.Start();
  std::vector<double> out(in.size());
  const auto run = [&](auto&& process, auto&& set) {
    process(0, half, ChannelGroup::Controls{sweep.data(), sweep.data(), sweep.data()});
    set(PropCutoff, setting.cutoff);
    set(PropQ, setting.q);
    process(half, frames - half, ChannelGroup::Controls{});
  };
  run(
      [&](std::size_t at, std::size_t count, const ChannelGroup::Controls& c) {
        group.Process(&in[at * channels], &out[at * channels], c, count);
      },
      [&](int32_t id, double v) { hostkit::Set<double>(group.effect(), id, v); });
  for (int32_t c = 0; c < channels; ++c) {
    ChannelDriver driver(Module(), setup);
    Apply(driver.effect(), setting);
    driver.Start();
    std::vector<double> x(frames), y(frames);
    for (std::size_t i = 0; i < frames; ++i) x[i] = in[i * channels + c];
    run([&](std::size_t at, std::size_t count,
            const ChannelGroup::Controls& k) { driver.Process(&x[at], &y[at], k, count); },
        [&](int32_t id, double v) { hostkit::Set<double>(driver.effect(), id, v); });
    for (std::size_t i = 0; i < frames; ++i) {
      ASSERT_EQ(0, std::memcmp(&y[i], &out[i * channels + c], sizeof(double)))
          << "channel " << c << ", frame " << i;
    }
    EXPECT_EQ(hostkit::Get<double>(driver.effect(), PropGain),
              hostkit::Get<double>(group.effect(), PropGain));
  }
}

// A long stream with a control pin connected keeps what the group records of the
// instance's calls small: the values it stores after every call announce themselves.
TEST(ChannelGroup, ItsRecordOfCallsStaysSmallWhileAPinMovesValues) {
  ChannelGroup group(Module(), {8000, 64, PinFormat::Double, 16}, 2);
  group.Start();
  std::vector<double> in(2 * 100, 0.25), out(in.size()), sweep(100);
  for (int call = 0; call < 300; ++call) {
    for (std::size_t i = 0; i < sweep.size(); ++i) sweep[i] = std::sin((call * 100.0 + i) * 1e-2);
    group.Process(in.data(), out.data(), {sweep.data(), nullptr, sweep.data()}, 100);
  }
  EXPECT_LT(group.host().calls().size(), 16u);
}

// One instance per channel, each given the setting the caller applied to the first, as for
// a module of another build.
TEST(ChannelGroup, InstancesPerChannelGiveTheSameBits) {
  uint64_t seed = 1000;
  for (const int32_t channels : {1, 3, 8}) {
    for (const PinFormat format : {PinFormat::Double, PinFormat::Int16}) {
      Session s;
      s.channels = channels;
      s.format = format;
      s.block = 128;
      s.seed = seed++;
      s.path = GroupPath::Instances;
      RunSession(s);
    }
  }
}

// The built module is the release the engine came from, so the group takes the lanes; a
// module whose version note names another release runs one instance per channel.
TEST(ChannelGroup, LanesOnlyForTheSameReleaseAndSeveralChannels) {
  const hostkit::ChannelSetup setup{48000, 512, PinFormat::Double, 16};
  EXPECT_TRUE(ChannelGroup::SameRelease(Module()));
  EXPECT_TRUE(ChannelGroup(Module(), setup, 4).lanes());
  EXPECT_TRUE(ChannelGroup(Module(), setup, 2).lanes());
  // One channel runs faster through its instance, unless the lanes are asked for.
  EXPECT_FALSE(ChannelGroup(Module(), setup, 1).lanes());
  EXPECT_TRUE(ChannelGroup(Module(), setup, 1, GroupPath::Lanes).lanes());

  std::ifstream file(Module().path(), std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string note = "FileVersion=";
  const std::size_t at = image.find(note);
  ASSERT_NE(std::string::npos, at);
  image[at + note.size()] = image[at + note.size()] == '9' ? '8' : '9';
  const auto other = std::filesystem::temp_directory_path() /
                     ("brimvale-xf-other-release-" + std::to_string(::getpid()) + ".so");
  std::ofstream(other, std::ios::binary) << image;
  {
    const hostkit::ModuleLibrary module(other.string());
    EXPECT_FALSE(ChannelGroup::SameRelease(module));
    ChannelGroup group(module, setup, 4);
    EXPECT_FALSE(group.lanes());
  }
  std::filesystem::remove(other);
}

}  // namespace
