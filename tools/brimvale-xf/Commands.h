#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct InfoOptions {
  std::string plugin;
};

struct ApplyOptions {
  std::string plugin;
  std::string input;
  std::string output;
  std::vector<std::string> settings;
  std::string cutoffMod, qMod, gainMod;
  int32_t block = 512;
  std::string pinFormat = "double";
  int32_t resolution = 16;
  std::string outType;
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
};

struct GenerateOptions {
  std::string output;
  std::string signal = "chord";
  double seconds = 4.0;
  int32_t rate = 48000;
  int32_t channels = 1;
};

// Each prints its result to stdout and returns the exit status; failures are thrown as
// UsageError or RunError.
int RunInfo(const InfoOptions& options);
int RunApply(const ApplyOptions& options);
int RunResponse(const ResponseOptions& options);
int RunGenerate(const GenerateOptions& options);

}  // namespace cli
