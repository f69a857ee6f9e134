#pragma once

#include <sndfile.hh>

#include <string>

namespace cli {

// An audio file written under a temporary name in the destination's folder and renamed
// into place by Commit, so that a failure or an interruption leaves no partial file and
// an existing destination untouched. Destroying it uncommitted removes the temporary.
class OutputFile {
 public:
  OutputFile(const std::string& path, int format, int channels, int sampleRate);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  SndfileHandle& handle() { return handle_; }
  void Commit();

 private:
  std::string path_;
  std::string temporary_;
  SndfileHandle handle_;
  bool committed_ = false;
};

// Whether two paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// The libsndfile subtype for --out-type (pcm16, pcm24, pcm32, float, double); throws
// UsageError for another name.
int ParseSampleType(const std::string& name);

// The libsndfile major format for a file name's extension (wav, flac, aiff, ogg, ...), or 0.
int FormatForExtension(const std::string& path);

}  // namespace cli
