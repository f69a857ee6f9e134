// Standard input of any length, from real sox and ffmpeg processes in every format they
// stream; streams that end before their header says; and the WAV stream written, as the
// programs that read it expect it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CommandLineFixture.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;
using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;

constexpr int Rate = 96000;

// Where two long frame lists first differ ("" when equal), without printing them whole.
std::string Difference(const std::vector<double>& expected, const std::vector<double>& got) {
  if (expected.size() != got.size()) {
    return std::to_string(got.size() / 2) + " frames of " + std::to_string(expected.size() / 2);
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != got[i]) return "sample " + std::to_string(i) + " differs";
  }
  return "";
}

// A 16-bit mono WAV at 48 kHz whose header holds `junk` chunks of `junkBytes` each before
// the audio.
std::string WavWithJunk(int junk, uint32_t junkBytes, const std::string& audio) {
  auto le = [](uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i, v >>= 8) out += static_cast<char>(v & 0xff);
    return out;
  };
  std::string body = "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(48000, 4) + le(96000, 4) +
                     le(2, 2) + le(16, 2);
  for (int i = 0; i < junk; ++i) body += "junk" + le(junkBytes, 4) + std::string(junkBytes, '\0');
  body += "data" + le(static_cast<uint32_t>(audio.size()), 4) + audio;
  return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

struct Producer {
  std::string name;
  std::string command;  // writes the stream to standard output
  bool lossless;
};

// 30 s of 96 kHz stereo, 11 MB as 16 bits: far more than any header or skip the reader
// keeps, and sizes past what a header-sized look ahead would reach.
TEST_F(CommandLine, EveryFrameOfALongStreamArrivesFromSoxAndFfmpeg) {
  Write("src.wav", 2, Rate, Noise(2 * 30 * Rate, 0.5, 31), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const auto source = Read("src.wav");
  ASSERT_EQ(2u * 30 * Rate, source.size());
  const std::string src = Quoted("src.wav");
  const std::string ffmpeg = "ffmpeg -nostdin -v error -i " + src + " ";
  // sox writes CAF and W64 through libsndfile, which cannot stream them (it repeats the
  // header where the audio goes on): those two come from ffmpeg alone.
  const std::vector<Producer> producers = {
      {"sox wav, sizes of the file", "sox " + src + " -t wav -", true},
      {"sox wav, length unknown (0x7FFFF000)",
       "sox " + src + " -t raw - | sox -t raw -r 96000 -c 2 -b 16 -e signed - -t wav -", true},
      {"sox aiff (0x7F000000)", "sox " + src + " -t aiff -", true},
      {"sox flac", "sox " + src + " -t flac -", true},
      {"sox au", "sox " + src + " -t au -", true},
      {"sox ogg", "sox " + src + " -t vorbis -", false},
      {"ffmpeg wav (0xFFFFFFFF)", ffmpeg + "-f wav -", true},
      {"ffmpeg aiff", ffmpeg + "-f aiff -", true},
      {"ffmpeg caf (size -1)", ffmpeg + "-f caf -", true},
      {"ffmpeg w64", ffmpeg + "-f w64 -", true},
      {"ffmpeg flac", ffmpeg + "-f flac -", true},
      {"ffmpeg au", ffmpeg + "-f au -", true},
      {"ffmpeg ogg", ffmpeg + "-f ogg -c:a libvorbis -", false},
  };
  for (const Producer& p : producers) {
    fs::remove(Path("piped.wav"));
    const Result result = Shell(p.command + " | $BRIMVALE_XF apply - " + Quoted("piped.wav") +
                                " -q --set bypass=on --out-type float");
    ASSERT_EQ(0, result.status) << p.name << ": " << result.err;
    const auto piped = Read("piped.wav");
    if (p.lossless) {
      EXPECT_EQ("", Difference(source, piped)) << p.name;
    } else {
      EXPECT_EQ(source.size(), piped.size()) << p.name;
    }
  }
}

// sox's WAV stream of unknown length whose audio runs past the size its header gives for
// "unknown" (0x7FFFF000) is read to its end: 2 GiB and 32 KiB of stereo float. Native builds
// only: under the sanitizers this takes minutes.
TEST_F(CommandLine, StreamsOfUnknownLengthAreReadPastTheSizeTheirHeaderGives) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "too long under the sanitizers";
#endif
  const int64_t bytes = (int64_t{1} << 31) + (1 << 15);
  const Result result = Shell("head -c " + std::to_string(bytes) +
                              " /dev/zero | sox -t raw -r 48000 -c 2 -b 32 -e floating-point - "
                              "-t wav - | $BRIMVALE_XF apply - /dev/null --type raw --set "
                              "bypass=on");
  ASSERT_EQ(0, result.status) << result.err;
  EXPECT_THAT(result.err, HasSubstr(" " + std::to_string(bytes / 8) + " frames"));
}

// A stream whose header declares its length and that ends before it is an error, never a
// short success: cut within what the reader looks ahead (1 s) and far beyond (12 s). The
// same stream whole passes, so it is the cut that fails.
TEST_F(CommandLine, AStreamThatEndsBeforeItsHeaderSaysIsAnError) {
  const int formats[] = {SF_FORMAT_WAV, SF_FORMAT_AIFF, SF_FORMAT_CAF,
                         SF_FORMAT_W64, SF_FORMAT_AU,   SF_FORMAT_FLAC};
  for (const int seconds : {1, 12}) {
    const auto frames = Noise(2 * seconds * Rate, 0.5, 32);
    for (const int major : formats) {
      const std::string name = "in-" + std::to_string(seconds) + "-" + std::to_string(major);
      Write(name, 2, Rate, frames, major | SF_FORMAT_PCM_16);
      const std::string input = Quoted(name);
      const auto size = fs::file_size(Path(name));
      const std::string what = name + " (" + std::to_string(size) + " bytes)";

      const Result whole = Shell("cat " + input + " | $BRIMVALE_XF apply - " + Quoted("whole.wav") +
                                 " -q --set bypass=on --out-type float");
      ASSERT_EQ(0, whole.status) << what << ": " << whole.err;
      EXPECT_EQ(frames.size(), Read("whole.wav").size()) << what;

      const Result cut = Shell("head -c " + std::to_string(size / 2) + " " + input +
                               " | $BRIMVALE_XF apply - " + Quoted("cut.wav") + " -q");
      EXPECT_EQ(3, cut.status) << what << ": " << cut.err;
      EXPECT_THAT(cut.err, HasSubstr("ended after")) << what;
      EXPECT_FALSE(fs::exists(Path("cut.wav"))) << what;
    }
  }
}

// Chunks before the audio are skipped through the pipe too, as long as they add up to a
// header of reasonable size; beyond that, the stream is refused, not kept in memory.
TEST_F(CommandLine, AStreamsHeaderIsReadThroughItsChunksUpToABound) {
  std::string audio;
  for (const double v : Noise(48000, 0.5, 35)) {
    const auto sample = static_cast<int16_t>(v * 32767);
    audio += static_cast<char>(sample & 0xff);
    audio += static_cast<char>((sample >> 8) & 0xff);
  }
  struct Case {
    int junk;
    int status;  // through the pipe; a file opens either way
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{6, 3}}) {
    Put("junk.wav", WavWithJunk(c.junk, 3 << 20, audio));
    ASSERT_EQ(0, Run("apply " + Quoted("junk.wav") + " " + Quoted("file.wav") + " -q").status);
    const Result piped = Shell("cat " + Quoted("junk.wav") + " | $BRIMVALE_XF apply - " +
                               Quoted("piped.wav") + " -q");
    EXPECT_EQ(c.status, piped.status) << c.junk << " chunks of 3 MiB: " << piped.err;
    if (c.status == 0) {
      EXPECT_EQ(Read("file.wav"), Read("piped.wav")) << c.junk;
    }
    fs::remove(Path("piped.wav"));
  }
}

uint32_t Little32(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Sizes that libsndfile checks against a file's length, which a stream does not have:
// through a pipe they end in an error or in what the file gives, never in a crash or a
// run that does not end.
TEST_F(CommandLine, HostileChunkSizesInAStreamAreRefused) {
  auto be = [](uint64_t v, int bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) out[i] = static_cast<char>(v & 0xff);
    return out;
  };
  const std::string audio(4000, '\0');
  // CAF, 16-bit stereo at 8 kHz, a text chunk that claims 3.9 GB (libsndfile's text reader
  // overruns memory with it) before the audio.
  std::string desc =
      be(0x40BF400000000000, 8) + "lpcm" + be(0, 4) + be(4, 4) + be(1, 4) + be(2, 4) + be(16, 4);
  std::string caf = std::string("caff") + be(0x00010000, 4) + "desc" + be(desc.size(), 8) + desc +
                    "info" + be(0xED00001A, 8) + be(1, 4) + "encoder" + '\0' + "x" + '\0' + "data" +
                    be(audio.size() + 4, 8) + be(0, 4) + audio;
  // WAV whose chunk after the audio claims nearly 4 GiB (libsndfile's parser would walk
  // towards the stream's unknown end for ever).
  std::string list =
      "LIST" + std::string("\xf0\xff\xff\xff", 4) + "INFOISFT" + std::string(64, '\0');
  std::string wav = WavWithJunk(0, 0, audio) + list;
  const uint32_t riff = Little32(wav, 4) + static_cast<uint32_t>(list.size());
  for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<char>(riff >> (8 * i) & 0xff);
  for (const auto& [name, bytes] : {std::pair{"hostile.caf", caf}, std::pair{"hostile.wav", wav}}) {
    Put(name, bytes);
    const Result piped = Shell("cat " + Quoted(name) + " | timeout 20 $BRIMVALE_XF apply - " +
                               Quoted("out.wav") + " -q");
    ASSERT_TRUE(piped.status == 3 || piped.status == 0)
        << name << ": status " << piped.status << ", " << piped.err;
    if (piped.status == 3) {
      EXPECT_THAT(piped.err, HasSubstr("brimvale-xf: ")) << name;
      EXPECT_FALSE(fs::exists(Path("out.wav"))) << name;
    } else {
      ASSERT_EQ(0, Run("apply " + Quoted(name) + " " + Quoted("file.wav") + " -q").status);
      EXPECT_EQ(Read("file.wav"), Read("out.wav")) << name;
    }
    fs::remove(Path("out.wav"));
  }
}

// A WAV stream out declares the length as sox does when it cannot know it, which sox and
// ffmpeg read without a warning; and the summary names the format written into a file.
TEST_F(CommandLine, AWavStreamOutReadsInSoxAndFfmpegWithoutAWord) {
  // Longer than a chunk of the output, so that libsndfile writes after the header has gone.
  Write("in.wav", 2, 48000, Noise(2 * 4 * 48000, 0.5, 33), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  for (const char* type : {"pcm16", "float"}) {
    const Result result =
        Shell("$BRIMVALE_XF apply " + Quoted("in.wav") + " - -q --type wav --out-type " + type +
              " | cat > " + Quoted("out.wav"));
    ASSERT_EQ(0, result.status) << result.err;
    const std::string bytes = Slurp(Path("out.wav"));
    const std::size_t data = bytes.find("data");
    ASSERT_NE(std::string::npos, data) << type;
    EXPECT_EQ(0x7FFFF000u, Little32(bytes, data + 4)) << type;
    EXPECT_EQ(0x7FFFF000u + data, Little32(bytes, 4)) << type << ": what follows the RIFF size";
    ASSERT_EQ(0,
              Run("apply " + Quoted("in.wav") + " " + Quoted("file.wav") + " -q --out-type " + type)
                  .status);
    EXPECT_EQ(Read("file.wav"), Read("out.wav")) << type << ": the samples of a file";

    // Float samples carry the format chunk's extension size, which sox asks for.
    EXPECT_EQ(type == std::string("float") ? 18u : 16u, Little32(bytes, 16)) << type;
    const Result sox = Shell("sox -t wav " + Quoted("out.wav") + " -n");
    EXPECT_EQ(0, sox.status) << type;
    EXPECT_EQ("", sox.err) << type;
    const Result ffmpeg =
        Shell("cat " + Quoted("out.wav") + " | ffmpeg -nostdin -v warning -f wav -i - -f null -");
    EXPECT_EQ(0, ffmpeg.status) << type;
    EXPECT_THAT(ffmpeg.err, Not(HasSubstr("wav data size"))) << type;
  }

  // A stream of unknown length (this program's own) goes into RF64 that libsndfile makes
  // plain WAV at the close when it fits: the summary names what was written; and a file
  // of known length is plain WAV from the start.
  for (const std::string& command :
       {"$BRIMVALE_XF apply " + Quoted("in.wav") + " - -q --type wav | $BRIMVALE_XF apply - ",
        "$BRIMVALE_XF apply " + Quoted("in.wav") + " "}) {
    const Result result = Shell(command + Quoted("f.wav"));
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("RIFF", Slurp(Path("f.wav")).substr(0, 4));
    EXPECT_THAT(result.err, HasSubstr(", WAV pcm16")) << command;
  }
  const Result rf64 = Run("apply " + Quoted("in.wav") + " " + Quoted("f.rf64"));
  EXPECT_THAT(rf64.err, HasSubstr(", RF64 pcm16"));
}

// sox's streams of unknown length saved to a file declare its largest sizes: read to the
// end, not refused as cut short (a file that declares more than it holds otherwise is).
// An MP3 that ffmpeg streamed has no frame count, and libsndfile's estimate from its size
// is more than it decodes: read to its end too.
TEST_F(CommandLine, StreamsSavedToAFileReadToTheirEnd) {
  Write("in.wav", 2, 48000, Noise(2 * 48000, 0.5, 34), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string raw = "sox " + Quoted("in.wav") +
                          " -t raw - | sox -t raw -r 48000 -c 2 -b 16 -e signed - 2>/dev/null ";
  for (const char* type : {"wav"}) {
    const std::string name = std::string("saved.") + type;
    ASSERT_EQ(0, Shell(raw + "-t " + type + " - | cat > " + Quoted(name)).status) << type;
    const Result result = Run("apply " + Quoted(name) + " " + Quoted("out.wav") +
                              " -q --set bypass=on --out-type float");
    ASSERT_EQ(0, result.status) << type << ": " << result.err;
    EXPECT_EQ("", Difference(Read("in.wav"), Read("out.wav"))) << type;
  }
  ASSERT_EQ(0, Shell("ffmpeg -nostdin -v error -i " + Quoted("in.wav") + " -f mp3 - > " +
                     Quoted("streamed.mp3"))
                   .status);
  const Result mp3 = Run("apply " + Quoted("streamed.mp3") + " " + Quoted("mp3.wav") +
                         " -q --set bypass=on --out-type float");
  ASSERT_EQ(0, mp3.status) << mp3.err;
  EXPECT_EQ("", Difference(Read("streamed.mp3"), Read("mp3.wav")));
}

}  // namespace

// Headerless audio, described by --in-rate, --in-channels and --in-type as sox's -t raw and
// ffmpeg's sample formats give it: 30 s from real sox and ffmpeg processes, every frame
// checked, in each sample type they write.
TEST_F(CommandLine, ARawStreamFromSoxAndFfmpegArrivesWhole) {
  Write("src.wav", 2, Rate, Noise(2 * 30 * Rate, 0.5, 36), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const auto source = Read("src.wav");
  const std::string src = Quoted("src.wav");
  const std::string ffmpeg = "ffmpeg -nostdin -v error -i " + src + " -f ";
  struct Raw {
    std::string command;
    std::string type;
  };
  const std::vector<Raw> streams = {
      {"sox " + src + " -t raw -e floating-point -b 32 -", "float"},
      {"sox " + src + " -t raw -e signed -b 16 -", "pcm16"},
      {"sox " + src + " -t raw -e signed -b 24 -", "pcm24"},
      {ffmpeg + "s32le -", "pcm32"},
      {ffmpeg + "f64le -", "double"},
      {ffmpeg + "f32le -", "float"},
  };
  for (const Raw& raw : streams) {
    fs::remove(Path("raw.wav"));
    const Result result =
        Shell(raw.command + " | $BRIMVALE_XF apply - " + Quoted("raw.wav") +
              " -q --set bypass=on --out-type float --in-rate 96000 --in-channels 2 --in-type " +
              raw.type);
    ASSERT_EQ(0, result.status) << raw.command << ": " << result.err;
    EXPECT_EQ("", result.err) << raw.command;
    SF_INFO info{};
    EXPECT_EQ("", Difference(source, Read("raw.wav", &info))) << raw.command;
    EXPECT_EQ(Rate, info.samplerate) << raw.command;
  }
}

// Raw audio is told apart from a header only by what the user says: without a description
// the message names what to give, a description in part is refused before anything is
// read, and bytes that end within a frame are reported.
TEST_F(CommandLine, ARawInputNeedsItsWholeDescription) {
  const std::string raw = "head -c 4001 /dev/zero | $BRIMVALE_XF apply - " + Quoted("o.wav");
  struct Case {
    std::string options;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"", 3, "give --in-rate HZ, --in-channels N and --in-type TYPE"},
      {" --in-rate 48000", 2, "give --in-channels and --in-type too"},
      {" --in-rate 48000 --in-type float", 2, "give --in-channels too"},
      {" --in-rate 48000 --in-channels 2 --in-type vorbis", 2, "--in-type: 'vorbis' is not"},
      {" --in-rate 800000 --in-channels 2 --in-type float", 2, "--in-rate: 800000 is not"},
      {" --in-rate 48000 --in-channels 2000 --in-type float", 2, "--in-channels: 2000 is not"},
      {" --in-rate 48000 --in-channels 2 --in-type float", 0,
       "warning: 1 byte after the last whole frame left out"},
  };
  for (const Case& c : cases) {
    const Result result = Shell(raw + c.options);
    EXPECT_EQ(c.status, result.status) << c.options << ": " << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.said)) << c.options;
    EXPECT_EQ(c.status == 0, fs::exists(Path("o.wav"))) << c.options;
    fs::remove(Path("o.wav"));
  }
  int channels = 0;
  ASSERT_EQ(0, Shell(raw + " -q --in-rate 8000 --in-channels 2 --in-type float").status);
  EXPECT_EQ(2u * 500, Read("o.wav", &channels).size());
}

// A raw stream is read in constant memory, whatever its length: 1 GB through. Native builds
// only.
TEST_F(CommandLine, ARawStreamIsReadInConstantMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own memory and pace";
#endif
  const Result result = Shell(
      "head -c 1000000000 /dev/zero | /usr/bin/time -f 'peak %M' $BRIMVALE_XF apply - "
      "/dev/null --type raw -q --set bypass=on --in-rate 48000 --in-channels 2 "
      "--in-type float");
  ASSERT_EQ(0, result.status) << result.err;
  const auto peak = result.err.find("peak ");
  ASSERT_NE(std::string::npos, peak) << result.err;
  EXPECT_LT(std::stol(result.err.substr(peak + 5)), 100 * 1024) << "kilobytes";
}
