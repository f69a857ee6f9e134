#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"

namespace cli {

// What each command was asked: its options as parsed, each field's initial value the
// option's default.

struct InfoOptions {
  std::string plugin;
  std::vector<std::string> settings;  // --preset's, then --set's
  std::string savePreset;
  bool json = false;
};

struct ApplyOptions {
  std::string plugin;
  std::vector<std::string> files;  // IN OUT, or with outputDir every input
  std::string outputDir;
  std::vector<std::string> settings;  // --preset's, then --set's
  std::string savePreset;
  std::string cutoffMod, qMod, gainMod;
  int32_t block = 512;
  std::string pinFormat = "double";
  int32_t resolution = 16;
  // A raw (headerless) input's description: its rate, channels and sample type (a
  // --out-type name); 0 and empty when the input has a header.
  int32_t inRate = 0, inChannels = 0;
  std::string inType;
  std::string type;     // the output's container; empty: from OUT's extension
  std::string outType;  // its sample type; empty: the input's, where the container holds it
  bool noDither = false;
  std::string nonFinite = "zero";
  unsigned threads = 0;  // 0: one per core
  bool quiet = false;
};

struct ResponseOptions {
  std::string plugin;
  std::vector<std::string> settings;
  int32_t rate = 48000;
  int32_t length = 65536;
  std::string plot;
  std::string csv;
  std::string magnitudeRange;  // "LOW:HIGH" in dB for the plot; empty for its default
};

struct GenerateOptions {
  std::string output;
  std::string signal = "chord";
  double seconds = 4.0;
  int32_t rate = 48000;
  int32_t channels = 1;
  std::string type;
  std::string outType;
  bool noDither = false;
  bool quiet = false;
};

// Each runs its command as Command::Run does.
int RunInfo(const InfoOptions& options);
int RunApply(const ApplyOptions& options);
int RunResponse(const ResponseOptions& options);
int RunGenerate(const GenerateOptions& options);

// The program's commands, each registering its own options (Command.h), in the order the
// help lists them.
std::unique_ptr<Command> InfoCommand();
std::unique_ptr<Command> ApplyCommand();
std::unique_ptr<Command> ResponseCommand();
std::unique_ptr<Command> GenerateCommand();
// help [COMMAND]; completion and manual, hidden, print the bash completion and the manual
// page for the build.
std::unique_ptr<Command> HelpCommand();
std::unique_ptr<Command> CompletionCommand();
std::unique_ptr<Command> ManualCommand();

}  // namespace cli
