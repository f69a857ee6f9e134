/*
 * Pushes written data to the disk, during the writing and at its end. FlushBehind's thread sleeps
 * until Written has counted Every bytes or Stop is called, and flushes with the mutex released;
 * the mutex guards the count, the stop flag and the first error. The descriptor is borrowed, so it
 * must stay open until Stop returns.
 */
#include "DiskFlush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cli {

namespace {

int Flush(int fd) {
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL ? 0 : errno;
  }
  return 0;
}

}  // namespace

void StartWriteBack(int fd) {
#if defined(__linux__)
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
#else
  (void)fd;
#endif
}

// thread_ is the last member declared, so the mutex, the condition and the counters exist before
// Run uses them.
FlushBehind::FlushBehind(int fd) : fd_(fd), thread_([this] { Run(); }) {}

FlushBehind::~FlushBehind() {
  Stop();
}

void FlushBehind::Written(int64_t bytes) {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    unflushed_ += bytes;
    wake = unflushed_ >= Every;
  }
  if (wake) wake_.notify_one();
}

int FlushBehind::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  // Read without the lock: after the join no other thread can change it.
  return error_;
}

void FlushBehind::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || unflushed_ >= Every; });
    if (stop_) return;
    // Cleared before the flush, so that bytes reported while fdatasync runs count towards the next
    // round.
    unflushed_ = 0;
    lock.unlock();
    int error = 0;
    while (::fdatasync(fd_) != 0) {
      if (errno == EINTR) continue;
      error = errno == EINVAL ? 0 : errno;  // a file system that cannot: FlushToDisk's call
      break;
    }
    lock.lock();
    if (error_ == 0) error_ = error;
  }
}

int FlushToDisk(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return errno;
  if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode)) return 0;
  return Flush(fd);
}

void FlushFolderOf(const std::string& path, const std::string& shown) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare name such as "out.wav" has no parent path; its folder is the current one.
  const std::string folder = parent.empty() ? "." : parent.string();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int error = fd < 0 ? errno : Flush(fd);
  if (fd >= 0) ::close(fd);
  if (error != 0) {
    std::fprintf(stderr,
                 "brimvale-xf: warning: %s is written, but its folder could not be flushed to "
                 "disk (%s): a system crash now could still lose the new name\n",
                 shown.c_str(), std::strerror(error));
  }
}

}  // namespace cli
