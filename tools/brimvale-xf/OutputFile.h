#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// Text fields of an audio file: libsndfile's SF_STR_* ids and their values.
using Metadata = std::vector<std::pair<int, std::string>>;

// An audio file written so that nothing is ever lost: under a temporary name beside its
// destination (beside the target of a symbolic link), every write and the close checked,
// flushed to the disk, and renamed into place by Commit only when all of it succeeded (the
// folder is flushed after the rename, so that the new name survives a system crash too). A failure,
// an interruption or destruction without Commit removes the temporary and leaves an existing
// destination as it was; the destination keeps its permissions. Temporaries left by a
// killed run are recognised by their name, which carries the writer's process id, and
// removed by the next run that writes into the same folder once that process is gone.
//
// "-" is standard output: written directly, through a pipe only in a format that can
// stream (StreamsToPipe).
class OutputFile {
 public:
  // frames: the length to be written, or -1 when unknown (it decides on RF64 for WAV).
  // Throws UsageError for a format the destination cannot take, OutputError otherwise.
  OutputFile(const std::string& path, int format, int channels, int sampleRate, int64_t frames,
             const Metadata& metadata = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Interleaved frames; throw OutputError when they cannot all be written.
  void Write(const int32_t* frames, int64_t count);
  void Write(const float* frames, int64_t count);
  void Write(const double* frames, int64_t count);

  // Closes the file, checks that every byte reached it and the disk, and moves it into place.
  void Commit();

  int format() const { return format_; }
  const std::string& path() const { return path_; }

  struct Sink;

 private:
  void Check(int64_t written, int64_t count);
  void Fail(const std::string& what);
  void Discard();

  std::string path_;       // as given
  std::string target_;     // where it ends up: path_ with symbolic links followed
  std::string temporary_;  // empty when writing directly
  int format_ = 0;
  std::unique_ptr<Sink> sink_;
  SNDFILE* file_ = nullptr;
  bool committed_ = false;
};

// Follows symbolic links (to the final target, which need not exist yet).
std::string FollowLinks(const std::string& path);

// Whether two paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// Removes the temporaries a killed run left in folder: only files of this program's
// naming, owned by this user, whose writing process no longer exists.
void RemoveStalePartials(const std::string& folder);

// How a temporary's name ends; the whole name is ".NAME.PID.XXXXXX" followed by it.
extern const char* const PartialSuffix;

}  // namespace cli
