#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The size of the audio a file's header declares, in bytes, and the size the file holds
// when that differs. libsndfile reads a file that was cut short to its end without an
// error, so this is the one way to tell that audio is missing.
struct DeclaredAudio {
  uint64_t declared = 0;
  std::optional<uint64_t> found;
  bool samplesOnly = false;  // declared counts the samples' bytes alone (no packing, no fields)
};

// For the formats whose header declares the audio's size: WAV and its extensible form,
// AIFF, AU, IFF (8SVX and 16SV), Psion WVE and MATLAB 4 from libsndfile's own log of the
// header; the others that declare one (W64, RF64, CAF, NIST, AVR, MPC 2000, VOC, MATLAB 5,
// MIDI sample dump, XI; DataPlace.h) from the header itself (the log leaves their sizes
// out, or, for CAF, misses a few bytes and miscounts the rest). path names the file; for a
// stream it is empty, the header is read from streamStart (the stream's first bytes), and
// found is never set. Empty for the formats without such a size (raw, PAF, IRCAM, PVF, ...).
// HTK and SD2 files that are cut short are refused by libsndfile itself.
std::optional<DeclaredAudio> ReadDeclaredAudio(SNDFILE* file, int format, const std::string& path,
                                               const std::vector<char>& streamStart = {});

}  // namespace cli
