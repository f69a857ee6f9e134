#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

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

// Each writes its data to stdout (info, response tables, "-" outputs) and everything else
// to stderr, and returns the exit status; failures are thrown (CliError.h).
int RunInfo(const InfoOptions& options);
int RunApply(const ApplyOptions& options);
int RunResponse(const ResponseOptions& options);
int RunGenerate(const GenerateOptions& options);

}  // namespace cli
