// Nothing lost: inputs with no audio, failing writes, permissions, links, what a killed run
// leaves, and the point where WAV needs RF64.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

#include "CommandLineFixture.h"
#include "OutputFormat.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;
using testing::HasSubstr;
namespace fs = std::filesystem;

// The temporaries of a run that did not finish.
std::vector<std::string> Partials(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".brimvale-xf-partial") != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST_F(CommandLine, InputsWithoutAudioOrCutShortNeverReplaceTheOutput) {
  Write("good.flac", 1, 48000, Noise(48000, 0.5, 3), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  Write("no-frames.flac", 1, 48000, {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  Write("no-frames.wav", 1, 48000, {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  Write("good.wav", 1, 48000, Noise(48000, 0.5, 3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  Write("good.aiff", 1, 48000, Noise(48000, 0.5, 3), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  const std::string flac = Slurp(Path("good.flac"));
  const std::string wav = Slurp(Path("good.wav")), aiff = Slurp(Path("good.aiff"));
  ASSERT_GT(flac.size(), 4000u);
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"empty.flac", ""},
      {"cut44.flac", flac.substr(0, 44)},
      {"cut50.flac", flac.substr(0, 50)},
      {"cut63.flac", flac.substr(0, 63)},
      {"half.flac", flac.substr(0, flac.size() / 2)},
      {"no-frames.flac", Slurp(Path("no-frames.flac"))},
      {"no-frames.wav", Slurp(Path("no-frames.wav"))},
      {"half.wav", wav.substr(0, wav.size() / 2)},
      {"half.aiff", aiff.substr(0, aiff.size() / 2)},
  };
  for (const auto& [name, bytes] : inputs) {
    Put(name, bytes);
    Put("out.flac", "keep me");
    const Result result = Run("apply " + Quoted(name) + " " + Quoted("out.flac") + " -q");
    EXPECT_EQ(3, result.status) << name << ": " << result.err;
    EXPECT_THAT(result.err, HasSubstr("brimvale-xf: ")) << name;
    EXPECT_EQ("keep me", Slurp(Path("out.flac"))) << name << " replaced the output";
    EXPECT_THAT(Partials(folder_), testing::IsEmpty()) << name;
    // Through a pipe, where no length is declared, the same.
    const Result piped =
        Shell("cat " + Quoted(name) + " | $BRIMVALE_XF apply - " + Quoted("out.flac") + " -q");
    EXPECT_EQ(3, piped.status) << name << " on standard input: " << piped.err;
    EXPECT_EQ("keep me", Slurp(Path("out.flac"))) << name << " on standard input";
  }
  // A stream cut short is noticed only at its end, when standard output has had the samples
  // as they were filtered: the report does not claim that nothing was written.
  const Result toStandardOutput = Shell("cat " + Quoted("half.wav") +
                                        " | $BRIMVALE_XF apply - - -q > " + Quoted("half-out.wav"));
  EXPECT_EQ(3, toStandardOutput.status);
  EXPECT_THAT(toStandardOutput.err, HasSubstr("standard output is incomplete"));
  EXPECT_THAT(toStandardOutput.err, testing::Not(HasSubstr("nothing written")));
  // A WAV stream saved to a file declares "length unknown": read to its end, not refused.
  ASSERT_EQ(0, Shell("$BRIMVALE_XF apply " + Quoted("good.wav") + " - -q --set bypass=on | cat > " +
                     Quoted("streamed.wav"))
                   .status);
  ASSERT_EQ(0, Run("apply " + Quoted("streamed.wav") + " " + Quoted("out.wav") + " -q").status);
  EXPECT_EQ(48000u, Read("out.wav").size());
}

// Every format whose header declares the size of its audio, cut short: refused, from a file
// with the sizes (a stream is noticed at its end, where it has fewer frames than declared).
// Formats without such a size (raw, PAF, IRCAM, PVF) cannot tell, and are read as they are;
// HTK and SD2 files cut short do not open.
TEST_F(CommandLine, EveryFormatThatDeclaresItsAudioSizeIsRefusedWhenCutShort) {
  struct Case {
    const char* name;
    int format;
    int rate;
    long audioBytes;  // what the header declares for 4800 mono frames
    // Through standard input: cut short noticed (the stream gives its length to compare the
    // frames with), read as it comes, or refused whole or not.
    enum Piped { Noticed, Unnoticed, Refused } piped;
    long trailing = 0;  // bytes after the audio (VOC's terminator)
    long sizeAt = -1;   // where to write audioBytes (32 bits, little-endian) into the file
  };
  const Case cases[] = {
      {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 9600, Case::Noticed},
      {"wavex.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 48000, 14400, Case::Noticed},
      // With SSND's 8 bytes.
      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 48000, 9608, Case::Noticed},
      {"caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 19200, Case::Noticed},
      {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 48000, 9600, Case::Noticed},
      {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 48000, 9600, Case::Noticed},
      {"rf64", SF_FORMAT_RF64 | SF_FORMAT_DOUBLE, 48000, 38400, Case::Noticed},
      {"iff", SF_FORMAT_SVX | SF_FORMAT_PCM_16, 48000, 9600, Case::Noticed},
      {"wve", SF_FORMAT_WVE | SF_FORMAT_ALAW, 8000, 4800, Case::Noticed},
      {"mat", SF_FORMAT_MAT4 | SF_FORMAT_PCM_16, 48000, 9600, Case::Unnoticed},
      {"mat5.mat", SF_FORMAT_MAT5 | SF_FORMAT_PCM_16, 48000, 9600, Case::Noticed},
      {"nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16, 48000, 9600, Case::Noticed},
      {"avr", SF_FORMAT_AVR | SF_FORMAT_PCM_16, 48000, 9600, Case::Noticed},
      {"mpc", SF_FORMAT_MPC2K | SF_FORMAT_PCM_16, 44100, 9600, Case::Noticed},
      {"voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 48000, 9600, Case::Noticed, 1},
      // 120 packets of 127 bytes, 40 samples each; libsndfile counts them to the end of the
      // file first, which a stream does not reach.
      {"sds", SF_FORMAT_SDS | SF_FORMAT_PCM_16, 48000, 15240, Case::Refused},
      // libsndfile writes 0 for the sample's length, which a FastTracker instrument gives.
      {"xi", SF_FORMAT_XI | SF_FORMAT_DPCM_16, 48000, 9600, Case::Noticed, 0, 298},
  };
  // The two sizes in "is cut short: its header declares N bytes of audio, the file holds M;
  // nothing written", or nothing.
  const auto refusal = [](const std::string& message) -> std::optional<std::pair<long, long>> {
    const auto at = message.find("is cut short: ");
    long declared = 0, held = 0;
    int end = 0;
    if (at == std::string::npos ||
        std::sscanf(message.c_str() + at,
                    "is cut short: its header declares %ld bytes of audio, the file holds %ld; "
                    "nothing written%n",
                    &declared, &held, &end) != 2 ||
        end == 0) {
      return std::nullopt;
    }
    return std::pair{declared, held};
  };
  for (const Case& c : cases) {
    const std::string whole = std::string("whole.") + c.name;
    Write(whole, 1, c.rate, Noise(4800, 0.5, 7), c.format);
    std::string bytes = Slurp(Path(whole));
    if (c.sizeAt >= 0) {
      for (int i = 0; i < 4; ++i) bytes[c.sizeAt + i] = static_cast<char>(c.audioBytes >> 8 * i);
      Put(whole, bytes);
    }
    ASSERT_GT(bytes.size(), 4000u) << c.name;
    const Result complete = Run("apply " + Quoted(whole) + " " + Quoted("out.wav") + " -q");
    EXPECT_EQ(0, complete.status) << whole << ": " << complete.err;
    const Result completeStream =
        Shell("cat " + Quoted(whole) + " | timeout -s KILL 20 $BRIMVALE_XF apply - " +
              Quoted("out.wav") + " -q");
    if (c.piped == Case::Refused) {
      EXPECT_EQ(2, completeStream.status) << whole << " on standard input: " << completeStream.err;
      EXPECT_THAT(completeStream.err, HasSubstr("name the file"));
    } else {
      EXPECT_EQ(0, completeStream.status) << whole << " on standard input: " << completeStream.err;
      EXPECT_EQ(4800u, Read("out.wav").size()) << whole << " on standard input";
    }
    // All but its last bytes, and half of it (a CAF file cut that far does not open).
    for (const std::size_t cut : {bytes.size() - 3, bytes.size() / 2}) {
      const std::string name = "cut-" + std::to_string(cut) + "." + c.name;
      Put(name, bytes.substr(0, cut));
      Put("out.wav", "keep me");
      const Result result = Run("apply " + Quoted(name) + " " + Quoted("out.wav") + " -q");
      EXPECT_EQ(3, result.status) << name << ": " << result.err;
      EXPECT_TRUE(Slurp(Path("out.wav")) == "keep me") << name << " replaced the output";
      if (std::string(c.name) == "caf" && cut == bytes.size() / 2) {
        EXPECT_THAT(result.err, HasSubstr("cannot read")) << name;
      } else {
        const auto sizes = refusal(result.err);
        ASSERT_TRUE(sizes) << name << ": " << result.err;
        EXPECT_EQ(c.audioBytes, sizes->first) << name;
        EXPECT_EQ(c.audioBytes + c.trailing - static_cast<long>(bytes.size() - cut), sizes->second)
            << name;
      }
      if (c.piped == Case::Noticed) {
        const Result piped =
            Shell("cat " + Quoted(name) + " | $BRIMVALE_XF apply - " + Quoted("out.wav") + " -q");
        EXPECT_EQ(3, piped.status) << name << " on standard input: " << piped.err;
        EXPECT_TRUE(Slurp(Path("out.wav")) == "keep me") << name << " on standard input";
      }
    }
  }
}

// A disk that fills up: the file size limit makes every write past it fail, including the
// last ones at the close, which FLAC's encoder and WAV's header update make.
TEST_F(CommandLine, AWriteThatFailsAnywhereLeavesTheOutputAsItWas) {
  Write("in.wav", 2, 48000, Noise(2 * 48000, 0.5, 5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  for (const char* name : {"out.flac", "out.wav"}) {
    ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted(name) + " -q").status);
    const auto size = static_cast<long>(fs::file_size(Path(name)));
    // ulimit -f counts 512-byte blocks. The largest limit below the size fails only at the
    // very end: in the encoder's final flush at the close for FLAC.
    const long below = size % 512 != 0 ? size / 512 : size / 512 - 1;
    for (const long blocks : {1L, below / 4, below / 2, below - 1, below}) {
      Put(name, "keep me");
      const Result result =
          Shell("trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; $BRIMVALE_XF apply " +
                Quoted("in.wav") + " " + Quoted(name) + " -q");
      EXPECT_EQ(4, result.status) << name << " limited to " << blocks << " blocks";
      EXPECT_THAT(result.err, HasSubstr("cannot write")) << name;
      EXPECT_EQ("keep me", Slurp(Path(name))) << name << " limited to " << blocks << " blocks";
      EXPECT_THAT(Partials(folder_), testing::IsEmpty()) << name;
    }
    // With room for all of it, the same command succeeds.
    const Result fits =
        Shell("trap '' XFSZ; ulimit -f " + std::to_string(size / 512 + 1) +
              "; $BRIMVALE_XF apply " + Quoted("in.wav") + " " + Quoted(name) + " -q");
    EXPECT_EQ(0, fits.status) << fits.err;
  }
}

// A device that is full: a private one where this user may make it (so that a program that
// wrongly renames over a device destroys nothing of the system's), else a link to
// /dev/full.
std::string FullDevice(const std::string& path) {
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    fs::create_symlink("/dev/full", path);
  return path;
}

// response's table and plot replace their files as OUT does: whole, or not at all, and a
// write that fails is a failure to write (status 4) that says why.
TEST_F(CommandLine, TheResponsesFilesAreWrittenWholeOrFailWithTheReason) {
  Put("file", "not a folder");
  struct Case {
    std::string limit;  // a shell command before the program's
    std::string destination;
    int status;
    std::string message;  // on standard error
    bool measured;        // whether the table was printed: the destination could be opened
  };
  for (const char* kind : {"csv", "plot"}) {
    const bool csv = std::string(kind) == "csv";
    const std::string name = csv ? "r.csv" : "r.png";
    const std::string full = FullDevice(Path(csv ? "full.csv" : "full.png"));
    for (const Case& c : {
             Case{"", Path(name), 0, std::string(csv ? "table" : "plot") + " written to ", true},
             Case{"trap '' XFSZ; ulimit -f 8;", Path(name), 4,
                  "cannot write " + Path(name) + ": File too large", true},
             Case{"", full, 4, "cannot write " + full + ": No space left on device", true},
             Case{"", Path("missing/" + name), 4, "No such file or directory", false},
             Case{"", Path("file/" + name), 4, "Not a directory", false},
         }) {
      SCOPED_TRACE(std::string(kind) + " to " + c.destination + " " + c.limit);
      Put(name, "keep me");
      const Result result = Shell(c.limit + " $BRIMVALE_XF response --length 4096 --" + kind +
                                  " '" + c.destination + "'");
      EXPECT_EQ(c.status, result.status) << result.err;
      EXPECT_THAT(result.err, HasSubstr(c.message));
      EXPECT_EQ(c.measured, result.out.find("-3 dB point: ") != std::string::npos);
      const std::string written = Slurp(Path(name));
      if (c.status == 0) {
        EXPECT_THAT(written, testing::StartsWith(csv ? "frequency_hz," : "\x89PNG"));
        EXPECT_GT(written.size(), 4096u);
      } else {
        EXPECT_EQ("keep me", written);
      }
      EXPECT_THAT(Partials(folder_), testing::IsEmpty());
    }
  }
  EXPECT_EQ(2, Run("response --csv -").status) << "standard output carries the table";
}

// A destination that is a named pipe or a device is written into, never replaced by a file.
TEST_F(CommandLine, ANamedPipeOrADeviceIsWrittenIntoNotReplaced) {
  Write("in.wav", 1, 48000, Noise(4800, 0.5, 8));
  ASSERT_EQ(0, mkfifo(Path("pipe.wav").c_str(), 0600));
  const Result piped =
      Shell("timeout 10 cat " + Quoted("pipe.wav") + " > " + Quoted("got.wav") +
            " & $BRIMVALE_XF apply " + Quoted("in.wav") + " " + Quoted("pipe.wav") + " -q; wait");
  EXPECT_EQ(0, piped.status) << piped.err;
  EXPECT_TRUE(fs::is_fifo(Path("pipe.wav"))) << "the named pipe was replaced";
  EXPECT_EQ(4800u, Read("got.wav").size());
  const std::string full = FullDevice(Path("full.wav"));
  const Result result = Run("apply " + Quoted("in.wav") + " '" + full + "' -q");
  EXPECT_EQ(4, result.status);
  EXPECT_THAT(result.err, HasSubstr("cannot write " + full + ": No space left on device"));
  EXPECT_TRUE(fs::is_character_file(full)) << "the device was replaced";
  EXPECT_THAT(Partials(folder_), testing::IsEmpty());
}

TEST_F(CommandLine, TheOutputKeepsItsPermissionsAndALinkWritesItsTarget) {
  Write("in.wav", 1, 48000, Noise(4800, 0.5, 6));
  for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0755)}) {
    Put("out.wav", "old");
    fs::permissions(Path("out.wav"), mode);
    ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav") + " -q").status);
    EXPECT_EQ(mode, fs::status(Path("out.wav")).permissions() & fs::perms::all);
  }
  const Result fresh =
      Shell("umask 027; $BRIMVALE_XF apply " + Quoted("in.wav") + " " + Quoted("new.wav") + " -q");
  ASSERT_EQ(0, fresh.status) << fresh.err;
  EXPECT_EQ(fs::perms(0640), fs::status(Path("new.wav")).permissions() & fs::perms::all);

  // A relative link into another folder, and a link whose target does not exist yet.
  fs::create_directories(Path("elsewhere"));
  Put("elsewhere/target.wav", "old");
  fs::create_symlink("elsewhere/target.wav", Path("link.wav"));
  fs::create_symlink(Path("elsewhere/later.wav"), Path("dangling.wav"));
  for (const char* link : {"link.wav", "dangling.wav"}) {
    const Result result = Run("apply " + Quoted("in.wav") + " " + Quoted(link) + " -q");
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_TRUE(fs::is_symlink(Path(link))) << link << " was replaced by a file";
  }
  EXPECT_EQ(Read("out.wav"), Read("elsewhere/target.wav"));
  EXPECT_EQ(Read("out.wav"), Read("elsewhere/later.wav"));
  EXPECT_THAT(Partials(folder_ / "elsewhere"), testing::IsEmpty());
  // A link to the input is the input.
  fs::create_symlink(Path("in.wav"), Path("alias.wav"));
  EXPECT_EQ(2, Run("apply " + Quoted("in.wav") + " " + Quoted("alias.wav") + " -q").status);
}

// Runs the program on a long input in the background; returns its process id.
pid_t StartLongRun(const std::string& arguments) {
  const std::string command = std::string("exec '") + BRIMVALE_CLI + "' " + arguments +
                              " --quiet --block 1 --set order=10 --cutoff-mod lfo:3 2>/dev/null";
  return brimvale_test::Spawn(command);
}

TEST_F(CommandLine, WhatAKilledRunLeftIsRemovedByTheNextRun) {
  Write("long.wav", 1, 48000, Noise(48000 * 120, 0.5, 9));
  Write("short.wav", 1, 48000, Noise(480, 0.5, 9));
  const pid_t child = StartLongRun("apply " + Quoted("long.wav") + " " + Quoted("out.wav"));
  ASSERT_GT(child, 0);
  for (int wait = 0; wait < 100 && Partials(folder_).empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const auto left = Partials(folder_);
  ASSERT_EQ(1u, left.size()) << "the killed run should have left its temporary";

  // Names of our pattern whose owner lives or that another machine wrote (in a shared
  // folder, where this machine cannot tell whether their writer lives), files of another
  // pattern, and a link of our pattern are not touched. The killed run's name shows this
  // machine's tag: ".out.wav.PID@TAG.XXXXXX.brimvale-xf-partial".
  const std::string owner = left[0].substr(0, left[0].size() - 27);
  const std::string tag = owner.substr(owner.rfind('@') + 1);
  ASSERT_EQ(8u, tag.size()) << left[0];
  const std::string alive =
      ".other.wav." + std::to_string(getpid()) + "@" + tag + ".abcdef.brimvale-xf-partial";
  const std::string elsewhere = ".far.wav.999999999@" + std::string(1, tag[0] == '0' ? '1' : '0') +
                                tag.substr(1) + ".abcdef.brimvale-xf-partial";
  Put(alive, "x");
  Put(elsewhere, "x");
  Put(".other.wav.partial-123456", "x");
  Put("notes.txt", "x");
  fs::create_symlink(Path("notes.txt"), Path(".link.wav.999999999.abcdef.brimvale-xf-partial"));

  ASSERT_EQ(0, Run("apply " + Quoted("short.wav") + " " + Quoted("other.wav") + " -q").status);
  const auto after = FolderEntries();
  EXPECT_THAT(after, testing::Not(testing::Contains(left[0])));
  for (const std::string& kept : {alive, elsewhere, std::string(".other.wav.partial-123456"),
                                  std::string(".link.wav.999999999.abcdef.brimvale-xf-partial")}) {
    EXPECT_THAT(after, testing::Contains(kept));
  }
}

TEST_F(CommandLine, CtrlCStopsABatchWithStatus130AndNoPartialOutput) {
  Write("a.wav", 1, 48000, Noise(4800, 0.5, 1));
  Write("b.wav", 1, 48000, Noise(48000 * 120, 0.5, 2));
  Write("c.wav", 1, 48000, Noise(4800, 0.5, 3));
  fs::create_directories(Path("out"));
  const pid_t child = StartLongRun("apply " + Quoted("a.wav") + " " + Quoted("b.wav") + " " +
                                   Quoted("c.wav") + " --output-dir " + Quoted("out"));
  ASSERT_GT(child, 0);
  // Interrupt once the second file is being written.
  const auto writingB = [&] {
    return fs::exists(folder_ / "out" / "a.wav") && !Partials(folder_ / "out").empty();
  };
  for (int wait = 0; wait < 300 && !writingB(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_THAT(Partials(folder_ / "out"), testing::SizeIs(1)) << "the batch never reached b.wav";
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(130, WEXITSTATUS(status));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_ / "out")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(std::vector<std::string>{"a.wav"}, names) << "b.wav partial, or c.wav begun";
  EXPECT_EQ(4800u, Read("out/a.wav").size());
}

// Ctrl-C (or SIGTERM) while the program waits for standard input, half-way through a header.
TEST_F(CommandLine, CtrlCWhileWaitingForStandardInputGivesStatus130) {
  for (const auto& [number, expected] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    const std::string fifo = Path("fifo");
    fs::remove(fifo);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string command = std::string("exec '") + BRIMVALE_CLI + "' apply - " +
                                Quoted("out.wav") + " -q <'" + fifo + "' 2>/dev/null";
    const pid_t child = brimvale_test::Spawn(command);
    ASSERT_GT(child, 0);
    const int writer = open(fifo.c_str(), O_WRONLY);  // waits for the program to open it
    ASSERT_GE(writer, 0);
    ASSERT_EQ(4, write(writer, "RIFF", 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(child, number);
    int status = 0;
    waitpid(child, &status, 0);
    close(writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(expected, WEXITSTATUS(status)) << "128 + the signal";
    EXPECT_FALSE(fs::exists(Path("out.wav")));
    EXPECT_THAT(Partials(folder_), testing::IsEmpty());
  }
}

// Sizes live in 32-bit fields in WAV: the decision to write RF64, at its boundary.
TEST(WavSize, SwitchesToRf64JustPastWhatTheSizeFieldsHold) {
  const int64_t room = (int64_t{1} << 32) - 1 - (1 << 20);
  struct Case {
    int format;
    int channels;
    int64_t bytesPerFrame;
  };
  for (const Case& c :
       {Case{SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 16}, Case{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 2},
        Case{SF_FORMAT_WAV | SF_FORMAT_PCM_24, 6, 18},
        Case{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 4}}) {
    const int64_t fits = room / c.bytesPerFrame;
    EXPECT_FALSE(cli::WavNeedsRf64(c.format, c.channels, fits)) << c.format;
    EXPECT_TRUE(cli::WavNeedsRf64(c.format, c.channels, fits + 1)) << c.format;
  }
  // Two hours of stereo doubles at 48 kHz: 5.5 GB.
  EXPECT_TRUE(cli::WavNeedsRf64(SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, int64_t{7200} * 48000));
  EXPECT_FALSE(cli::WavNeedsRf64(SF_FORMAT_W64 | SF_FORMAT_DOUBLE, 2, int64_t{1} << 40));
  EXPECT_TRUE(cli::WavNeedsRf64(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, -1)) << "unknown length";
}

// The unknown length of a stream is written as RF64 that libsndfile turns back into plain
// WAV at the close when it fits; a known short length is plain WAV from the start.
TEST_F(CommandLine, ShortWavOutputsArePlainWavAndRf64IsThereWhenAsked) {
  Write("in.wav", 1, 48000, Noise(4800, 0.5, 4), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted("file.wav") + " -q").status);
  ASSERT_EQ(
      0, Shell("cat " + Quoted("in.wav") + " | $BRIMVALE_XF apply - " + Quoted("piped.wav") + " -q")
             .status);
  ASSERT_EQ(0,
            Run("apply " + Quoted("in.wav") + " " + Quoted("big.wav") + " -q --type rf64").status);
  EXPECT_EQ("RIFF", Slurp(Path("file.wav")).substr(0, 4));
  EXPECT_EQ("RIFF", Slurp(Path("piped.wav")).substr(0, 4));
  EXPECT_EQ("RF64", Slurp(Path("big.wav")).substr(0, 4));
  EXPECT_EQ(Read("file.wav"), Read("piped.wav"));
  EXPECT_EQ(Read("file.wav"), Read("big.wav"));
}

}  // namespace
