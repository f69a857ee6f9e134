// Formats from the output's name, standard input and output, metadata, and generate.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "CommandLineFixture.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Each row is checked against the whole format word libsndfile reports, container bits and codec
// bits together, so the right container with the wrong sample type still fails.
struct FormatCase {
  const char* extension;
  int format;  // expected for a 16-bit input; lossy formats keep their codec
};

// The upper-case row checks that the case of an extension does not matter. The mp3, ogg and opus
// rows also leave behind the files that the lossy-input checks further down read, so removing one
// breaks those.
const FormatCase formats[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {"aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},  {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
    {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},   {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
    {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16},     {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

// Looking at the container is enough for this table: both Ogg rows, Vorbis and Opus, are lossy,
// and so is the MPEG one. A row with a lossy codec inside WAV or CAF would be taken for lossless.
bool Lossy(int format) {
  return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG ||
         (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
}

TEST_F(CommandLine, TheOutputsExtensionChoosesItsFormat) {
  Write("in.wav", 2, 48000, Noise(2 * 9600, 0.5, 21), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // The program's own WAV output is the yardstick, because the filter changes the samples and the
  // input cannot serve. Exact equality below also relies on separate runs over the same input
  // giving the same samples.
  ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted("ref.wav") + " -q").status);
  const auto reference = Read("ref.wav");
  for (const FormatCase& c : formats) {
    for (const char* command : {"apply", "generate"}) {
      const std::string name = std::string(command) + "-out." + c.extension;
      const std::string arguments =
          std::string(command) == "apply"
              ? "apply " + Quoted("in.wav") + " " + Quoted(name) + " -q"
              : "generate " + Quoted(name) + " -q --seconds 0.2 --channels 2 --out-type pcm16";
      // For a lossy target the trailing --out-type pcm16 is cut off, since that pair is refused,
      // as checked below for ogg. The cut removes everything from that option on, so it has to
      // stay last in the string. The lossless targets need it because generate writes float by
      // default.
      const Result result = Run(Lossy(c.format) && std::string(command) == "generate"
                                    ? arguments.substr(0, arguments.find(" --out-type"))
                                    : arguments);
      ASSERT_EQ(0, result.status) << name << ": " << result.err;
      SF_INFO info{};
      const auto frames = Read(name, &info);
      EXPECT_EQ(c.format, info.format) << name;
      EXPECT_EQ(2, info.channels) << name;
      // Lossless outputs of apply must match the reference sample for sample. For generate there
      // is no reference, so the length is checked: 0.2 s at the default 48000 Hz is 9600 frames,
      // or 19200 samples over two channels. Lossy files are held to format and channel count.
      if (std::string(command) == "apply" && !Lossy(c.format)) {
        EXPECT_EQ(reference, frames) << name;
      } else if (!Lossy(c.format)) {
        EXPECT_EQ(9600u * 2, frames.size()) << name;
      }
    }
  }
  // --type overrides the name, --out-type picks the sample type within the format.
  ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted("out.data") +
                   " -q --type flac --out-type pcm24")
                   .status);
  SF_INFO info{};
  Read("out.data", &info);
  EXPECT_EQ(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, info.format);
  const Result unknown = Run("apply " + Quoted("in.wav") + " " + Quoted("out.xyz") + " -q");
  EXPECT_EQ(2, unknown.status);
  EXPECT_THAT(unknown.err, HasSubstr("--type"));
  // A sample type the chosen format cannot hold is refused, not swapped for a near one: Vorbis
  // stores no 16-bit PCM, and FLAC stores integers, not doubles.
  EXPECT_EQ(
      2, Run("apply " + Quoted("in.wav") + " " + Quoted("out.ogg") + " --out-type pcm16").status);
  EXPECT_EQ(
      2, Run("apply " + Quoted("in.wav") + " " + Quoted("out.flac") + " --out-type double").status);
  EXPECT_EQ(2,
            Run("apply " + Quoted("in.wav") + " " + Quoted("out.x") + " --type nonesuch").status);
  // A lossy input goes to any other container as floating point (as 24 bits into FLAC).
  for (const char* lossy : {"apply-out.mp3", "apply-out.ogg", "apply-out.opus"}) {
    // std::pair deduces its types by value, so names of different lengths all become const char*
    // and the rows share one type, which the braced list needs.
    for (const auto& [name, format] :
         {std::pair{"from-lossy.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
          std::pair{"from-lossy.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
          std::pair{"from-lossy.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}}) {
      const Result result = Run("apply " + Quoted(lossy) + " " + Quoted(name) + " -q");
      ASSERT_EQ(0, result.status) << lossy << " to " << name << ": " << result.err;
      Read(name, &info);
      EXPECT_EQ(format, info.format) << lossy << " to " << name;
    }
  }
  // A float input goes to FLAC as 24 bits, the closest it holds.
  Write("float.wav", 1, 48000, Noise(480, 0.5, 2));
  ASSERT_EQ(0, Run("apply " + Quoted("float.wav") + " " + Quoted("float.flac") + " -q").status);
  Read("float.flac", &info);
  EXPECT_EQ(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, info.format);
}

TEST_F(CommandLine, StandardInputAndOutputCarryEveryFormatThatStreams) {
  // As 16-bit WAV these 60000 samples take 120000 bytes, more than the 64 KiB a Linux pipe holds
  // by default, so the program has to write while the other end reads.
  Write("in.flac", 2, 48000, Noise(2 * 30000, 0.5, 22), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  ASSERT_EQ(0, Run("apply " + Quoted("in.flac") + " " + Quoted("ref.flac") + " -q").status);
  const auto reference = Read("ref.flac");

  // FLAC through a pipe into the program, and each streaming format out of it.
  for (const char* type : {"flac", "wav", "au"}) {
    const std::string name = std::string("piped.") + type;
    // The closing cat makes standard output a real pipe; redirecting straight to the file would
    // give the program something it can seek in. A pipeline normally reports the status of its
    // last command, here cat, so the sample comparison is the stronger check.
    const Result result =
        Shell("cat " + Quoted("in.flac") + " | $BRIMVALE_XF apply - - -q --type " + type +
              " | cat > " + Quoted(name));
    ASSERT_EQ(0, result.status) << type << ": " << result.err;
    EXPECT_EQ(reference, Read(name)) << type;
  }
  for (const char* type : {"ogg", "opus"}) {
    const std::string name = std::string("piped.") + type;
    ASSERT_EQ(0, Shell("$BRIMVALE_XF apply " + Quoted("in.flac") + " - -q --type " + type +
                       " --set bypass=on | cat > " + Quoted(name))
                     .status)
        << type;
    SF_INFO info{};
    // Lossy codecs may change the length a little. Sizes count both channels, so the slack is 1024
    // frames: a reference of 60000 samples asks for at least 57952.
    EXPECT_GE(Read(name, &info).size(), reference.size() - 2 * 1024) << type;
    EXPECT_EQ(2, info.channels);
  }
  // Without --type, standard output gets the input's format.
  ASSERT_EQ(
      0, Shell("$BRIMVALE_XF apply " + Quoted("in.flac") + " - -q | cat > " + Quoted("same.flac"))
             .status);
  // The first four bytes of a native FLAC stream, read raw so that no decoder has to guess the
  // format.
  EXPECT_EQ("fLaC", Slurp(Path("same.flac")).substr(0, 4));
  // A WAV stream reads in sox, a program of another maker.
  const Result sox = Shell("$BRIMVALE_XF apply " + Quoted("in.flac") +
                           " - -q --type wav | sox -t wav - " + Quoted("sox.wav"));
  ASSERT_EQ(0, sox.status) << sox.err;
  EXPECT_EQ(reference, Read("sox.wav"));
  // And sox's WAV stream, whose header declares no length, reads here.
  const Result fromSox = Shell("sox " + Quoted("in.flac") + " -t wav - | $BRIMVALE_XF apply - " +
                               Quoted("from-sox.flac") + " -q --type flac");
  // Here the program ends the pipeline, so the status is its own.
  ASSERT_EQ(0, fromSox.status) << fromSox.err;
  EXPECT_EQ(reference, Read("from-sox.flac"));
  // When sox itself does not know the length, its header gives the largest size it allows.
  const Result unknown =
      Shell("sox " + Quoted("in.flac") + " -t raw - | sox -t raw -r 48000 -c 2 -b 16 -e signed " +
            "- -t wav - 2>/dev/null | $BRIMVALE_XF apply - " + Quoted("unknown.flac") +
            " -q --type flac");
  // The first sox strips the header, so the second must be told rate, channels and sample type,
  // and cannot know how much will come. Equality with the reference shows that the end of the
  // stream, not the declared size, decides where the audio stops.
  ASSERT_EQ(0, unknown.status) << unknown.err;
  EXPECT_EQ(reference, Read("unknown.flac"));
  // sox writes 24 bits as extensible WAV; without --type the stream out is plain WAV.
  const Result wide = Shell("sox " + Quoted("in.flac") + " -b 24 -t wav - | $BRIMVALE_XF apply " +
                            "- - -q | cat > " + Quoted("wide.wav"));
  ASSERT_EQ(0, wide.status) << wide.err;
  SF_INFO wideInfo{};
  // The count is compared, not the values: a 24-bit output keeps finer steps than the 16-bit
  // reference. Extensible WAV would show up in the format check as SF_FORMAT_WAVEX.
  EXPECT_EQ(reference.size(), Read("wide.wav", &wideInfo).size());
  EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_24, wideInfo.format);
  // Formats that must seek back are refused on a pipe, and accepted into a file.
  const Result refused = Shell("($BRIMVALE_XF apply " + Quoted("in.flac") +
                               " - --type aiff; echo status $? >&2) | cat >/dev/null");
  // The subshell prints the program's status to standard error, because the pipeline's own status
  // would be that of cat.
  EXPECT_THAT(refused.err, HasSubstr("pipe"));
  EXPECT_THAT(refused.err, HasSubstr("status 2"));
  // Same arguments as a piped run, but the shell's redirection makes standard output a regular
  // file, where the header can be completed afterwards.
  ASSERT_EQ(0, Shell("$BRIMVALE_XF apply " + Quoted("in.flac") + " - -q --type aiff > " +
                     Quoted("redirected.aiff"))
                   .status);
  EXPECT_EQ(reference, Read("redirected.aiff"));
  EXPECT_FALSE(fs::exists(Path("-")));
  // generate writes to standard output too.
  ASSERT_EQ(0, Shell("$BRIMVALE_XF generate - -q --type flac --seconds 0.5 | cat > " +
                     Quoted("generated.flac"))
                   .status);
  // Half a second gives 24000 samples with the defaults of 48000 Hz and one channel; a change to
  // either default fails here.
  EXPECT_EQ(24000u, Read("generated.flac").size());
}

TEST_F(CommandLine, MetadataIsCopiedToTheOutput) {
  const std::vector<std::pair<int, std::string>> fields = {
      {SF_STR_TITLE, "Night Drive"},   {SF_STR_ARTIST, "The Resonants"},
      {SF_STR_COMMENT, "take 3, dry"}, {SF_STR_DATE, "2026-12-31"},
      {SF_STR_ALBUM, "Low Pass"},      {SF_STR_COPYRIGHT, "(c) the band"},
      {SF_STR_SOFTWARE, "a recorder"}, {SF_STR_GENRE, "ambient"},
      {SF_STR_TRACKNUMBER, "7"},
  };
  const auto tagged = [&](const std::string& name, int format) {
    SF_INFO info{0, 48000, 1, format, 0, 0};
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    // The strings are set before the samples so that they can go into the header. Return values
    // are not looked at: a field the format cannot hold is simply absent when read back.
    for (const auto& [id, text] : fields) sf_set_string(file, id, text.c_str());
    const auto samples = Noise(4800, 0.5, 23);
    sf_writef_double(file, samples.data(), 4800);
    sf_close(file);
  };
  // Fields that are missing get no key, so comparing two of these maps checks which fields exist
  // as well as their text.
  const auto strings = [&](const std::string& name) {
    SF_INFO info{};
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_READ, &info);
    std::map<int, std::string> found;
    for (const auto& [id, text] : fields) {
      // The text belongs to the open file, so it is copied into the map before sf_close.
      if (const char* value = sf_get_string(file, id)) found[id] = value;
    }
    sf_close(file);
    return found;
  };
  tagged("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_GE(strings("in.wav").size(), 4u);
  for (const char* extension : {"wav", "flac", "ogg", "aiff", "caf"}) {
    // What the format can hold: as libsndfile keeps it in a file it writes itself.
    const int format = std::string(extension) == "ogg"    ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                       : std::string(extension) == "flac" ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                       : std::string(extension) == "aiff" ? SF_FORMAT_AIFF | SF_FORMAT_PCM_16
                       : std::string(extension) == "caf"  ? SF_FORMAT_CAF | SF_FORMAT_PCM_16
                                                          : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Expected texts come from a file libsndfile tagged directly, not from the list above, since
    // it may alter a text as it stores it: it adds its own name to the software field.
    tagged(std::string("direct.") + extension, format);
    std::map<int, std::string> held = strings(std::string("direct.") + extension);
    // From a WAV input, which holds fewer fields than some outputs.
    for (auto it = held.begin(); it != held.end();) {
      // Keeps the fields that in.wav holds too, as apply cannot pass on what its input lacks.
      // erase returns the next iterator, so the loop advances on both branches.
      it = strings("in.wav").count(it->first) != 0 ? std::next(it) : held.erase(it);
    }
    const std::string name = std::string("out.") + extension;
    ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted(name) + " -q").status) << name;
    // Without this, two empty maps would compare equal and the test would pass with nothing
    // copied.
    EXPECT_FALSE(held.empty()) << extension;
    EXPECT_EQ(held, strings(name)) << extension;
  }
  // And from a FLAC input, which holds them all.
  tagged("in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  ASSERT_EQ(0, Run("apply " + Quoted("in.flac") + " " + Quoted("out2.flac") + " -q").status);
  EXPECT_EQ(strings("in.flac"), strings("out2.flac"));
  // Guards against both files lacking the same field, which the comparison above would accept.
  EXPECT_EQ(fields.size(), strings("out2.flac").size());
}

TEST_F(CommandLine, GenerateWritesEachSignalAsAsked) {
  for (const char* signal : {"chord", "noise", "sweep"}) {
    const std::string name = std::string(signal) + ".wav";
    const Result result = Run(std::string("generate ") + Quoted(name) + " --signal " + signal +
                              " --seconds 1.5 --rate 32000 --channels 2");
    ASSERT_EQ(0, result.status) << result.err;
    // The summary goes to standard error, leaving standard output free for audio.
    EXPECT_EQ("", result.out);
    EXPECT_THAT(result.err, HasSubstr(std::string("wrote 1.50 s of ") + signal));
    SF_INFO info{};
    const auto frames = Read(name, &info);
    ASSERT_EQ(48000u * 2, frames.size()) << signal;
    EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_FLOAT, info.format);
    EXPECT_EQ(32000, info.samplerate);
    double peak = 0.0, sum = 0.0, power = 0.0;
    for (std::size_t i = 0; i < frames.size(); i += 2) {
      // The right channel is the left at 0.9 of its level, within float rounding. That lets the
      // statistics below use the left channel alone.
      EXPECT_NEAR(0.9 * frames[i], frames[i + 1], 1e-6) << signal << " frame " << i / 2;
      peak = std::max(peak, std::fabs(frames[i]));
      sum += frames[i];
      power += frames[i] * frames[i];
    }
    EXPECT_GT(peak, 0.3) << signal;
    EXPECT_LE(peak, 1.0) << signal;
    const double mean = sum / 48000, rms = std::sqrt(power / 48000);
    EXPECT_NEAR(0.0, mean, 0.02) << signal;
    if (std::string(signal) == "noise") {
      // Noise spread evenly over -0.5 to 0.5 has an rms of 0.5 / sqrt(3), about 0.289.
      EXPECT_NEAR(0.5 / std::sqrt(3.0), rms, 0.01);
    }
    if (std::string(signal) == "sweep") {
      // Rising: few zero crossings at the start, many at the end.
      const auto crossings = [&](std::size_t from, std::size_t to) {
        // Counts sign changes between neighbouring frames of the left channel, at the even
        // indices. Starting at from + 1 keeps the look back inside the window.
        int n = 0;
        for (std::size_t i = from + 1; i < to; ++i)
          n += (frames[2 * i - 2] < 0) != (frames[2 * i] < 0);
        return n;
      };
      // The windows are the first and last tenth of the 48000 frames, 0.15 s each, and the last
      // must cross zero more than ten times as often.
      EXPECT_LT(10 * crossings(0, 4800), crossings(43200, 48000));
    }
    // The same signal each time.
    ASSERT_EQ(0, Run(std::string("generate ") + Quoted("again.wav") + " -q --signal " + signal +
                     " --seconds 1.5 --rate 32000 --channels 2")
                     .status);
    // As samples: the PEAK chunk of a float WAV carries the time it was written.
    EXPECT_EQ(Read(name), Read("again.wav")) << signal;
  }
  // Not a length, or less than one sample: refused, no file written.
  for (const char* seconds : {"0", "-1", "nan", "inf", "3601", "1e-7"}) {
    // At 8000 Hz, 1e-7 s is 0.0008 of a sample. These runs come before the one that succeeds,
    // which creates x.wav and would spoil the check that no file appears.
    const Result result =
        Run("generate " + Quoted("x.wav") + " --seconds " + seconds + " --rate 8000");
    EXPECT_EQ(2, result.status) << seconds << ": " << result.err;
    EXPECT_THAT(result.err, HasSubstr("--seconds")) << seconds;
    EXPECT_FALSE(fs::exists(Path("x.wav"))) << seconds;
  }
  // 1.25e-4 s at 8000 Hz is exactly one frame, the shortest length accepted, and one sample as the
  // default is mono.
  ASSERT_EQ(0, Run("generate " + Quoted("x.wav") + " --seconds 1.25e-4 --rate 8000").status);
  EXPECT_EQ(1u, Read("x.wav").size()) << "one sample is a length";
  EXPECT_EQ(2, Run("generate " + Quoted("x.wav") + " --signal hum").status);
  EXPECT_EQ(2, Run("generate " + Quoted("x.xyz")).status);
}

}  // namespace
