/*
 * Draws progress over itself on one terminal line, each time starting with a carriage return.
 * Update takes the running total of frames, not an increment, and works out speed and time left
 * from the time since construction; Finish ends the line.
 */
#include "Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace cli {

Progress::Progress(int64_t totalFrames, int channels, bool enabled)
    : total_(totalFrames),
      channels_(channels),
      enabled_(enabled && isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

void Progress::Update(int64_t done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The final count of a known total skips the time limit, so the full bar is drawn even right
  // after another redraw.
  if (now - lastDraw_ < std::chrono::milliseconds(100) && (total_ <= 0 || done < total_)) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  if (total_ <= 0) {  // a stream: no end to measure against
    std::fprintf(stderr, "\r%12lld frames  %7.2f Msamples/s ", static_cast<long long>(done),
                 seconds > 0 ? done * channels_ / seconds / 1e6 : 0.0);
    std::fflush(stderr);
    return;
  }
  const double fraction = std::min(1.0, static_cast<double>(done) / total_);
  const double rate = seconds > 0 ? done * channels_ / seconds : 0.0;
  // Assumes the average speed so far holds: 30 s spent at 25% gives 30 * 0.75 / 0.25 = 90 s left.
  const double left = fraction > 0 ? seconds * (1.0 - fraction) / fraction : 0.0;
  constexpr int width = 30;
  const int filled = static_cast<int>(fraction * width);
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[width] = '\0';
  std::fprintf(stderr, "\r[%s] %3.0f%%  %7.2f Msamples/s  %5.1f s left ", bar, fraction * 100,
               rate / 1e6, left);
  std::fflush(stderr);
}

void Progress::Finish() {
  if (!enabled_) return;
  if (total_ > 0) Update(total_);
  std::fprintf(stderr, "\n");
}

}  // namespace cli
