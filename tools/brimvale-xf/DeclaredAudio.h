#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// The size of the audio a file's header declares, in bytes, and the size the file holds
// when that differs. libsndfile reads a file that was cut short to its end without an
// error, so this is the one way to tell that audio is missing.
struct DeclaredAudio {
  uint64_t declared = 0;
  std::optional<uint64_t> found;
};

// For the formats whose header declares the audio's size: WAV and its extensible form,
// AIFF, AU, IFF (8SVX and 16SV), Psion WVE and MATLAB 4 from libsndfile's own log of the
// header; the others that declare one (W64, RF64, CAF, NIST, AVR, MPC 2000, VOC, MATLAB 5,
// MIDI sample dump, XI; DataPlace.h) from the header itself when path names a file (the log
// leaves their sizes out, or, for CAF, misses a few bytes and miscounts the rest). For a
// stream path is empty, the log is all there is, and found is never set. Empty for the
// formats without such a size (raw, PAF, IRCAM, PVF, ...). HTK and SD2 files that are cut
// short are refused by libsndfile itself.
std::optional<DeclaredAudio> ReadDeclaredAudio(SNDFILE* file, int format, const std::string& path);

}  // namespace cli
