#pragma once

#include <cstddef>
#include <string>

namespace cli {

// A file that takes the place of its destination only once the whole of it is written and
// on the disk. It is written under a temporary name beside the destination (beside the
// target of a symbolic link; the link stays), and Commit flushes it (fsync), renames it into
// place and flushes the folder (DiskFlush.h), so that a failure, an interruption or a
// system crash leaves the old file or the whole new one. Destruction without Commit removes
// the temporary. The destination keeps its permissions and, where allowed, its owner.
// Temporaries left by a killed run are recognised by their name, which carries the
// writer's process id, and removed by the next run that writes into the same folder once
// that process is gone.
//
// A destination that exists and is not a regular file (a device such as /dev/null, a named
// pipe, a socket) is written directly: renaming a file over it would destroy it.
class FileReplacement {
 public:
  // Throws OutputError when the destination is a folder or cannot be written.
  explicit FileReplacement(const std::string& path);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Where the bytes go; open until Commit or Discard.
  int fd() const { return fd_; }
  // Writes all of bytes, or keeps the first failure's errno for Commit to report; returns
  // whether they were written.
  bool Write(const char* bytes, std::size_t count);
  // Written straight to the destination, with no temporary.
  bool direct() const { return temporary_.empty(); }
  // Where the file is being written until Commit ("" when written directly).
  const std::string& temporary() const { return temporary_; }
  const std::string& path() const { return path_; }

  // Flushes what was written to the disk, closes it and moves it into place. Throws
  // OutputError ("cannot write PATH: why") when that fails or a Write failed; the temporary
  // is gone then.
  void Commit();
  // Closes it and removes the temporary; the destination stays as it was.
  void Discard();

 private:
  [[noreturn]] void Fail(const std::string& why);

  std::string path_;       // as given
  std::string target_;     // where it ends up: path_ with symbolic links followed
  std::string temporary_;  // empty when written directly
  int fd_ = -1;
  int writeError_ = 0;  // the first failed Write's errno
};

// Follows symbolic links (to the final target, which need not exist yet).
std::string FollowLinks(const std::string& path);

// Whether two paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// Removes the temporaries a killed run left in folder: only files of this program's
// naming, owned by this user, whose writing process no longer exists.
void RemoveStalePartials(const std::string& folder);

// How a temporary's name ends; the whole name is ".NAME.PID@HOST.XXXXXX" followed by it.
extern const char* const PartialSuffix;

}  // namespace cli
