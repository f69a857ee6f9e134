// Durable outputs: every file that replaces another reaches the disk before it takes its
// name, and the folder after, as strace sees the program do it; a disk that fails to flush
// fails the command and leaves the old file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CommandLineFixture.h"
#include "SignalRig.h"

namespace {

using brimvale_test::CommandLine;
using brimvale_test::Noise;
using brimvale_test::Result;
using testing::HasSubstr;
namespace fs = std::filesystem;

// One fsync or rename the program made: its name and the paths it named (fsync's
// descriptor as strace -y shows it).
struct Call {
  std::string name;
  std::vector<std::string> paths;
};

std::string Describe(const std::vector<Call>& calls) {
  std::string text;
  for (const Call& call : calls) {
    text += "\n  " + call.name;
    for (const std::string& path : call.paths) text += " " + path;
  }
  return text;
}

class DurableOutput : public CommandLine {
 protected:
  // Runs a shell command line under strace; $BRIMVALE_XF is the program.
  std::vector<Call> Traced(const std::string& commandLine, Result* result = nullptr) {
    const std::string log = Path("strace.log");
    // The leak checker of a sanitizer build cannot run under ptrace.
    const Result run = Shell("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " +
                             std::string(BRIMVALE_STRACE) +
                             " -f -qq -y -e trace=fsync,fdatasync,rename,renameat,renameat2 -o '" +
                             log + "' sh -c \"" + commandLine + "\"");
    EXPECT_EQ(0, run.status) << commandLine << ": " << run.err;
    if (result != nullptr) *result = run;
    std::vector<Call> calls;
    std::istringstream lines(Slurp(log));
    // "PID NAME(ARGUMENTS) = RESULT", a descriptor as "3</its/path>", a path in quotes.
    for (std::string line; std::getline(lines, line);) {
      const auto open = line.find('('), close = line.rfind(") = ");
      const auto name = line.find_first_not_of("0123456789 ");
      if (open == std::string::npos || close == std::string::npos || name >= open) continue;
      Call found{line.substr(name, open - name), {}};
      if (found.name != "fsync" && found.name != "fdatasync" &&
          found.name.rfind("rename", 0) != 0) {
        continue;
      }
      const std::string arguments = line.substr(open + 1, close - open - 1);
      if (const auto from = arguments.find('<');
          from != std::string::npos && arguments.back() == '>') {
        found.paths.push_back(arguments.substr(from + 1, arguments.size() - from - 2));
      }
      for (std::size_t at = 0; (at = arguments.find('"', at)) != std::string::npos;) {
        std::string path;
        for (++at; at < arguments.size() && arguments[at] != '"'; ++at) {
          if (arguments[at] == '\\' && at + 1 < arguments.size()) ++at;
          path += arguments[at];
        }
        found.paths.push_back(path);
        ++at;
      }
      calls.push_back(found);
    }
    fs::remove(log);
    return calls;
  }

  // Expects calls[at...] to be the durable replacement of target: the temporary flushed,
  // renamed to target, then target's folder flushed. The temporary is a hidden file beside
  // target whose name starts with target's.
  void ExpectReplacement(const std::vector<Call>& calls, std::size_t at,
                         const std::string& target) {
    ASSERT_GE(calls.size(), at + 3) << target << Describe(calls);
    const fs::path folder = fs::path(target).parent_path();
    const Call &flush = calls[at], &rename = calls[at + 1], &flushFolder = calls[at + 2];
    ASSERT_EQ("fsync", flush.name) << target << Describe(calls);
    ASSERT_EQ(1u, flush.paths.size());
    const fs::path temporary = flush.paths[0];
    EXPECT_EQ(folder, temporary.parent_path()) << target;
    EXPECT_THAT(temporary.filename().string(),
                testing::StartsWith("." + fs::path(target).filename().string() + "."));
    EXPECT_THAT(rename.name, testing::StartsWith("rename")) << target << Describe(calls);
    EXPECT_EQ((std::vector<std::string>{temporary.string(), target}), rename.paths);
    EXPECT_EQ("fsync", flushFolder.name) << target << Describe(calls);
    EXPECT_EQ(std::vector<std::string>{folder.string()}, flushFolder.paths) << target;
  }
};

TEST_F(DurableOutput, EveryOutputIsFlushedBeforeItsRenameAndItsFolderAfter) {
  Write("in.wav", 1, 48000, Noise(4800, 0.5, 1));
  Write("a.wav", 2, 48000, Noise(2 * 4800, 0.5, 2));
  const std::string in = Quoted("in.wav");

  // A file, a symbolic link (the target and its folder), a batch, a generated file.
  EXPECT_NO_FATAL_FAILURE(ExpectReplacement(
      Traced("$BRIMVALE_XF apply " + in + " " + Quoted("out.flac") + " -q"), 0, Path("out.flac")));
  fs::create_directories(Path("elsewhere"));
  fs::create_symlink(Path("elsewhere/target.wav"), Path("link.wav"));
  EXPECT_NO_FATAL_FAILURE(
      ExpectReplacement(Traced("$BRIMVALE_XF apply " + in + " " + Quoted("link.wav") + " -q"), 0,
                        Path("elsewhere/target.wav")));
  fs::create_directories(Path("batch"));
  const auto batch = Traced("$BRIMVALE_XF apply " + in + " " + Quoted("a.wav") + " --output-dir " +
                            Quoted("batch") + " -q");
  EXPECT_EQ(6u, batch.size()) << Describe(batch);
  EXPECT_NO_FATAL_FAILURE(ExpectReplacement(batch, 0, Path("batch/in.wav")));
  EXPECT_NO_FATAL_FAILURE(ExpectReplacement(batch, 3, Path("batch/a.wav")));
  EXPECT_NO_FATAL_FAILURE(
      ExpectReplacement(Traced("$BRIMVALE_XF generate " + Quoted("gen.aiff") + " --seconds 0.1 -q"),
                        0, Path("gen.aiff")));

  // The preset first, then the audio; the response's table, then its plot.
  const auto withPreset = Traced("$BRIMVALE_XF apply " + in + " " + Quoted("out.wav") +
                                 " -q --set q=3 --save-preset " + Quoted("p.json"));
  ASSERT_EQ(6u, withPreset.size()) << Describe(withPreset);
  EXPECT_NO_FATAL_FAILURE(ExpectReplacement(withPreset, 0, Path("p.json")));
  EXPECT_NO_FATAL_FAILURE(ExpectReplacement(withPreset, 3, Path("out.wav")));
  const auto response = Traced("$BRIMVALE_XF response --length 4096 --csv " + Quoted("r.csv") +
                               " --plot " + Quoted("r.svg") + " > /dev/null");
  ASSERT_EQ(6u, response.size()) << Describe(response);
  EXPECT_NO_FATAL_FAILURE(ExpectReplacement(response, 0, Path("r.csv")));
  EXPECT_NO_FATAL_FAILURE(ExpectReplacement(response, 3, Path("r.svg")));

  // Standard output redirected to a file is flushed there; a pipe has nothing to flush,
  // and says nothing of it.
  const auto redirected =
      Traced("$BRIMVALE_XF apply " + in + " - -q > " + Quoted("redirected.wav"));
  ASSERT_EQ(1u, redirected.size()) << Describe(redirected);
  EXPECT_EQ("fsync", redirected[0].name);
  EXPECT_EQ(std::vector<std::string>{Path("redirected.wav")}, redirected[0].paths);
  Result piped;
  EXPECT_THAT(Traced("$BRIMVALE_XF apply " + in + " - -q | cat > " + Quoted("piped.wav"), &piped),
              testing::IsEmpty());
  EXPECT_EQ("", piped.err);
  EXPECT_EQ(Read("redirected.wav"), Read("piped.wav"));
}

// The failing flush comes from a preloaded fsync that returns EIO (FailingFlush.cpp).
TEST_F(CommandLine, AFlushThatFailsFailsTheCommandAndLeavesTheOldFile) {
  Write("in.wav", 1, 48000, Noise(4800, 0.5, 3));
  const std::string in = Quoted("in.wav");
  const std::string failing = std::string("LD_PRELOAD='") + BRIMVALE_FAILING_FLUSH +
                              "' ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                              "verify_asan_link_order=0 BRIMVALE_FAIL_FLUSH=";
  const auto partials = [&] {
    std::vector<std::string> left;
    for (const std::string& name : FolderEntries()) {
      if (name.find(".brimvale-xf-partial") != std::string::npos) left.push_back(name);
    }
    return left;
  };
  fs::create_directories(Path("batch"));
  struct Case {
    std::string command;
    std::vector<std::string> kept;  // files that hold "keep me" before and after
  };
  for (const Case& c : {
           Case{"apply " + in + " " + Quoted("out.wav") + " -q", {"out.wav"}},
           Case{"apply " + in + " " + Quoted("out.flac") + " -q --save-preset " + Quoted("p.json"),
                {"out.flac", "p.json"}},
           Case{"info --save-preset " + Quoted("p.json"), {"p.json"}},
           Case{"generate " + Quoted("gen.wav") + " --seconds 0.1 -q", {"gen.wav"}},
           Case{"apply " + in + " --output-dir " + Quoted("batch") + " -q", {"batch/in.wav"}},
           Case{"response --length 4096 --csv " + Quoted("r.csv") + " --plot " + Quoted("r.png"),
                {"r.csv", "r.png"}},
       }) {
    for (const std::string& name : c.kept) Put(name, "keep me");
    const Result result = Shell(failing + "files $BRIMVALE_XF " + c.command);
    EXPECT_EQ(4, result.status) << c.command << ": " << result.err;
    EXPECT_THAT(result.err, HasSubstr("cannot write")) << c.command;
    EXPECT_THAT(result.err, HasSubstr("Input/output error")) << c.command;
    for (const std::string& name : c.kept) {
      EXPECT_TRUE(Slurp(Path(name)) == "keep me") << c.command << " replaced " << name;
    }
    EXPECT_THAT(partials(), testing::IsEmpty()) << c.command;
  }
  // Standard output: a file it is redirected to is flushed, and that can fail; a pipe is not.
  EXPECT_EQ(
      4, Shell(failing + "files $BRIMVALE_XF apply " + in + " - -q > " + Quoted("redirected.wav"))
             .status);
  const Result piped =
      Shell(failing + "files $BRIMVALE_XF apply " + in + " - -q | cat > " + Quoted("piped.wav"));
  EXPECT_EQ(0, piped.status) << piped.err;
  EXPECT_EQ(4800u, Read("piped.wav").size());

  // A folder that fails to flush comes after the rename: the new file stands, with a warning.
  for (const char* name : {"out.wav", "p.json"}) Put(name, "keep me");
  const Result folder = Shell(failing + "folders $BRIMVALE_XF apply " + in + " " +
                              Quoted("out.wav") + " -q --save-preset " + Quoted("p.json"));
  EXPECT_EQ(0, folder.status) << folder.err;
  EXPECT_THAT(folder.err, HasSubstr("warning: " + Path("out.wav") +
                                    " is written, but its folder "
                                    "could not be flushed to disk (Input/output error)"));
  EXPECT_THAT(folder.err, HasSubstr("warning: " + Path("p.json") + " is written"));
  EXPECT_EQ(4800u, Read("out.wav").size());
  EXPECT_THAT(Slurp(Path("p.json")), HasSubstr("\"cutoff\""));
}

// A long output is flushed while it is written; a flush then that fails (reported once by
// the kernel, so the final flush succeeds) still fails the command and leaves the old file.
TEST_F(CommandLine, AFlushWhileWritingThatFailsFailsTheCommand) {
  Write("in.wav", 2, 48000, Noise(2 * 48000 * 30, 0.5, 4));  // 11.5 MB, more than one flush
  Put("out.wav", "keep me");
  const Result result = Shell(std::string("LD_PRELOAD='") + BRIMVALE_FAILING_FLUSH +
                              "' ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                              "verify_asan_link_order=0 BRIMVALE_FAIL_FLUSH=once $BRIMVALE_XF "
                              "apply -q " +
                              Quoted("in.wav") + " " + Quoted("out.wav"));
  EXPECT_EQ(4, result.status) << result.err;
  EXPECT_THAT(result.err, HasSubstr("flushing it to disk: Input/output error"));
  EXPECT_TRUE(Slurp(Path("out.wav")) == "keep me") << "out.wav was replaced";
  for (const std::string& name : FolderEntries()) {
    EXPECT_EQ(std::string::npos, name.find(".brimvale-xf-partial")) << name;
  }
}

}  // namespace
