// Messages a user can act on: each failure is one line in the program's own words (never
// the parser's or libsndfile's), naming what is wrong and, for a typo, what was meant; the
// same kind of fault gives the same status; counts agree with their nouns.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CommandLineFixture.h"
#include "SettingRequests.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
namespace fs = std::filesystem;

struct MessageCase {
  const char* name;
  std::string arguments;  // IN, IN44K, SIX, OUT and the presets name files in the folder
  int status;
  std::string message;  // the same tokens stand for the same paths
};

void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

class Messages : public CommandLine, public testing::WithParamInterface<MessageCase> {
 protected:
  // The text with every token replaced by its file's path.
  std::string Expand(std::string text) const {
    for (const auto& [token, name] :
         std::vector<std::pair<std::string, std::string>>{{"IN44K", "in44k.wav"},
                                                          {"IN", "in.wav"},
                                                          {"SIX", "six.wav"},
                                                          {"OUT", "out.wav"},
                                                          {"UNKNOWNKEY", "unknown-key.json"},
                                                          {"WRONGVALUE", "wrong-value.json"},
                                                          {"NOTJSON", "not-json.json"}}) {
      const std::string path = Path(name);
      for (auto at = text.find(token); at != std::string::npos;
           at = text.find(token, at + path.size())) {
        text.replace(at, token.size(), path);
      }
    }
    return text;
  }
};

TEST_P(Messages, SayWhatIsWrongInTheProgramsOwnWords) {
  Write("in.wav", 1, 48000, Noise(1000, 0.5, 1));
  Write("in44k.wav", 1, 44100, Noise(1000, 0.5, 2));
  Write("six.wav", 6, 48000, Noise(6000, 0.5, 3));
  Put("unknown-key.json", R"({"q": 2, "cutof": 900})");
  Put("wrong-value.json", R"({"q": "high"})");
  Put("not-json.json", R"({"q": 2,)");
  const Result result = Run(Expand(GetParam().arguments));
  EXPECT_EQ(GetParam().status, result.status) << result.err;
  EXPECT_THAT(result.err, StartsWith("brimvale-xf: "));
  EXPECT_THAT(result.err, HasSubstr(Expand(GetParam().message)));
  EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
  // The parser's and the libraries' own phrasing stays out.
  for (const char* foreign :
       {"System error", "Error : ", "Could not convert", "is required", "json.exception",
        "subcommand", "The following argument", "not expected", ".\n"}) {
    EXPECT_THAT(result.err, Not(HasSubstr(foreign)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Messages,
    testing::Values(
        // Typos get the nearest command, option or setting.
        MessageCase{"MisspeltCommand", "aply IN OUT", 2,
                    "unknown command 'aply'; did you mean apply? (see brimvale-xf --help)"},
        MessageCase{"UnknownCommand", "filter IN OUT", 2,
                    "unknown command 'filter'; the commands are info, apply, response, "
                    "generate and help"},
        MessageCase{"MisspeltHelpTopic", "help aply", 2,
                    "help: unknown command 'aply'; did you mean apply?"},
        MessageCase{"OptionBeforeCommand", "--set q=2 apply IN OUT", 2,
                    "--set comes after the command: brimvale-xf apply --set ..."},
        MessageCase{"UnknownOptionBeforeCommand", "--loud apply IN OUT", 2,
                    "apply: unknown option '--loud'"},
        MessageCase{"MisspeltOption", "apply IN OUT --nodither", 2,
                    "apply: unknown option '--nodither'; did you mean --no-dither? "
                    "(see brimvale-xf apply --help)"},
        MessageCase{"MisspeltSetting", "info --set cutof=900", 2,
                    "--set cutof: unknown property; did you mean cutoff?"},
        MessageCase{"ExtraArgument", "info IN", 2, "info: unexpected argument 'IN'"},
        // Values and arguments the parser refuses, with what they should be.
        MessageCase{"NegativeCount", "apply IN OUT --threads -1", 2,
                    "--threads: '-1' is not a whole number, 0 or more"},
        MessageCase{"WordForNumber", "apply IN OUT --block many", 2,
                    "--block: 'many' is not a whole number"},
        MessageCase{"SecondsNotANumber", "generate OUT --seconds long", 2,
                    "--seconds: 'long' is not a number of seconds"},
        MessageCase{"MissingValue", "apply IN OUT --set", 2, "--set needs a value: NAME=VALUE"},
        MessageCase{"MissingFiles", "apply", 2, "apply: missing FILES ("},
        // Files: the reason as the system gives it; presets name the file and the key.
        MessageCase{"MissingInput", "apply /nonexistent/in.wav OUT", 3,
                    "cannot read '/nonexistent/in.wav': No such file or directory"},
        MessageCase{"MissingPreset", "info --preset /nonexistent/p.json", 3,
                    "cannot read preset '/nonexistent/p.json': No such file or directory"},
        MessageCase{"PresetUnknownKey", "info --preset UNKNOWNKEY", 2,
                    "preset 'UNKNOWNKEY', key 'cutof': unknown property; did you mean cutoff?"},
        MessageCase{"PresetWrongValue", "info --preset WRONGVALUE", 2,
                    "preset 'WRONGVALUE', key 'q': needs a number"},
        MessageCase{
            "PresetNotJson", "info --preset NOTJSON", 3,
            "cannot read preset 'NOTJSON': not JSON at line 1, column 9: unexpected end of input"},
        // An output format that cannot take the input is a usage fault, whatever the cause.
        MessageCase{"RateOpusCannotTake", "apply IN44K " + std::string("OUT.opus"), 2,
                    "Opus takes 8000, 12000, 16000, 24000 or 48000 Hz, not 44100 Hz"},
        MessageCase{"ChannelsMp3CannotTake", "apply SIX OUT.mp3", 2,
                    "MP3 cannot hold 6 channels at 48000 Hz"},
        MessageCase{"GeneratedRateOpusCannotTake", "generate OUT.opus --rate 44100", 2,
                    "Opus takes 8000"}),
    [](const auto& info) { return std::string(info.param.name); });

// --set takes one NAME=VALUE: the words after it are the files, wherever --set stands.
TEST_F(CommandLine, FilesMayFollowASetting) {
  Write("in.wav", 1, 48000, Noise(1000, 0.5, 1));
  const Result result = Run("apply -q --set q=2 --set bypass=on " + Quoted("in.wav") + " " +
                            Quoted("out.wav") + " --set order=2");
  ASSERT_EQ(0, result.status) << result.err;
  EXPECT_EQ(Read("in.wav"), Read("out.wav"));
}

// Help for a command shows the program's name, however it is asked for.
TEST_F(CommandLine, HelpForACommandNamesTheProgram) {
  for (const char* asked : {"help apply", "apply --help"}) {
    const Result result = Run(asked);
    EXPECT_EQ(0, result.status) << asked;
    EXPECT_THAT(result.out, HasSubstr("Usage: brimvale-xf apply [OPTIONS] FILES...")) << asked;
  }
}

// The --set help names every setting of the host kit's table, the ranges as MIN:MAX, and
// lists the others in the order they are applied, in every command that takes --set.
TEST_F(CommandLine, SetHelpNamesEverySettingInTheOrderApplied) {
  std::string values, ranges;
  for (const hostkit::SettableProperty& settable : hostkit::SettableProperties) {
    std::string& list = settable.kind == hostkit::SettingKind::Range ? ranges : values;
    list += (list.empty() ? "" : ", ") + std::string(settable.cliName);
  }
  const std::string expected = values + ", or " + ranges +
                               " as MIN:MAX; once per setting. Applied ranges first, then " +
                               values;
  for (const char* command : {"apply", "info", "response"}) {
    const Result help = Run(std::string(command) + " --help");
    ASSERT_EQ(0, help.status) << command;
    // The help text as one line: the usage wraps long descriptions.
    std::string text;
    bool space = false;
    for (const char c : help.out) {
      const bool blank = c == ' ' || c == '\n';
      if (!blank) text += std::string(space && !text.empty() ? " " : "") + c;
      space = blank;
    }
    EXPECT_THAT(text, HasSubstr("--set NAME=VALUE " + expected)) << command;
  }
}

// Counts of one take the singular: a one-frame file with one sample beyond full scale.
TEST_F(CommandLine, CountsAgreeWithTheirNouns) {
  Write("one.wav", 1, 48000, {1.5});
  const Result clipped = Run("apply " + Quoted("one.wav") + " " + Quoted("out.wav") +
                             " --out-type pcm16 --set bypass=on");
  ASSERT_EQ(0, clipped.status) << clipped.err;
  EXPECT_THAT(clipped.err, HasSubstr("clipped 1 sample\n"));
  EXPECT_THAT(clipped.err, HasSubstr(": 1 frame (0.000 s), 1 ch"));
  const Result beyond = Run("apply " + Quoted("one.wav") + " " + Quoted("float.wav") +
                            " --out-type float --set bypass=on");
  EXPECT_THAT(beyond.err, HasSubstr("1 sample beyond full scale"));
  Write("two.wav", 1, 48000, {1.5, 1.5});
  EXPECT_THAT(Run("apply " + Quoted("two.wav") + " " + Quoted("out.wav") +
                  " --out-type pcm16 --set bypass=on")
                  .err,
              HasSubstr("clipped 2 samples\n"));
}

// A folder where no file can be made: the output is written as a temporary beside it
// first, and the message says so (the destination itself may well be writable).
TEST_F(CommandLine, AReadOnlyFolderIsNamedAsTheObstacle) {
  Write("in.wav", 1, 48000, Noise(1000, 0.5, 1));
  fs::create_directory(Path("locked"));
  std::ofstream(Path("locked/out.wav")) << "keep me";
  fs::permissions(Path("locked/out.wav"), fs::perms::all);
  fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder_, fs::perms::all);
  // Permissions do not bind the superuser: run as nobody then.
  const std::string as =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const Result result =
      Shell(as + "\"$BRIMVALE_XF\" apply " + Quoted("in.wav") + " " + Quoted("locked/out.wav"));
  fs::permissions(Path("locked"), fs::perms::owner_all);
  EXPECT_EQ(4, result.status) << result.err;
  EXPECT_THAT(result.err, HasSubstr("cannot write " + Path("locked/out.wav") +
                                    ": a temporary file beside it is needed, and the folder '" +
                                    Path("locked") + "' does not allow one (Permission denied)"));
  EXPECT_EQ("keep me", Slurp(Path("locked/out.wav")));
}

}  // namespace
