#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DiskFlush.h"
#include "FileReplacement.h"

namespace cli {

// Text fields of an audio file: libsndfile's SF_STR_* ids and their values.
using Metadata = std::vector<std::pair<int, std::string>>;

struct AudioTags;

// An audio file written so that nothing is ever lost: every write and the close checked, and
// the file put in place by Commit only when all of it succeeded, as a FileReplacement. A
// failure, an interruption or destruction without Commit leaves an existing destination as
// it was.
//
// "-" is standard output: written directly, through a pipe only in a format that can
// stream (StreamsToPipe), as is a named pipe.
//
// The tags go with the audio as far as the format holds them: a speaker layout into WAV
// (as WAVE_FORMAT_EXTENSIBLE where it is more than mono or left and right), RF64, CAF and
// AIFF; into a FLAC file every field, repeated ones included, and the layout as a channel
// mask (through libFLAC once libsndfile has written the file; a FLAC stream gets one of
// each field); elsewhere one of each field libsndfile knows.
class OutputFile {
 public:
  // frames: the length to be written, or -1 when unknown (it decides on RF64 for WAV).
  // Throws UsageError for a format the destination cannot take, OutputError otherwise.
  OutputFile(const std::string& path, int format, int channels, int sampleRate, int64_t frames);
  OutputFile(const std::string& path, int format, int channels, int sampleRate, int64_t frames,
             const AudioTags& tags);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Interleaved frames; throw OutputError when they cannot all be written.
  void Write(const int32_t* frames, int64_t count);
  void Write(const float* frames, int64_t count);
  void Write(const double* frames, int64_t count);

  // Closes the file, checks that every byte reached it and the disk, and moves it into place.
  void Commit();

  // Whether a write can never wait on another process: a regular file or the null device,
  // not a pipe, a terminal or another device. Such an output may be written from a thread
  // of its own, which a signal then need not reach.
  bool NeverWaits() const;
  // For a long output: flushed to the disk while it is written, by a FlushBehind, so that
  // Commit's final flush has little left to wait for. Durability is the same either way.
  void FlushWhileWriting();

  // The format written: after Commit, WAV where an RF64 file of unknown length fitted.
  int format() const { return format_; }
  const std::string& path() const { return path_; }

  struct Sink;

 private:
  void Check(int64_t written, int64_t count);
  void Fail(const std::string& what);
  void Discard();

  std::string path_;  // as given
  int format_ = 0;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<FileReplacement> replacement_;  // null for standard output
  SNDFILE* file_ = nullptr;
  bool wav_ = false;                   // WAV or WAVE_FORMAT_EXTENSIBLE
  std::vector<std::string> comments_;  // written into a FLAC file by Commit; empty: none
  bool committed_ = false;
  std::unique_ptr<FlushBehind> flusher_;  // null unless FlushWhileWriting
  int64_t flushedUpTo_ = 0;               // the bytes flusher_ was told of
  bool mayBecomeWav_ = false;  // RF64 that libsndfile turns into WAV at the close if it fits
};

}  // namespace cli
