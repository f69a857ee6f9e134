#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "AudioTags.h"
#include "DeclaredAudio.h"
#include "OutputFile.h"

namespace cli {

// What a headerless (raw) input holds, as --in-rate, --in-channels and --in-type give it:
// interleaved little-endian samples of one type. Zero and empty: not given.
struct RawAudio {
  int32_t rate = 0;
  int32_t channels = 0;
  std::string type;  // a --out-type name: pcm8, pcmu8, pcm16, pcm24, pcm32, float, double

  static constexpr int32_t MaxRate = 768000;
  static constexpr int32_t MaxChannels = 1024;  // libsndfile's own bound

  bool Given() const { return rate != 0 || channels != 0 || !type.empty(); }
  // The libsndfile description to open a raw input with; throws UsageError when one of the
  // three is missing or out of range.
  SF_INFO Info() const;
};

// An audio file opened for reading, or standard input for "-". Standard input streams, of
// any length, in constant memory: its header is kept so that libsndfile can look back at
// it (InputFile.cpp), the audio passes through once.
class InputFile {
 public:
  // Throws InputError when the file cannot be opened or holds no audio. With raw given,
  // the input is read as raw audio of that description, whatever its first bytes.
  explicit InputFile(const std::string& path, const RawAudio& raw = {});
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int channels() const { return info_.channels; }
  int sampleRate() const { return info_.samplerate; }
  int format() const { return info_.format; }
  // The length the file declares or, for MP3, libsndfile's estimate of it; -1 when it
  // cannot know it (a stream).
  int64_t frames() const { return frames_; }
  // The length the file declares, which reading must reach, or -1 when it declares none
  // (a stream of unknown length, MP3).
  int64_t declaredFrames() const { return declaredFrames_; }
  const std::string& path() const { return path_; }
  Metadata metadata() const;
  // Its text fields and speaker layout (AudioTags.h), a stream's as a file's.
  AudioTags tags() const;

  // Empty, or why the file looks cut short: a header that declares more audio than the
  // file holds (DeclaredAudio.h; "length unknown", as streams write it, is not such a claim).
  std::string CutShort() const;

  // For a raw input read to its end: the bytes after its last whole frame, which were left
  // out (0 for other inputs).
  int64_t PartialFrameBytes() const;

  // Whether Read never waits on another process: a regular file (named, or standard input
  // redirected from one), which a thread may read ahead without being stuck there. A pipe,
  // a named pipe or a device may keep it waiting.
  bool NeverStuck() const;

  // Reads up to count interleaved frames; 0 at the end. Throws InputError on a read error.
  int64_t Read(double* frames, int64_t count);
  // The same as stored, for a file of float samples (HoldsFloats): no conversion, the
  // values that Read(double*) gives once widened.
  int64_t Read(float* frames, int64_t count);
  // Whether the samples are stored as floats.
  bool HoldsFloats() const { return (info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT; }

  struct Stream;
  // Whether a header's audio size is one that streamed headers give for "until the end":
  // all ones (WAV, AU), or the largest size sox gives, 0x7FFFF000 in WAV (as this program
  // writes a WAV stream too) and 0x7F000000 in AIFF (whose chunk adds 8 bytes of fields).
  // A file saved from such a stream is read to its end, not refused as cut short.
  static constexpr bool UnknownLength(uint64_t declared) {
    return declared == 0xFFFFFFFF || declared == 0x7FFFF000 || declared == 0x7F000008;
  }
  // Writers that cannot know the length also give the largest size they allow, from here
  // on (sox writes 0x7FFFF000 into WAV, 0x7F000000 into AIFF); in a stream, such a size is
  // taken as "until the end".
  static constexpr uint64_t LargestStreamSizeFrom = 0x7F000000;

 private:
  int64_t Checked(int64_t got) const;  // got, or InputError after a failed read

  std::string path_;
  SF_INFO info_{};
  int64_t frames_ = -1;
  int64_t declaredFrames_ = -1;
  std::optional<DeclaredAudio> data_;
  std::unique_ptr<Stream> stream_;
  SNDFILE* file_ = nullptr;
};

}  // namespace cli
