#include "InputFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "CliError.h"
#include "Interrupt.h"
#include "OutputFormat.h"

namespace cli {

// Standard input for libsndfile's virtual I/O. libsndfile reads a header, seeks back and
// reads it again as it identifies a format; a pipe cannot seek, so the first Window bytes
// are kept and any seek within them or forward is served.
struct InputFile::Stream {
  static constexpr std::size_t Window = 1 << 20;
  std::vector<char> kept;
  int64_t position = 0;
  int64_t pulled = 0;  // bytes taken from the descriptor so far
  int error = 0;

  // Takes up to count bytes from standard input into out (null: dropped).
  int64_t Pull(char* out, int64_t count) {
    int64_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(STDIN_FILENO, out + done, static_cast<std::size_t>(count - done));
      if (n < 0 && errno == EINTR) {
        if (InterruptGuard::Interrupted()) break;  // the caller stops
        continue;
      }
      if (n < 0) error = errno;
      if (n <= 0) break;
      if (kept.size() < Window) {
        const auto keep = std::min<std::size_t>(Window - kept.size(), static_cast<std::size_t>(n));
        kept.insert(kept.end(), out + done, out + done + keep);
      }
      done += n;
      pulled += n;
    }
    return done;
  }

  static sf_count_t Length(void*) { return SF_COUNT_MAX; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto& s = *static_cast<Stream*>(self);
    const int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s.position + offset : -1;
    if (to < 0) return -1;
    if (to > s.pulled) {
      std::vector<char> skip(static_cast<std::size_t>(std::min<int64_t>(to - s.pulled, 1 << 16)));
      while (to > s.pulled) {
        if (s.Pull(skip.data(), std::min<int64_t>(to - s.pulled, skip.size())) == 0) return -1;
      }
    } else if (to < s.pulled && to >= static_cast<int64_t>(s.kept.size())) {
      return -1;  // behind the window
    }
    s.position = to;
    return to;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* self) {
    auto& s = *static_cast<Stream*>(self);
    char* bytes = static_cast<char*>(out);
    int64_t done = 0;
    const auto kept = static_cast<int64_t>(s.kept.size());
    if (s.position < s.pulled && s.position < kept) {
      const int64_t from = std::min<int64_t>(std::min(s.pulled, kept) - s.position, count);
      std::memcpy(bytes, s.kept.data() + s.position, static_cast<std::size_t>(from));
      done = from;
    }
    done += s.Pull(bytes + done, count - done);
    s.position += done;
    return done;
  }
  static sf_count_t Tell(void* self) { return static_cast<Stream*>(self)->position; }
};

InputFile::InputFile(const std::string& path) : path_(path) {
  if (path == "-") {
    if (isatty(STDIN_FILENO)) {
      throw UsageError("standard input is a terminal; pipe audio into it or name an input file");
    }
    stream_ = std::make_unique<Stream>();
    // libsndfile counts a MIDI sample dump's packets up to the end of the file before it
    // reads one, and a stream has no end it can know of: it would spin there for ever.
    char start[4] = {};
    if (stream_->Pull(start, sizeof start) == sizeof start && start[0] == '\xF0' &&
        start[1] == '\x7E' && start[3] == '\x01') {
      throw UsageError(
          "standard input holds a MIDI sample dump, which libsndfile reads only from a file; "
          "name the file");
    }
    SF_VIRTUAL_IO io{Stream::Length, Stream::Seek, Stream::Read, nullptr, Stream::Tell};
    file_ = sf_open_virtual(&io, SFM_READ, &info_, stream_.get());
  } else {
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
  }
  if (file_ == nullptr) {
    throw InputError("cannot read '" + path + "': " + sf_strerror(nullptr));
  }
  if (info_.channels < 1 || info_.samplerate < 1) {
    sf_close(file_);
    throw InputError("cannot read '" + path + "': no channels or no sample rate");
  }
  // Through a stream libsndfile cannot check a declared length against the file's, and
  // streamed headers declare "unknown" in ways it reads as huge lengths. A length is taken
  // as declared where it is one: FLAC's (SF_COUNT_MAX when unknown), and a header's audio
  // size (WAV, AIFF, AU, ...) other than 0 and below the sizes writers give for "unknown";
  // so a stream cut short is still noticed. Some formats' readers (W64, IFF, WVE) derive
  // the frames from the stream's length rather than from that size: frames more than the
  // size could hold (8 samples a byte; GSM holds 4.9) are not taken either.
  // Where the frames are made up that way, a header size that counts the samples' bytes
  // alone (DataPlace.h) gives them.
  data_ = stream_ ? ReadDeclaredAudio(file_, info_.format, "", stream_->kept)
                  : ReadDeclaredAudio(file_, info_.format, path);
  const bool flac = (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
  const bool declared = data_ && data_->declared != 0 && data_->declared < LargestStreamSizeFrom;
  const bool sized =
      declared && static_cast<uint64_t>(info_.frames) <= 8 * data_->declared / info_.channels;
  frames_ = info_.frames == SF_COUNT_MAX || (stream_ && !flac && !sized) ? -1 : info_.frames;
  const uint64_t frameBytes = uint64_t{static_cast<unsigned>(info_.channels)} *
                              static_cast<unsigned>(SampleBytes(info_.format));
  if (stream_ && !sized && declared && data_->samplesOnly && frameBytes != 0 &&
      data_->declared % frameBytes == 0) {
    frames_ = static_cast<int64_t>(data_->declared / frameBytes);
  }
}

InputFile::~InputFile() {
  if (file_ != nullptr) sf_close(file_);
}

std::string InputFile::CutShort() const {
  if (stream_ || !data_ || !data_->found || data_->declared <= *data_->found ||
      data_->declared == UnknownLength) {
    return "";
  }
  return "its header declares " + std::to_string(data_->declared) + " bytes of audio, the file " +
         "holds " + std::to_string(*data_->found);
}

Metadata InputFile::metadata() const {
  Metadata fields;
  for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id) {
    if (const char* text = sf_get_string(file_, id); text != nullptr && *text != '\0') {
      fields.emplace_back(id, text);
    }
  }
  return fields;
}

int64_t InputFile::Read(double* frames, int64_t count) {
  const sf_count_t got = sf_readf_double(file_, frames, count);
  if (sf_error(file_) != SF_ERR_NO_ERROR || (stream_ && stream_->error != 0)) {
    throw InputError(
        "cannot read '" + path_ + "': " +
        (stream_ && stream_->error != 0 ? std::strerror(stream_->error) : sf_strerror(file_)));
  }
  return got;
}

}  // namespace cli
