// Real workloads: batches, exit statuses, where reports go, info as JSON, settings files,
// and the usage.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CommandLineFixture.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Each output of the batch must hold the samples that a run over that input alone gives. The three
// inputs differ in rate, container or channel count, so settings or filter state carried from one
// file into the next would show as a difference.
TEST_F(CommandLine, ABatchWritesEachInputIntoTheOutputFolder) {
  Write("a.wav", 1, 48000, Noise(4800, 0.5, 31));
  Write("b.flac", 2, 44100, Noise(2 * 4410, 0.5, 32), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  Write("c.aiff", 1, 22050, Noise(2205, 0.5, 33), SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
  // Used only as the failing input of the second batch. The temporary stream closes at the end of
  // the statement, so the text is written out before a program runs.
  std::ofstream(Path("text.wav")) << "not audio";
  fs::create_directories(Path("out"));
  fs::create_directories(Path("flac"));
  const std::string settings = " --set cutoff=700 --set q=3";
  const Result batch = Run("apply " + Quoted("a.wav") + " " + Quoted("b.flac") + " " +
                           Quoted("c.aiff") + " --output-dir " + Quoted("out") + settings);
  ASSERT_EQ(0, batch.status) << batch.err;
  EXPECT_EQ("", batch.out);
  for (const char* name : {"a.wav", "b.flac", "c.aiff"}) {
    ASSERT_EQ(0, Run("apply " + Quoted(name) + " " + Quoted(std::string("single-") + name) +
                     settings + " -q")
                     .status);
    EXPECT_EQ(Read(std::string("single-") + name), Read(std::string("out/") + name)) << name;
    EXPECT_THAT(batch.err, HasSubstr(Path(name) + " -> ")) << "one summary line per file";
  }
  // --type renames; a failing input does not stop the others, and sets the status.
  const Result mixed = Run("apply " + Quoted("a.wav") + " " + Quoted("text.wav") + " " +
                           Quoted("c.aiff") + " -q --type flac --output-dir " + Quoted("flac"));
  // The failing input stands between two good ones: c.flac in the listing below shows that the
  // batch went on after it, and the absence of text.flac that no output was left for it.
  EXPECT_EQ(3, mixed.status);
  EXPECT_THAT(mixed.err, HasSubstr("text.wav"));
  // directory_iterator gives no fixed order, hence the sort. The parentheses around the vector
  // keep the macro from splitting its arguments at the comma between the names.
  EXPECT_EQ((std::vector<std::string>{"a.flac", "c.flac"}), [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path("flac")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }());
  // Mistakes found before anything is written.
  EXPECT_EQ(4, Run("apply " + Quoted("a.wav") + " --output-dir " + Quoted("missing")).status);
  EXPECT_EQ(2, Run("apply " + Quoted("a.wav") + " " + Quoted("out/a.wav") + " --output-dir " +
                   Quoted("flac"))
                   .status)
      << "two inputs named a.wav";
  EXPECT_EQ(2, Run("apply " + Quoted("a.wav") + " --output-dir " + Quoted("")).status);
  // x.wav was never written, yet the status is 2 and not the 3 of a missing input: the number of
  // files is judged first.
  EXPECT_EQ(2,
            Run("apply " + Quoted("a.wav") + " " + Quoted("b.flac") + " " + Quoted("x.wav")).status)
      << "three files without --output-dir";
  EXPECT_EQ(2, Run("apply " + Quoted("a.wav") + " --output-dir " + Quoted("")).status);
}

// The statuses pinned down here: 0 for success, 1 for a plug-in that does not load, 2 for a
// mistake on the command line, 3 for an input that cannot be read, 4 for an output that cannot be
// written.
TEST_F(CommandLine, EachKindOfFailureHasItsOwnStatusAndReportsGoToStandardError) {
  Write("in.wav", 1, 48000, Noise(4800, 0.5, 34));
  fs::create_directories(Path("folder.wav"));
  struct Case {
    std::string arguments;
    int status;
  };
  // The name of 250 letters comes to 254 characters with its extension, one under the 255 that
  // common Linux file systems allow, so writing first to a temporary name longer by two characters
  // or more would fail here. folder.wav is a directory, so it cannot be opened as an output file.
  for (const Case& c :
       {Case{"apply " + Quoted("in.wav") + " " + Quoted("out.wav"), 0},
        Case{"apply " + Quoted("in.wav") + " " + Quoted("out.wav") + " --bad", 2},
        Case{"apply " + Quoted("missing.wav") + " " + Quoted("out.wav"), 3},
        Case{"apply " + Quoted("in.wav") + " " + Quoted("no/such/out.wav"), 4},
        Case{"apply " + Quoted("in.wav") + " " + Quoted("folder.wav"), 4},
        Case{"apply " + Quoted("in.wav") + " " + Quoted(std::string(250, 'n') + ".wav"), 0},
        Case{"apply " + Quoted("in.wav") + " " + Quoted("out.wav") + " --plugin /nonexistent.so",
             1},
        Case{"generate " + Quoted("g.wav") + " --seconds 0.1", 0}}) {
    const Result result = Run(c.arguments);
    EXPECT_EQ(c.status, result.status) << c.arguments << "\n" << result.err;
    EXPECT_EQ("", result.out) << c.arguments;
    EXPECT_NE("", result.err) << c.arguments << ": a summary or a reason";
  }
  // --quiet leaves standard error empty on success.
  const Result quiet = Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav") + " -q");
  EXPECT_EQ(0, quiet.status);
  EXPECT_EQ("", quiet.err);
  const Result summary = Run("apply " + Quoted("in.wav") + " " + Quoted("out.wav"));
  // 4800 mono samples at 48000 Hz last 4800 / 48000 = 0.100 s.
  EXPECT_THAT(summary.err, HasSubstr("4800 frames (0.100 s), 1 ch, 48000 Hz, WAV float"));
  // info and the response table are data: standard output; clamp reports are not.
  const Result response = Run("response --set cutoff=30000");
  EXPECT_THAT(response.out, HasSubstr("-3 dB point"));
  EXPECT_THAT(response.err, HasSubstr("cutoff: asked 30000, stored 8000"));
  EXPECT_THAT(response.out, testing::Not(HasSubstr("asked")));
  const Result plotted = Run("response --length 4096 --csv " + Quoted("r.csv"));
  EXPECT_THAT(plotted.err, HasSubstr("table written to"));
  EXPECT_THAT(plotted.out, testing::Not(HasSubstr("written")));
}

TEST_F(CommandLine, InfoShowsTheValuesAfterSetAsJson) {
  const Result result =
      Run("info --json --set cutoff=900 --set q=3 --set cutoff-range=200:4000 --set order=7 "
          "--set mute=on --set gain=99");
  ASSERT_EQ(0, result.status) << result.err;
  // parse takes the whole of standard output and throws on anything beside the one JSON value, so
  // the report about gain, checked below, has to stay out of it.
  const auto info = nlohmann::json::parse(result.out);
  EXPECT_EQ("Brimvale-XF", info["name"]);
  EXPECT_EQ("2.3.0.7", info["version"]);
  EXPECT_EQ(4u, info["inputs"].size());
  EXPECT_EQ("CutOff Osc", info["inputs"][1]);
  EXPECT_EQ(12u, info["properties"].size());
  const auto& settings = info["settings"];
  EXPECT_EQ(900.0, settings["cutoff"]);
  EXPECT_EQ(3.0, settings["q"]);
  EXPECT_EQ((std::vector<double>{200, 4000}), settings["cutoff-range"].get<std::vector<double>>());
  EXPECT_EQ(8, settings["order"]) << "the stored value, not the one asked";
  EXPECT_EQ(true, settings["mute"]);
  EXPECT_EQ(12.0, settings["gain"]);
  EXPECT_THAT(result.err, HasSubstr("gain: asked 99, stored 12"));
  // Here the value is text, "900", where settings holds the number 900. The entry is found by its
  // label, so the order of the properties does not matter.
  for (const auto& property : info["properties"]) {
    if (property["label"] == "Cutoff Freq Val [Hz]") {
      EXPECT_EQ("900", property["value"]);
    }
  }
}

TEST_F(CommandLine, PresetsRoundTripAndTheCommandLineWinsOverThem) {
  Write("in.wav", 1, 48000, Noise(9600, 0.5, 35));
  const std::string settings =
      " --set cutoff=612.25 --set q=2.75 --set order=6 --set mix=0.8 --set feedback=0.1 "
      "--set cutoff-range=100:5000 --set gain=-1.5";
  ASSERT_EQ(0, Run("apply " + Quoted("in.wav") + " " + Quoted("direct.wav") + " -q" + settings +
                   " --save-preset " + Quoted("p.json"))
                   .status);
  const Result loaded = Run("apply " + Quoted("in.wav") + " " + Quoted("preset.wav") +
                            " -q --preset " + Quoted("p.json"));
  ASSERT_EQ(0, loaded.status) << loaded.err;
  EXPECT_EQ(Read("direct.wav"), Read("preset.wav"));

  const auto saved = nlohmann::json::parse(Slurp(Path("p.json")));
  EXPECT_EQ(612.25, saved["cutoff"]);
  EXPECT_EQ(6, saved["order"]);
  // bypass was not among the --set options, so the file also holds settings that were left alone.
  EXPECT_EQ(false, saved["bypass"]);
  const auto shown = nlohmann::json::parse(Run("info --json --preset " + Quoted("p.json")).out);
  EXPECT_EQ(saved, shown["settings"]);
  // info writes presets too, and --set wins over the file whatever the order.
  ASSERT_EQ(
      0, Run("info --set q=4 --preset " + Quoted("p.json") + " --save-preset " + Quoted("q4.json"))
             .status);
  // q comes from --set although --preset stands after it; cutoff, not given on the command line,
  // keeps the file's value.
  const auto q4 = nlohmann::json::parse(Slurp(Path("q4.json")));
  EXPECT_EQ(4.0, q4["q"]);
  EXPECT_EQ(612.25, q4["cutoff"]);
  // A hand-written subset, with switches as true/false.
  Put("hand.json", R"({"cutoff": 1000, "mute": true, "q-range": [1, 10]})");
  const auto hand = nlohmann::json::parse(Run("info --json --preset " + Quoted("hand.json")).out);
  EXPECT_EQ(1000.0, hand["settings"]["cutoff"]);
  EXPECT_EQ(true, hand["settings"]["mute"]);
  EXPECT_EQ(10.0, hand["settings"]["q-range"][1]);

  Put("unknown.json", R"({"wobble": 3})");
  Put("broken.json", R"({"cutoff": )");
  Put("kind.json", R"({"cutoff-range": 3})");
  // An unknown name and a lone number for a range are well-formed JSON with wrong content: status
  // 2. A text that stops in the middle and a missing file give no JSON at all: status 3.
  EXPECT_EQ(2, Run("info --preset " + Quoted("unknown.json")).status);
  EXPECT_EQ(3, Run("info --preset " + Quoted("broken.json")).status);
  EXPECT_EQ(2, Run("info --preset " + Quoted("kind.json")).status);
  EXPECT_EQ(3, Run("info --preset " + Quoted("missing.json")).status);
}

// Usage goes to standard error with status 2 when the command is missing, and to standard output
// with status 0 when it is asked for.
TEST_F(CommandLine, UsageComesWithoutACommandAndHelpOnRequest) {
  const Result bare = Run("");
  EXPECT_EQ(2, bare.status);
  EXPECT_EQ("", bare.out);
  EXPECT_THAT(bare.err, HasSubstr("Usage: brimvale-xf"));
  EXPECT_THAT(bare.err, HasSubstr("Exit status:"));
  const Result help = Run("help");
  EXPECT_EQ(0, help.status);
  EXPECT_THAT(help.out, HasSubstr("Usage: brimvale-xf"));
  const Result apply = Run("help apply");
  EXPECT_EQ(0, apply.status);
  EXPECT_THAT(apply.out, HasSubstr("--output-dir"));
  EXPECT_THAT(apply.out, HasSubstr("--set NAME=VALUE "));
  EXPECT_THAT(apply.out, testing::Not(HasSubstr("--set TEXT")));
  EXPECT_EQ(2, Run("help nonesuch").status);
  EXPECT_EQ(0, Run("--version").status);
}

}  // namespace
