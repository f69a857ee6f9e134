#pragma once

#include <cstdio>

#include "FileReplacement.h"

namespace cli {

// A stdio stream into a FileReplacement, for a library that writes through a FILE*, and
// closes it, without looking at what its writes and its close returned: every failure is
// kept by the replacement, whose Commit reports it. Closing the stream (fclose, by its
// writer or by Close) leaves the replacement open for its Commit.
class ReplacementStream {
 public:
  // Throws OutputError when the stream cannot be made.
  explicit ReplacementStream(FileReplacement& file);
  ~ReplacementStream() { Close(); }
  ReplacementStream(const ReplacementStream&) = delete;
  ReplacementStream& operator=(const ReplacementStream&) = delete;

  // Valid until it is closed.
  std::FILE* get() const { return stream_; }
  // Sends what the stream holds to the replacement, unless it was closed already.
  void Close();

 private:
  FileReplacement& file_;
  std::FILE* stream_ = nullptr;
  bool closed_ = false;
};

}  // namespace cli
