#pragma once

#include <chrono>
#include <cstdint>

namespace cli {

// A one-line progress bar on stderr (percent, throughput, time left), drawn only when
// stderr is a terminal and not silenced. Redraws at most ten times a second.
class Progress {
 public:
  // totalFrames <= 0: not known (a stream); then frames and speed only.
  Progress(int64_t totalFrames, int channels, bool enabled);
  void Update(int64_t framesDone);
  void Finish();

 private:
  int64_t total_;
  int channels_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace cli
