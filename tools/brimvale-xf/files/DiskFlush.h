#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace cli {

// Durable replacement of a file: the new file's data is flushed to the disk before it is
// renamed over the old one, and the folder after the rename, so that a power cut or a
// crash of the system right after the program returns leaves either the old file or the
// whole new one, never a new name on missing data.

// Flushes what was written through fd to the disk (fsync). Only regular files and block
// devices are flushed: pipes, terminals and other character devices hold nothing to flush
// (fsync fails there with EINVAL), and neither does a file system that cannot flush
// (EINVAL as well). Returns 0, or the errno of the failure.
int FlushToDisk(int fd);

// Starts writing to the disk what was written through fd so far, without waiting for it,
// so that the disk works while the program goes on and the final FlushToDisk has little
// left to wait for. Advisory: a file that cannot do it (a device, another system) is left
// to FlushToDisk.
void StartWriteBack(int fd);

// Flushes a regular file to the disk from a thread of its own while it is being written:
// each time another Every bytes were written, fdatasync, so that the disk and its journal
// keep up with the writer without the writer waiting, and the final FlushToDisk has only
// the last of it left. The first failure is kept (the kernel reports a failed write-back
// once: the final flush may not see it again) for Stop to return.
class FlushBehind {
 public:
  static constexpr int64_t Every = int64_t{8} << 20;

  explicit FlushBehind(int fd);
  ~FlushBehind();  // Stop
  FlushBehind(const FlushBehind&) = delete;
  FlushBehind& operator=(const FlushBehind&) = delete;

  // Another `bytes` were written.
  void Written(int64_t bytes);
  // Waits for a flush under way and ends the thread; returns 0, or the errno of the first
  // flush that failed. Idempotent.
  int Stop();

 private:
  void Run();

  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int64_t unflushed_ = 0;
  bool stop_ = false;
  int error_ = 0;
  std::thread thread_;
};

// Flushes the folder that holds path after a rename into it. The new file is in place by
// then, so a failure is a warning on standard error that names shown, not an error.
void FlushFolderOf(const std::string& path, const std::string& shown);

}  // namespace cli
