#include "OutputFile.h"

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

#include "CliError.h"
#include "DiskFlush.h"
#include "Interrupt.h"
#include "OutputFormat.h"

namespace cli {

namespace fs = std::filesystem;

const char* const PartialSuffix = ".brimvale-xf-partial";

// Where libsndfile's bytes go, through its virtual I/O: a file descriptor whose write
// errors are kept (libsndfile does not report a failure while it closes a file), or, for
// WAV on a pipe, a stream that holds the header back until the first samples so that its
// sizes can be set to "unknown", and ignores libsndfile's rewrites of what already left.
struct OutputFile::Sink {
  int fd = -1;
  bool closeFd = false;
  int error = 0;  // the first errno of a failed write, seek or close
  bool pipe = false;
  bool holding = false;
  bool discard = false;  // closing a pipe: what libsndfile writes now cannot reach it
  std::vector<char> held;
  int64_t position = 0;
  int64_t emitted = 0;

  bool Emit(const char* bytes, int64_t count) {
    while (count > 0) {
      const ssize_t n = ::write(fd, bytes, static_cast<std::size_t>(count));
      if (n < 0 && errno == EINTR && !InterruptGuard::Interrupted()) continue;
      if (n <= 0) {
        if (error == 0) error = n < 0 ? errno : EIO;
        return false;
      }
      bytes += n;
      count -= n;
      emitted += n;
    }
    return true;
  }

  // Sets the RIFF and data chunk sizes of the held WAV header to 0xFFFFFFFF, the value
  // streamed WAV uses for "until the end", and sends it.
  void Release() {
    if (!holding) return;
    holding = false;
    auto put = [&](std::size_t at) {
      if (at + 4 <= held.size()) std::memset(held.data() + at, 0xff, 4);
    };
    if (held.size() >= 12 && std::memcmp(held.data(), "RIFF", 4) == 0) {
      put(4);
      for (std::size_t at = 12; at + 8 <= held.size();) {
        uint32_t size = 0;
        for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<uint8_t>(held[at + 4 + i]);
        if (std::memcmp(held.data() + at, "data", 4) == 0) {
          put(at + 4);
          break;
        }
        at += 8 + size + (size & 1);
      }
    }
    Emit(held.data(), static_cast<int64_t>(held.size()));
    held.clear();
  }

  static sf_count_t Length(void* self) {
    auto& s = *static_cast<Sink*>(self);
    if (s.pipe) return s.holding ? static_cast<sf_count_t>(s.held.size()) : s.emitted;
    struct stat status {};
    return fstat(s.fd, &status) == 0 ? status.st_size : -1;
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto& s = *static_cast<Sink*>(self);
    if (!s.pipe) return lseek(s.fd, offset, whence);
    const int64_t end = s.holding ? static_cast<int64_t>(s.held.size()) : s.emitted;
    const int64_t to = whence == SEEK_SET   ? offset
                       : whence == SEEK_CUR ? s.position + offset
                                            : end + offset;
    if (to < 0 || to > end) return -1;
    s.position = to;
    return to;
  }
  static sf_count_t Read(void*, sf_count_t, void*) { return 0; }
  static sf_count_t Write(const void* bytes, sf_count_t count, void* self) {
    auto& s = *static_cast<Sink*>(self);
    const char* data = static_cast<const char*>(bytes);
    if (!s.pipe) {
      const int64_t before = s.emitted;
      s.Emit(data, count);
      return s.emitted - before;
    }
    if (s.holding) {
      if (s.held.size() < static_cast<std::size_t>(s.position + count)) {
        s.held.resize(static_cast<std::size_t>(s.position + count));
      }
      std::memcpy(s.held.data() + s.position, data, static_cast<std::size_t>(count));
    } else if (!s.discard && s.position + count > s.emitted) {
      // Bytes before `emitted` are rewrites of what the pipe already carried.
      const int64_t skip = s.emitted - s.position;
      if (!s.Emit(data + skip, count - skip)) return 0;
    }
    s.position += count;
    return count;
  }
  static sf_count_t Tell(void* self) {
    auto& s = *static_cast<Sink*>(self);
    return s.pipe ? s.position : lseek(s.fd, 0, SEEK_CUR);
  }
};

namespace {

std::string Reason(int error) {
  return error == 0 ? "unknown error" : std::strerror(error);
}

std::string Shown(const std::string& path) {
  return path == "-" ? "standard output" : path;
}

bool IsPipe(int fd) {
  return lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE;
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

OutputFile::OutputFile(const std::string& path, int format, int channels, int sampleRate,
                       int64_t frames, const Metadata& metadata)
    : path_(path), format_(format), sink_(std::make_unique<Sink>()) {
  Sink& sink = *sink_;
  if (path == "-") {
    if (isatty(STDOUT_FILENO)) {
      throw UsageError("standard output is a terminal; redirect it or name an output file");
    }
    sink.fd = STDOUT_FILENO;
    sink.pipe = IsPipe(sink.fd);
    if (sink.pipe && !StreamsToPipe(format)) {
      throw UsageError(
          "this format cannot be written to a pipe (WAV, FLAC, Ogg, AU and raw "
          "can); name an output file");
    }
    sink.holding = sink.pipe && (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
  } else {
    target_ = FollowLinks(path);
    const fs::path target(target_);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code error;
    if (fs::is_directory(target, error)) throw OutputError("'" + path + "' is a folder");
    RemoveStalePartials(folder.string());
    // The name is only a reminder of the destination: shortened so that the temporary's
    // stays within the 255 bytes a file name may have.
    const std::string name = target.filename().string().substr(0, 200);
    const std::string pattern = (folder / ("." + name + "." + std::to_string(getpid()) + "@" +
                                           HostTag() + ".XXXXXX" + PartialSuffix))
                                    .string();
    std::vector<char> unique(pattern.begin(), pattern.end());
    unique.push_back('\0');
    const int descriptor =
        mkostemps(unique.data(), static_cast<int>(std::strlen(PartialSuffix)), O_CLOEXEC);
    if (descriptor < 0) {
      throw OutputError("cannot write in " + folder.string() + ": " + Reason(errno));
    }
    temporary_ = unique.data();
    sink.fd = descriptor;
    sink.closeFd = true;
    // The destination keeps its permissions and, where allowed, its owner; a new file gets
    // the usual ones (mkstemp made it readable by its owner only).
    struct stat existing {};
    if (stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
      fchmod(descriptor, existing.st_mode & 07777);
      if (fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
        fchmod(descriptor, existing.st_mode & 0777);  // without the set-id bits
      }
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(descriptor, 0666 & ~mask);
    }
  }

  const bool rf64 = !sink.pipe && WavNeedsRf64(format, channels, frames);
  if (rf64) format_ = SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK);
  SF_INFO info{0, sampleRate, channels, format_, 0, 0};
  if (sink.pipe && !sink.holding) {
    // libsndfile's own pipe writers (AU, FLAC, Ogg) declare an unknown length themselves.
    file_ = sf_open_fd(sink.fd, SFM_WRITE, &info, SF_FALSE);
  } else {
    SF_VIRTUAL_IO io{Sink::Length, Sink::Seek, Sink::Read, Sink::Write, Sink::Tell};
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  }
  if (file_ == nullptr) {
    const std::string message = sf_strerror(nullptr);
    Discard();
    throw OutputError("cannot write " + Shown(path) + ": " + message);
  }
  // A length not known in advance: RF64 that becomes plain WAV at the close if it fits.
  if (rf64 && frames < 0) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  // A PEAK chunk would be wrong on a pipe, where the header cannot be rewritten.
  if (sink.holding) sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  for (const auto& [id, text] : metadata) sf_set_string(file_, id, text.c_str());
}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

void OutputFile::Discard() {
  if (file_ != nullptr) {
    sink_->discard = true;
    sf_close(file_);
    file_ = nullptr;
  }
  if (sink_->closeFd) {
    ::close(sink_->fd);
    sink_->closeFd = false;
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::Fail(const std::string& what) {
  const std::string message = "cannot write " + Shown(path_) + ": " + what;
  Discard();
  committed_ = true;  // nothing left to remove
  throw OutputError(message);
}

void OutputFile::Check(int64_t written, int64_t count) {
  sink_->Release();
  if (written != count || sink_->error != 0) {
    Fail(sink_->error != 0 ? Reason(sink_->error) : sf_strerror(file_));
  }
}

void OutputFile::Write(const int32_t* frames, int64_t count) {
  Check(sf_writef_int(file_, frames, count), count);
}

void OutputFile::Write(const float* frames, int64_t count) {
  Check(sf_writef_float(file_, frames, count), count);
}

void OutputFile::Write(const double* frames, int64_t count) {
  Check(sf_writef_double(file_, frames, count), count);
}

void OutputFile::Commit() {
  Sink& sink = *sink_;
  sink.Release();
  sink.discard = sink.pipe && (format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (closed != 0) Fail(sf_error_number(closed));
  if (sink.error != 0) Fail(Reason(sink.error));
  // On the disk before it takes the destination's name (sf_close leaves the descriptor
  // open: it was handed to libsndfile as virtual I/O or without closing).
  if (const int error = FlushToDisk(sink.fd); error != 0) {
    Fail("flushing it to disk: " + Reason(error));
  }
  if (sink.closeFd) {
    sink.closeFd = false;
    if (::close(sink.fd) != 0) Fail(Reason(errno));
  }
  if (!temporary_.empty()) {
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
      Fail("cannot move it into place: " + Reason(errno));
    }
    FlushFolderOf(target_, path_);
  }
  committed_ = true;
}

}  // namespace cli
