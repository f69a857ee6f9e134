#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

#include "OutputFile.h"

namespace cli {

// An audio file opened for reading, or standard input for "-". Standard input is read
// through a window that keeps its first megabyte, so that libsndfile can look back at the
// header of any format, FLAC included, while the rest streams.
class InputFile {
 public:
  // Throws InputError when the file cannot be opened or holds no audio.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int channels() const { return info_.channels; }
  int sampleRate() const { return info_.samplerate; }
  int format() const { return info_.format; }
  // The length the file declares, or -1 when it cannot know it (a stream).
  int64_t frames() const { return frames_; }
  const std::string& path() const { return path_; }
  Metadata metadata() const;

  // Reads up to count interleaved frames; 0 at the end. Throws InputError on a read error.
  int64_t Read(double* frames, int64_t count);

  struct Stream;

 private:
  std::string path_;
  SF_INFO info_{};
  int64_t frames_ = -1;
  std::unique_ptr<Stream> stream_;
  SNDFILE* file_ = nullptr;
};

}  // namespace cli
