// The command-line host end to end: the built program run on small generated files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BlockPins.h"
#include "ChannelDriver.h"
#include "CommandLineFixture.h"
#include "ContinuousFilter.h"
#include "ModuleUnderTest.h"
#include "SignalRig.h"
#include "host/HostCallback.h"

namespace {

namespace fs = std::filesystem;
using brimvale_test::CommandLine;
using brimvale_test::Module;
using brimvale_test::Noise;
using brimvale_test::Result;
using brimvale_test::Sine;
using testing::HasSubstr;

// What the module gives for a mono signal through the host kit, the way the command-line
// host drives it: double blocks (512 samples unless asked) scaled to the 16-bit full scale,
// one unbroken grid of blocks over the whole signal.
std::vector<double> ThroughTheHostKit(const std::vector<double>& signal,
                                      const std::vector<double>& cutoffControl,
                                      const std::function<void(ZelEffect*)>& configure,
                                      int32_t block = 512) {
  // A sample of 0.5 in the file is 16384 on the pin, and the output is divided by the same factor,
  // so callers see file values on both ends.
  constexpr double fullScale = 32768.0;
  hostkit::HostSettings settings;
  settings.blockLength = block;
  settings.sampleRate = 48000;
  hostkit::EffectHost host(Module(), settings);
  ZelEffect* effect = host.Load();
  // The settings go in after the properties are registered and before processing starts, so that
  // the first block already runs with them.
  effect->RegisterProperties();
  configure(effect);
  effect->StartProcessing();
  std::vector<double> out(signal.size());
  std::vector<double> in(block), control(block), result(block);
  for (std::size_t done = 0; done < signal.size(); done += block) {
    // The last block may be short: 5000 samples make nine blocks of 512 and one of 392. The pins
    // are made for n samples, so what the buffers still hold beyond n from the block before is not
    // part of the call.
    const auto n = static_cast<int32_t>(std::min<std::size_t>(block, signal.size() - done));
    for (int32_t i = 0; i < n; ++i) {
      in[i] = signal[done + i] * fullScale;
      if (!cutoffControl.empty()) control[i] = cutoffControl[done + i] * fullScale;
    }
    hostkit::BlockPins pins(FormatDouble, n);
    pins.input[0].data = in.data();
    // Pin 1 gets data only when there is a control signal. An empty cutoffControl means an
    // unmodulated run, and a non-empty one must be at least as long as signal, because it is
    // indexed by the same positions.
    if (!cutoffControl.empty()) pins.input[1].data = control.data();
    pins.output.data = result.data();
    pins.Process(effect);
    for (int32_t i = 0; i < n; ++i) out[done + i] = result[i] / fullScale;
  }
  return out;
}

// The same settings are given twice, once as options to the program and once as properties to the
// module, and the two outputs must agree to the bit. That needs --out-type double, since a
// narrower file would round the program's side only.
TEST_F(CommandLine, ApplyGivesWhatTheModuleGivesThroughTheHostKit) {
  const std::vector<double> signal = Noise(5000, 0.5, 7);
  const std::vector<double> sweep = Sine(5000, 0.9, 3.0);
  Write("in.wav", 1, 48000, signal);
  Write("sweep.wav", 1, 48000, sweep);
  const Result result = Run("apply '" + Path("in.wav") + "' '" + Path("out.wav") +
                            "' --set q=3 --set cutoff-range=200:5000 --set mix=0.25 "
                            "--cutoff-mod '" +
                            Path("sweep.wav") + "' --out-type double --quiet");
  ASSERT_EQ(0, result.status) << result.err;

  // The file holds floats, which read back exactly as the doubles they came from.
  std::vector<double> asStored(signal.size()), sweepStored(sweep.size());
  for (std::size_t i = 0; i < signal.size(); ++i) asStored[i] = static_cast<float>(signal[i]);
  for (std::size_t i = 0; i < sweep.size(); ++i) sweepStored[i] = static_cast<float>(sweep[i]);
  // Properties 8, 4 and 10 are the counterparts of cutoff-range, q and mix on the command line
  // above, so a change to either list has to be made in the other. The range property takes
  // minimum, maximum and value, where the option names only the first two.
  const auto expected = ThroughTheHostKit(asStored, sweepStored, [](ZelEffect* effect) {
    double range[3] = {200, 5000, 440};
    effect->SetProperty(8, range, 0);
    double q = 3, mix = 0.25;
    effect->SetProperty(4, &q, 0);
    effect->SetProperty(10, &mix, 0);
  });
  EXPECT_EQ(expected, Read("out.wav"));
}

// The module skips all-zero blocks; the program must not: a filter's tail rings on through a
// silent stretch, here one across the end of the program's first internal chunk (131072
// frames), and the output is the continuous filter's.
TEST_F(CommandLine, TailsRingOnThroughSilenceAcrossTheProgramsChunks) {
  std::vector<double> signal = Noise(140000, 0.5, 11);
  // The zeros cover frames 130500 to 132599. With blocks of 1000, the block from 131000 to 131999
  // lies wholly inside them, which is the case the module would skip, and the chunk's end at
  // 131072 falls within that block. Noise resumes afterwards, so a filter state lost in the
  // silence shows in the rest of the file too.
  std::fill(signal.begin() + 130500, signal.begin() + 132600, 0.0);
  Write("long.wav", 1, 48000, signal);
  const Result result = Run("apply '" + Path("long.wav") + "' '" + Path("long-out.wav") +
                            "' --block 1000 --set q=5 --out-type double --quiet");
  ASSERT_EQ(0, result.status) << result.err;
  std::vector<double> asStored(signal.size());
  for (std::size_t i = 0; i < signal.size(); ++i) asStored[i] = static_cast<float>(signal[i]);
  // The reference uses the rate and block length of the program's run. Q is again set before the
  // start.
  hostkit::ChannelDriver started(Module(), {48000, 1000, hostkit::PinFormat::Double, 16});
  double q = 5;
  started.effect()->SetProperty(PropQ, &q, 0);
  started.Start();
  const auto continuous = brimvale_test::ContinuousOutput(
      started.effect(), hostkit::PinFormat::Double, 1.0, FullScale16, asStored);
  EXPECT_TRUE(brimvale_test::EqualsContinuous(continuous, Read("long-out.wav")));
}

// Each oscillator shape drives the cutoff pin as its own formula says: the output equals
// the module's with that control signal computed here.
TEST_F(CommandLine, EachOscillatorShapeSweepsTheCutoffItsOwnWay) {
  const std::vector<double> signal = Noise(12000, 0.5, 8);
  Write("in.wav", 1, 48000, signal);
  std::vector<double> stored(signal.size());
  for (std::size_t i = 0; i < signal.size(); ++i) stored[i] = static_cast<float>(signal[i]);
  const double pi = 3.141592653589793;
  const std::pair<const char*, std::function<double(double)>> shapes[] = {
      {"sine", [&](double p) { return std::sin(2 * pi * p); }},
      {"triangle", [](double p) { return 1.0 - 4.0 * std::fabs(p - 0.5); }},  // -1 at 0, +1 at 1/2
      {"saw", [](double p) { return 2.0 * p - 1.0; }},                        // rising
      {"square", [](double p) { return p < 0.5 ? 1.0 : -1.0; }},
  };
  for (const auto& [name, shape] : shapes) {
    std::vector<double> control(signal.size());
    for (std::size_t i = 0; i < control.size(); ++i) {
      // The phase runs from 0 up to 1 and wraps: at 9 Hz the 12000 frames span 2.25 cycles, so
      // each shape is tested across two wraps. The factor 0.8 is the depth given as the last field
      // of the lfo option, and keeps the control between -0.8 and 0.8.
      control[i] = 0.8 * shape(std::fmod(i * (9.0 / 48000.0), 1.0));
    }
    const Result result =
        Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav") +
            " -q --out-type double --set q=2 --cutoff-mod lfo:9:" + name + ":0.8");
    ASSERT_EQ(0, result.status) << result.err;
    const auto expected = ThroughTheHostKit(stored, control, [](ZelEffect* effect) {
      double q = 2;
      effect->SetProperty(4, &q, 0);
    });
    const auto out = Read("out.wav");
    ASSERT_EQ(expected.size(), out.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i)
      worst = std::max(worst, std::fabs(out[i] - expected[i]));
    // A tolerance rather than equality, because the phase and the shape are computed here
    // separately and may round differently from the program's own.
    EXPECT_LT(worst, 1e-9) << name;
  }
}

// Every pin format carries the signal with its sign and to its precision: the result is the
// double pins' within what the format resolves.
TEST_F(CommandLine, EveryPinFormatGivesTheDoubleResultToItsPrecision) {
  Write("in.wav", 1, 48000, Noise(9000, 0.5, 10), SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
  const std::string common = " -q --out-type double --set cutoff=2000 --set q=2";
  // The reference run names no pin format and so relies on double being the default. A different
  // default would turn the comparisons below into something else.
  ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted("double.wav") + common).status);
  const auto reference = Read("double.wav");
  struct Case {
    const char* arguments;
    // One 16-bit step is 1/32768, about 3.1e-5, so 4e-4 allows some 13 steps. At 32 bits a step is
    // about 4.7e-10, and 1e-8 allows some 21. The int32 case without --resolution is held to the
    // 16-bit limit, and only --resolution 32 to the finer one.
    double tolerance;  // a few steps of the format's grid, scaled by the filter's gain
  };
  for (const Case& c :
       {Case{"--pin-format float", 1e-6}, Case{"--pin-format int32", 4e-4},
        Case{"--pin-format int32 --resolution 32", 1e-8}, Case{"--pin-format int16", 4e-4}}) {
    ASSERT_EQ(
        0, Run("apply " + Quoted("in.wav") + " " + Quoted("pins.wav") + common + " " + c.arguments)
               .status)
        << c.arguments;
    const auto out = Read("pins.wav");
    ASSERT_EQ(reference.size(), out.size());
    double worst = 0.0, product = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      worst = std::max(worst, std::fabs(out[i] - reference[i]));
      // The sum of products is negative when the output is the reference turned upside down. The
      // tolerance check would fail then as well, but this one names the cause.
      product += out[i] * reference[i];
    }
    EXPECT_LT(worst, c.tolerance) << c.arguments;
    EXPECT_GT(product, 0.0) << c.arguments << ": the sign is turned";
  }
}

// The two channels carry different signals, noise and a sine, so swapped channels or one leaking
// into the other cannot pass. Frames are interleaved: sample i of the left channel is at 2i and of
// the right at 2i + 1. Eight threads for two channels covers having more threads than work.
TEST_F(CommandLine, StereoIsTwoMonoRunsWhateverTheThreads) {
  const std::vector<double> left = Noise(3000, 0.5, 1), right = Sine(3000, 0.7, 40.0);
  std::vector<double> stereo;
  for (std::size_t i = 0; i < left.size(); ++i) {
    stereo.push_back(left[i]);
    stereo.push_back(right[i]);
  }
  Write("stereo.wav", 2, 48000, stereo);
  Write("left.wav", 1, 48000, left);
  Write("right.wav", 1, 48000, right);
  const std::string options = " --set cutoff=900 --set q=4 --set order=6 --quiet";
  for (const char* name : {"left", "right"}) {
    ASSERT_EQ(0, Run("apply '" + Path(std::string(name) + ".wav") + "' '" +
                     Path(std::string(name) + "-out.wav") + "'" + options)
                     .status);
  }
  const auto l = Read("left-out.wav"), r = Read("right-out.wav");
  for (const char* threads : {"1", "2", "8"}) {
    ASSERT_EQ(0, Run("apply '" + Path("stereo.wav") + "' '" + Path("stereo-out.wav") + "'" +
                     options + " --threads " + threads)
                     .status);
    int channels = 0;
    const auto both = Read("stereo-out.wav", &channels);
    ASSERT_EQ(2, channels);
    for (std::size_t i = 0; i < l.size(); ++i) {
      ASSERT_EQ(l[i], both[2 * i]) << "frame " << i << " with " << threads << " threads";
      ASSERT_EQ(r[i], both[2 * i + 1]) << "frame " << i << " with " << threads << " threads";
    }
  }
}

// A file's channels run in groups of whole lane widths, one per thread: every channel is
// its mono run, whatever the threads and however the channels fall into groups.
TEST_F(CommandLine, ManyChannelsAreMonoRunsWhateverTheThreads) {
  // 19 is odd and no multiple of any usual lane width, so the channels cannot all fall into full
  // groups: with lanes of 8, for example, two groups are full and 3 channels remain.
  const int channels = 19;
  const std::size_t frames = 2500;
  std::vector<std::vector<double>> mono;
  // Each channel has its own seed and its own level, from 0.05 for the first to 0.95 for the last,
  // so that a channel written to the wrong place is noticed.
  for (int c = 0; c < channels; ++c) mono.push_back(Noise(frames, 0.05 * (c + 1), 10 + c));
  // Channel 5 falls silent at frame 500 while its neighbours play on. Its mono run below then gets
  // blocks that are zero throughout, whereas in the big file the other channels are still
  // sounding, and both must give the same ringing tail.
  std::fill(mono[5].begin() + 500, mono[5].end(), 0.0);
  std::vector<double> all;
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) all.push_back(mono[c][i]);
  }
  Write("many.wav", channels, 48000, all);
  const std::string options = " --set cutoff=700 --set q=3 --cutoff-mod lfo:3 --quiet";
  for (const char* threads : {"1", "2", "3", "0"}) {
    ASSERT_EQ(0, Run("apply '" + Path("many.wav") + "' '" + Path("many-out.wav") + "'" + options +
                     " --threads " + threads)
                     .status);
    int got = 0;
    const auto out = Read("many-out.wav", &got);
    ASSERT_EQ(channels, got);
    // A sample of the channels, to limit the number of runs: the first and the last, the silenced
    // one, and those on both sides of the multiples of 8.
    for (const int c : {0, 5, 7, 8, 15, 16, 18}) {
      Write("one.wav", 1, 48000, mono[c]);
      ASSERT_EQ(
          0, Run("apply '" + Path("one.wav") + "' '" + Path("one-out.wav") + "'" + options).status);
      const auto one = Read("one-out.wav");
      for (std::size_t i = 0; i < frames; ++i) {
        ASSERT_EQ(one[i], out[i * channels + c])
            << "channel " << c << ", frame " << i << " with " << threads << " threads";
      }
    }
  }
}

// A file's sample type changes only how it is read: 24-bit samples and the same values as
// floats (exactly, a 24-bit sample fits a float) give the same output to the bit, over a
// file of several of the pieces a chunk is filtered in, modulated.
TEST_F(CommandLine, AnIntegerInputAndItsFloatsGiveTheSameOutput) {
  const int channels = 8;
  Write("in24.wav", channels, 48000, Noise(channels * 7000, 0.5, 21),
        SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  // Written from what the 24-bit file reads back as, not from the noise itself. The noise has been
  // rounded to 24 bits by then, so both files hold the same values and any difference in the
  // output comes from how they are read.
  Write("in-float.wav", channels, 48000, Read("in24.wav"));
  const std::string options = " -q --out-type float --threads 1 --set q=4 --cutoff-mod lfo:3";
  for (const char* name : {"in24", "in-float"}) {
    const Result result = Run("apply " + Quoted(std::string(name) + ".wav") + " " +
                              Quoted(std::string(name) + "-out.wav") + options);
    ASSERT_EQ(0, result.status) << name << ": " << result.err;
  }
  const auto fromIntegers = Read("in24-out.wav"), fromFloats = Read("in-float-out.wav");
  // Two outputs cut short in the same way would still compare equal, so the length is checked on
  // its own.
  ASSERT_EQ(fromFloats.size(), static_cast<std::size_t>(channels * 7000));
  EXPECT_EQ(fromFloats, fromIntegers);
}

// No --out-type is given, so the output must keep the FLAC container, the 16-bit samples, the rate
// and the length of the input. Settings that cannot be stored as asked do not fail the run: 30000
// becomes 8000 and an order of 7 becomes 8, the status stays 0, and both are reported even with
// --quiet.
TEST_F(CommandLine, ApplyKeepsTheContainerAndReportsClampedSettings) {
  Write("in.flac", 1, 44100, Noise(2000, 0.5, 3), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const Result result = Run("apply '" + Path("in.flac") + "' '" + Path("out.flac") +
                            "' --set cutoff=30000 --set order=7 --quiet");
  ASSERT_EQ(0, result.status) << result.err;
  EXPECT_THAT(result.err, HasSubstr("cutoff: asked 30000, stored 8000 (range 80 to 8000)"));
  EXPECT_THAT(result.err, HasSubstr("order: asked 7, stored 8"));
  EXPECT_EQ("", result.out) << "reports belong on standard error";
  SF_INFO info{};
  SNDFILE* file = sf_open(Path("out.flac").c_str(), SFM_READ, &info);
  ASSERT_NE(nullptr, file);
  // Opening the file has already filled info, so it can be closed before the checks.
  sf_close(file);
  EXPECT_EQ(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, info.format);
  EXPECT_EQ(44100, info.samplerate);
  EXPECT_EQ(2000, info.frames);
}

// One row of the error table: a command line that must fail, and how.
struct ErrorCase {
  const char* name;
  std::string arguments;  // IN, OUT, MONO22K, STEREO, SHORT, TEXT name files in the folder
  // In the table, 2 stands for a command line that is wrong in itself, 3 for an audio file that
  // cannot be used, and 1 for a module that does not load.
  int status;
  // Only a part of the message, so that its wording around this part may change.
  const char* message;
};

// GoogleTest finds this function by the argument's type and uses it to print the parameter, which
// would otherwise appear as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << c.name;
}

// Takes the folder handling from CommandLine, so each row starts in a fresh folder with its own
// set of input files.
class CommandLineErrors : public CommandLine, public testing::WithParamInterface<ErrorCase> {};

TEST_P(CommandLineErrors, SayWhatIsWrongAndLeaveTheOutputAlone) {
  Write("in.wav", 1, 48000, Noise(1000, 0.5, 1));
  Write("mono22k.wav", 1, 22050, Noise(1000, 0.5, 2));
  Write("stereo.wav", 2, 48000, Noise(2000, 0.5, 3));
  Write("short.wav", 1, 48000, Noise(500, 0.5, 4));
  std::ofstream(Path("text.wav")) << "this is not audio\n";
  // An output that exists beforehand: a failing command must neither replace nor empty it, even
  // when it gets as far as reading its inputs.
  std::ofstream(Path("out.wav")) << "keep me";
  std::string arguments = GetParam().arguments;
  for (const auto& [token, name] :
       std::vector<std::pair<std::string, std::string>>{{"IN", "in.wav"},
                                                        {"OUT", "out.wav"},
                                                        {"MONO22K", "mono22k.wav"},
                                                        {"STEREO", "stereo.wav"},
                                                        {"SHORT", "short.wav"},
                                                        {"TEXT", "text.wav"}}) {
    // The search starts from the beginning after each replacement, so a token may occur twice, as
    // in the row that names the input as its own output. It matches capitals anywhere in the text,
    // so neither the other words of a row nor the folder's path may contain a token.
    for (auto at = arguments.find(token); at != std::string::npos; at = arguments.find(token)) {
      arguments.replace(at, token.size(), "'" + Path(name) + "'");
    }
  }
  // Listed once all inputs are in place. Run removes its captures of standard output and standard
  // error before it returns, so only files left by the program itself can make the second list
  // differ.
  const auto before = FolderEntries();
  const Result result = Run(arguments);
  EXPECT_EQ(GetParam().status, result.status) << result.err;
  EXPECT_THAT(result.err, HasSubstr(GetParam().message));
  // One newline means one line of message: no usage text after it and no second report of the same
  // error.
  EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
  EXPECT_EQ("keep me", Slurp(Path("out.wav")));
  EXPECT_EQ(before, FolderEntries()) << "a file was left behind";
}

// The last argument names each test after its row, so a row's name has to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrors,
    testing::Values(
        ErrorCase{"MissingInput", "apply /nonexistent/in.wav OUT", 3, "cannot read"},
        ErrorCase{"NotAudio", "apply TEXT OUT", 3, "cannot read"},
        ErrorCase{"UnknownProperty", "apply IN OUT --set wobble=3", 2, "unknown property"},
        ErrorCase{"ValueDoesNotParse", "apply IN OUT --set cutoff=fast", 2, "not a finite number"},
        ErrorCase{"RangeWithoutColon", "apply IN OUT --set q-range=3", 2, "expected MIN:MAX"},
        ErrorCase{"SwitchWord", "apply IN OUT --set mute=maybe", 2, "expected on or off"},
        ErrorCase{"ModulationRate", "apply IN OUT --cutoff-mod MONO22K", 3, "runs at 22050 Hz"},
        ErrorCase{"ModulationTooShort", "apply IN OUT --q-mod SHORT", 3, "shorter than the input"},
        ErrorCase{"ModulationNotMono", "apply IN OUT --gain-mod STEREO", 3, "2 channels"},
        ErrorCase{"ModulationMissing", "apply IN OUT --gain-mod /nonexistent.wav", 3,
                  "cannot read"},
        ErrorCase{"OscillatorRate", "apply IN OUT --cutoff-mod lfo:fast", 2, "not a number"},
        ErrorCase{"OscillatorShape", "apply IN OUT --cutoff-mod lfo:2:wobble", 2, "unknown shape"},
        ErrorCase{"OscillatorDepth", "apply IN OUT --cutoff-mod lfo:2:sine:3", 2, "depth"},
        ErrorCase{"ModuleMissing", "apply IN OUT --plugin /nonexistent/Brimvale-XF.so", 1,
                  "cannot load module"},
        ErrorCase{"BlockZero", "apply IN OUT --block 0", 2, "--block"},
        ErrorCase{"BlockTooLong", "apply IN OUT --block 100000", 2, "--block"},
        ErrorCase{"BlockTooShortForIntegers", "apply IN OUT --pin-format int16 --block 16", 2,
                  "at least 17"},
        ErrorCase{"PinFormat", "apply IN OUT --pin-format mp3", 2, "--pin-format"},
        ErrorCase{"Resolution", "apply IN OUT --resolution 24", 2, "--resolution"},
        ErrorCase{"OutType", "apply IN OUT --out-type pcm12", 2, "--out-type"},
        ErrorCase{"OutputIsInput", "apply IN IN", 2, "is the input"},
        ErrorCase{"UnknownOption", "apply IN OUT --loud", 2, "--loud"}),
    [](const auto& info) { return std::string(info.param.name); });

// Malformed files must be refused with a message, never crash the host.
TEST_F(CommandLine, MalformedInputFilesAreRefusedWithoutACrash) {
  Write("good.wav", 1, 48000, Noise(4000, 0.5, 5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // The edits below rely on the plain 44-byte header of a PCM file: the channel count at byte 22,
  // the sample rate at 24 and the data size at 40. Cutting at 12 keeps just the RIFF and WAVE tags
  // with the size between them, and cutting at 60 leaves 16 bytes of data, or 8 samples.
  const std::string good = Slurp(Path("good.wav"));
  std::vector<std::pair<std::string, std::string>> files = {
      {"empty.wav", ""},
      {"header-only.wav", good.substr(0, 12)},
      {"truncated.wav", good.substr(0, 60)},
      {"garbage.wav", std::string(200, '\x7f')},
  };
  std::string huge = good;
  huge[40] = huge[41] = huge[42] = huge[43] = '\xff';  // data chunk size beyond the file
  files.emplace_back("huge-data.wav", huge);
  std::string channels = good;
  channels[22] = '\0';
  channels[23] = '\0';  // zero channels
  files.emplace_back("no-channels.wav", channels);
  std::string rate = good;
  rate[24] = rate[25] = rate[26] = rate[27] = '\0';  // zero sample rate
  files.emplace_back("no-rate.wav", rate);
  for (const auto& [name, bytes] : files) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    const Result result = Run("apply '" + Path(name) + "' '" + Path("out-" + name) + "' --quiet");
    EXPECT_NE(-1, result.status) << name << " crashed the host";
    // Success is accepted as well, since a truncated file still holds samples that can be
    // filtered. A refusal must be status 3 with the program's own prefix and no output file. Any
    // other status fails here, including the 139 with which a shell reports a segmentation fault.
    if (result.status != 0) {
      EXPECT_EQ(3, result.status) << name;
      EXPECT_THAT(result.err, HasSubstr("brimvale-xf: ")) << name;
      EXPECT_FALSE(fs::exists(Path("out-" + name))) << name;
    }
  }
}

TEST_F(CommandLine, ResponseFindsTheHalfPowerPointAtTheCutoffForQOne) {
  // The commands below give neither rate nor length, so this assumes defaults of 48000 Hz and
  // 65536 samples. A bin is then about 0.73 Hz wide and the tolerance of a quarter bin about 0.18
  // Hz, which a point merely rounded to the nearest bin could miss.
  const double binWidth = 48000.0 / 65536.0;
  const std::pair<const char*, double> cases[] = {
      {"--set q=1 --set cutoff=1000", 1000.0},
      {"--set q=1 --set order=10 --set cutoff=3000", 3000.0},
      {"--set q=1 --set order=2 --set cutoff=250", 250.0},
  };
  for (const auto& [settings, cutoff] : cases) {
    const Result result = Run(std::string("response ") + settings);
    ASSERT_EQ(0, result.status) << result.err;
    const std::string label = "-3 dB point: ";
    const auto at = result.out.find(label);
    ASSERT_NE(std::string::npos, at) << result.out;
    // stod reads the number that follows the label and ignores the text after it.
    EXPECT_NEAR(cutoff, std::stod(result.out.substr(at + label.size())), binWidth / 4) << settings;
  }
}

TEST_F(CommandLine, ResponseDrawsAndTabulates) {
  // A q of 5 makes the response resonant, which the check for a peak line further down depends on.
  const Result result = Run("response --set q=5 --set cutoff=2000 --length 4096 --plot '" +
                            Path("r.png") + "' --csv '" + Path("r.csv") + "'");
  ASSERT_EQ(0, result.status) << result.err;
  EXPECT_EQ("\x89PNG", Slurp(Path("r.png")).substr(0, 4));
  const std::string csv = Slurp(Path("r.csv"));
  // A length of 4096 gives 4096 / 2 + 1 = 2049 bins, both 0 Hz and half the rate included, and the
  // file has one heading line more.
  EXPECT_EQ(2049 + 1, std::count(csv.begin(), csv.end(), '\n'));
  EXPECT_THAT(result.out, HasSubstr("peak: "));
  ASSERT_EQ(0, Run("response --plot '" + Path("r.svg") + "'").status);
  EXPECT_THAT(Slurp(Path("r.svg")), HasSubstr("<svg"));
  // The picture's type follows from the file name's ending, and an ending that is not supported
  // counts as a wrong command line, hence 2.
  EXPECT_EQ(2, Run("response --plot '" + Path("r.bmp") + "'").status);
}

TEST_F(CommandLine, InfoShowsNameVersionPinsAndTheTwelveProperties) {
  const Result result = Run("info");
  ASSERT_EQ(0, result.status) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Brimvale-XF 2.3.0.7"));
  // The three pins come first, then the twelve properties, then one of the limits. The texts must
  // match to the character: the gain range has no space before val, unlike the other two ranges.
  // Only their presence is checked, not their order.
  for (const char* text :
       {"CutOff Osc", "Gain Osc", "Output", "Quality Fact Val", "Q Fact Range (min - max - val)",
        "Cutoff Freq Val [Hz]", "Cutoff Freq Range (min - max - val)", "Gain Val [dB]",
        "Gain Range (min - max -val)", "Order", "Feedback", "Mix", "Mute", "Bypass", "Pin Type",
        "limits 80 to 8000"}) {
    EXPECT_THAT(result.out, HasSubstr(text));
  }
  EXPECT_EQ(0, Run("--version").status);
  EXPECT_EQ(0, Run("apply --help").status);
}

}  // namespace

namespace {

// Ctrl-C while filtering: the program stops, leaves no partial output and an existing
// output file as it was.
TEST_F(CommandLine, AnInterruptLeavesTheOutputAsItWas) {
  // Long enough that sample-by-sample blocks with a swept cutoff take about a second.
  Write("long.wav", 1, 48000, Noise(48000 * 120, 0.5, 9));
  std::ofstream(Path("out.wav")) << "keep me";
  // With exec the program takes the place of the shell and keeps its process id, so the signal
  // sent below reaches the program and the status waited for is its own.
  const std::string command = std::string("exec '") + BRIMVALE_CLI + "' apply '" +
                              Path("long.wav") + "' '" + Path("out.wav") +
                              "' --quiet --block 1 --set order=10 --cutoff-mod lfo:3 2>/dev/null";
  const pid_t child = brimvale_test::Spawn(command);
  // This must stop the test when fork has failed: kill with a process id of -1 would send the
  // interrupt to every process the user may signal.
  ASSERT_GT(child, 0);
  // The signal has to arrive while the program is filtering. Sent too late, it would find the run
  // finished with status 0 and out.wav replaced; sent before the program handles SIGINT, it would
  // kill it, and the WIFEXITED check would fail.
  usleep(150 * 1000);
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(130, WEXITSTATUS(status)) << "128 + SIGINT, as a shell reports Ctrl-C";
  // Compared with == inside EXPECT_TRUE, so that a failure does not print a whole audio file.
  EXPECT_TRUE(Slurp(Path("out.wav")) == "keep me") << "the output file was replaced";
  // In alphabetical order, as FolderEntries sorts its names.
  std::vector<std::string> expected = {"long.wav", "out.wav"};
  EXPECT_EQ(expected, FolderEntries()) << "a partial file was left behind";
}

}  // namespace
