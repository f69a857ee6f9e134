#pragma once

// The boundary between the response command, built into brimvale-xf, and the object
// brimvale-xf-response.so, which alone links the spectrum and plotting libraries: the
// other commands start without loading them. The two sides are always built together,
// so C++ types cross the boundary; exceptions do not.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "ImpulseResponse.h"
#include "ResponseAxis.h"

namespace cli {

struct ResponseJob {
  int32_t sampleRate = 0;
  int32_t length = 0;      // samples of each impulse response
  response::BlockRun run;  // the module with the settings measured, one fresh instance a call
  std::string settings;    // "order 4, cutoff 440 Hz, ...": heads table and plot
  std::string plotPath;    // .png or .svg (it chooses the format); empty for none
  std::optional<DbRange> magnitudeRange;  // the plot's magnitude axis; none for its default
  // Where the plot and the CSV table of every bin go; null for none. The caller checks
  // what reached them (the plotting library ignores its write errors, and closes its stream).
  std::FILE* plot = nullptr;
  std::FILE* csv = nullptr;
};

// Measures the impulse responses through job.run, prints the table on standard output and writes
// the plot and the CSV asked for. Returns true, or false with the reason in error.
using ReportResponseFunction = bool (*)(const ResponseJob& job, std::string& error);
inline constexpr char ReportResponseSymbol[] = "BrimvaleXfReportResponse";

}  // namespace cli
