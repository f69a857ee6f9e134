#pragma once

// Runs the built brimvale-xf as a user does, in a folder of its own per test.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestFolder.h"

namespace brimvale_test {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // exit status, or -1 when the program died of a signal
  std::string out;
  std::string err;
};

// Starts `sh -c COMMAND` in the background, with Ctrl-C at its default as in a foreground
// job (even when the tests themselves run in the background); returns its process id.
inline pid_t Spawn(const std::string& command) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

class CommandLine : public testing::Test {
 protected:
  void SetUp() override { folder_ = FreshTestFolder("brimvale-cli"); }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // A path in single quotes for the shell.
  std::string Quoted(const std::string& name) const { return "'" + Path(name) + "'"; }

  // Runs `brimvale-xf ARGUMENTS`, standard input from the file `input` (a path).
  Result Run(const std::string& arguments, const std::string& input = "/dev/null") const {
    return Shell(std::string("'") + BRIMVALE_CLI + "' " + arguments, input);
  }

  // Runs a shell command line, in which $BRIMVALE_XF stands for the program.
  Result Shell(const std::string& commandLine, const std::string& input = "/dev/null") const {
    const std::string out = Path("stdout.bin"), err = Path("stderr.txt");
    const std::string command = std::string("BRIMVALE_XF='") + BRIMVALE_CLI + "'; { " +
                                commandLine + "; } >'" + out + "' 2>'" + err + "' <'" + input + "'";
    const int raw = std::system(command.c_str());
    Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = Slurp(out);
    result.err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return result;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  // Writes interleaved frames; values are in -1 … 1.
  void Write(const std::string& name, int channels, int rate, const std::vector<double>& frames,
             int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) const {
    SF_INFO info{0, rate, channels, format, 0, 0};
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, file) << sf_strerror(nullptr);
    sf_writef_double(file, frames.data(), static_cast<sf_count_t>(frames.size() / channels));
    sf_close(file);
  }

  // The file's frames, interleaved; info (when given) receives its description.
  std::vector<double> Read(const std::string& name, SF_INFO* info = nullptr) const {
    SF_INFO found{};
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_READ, &found);
    EXPECT_NE(nullptr, file) << name << ": " << sf_strerror(nullptr);
    if (file == nullptr) return {};
    // Read to the end: a streamed file may declare no length, or a wrong one.
    std::vector<double> frames, chunk(4096 * found.channels);
    for (sf_count_t got; (got = sf_readf_double(file, chunk.data(), 4096)) > 0;) {
      frames.insert(frames.end(), chunk.begin(), chunk.begin() + got * found.channels);
    }
    sf_close(file);
    if (info != nullptr) *info = found;
    return frames;
  }

  std::vector<double> Read(const std::string& name, int* channels) const {
    SF_INFO info{};
    auto frames = Read(name, &info);
    *channels = info.channels;
    return frames;
  }

  // The file's samples as the integers it stores (16-bit files: -32768 … 32767).
  std::vector<int> ReadShorts(const std::string& name) const {
    SF_INFO info{};
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_READ, &info);
    EXPECT_NE(nullptr, file) << name;
    if (file == nullptr) return {};
    std::vector<short> samples(info.frames * info.channels);
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return {samples.begin(), samples.end()};
  }

  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

}  // namespace brimvale_test
