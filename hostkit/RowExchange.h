#pragma once

#include <cstddef>

#include "SampleScan.h"

namespace hostkit {

// Channels held as rows (channel c's samples at rows + c * stride, as a C-ordered array of
// channels x samples holds them) exchanged with frames of interleaved channels (channel c
// of frame s at [s * channels + c], as a channel group takes them). The bits move as they
// are; four rows at a time, so that four streams are read or written together.

// Gathers `count` frames of `channels` rows into frames, and scans each row on the way
// (scans[c], as ScanSamples would find it for that row's count samples). Meanwhile the next
// `ahead` samples of each row (at most count; they must lie within the rows) are fetched
// into the cache, so that they arrive while the caller filters these.
void RowsToFrames(const double* rows, std::size_t stride, std::size_t channels, std::size_t count,
                  double* frames, SampleScan* scans, std::size_t ahead = 0);

// Scatters `count` frames of `channels` channels into rows. With `stream`, rows are written
// past the caches where their layout allows (an output far larger than the caches, which
// nothing reads back soon, then costs no reads of its own); the stores are complete, for
// any thread, when the call returns.
void FramesToRows(const double* frames, std::size_t channels, std::size_t count, double* rows,
                  std::size_t stride, bool stream);

}  // namespace hostkit
