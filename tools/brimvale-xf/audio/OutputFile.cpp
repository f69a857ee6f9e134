#include "OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "AudioTags.h"
#include "CliError.h"
#include "DiskFlush.h"
#include "FlacComments.h"
#include "Interrupt.h"
#include "OutputFormat.h"

namespace cli {

// Where libsndfile's bytes go, through its virtual I/O: a file descriptor whose write
// errors are kept (libsndfile does not report a failure while it closes a file), or, for
// WAV on a pipe, a stream that holds the header back until the first samples so that its
// sizes can be set to "unknown", and ignores libsndfile's rewrites of what already left.
struct OutputFile::Sink {
  int fd = -1;
  int error = 0;  // the first errno of a failed write, seek or close
  bool pipe = false;
  bool holding = false;
  bool discard = false;  // closing a pipe: what libsndfile writes now cannot reach it
  std::vector<char> held;
  int64_t position = 0;  // libsndfile's, in its own bytes
  int64_t emitted = 0;
  // Bytes the stream carries that libsndfile did not write (before `emitted`): its byte p
  // is the stream's p + added.
  int64_t added = 0;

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

  // Sets the data chunk size of the held WAV header to 0x7FFFF000 and the RIFF size to
  // match, as sox writes a stream of unknown length (readers take a size that large for
  // "until the end" and neither warn about it nor about the stream ending before it, as
  // they do for 0xFFFFFFFF), and sends it. A format chunk of 16 bytes for samples other
  // than integer PCM (floats) gets the 2-byte size of its extension, 0, that the format
  // asks for there and readers warn about when it is missing; libsndfile leaves it out.
  void Release() {
    if (!holding) return;
    holding = false;
    auto put = [&](std::size_t at, uint32_t size) {
      for (std::size_t i = 0; i < 4 && at + 4 <= held.size(); ++i, size >>= 8) {
        held[at + i] = static_cast<char>(size & 0xff);
      }
    };
    if (held.size() >= 12 && std::memcmp(held.data(), "RIFF", 4) == 0) {
      constexpr uint32_t unknown = 0x7FFFF000;
      for (std::size_t at = 12; at + 8 <= held.size();) {
        uint32_t size = 0;
        for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<uint8_t>(held[at + 4 + i]);
        constexpr uint16_t integerPcm = 1;
        if (std::memcmp(held.data() + at, "fmt ", 4) == 0 && size == 16 &&
            at + 8 + size <= held.size() &&
            (static_cast<uint8_t>(held[at + 8]) | static_cast<uint8_t>(held[at + 9]) << 8) !=
                integerPcm) {
          const std::size_t end = at + 8 + size;
          held.insert(held.begin() + static_cast<std::ptrdiff_t>(end), 2, '\0');
          size += 2;
          put(at + 4, size);
          added += 2;
        }
        if (std::memcmp(held.data() + at, "data", 4) == 0) {
          put(at + 4, unknown);
          put(4, static_cast<uint32_t>(unknown + at));  // from byte 8 to the audio, and it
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
    if (s.pipe) return s.holding ? static_cast<sf_count_t>(s.held.size()) : s.emitted - s.added;
    struct stat status {};
    return fstat(s.fd, &status) == 0 ? status.st_size : -1;
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto& s = *static_cast<Sink*>(self);
    if (!s.pipe) return lseek(s.fd, offset, whence);
    const int64_t end = s.holding ? static_cast<int64_t>(s.held.size()) : s.emitted - s.added;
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
    } else if (!s.discard && s.position + s.added + count > s.emitted) {
      // Bytes before `emitted` are rewrites of what the pipe already carried.
      const int64_t skip = s.emitted - s.added - s.position;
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

}  // namespace

OutputFile::OutputFile(const std::string& path, int format, int channels, int sampleRate,
                       int64_t frames)
    : OutputFile(path, format, channels, sampleRate, frames, AudioTags{}) {}

OutputFile::OutputFile(const std::string& path, int format, int channels, int sampleRate,
                       int64_t frames, const AudioTags& tags)
    : path_(path), format_(format), sink_(std::make_unique<Sink>()) {
  Sink& sink = *sink_;
  if (path == "-") {
    if (isatty(STDOUT_FILENO)) {
      throw UsageError("standard output is a terminal; redirect it or name an output file");
    }
    sink.fd = STDOUT_FILENO;
  } else {
    replacement_ = std::make_unique<FileReplacement>(path);
    sink.fd = replacement_->fd();
  }
  // Standard output, or a named pipe written directly.
  sink.pipe = IsPipe(sink.fd);
  if (sink.pipe && !StreamsToPipe(format)) {
    throw UsageError(
        "this format cannot be written to a pipe (WAV, FLAC, Ogg, AU and raw "
        "can); name an output file");
  }
  sink.holding = sink.pipe && (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;

  const bool rf64 = !sink.pipe && WavNeedsRf64(format, channels, frames);
  if (rf64) format_ = SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK);
  mayBecomeWav_ = rf64 && frames < 0;
  wav_ = (format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
  // A plain WAV header has no place for a layout beyond mono and stereo.
  const bool layout = tags.layout.size() == static_cast<std::size_t>(channels);
  if (wav_ && layout && !IsPlainLayout(tags.layout)) {
    format_ = SF_FORMAT_WAVEX | (format & SF_FORMAT_SUBMASK);
  }
  // Into a FLAC file the comments go in by Commit, over a placeholder comment that makes
  // libsndfile leave room enough for them, so that they are written in place.
  const bool flacFile = (format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && replacement_ &&
                        !replacement_->temporary().empty();
  if (flacFile) comments_ = FlacComments(tags, channels);
  SF_INFO info{0, sampleRate, channels, format_, 0, 0};
  if (sink.pipe && !sink.holding) {
    // libsndfile's own pipe writers (AU, FLAC, Ogg) declare an unknown length themselves.
    file_ = sf_open_fd(sink.fd, SFM_WRITE, &info, SF_FALSE);
  } else {
    SF_VIRTUAL_IO io{Sink::Length, Sink::Seek, Sink::Read, Sink::Write, Sink::Tell};
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  }
  if (file_ == nullptr) {
    throw OutputError("cannot write " + Shown(path) + ": " + sf_strerror(nullptr));
  }
  // A length not known in advance: RF64 that becomes plain WAV at the close if it fits.
  if (rf64 && frames < 0) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  // A PEAK chunk would be wrong on a pipe, where the header cannot be rewritten.
  if (sink.holding) sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  if (layout) {
    sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(tags.layout.data()),
               static_cast<int>(tags.layout.size() * sizeof(int)));
  }
  if (!comments_.empty()) {
    std::size_t room = 64;
    for (const std::string& comment : comments_) room += comment.size() + 4;
    sf_set_string(file_, SF_STR_COMMENT, std::string(room, ' ').c_str());
  } else {
    for (const auto& [id, text] : SingleFields(tags)) sf_set_string(file_, id, text.c_str());
  }
}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

void OutputFile::FlushWhileWriting() {
  struct stat status {};
  if (!sink_->pipe && fstat(sink_->fd, &status) == 0 && S_ISREG(status.st_mode)) {
    flusher_ = std::make_unique<FlushBehind>(sink_->fd);
  }
}

void OutputFile::Discard() {
  if (flusher_) flusher_->Stop();
  if (file_ != nullptr) {
    sink_->discard = true;
    sf_close(file_);
    file_ = nullptr;
  }
  if (replacement_) replacement_->Discard();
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
  // The disk writes each chunk while the next is filtered, not all of them at the end.
  if (sink_->pipe) return;
  StartWriteBack(sink_->fd);
  if (flusher_) {
    flusher_->Written(sink_->emitted - flushedUpTo_);
    flushedUpTo_ = sink_->emitted;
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

bool OutputFile::NeverWaits() const {
  struct stat status {};
  if (fstat(sink_->fd, &status) != 0) return false;
  struct stat null {};
  return S_ISREG(status.st_mode) || (S_ISCHR(status.st_mode) && stat("/dev/null", &null) == 0 &&
                                     null.st_rdev == status.st_rdev);
}

void OutputFile::Commit() {
  Sink& sink = *sink_;
  sink.Release();
  sink.discard = sink.pipe && wav_;
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (closed != 0) Fail(sf_error_number(closed));
  if (sink.error != 0) Fail(Reason(sink.error));
  if (flusher_) {
    if (const int error = flusher_->Stop(); error != 0)
      Fail("flushing it to disk: " + Reason(error));
  }
  // What was written, as format() reports it: RF64 that libsndfile made plain WAV.
  char start[4] = {};
  if (mayBecomeWav_ && pread(sink.fd, start, sizeof start, 0) == sizeof start &&
      std::memcmp(start, "RIFF", 4) == 0) {
    format_ = SF_FORMAT_WAV | (format_ & SF_FORMAT_SUBMASK);
  }
  if (!comments_.empty()) {
    if (const std::string error = WriteFlacComments(replacement_->temporary(), comments_);
        !error.empty()) {
      Fail("writing its text fields: " + error);
    }
  }
  committed_ = true;  // from here on, a failure has nothing more to remove
  if (replacement_) {
    replacement_->Commit();
  } else if (const int error = FlushToDisk(sink.fd); error != 0) {
    Fail("flushing it to disk: " + Reason(error));
  }
}

}  // namespace cli
