#pragma once

#include <cstdint>
#include <istream>
#include <optional>

namespace cli {

// Where a file's audio starts, and the size in bytes its header declares for it.
struct DataPlace {
  uint64_t offset = 0;
  uint64_t size = 0;
  bool packed = false;  // the size counts more than the samples' bytes (SDS's packets)
};

// Whether FindDataPlace reads the format (libsndfile's major format number): the formats
// whose header declares the audio's size where libsndfile neither checks it against the
// file's length nor logs it in full: W64, RF64, CAF, NIST, AVR, MPC 2000, VOC, MATLAB 5,
// MIDI sample dump and FastTracker XI.
bool HeaderGivesDataPlace(int major);

// The place a file's header gives its audio. Empty for a header that cannot be read or
// that declares no size (0, or all ones for "until the end").
std::optional<DataPlace> FindDataPlace(std::istream& in, int major);

}  // namespace cli
