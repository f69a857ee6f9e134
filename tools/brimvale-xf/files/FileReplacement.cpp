#include "FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "CliError.h"
#include "DiskFlush.h"

namespace cli {

namespace fs = std::filesystem;

const char* const PartialSuffix = ".brimvale-xf-partial";

namespace {

std::string Reason(int error) {
  return error == 0 ? "unknown error" : std::strerror(error);
}

// This machine's tag in a temporary's name: a process id names a process only on the
// machine that made it, and a folder may be shared with others over the network. Eight hex
// digits of the host name's FNV-1a hash, so that the name holds no dot.
const std::string& HostTag() {
  static const std::string tag = [] {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    uint32_t hash = 2166136261u;
    for (const char* c = host; *c != '\0'; ++c) hash = (hash ^ uint8_t(*c)) * 16777619u;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", hash);
    return std::string(text);
  }();
  return tag;
}

// The process id in a temporary's name, or 0 when the name is not one of this machine's.
pid_t PartialOwner(const std::string& name) {
  const std::string suffix = PartialSuffix;
  if (name.size() < suffix.size() + 10 || name[0] != '.' ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return 0;
  }
  // ".NAME.PID@HOST.XXXXXX" + suffix
  const std::string stem = name.substr(0, name.size() - suffix.size() - 7);
  if (name[stem.size()] != '.') return 0;
  const auto dot = stem.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == stem.size()) return 0;
  const std::string owner = stem.substr(dot + 1);
  const auto at = owner.find('@');
  if (at == std::string::npos || owner.substr(at + 1) != HostTag()) return 0;
  const std::string digits = owner.substr(0, at);
  if (digits.empty()) return 0;
  if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return 0;
  return static_cast<pid_t>(std::stol(digits));
}

}  // namespace

std::string FollowLinks(const std::string& path) {
  fs::path current(path);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error))) return current.string();
    const fs::path next = fs::read_symlink(current, error);
    if (error) return current.string();
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current.string();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

void RemoveStalePartials(const std::string& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const pid_t owner = PartialOwner(name);
    if (owner <= 0 || owner == getpid()) continue;
    struct stat status {};
    if (lstat(it->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid()) {
      continue;
    }
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
    ::unlink(it->path().c_str());
  }
}

FileReplacement::FileReplacement(const std::string& path)
    : path_(path), target_(FollowLinks(path)) {
  const fs::path target(target_);
  struct stat existing {};
  const bool exists = stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw OutputError("'" + path + "' is a folder");
  if (exists && !S_ISREG(existing.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw OutputError("cannot write " + path + ": " + Reason(errno));
    return;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  RemoveStalePartials(folder.string());
  // The name is only a reminder of the destination: shortened so that the temporary's
  // stays within the 255 bytes a file name may have.
  const std::string name = target.filename().string().substr(0, 200);
  const std::string pattern = (folder / ("." + name + "." + std::to_string(getpid()) + "@" +
                                         HostTag() + ".XXXXXX" + PartialSuffix))
                                  .string();
  std::vector<char> unique(pattern.begin(), pattern.end());
  unique.push_back('\0');
  fd_ = mkostemps(unique.data(), static_cast<int>(std::strlen(PartialSuffix)), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    // The destination itself may be writable: say why its folder has to be too.
    if (error == EACCES || error == EPERM || error == EROFS) {
      throw OutputError("cannot write " + path +
                        ": a temporary file beside it is needed, and the folder '" +
                        folder.string() + "' does not allow one (" + Reason(error) + ")");
    }
    throw OutputError("cannot write " + path + ": cannot make a temporary file in '" +
                      folder.string() + "': " + Reason(error));
  }
  temporary_ = unique.data();
  // The destination keeps its permissions and, where allowed, its owner; a new file gets
  // the usual ones (mkstemp made it readable by its owner only).
  if (exists) {
    fchmod(fd_, existing.st_mode & 07777);
    if (fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
      fchmod(fd_, existing.st_mode & 0777);  // without the set-id bits
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
}

FileReplacement::~FileReplacement() {
  Discard();
}

bool FileReplacement::Write(const char* bytes, std::size_t count) {
  while (writeError_ == 0 && count > 0) {
    const ssize_t n = ::write(fd_, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeError_ = n < 0 ? errno : EIO;
    } else {
      bytes += n;
      count -= static_cast<std::size_t>(n);
    }
  }
  return writeError_ == 0;
}

void FileReplacement::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void FileReplacement::Fail(const std::string& why) {
  Discard();
  throw OutputError("cannot write " + path_ + ": " + why);
}

void FileReplacement::Commit() {
  if (writeError_ != 0) Fail(Reason(writeError_));
  // On the disk before it takes the destination's name.
  if (const int error = FlushToDisk(fd_); error != 0) {
    Fail("flushing it to disk: " + Reason(error));
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(Reason(errno));
  if (!temporary_.empty()) {
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
      Fail("cannot move it into place: " + Reason(errno));
    }
    temporary_.clear();
    FlushFolderOf(target_, path_);
  }
}

}  // namespace cli
