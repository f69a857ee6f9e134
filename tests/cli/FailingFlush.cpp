// Preloaded into the command-line host by its tests to make fsync fail as a failing disk
// does: with BRIMVALE_FAIL_FLUSH=files it returns EIO for regular files, with
// BRIMVALE_FAIL_FLUSH=folders for folders; everything else reaches the system. (And
// fdatasync, below.)

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int fsync(int fd) {
  struct stat status {};
  if (const char* which = std::getenv("BRIMVALE_FAIL_FLUSH");
      which != nullptr && fstat(fd, &status) == 0 &&
      ((std::strcmp(which, "files") == 0 && S_ISREG(status.st_mode)) ||
       (std::strcmp(which, "folders") == 0 && S_ISDIR(status.st_mode)))) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

// With BRIMVALE_FAIL_FLUSH=once, the first fdatasync of a regular file fails with EIO and
// every later flush succeeds: a failed write-back, which the kernel reports only once.
extern "C" int fdatasync(int fd) {
  static bool failed = false;
  struct stat status {};
  if (const char* which = std::getenv("BRIMVALE_FAIL_FLUSH");
      which != nullptr && std::strcmp(which, "once") == 0 && !failed && fstat(fd, &status) == 0 &&
      S_ISREG(status.st_mode)) {
    failed = true;
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}
