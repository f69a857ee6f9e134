#include "InputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "CliError.h"
#include "Interrupt.h"
#include "OutputFormat.h"

namespace cli {

// Standard input for libsndfile's virtual I/O. A pipe cannot seek, and libsndfile seeks
// as it reads a header: back to read it again, forward over chunks it skips, and past the
// audio to look for chunks after it. While the file is being opened every byte taken is
// kept, so that any seek back within the header is served; a seek forward is taken up only
// when something is read there: a skip of up to LongestSkip is read (and kept while
// opening), a longer one, such as past the audio of a stream whose length is unknown or
// large, reads as the end of the file without taking a byte. Once the audio is being read,
// a seek back is served only while nothing beyond what was kept has been taken; otherwise
// it fails. So no byte is dropped unasked or served twice. What is kept is bounded by
// LongestHeader: a stream whose header goes on beyond it (chunks before the audio that
// add up to more) reads as ending there, and is refused as malformed.
struct InputFile::Stream {
  static constexpr int64_t LongestSkip = int64_t{1} << 22;
  static constexpr int64_t LongestHeader = int64_t{1} << 24;
  std::vector<char> kept;  // the stream's first bytes: all it took while opening
  bool opening = true;
  int64_t position = 0;  // where libsndfile reads next
  int64_t pulled = 0;    // bytes taken from the descriptor so far
  int error = 0;

  // Standard input is read in blocks of up to Block bytes (a pipe gives what it holds) and
  // handed out as libsndfile asks for it, 8 KB at a time: a system call where there were
  // up to 128 (a tenth of the time of an hour of stereo float piped through unfiltered).
  static constexpr std::size_t Block = 1 << 20;
  std::vector<char> block = std::vector<char>(Block);
  int64_t blockAt = 0, blockEnd = 0;  // what of block is still to be handed out

  // Takes up to count bytes from standard input into out.
  int64_t Pull(char* out, int64_t count) {
    if (opening) count = std::min(count, LongestHeader - pulled);
    int64_t done = 0;
    while (done < count) {
      if (blockAt == blockEnd && !Refill()) break;
      const int64_t n = std::min(count - done, blockEnd - blockAt);
      std::memcpy(out + done, block.data() + blockAt, static_cast<std::size_t>(n));
      if (opening) kept.insert(kept.end(), out + done, out + done + n);
      blockAt += n;
      done += n;
      pulled += n;
    }
    return done;
  }

  // False at the end of the stream, on a read error (kept in error) or an interruption.
  bool Refill() {
    while (true) {
      const ssize_t n = ::read(STDIN_FILENO, block.data(), block.size());
      if (n < 0 && errno == EINTR) {
        if (InterruptGuard::Interrupted()) return false;  // the caller stops
        continue;
      }
      if (n < 0) error = errno;
      if (n <= 0) return false;
      blockAt = 0;
      blockEnd = n;
      return true;
    }
  }

  // Takes the bytes up to position, which lies ahead; false when the stream ends first.
  bool Skip() {
    std::vector<char> skipped(
        static_cast<std::size_t>(std::min<int64_t>(position - pulled, 1 << 16)));
    while (pulled < position) {
      if (Pull(skipped.data(), std::min<int64_t>(position - pulled, skipped.size())) == 0)
        return false;
    }
    return true;
  }

  static sf_count_t Length(void*) { return SF_COUNT_MAX; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto& s = *static_cast<Stream*>(self);
    int64_t to = offset;
    if (whence == SEEK_END ||
        (whence == SEEK_CUR && __builtin_add_overflow(s.position, offset, &to)))
      return -1;
    if (to < 0) return -1;
    // Back: only into what was kept, and only while the kept bytes run on into the stream.
    if (to < s.pulled && s.pulled != static_cast<int64_t>(s.kept.size())) return -1;
    s.position = to;
    return to;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* self) {
    auto& s = *static_cast<Stream*>(self);
    if (s.oversized != 0) return 0;
    if (s.position > s.pulled && (s.position - s.pulled > LongestSkip || !s.Skip())) return 0;
    char* bytes = static_cast<char*>(out);
    int64_t done = 0;
    if (s.position < s.pulled) {  // within the kept bytes (Seek saw to that)
      done = std::min<int64_t>(s.pulled - s.position, count);
      std::memcpy(bytes, s.kept.data() + s.position, static_cast<std::size_t>(done));
    }
    const int64_t before = s.pulled;
    done += s.Pull(bytes + done, count - done);
    if (s.opening && s.pulled > before) {
      s.WatchWav(bytes, s.position, done);
      s.WatchCaf(bytes, s.position, done);
    }
    s.position += done;
    return done;
  }
  // A position beyond a long skip is told as the end of the file: libsndfile's header
  // readers stop where the position reaches the length, which a stream gives as
  // SF_COUNT_MAX, and some would otherwise go on towards it a chunk size at a time.
  static sf_count_t Tell(void* self) {
    auto& s = *static_cast<Stream*>(self);
    return s.position - s.pulled > LongestSkip ? SF_COUNT_MAX : s.position;
  }

  // A WAV stream of unknown length gives its RIFF and audio sizes the largest they hold
  // (0xFFFFFFFF) or the largest sox gives (0x7FFFF000), and libsndfile stops reading at
  // that size: 2 or 4 GiB of audio, and the rest of a longer stream silently left. Such a
  // header is read (and kept) as a WAV file that was never closed, of RIFF size 8 and audio
  // size 0, which libsndfile reads to the end of the stream. out holds the count bytes
  // read at from.
  void WatchWav(char* out, int64_t from, int64_t count) {
    if (wavChunk == NotWav || kept.size() < 12) return;
    const auto size32 = [&](int64_t at) {
      uint32_t size = 0;
      for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<uint8_t>(kept[at + i]);
      return size;
    };
    if (wavChunk == 0) {
      if (std::memcmp(kept.data(), "RIFF", 4) != 0 ||
          std::memcmp(kept.data() + 8, "WAVE", 4) != 0 || size32(4) < LargestStreamSizeFrom) {
        wavChunk = NotWav;
        return;
      }
      Replace32(out, from, count, 4, 8);
      wavChunk = 12;
    }
    while (wavChunk + 8 <= static_cast<int64_t>(kept.size())) {
      const uint32_t size = size32(wavChunk + 4);
      if (std::memcmp(kept.data() + wavChunk, "data", 4) == 0) {
        if (size >= LargestStreamSizeFrom) Replace32(out, from, count, wavChunk + 4, 0);
        wavChunk = NotWav;
        return;
      }
      wavChunk += 8 + size + (size & 1);
    }
  }
  // Sets the 4-byte little-endian size at `at` in kept, and in the part of out (count
  // bytes read at from) that covers it.
  void Replace32(char* out, int64_t from, int64_t count, int64_t at, uint32_t size) {
    for (int i = 0; i < 4; ++i, size >>= 8) kept[at + i] = static_cast<char>(size & 0xff);
    for (int64_t k = std::max(from, at); k < std::min(from + count, at + 4); ++k) {
      out[k - from] = kept[k];
    }
  }
  static constexpr int64_t NotWav = -1;
  int64_t wavChunk = 0;  // where the next WAV chunk starts (0: the header not yet seen)

  // CAF chunks as the header is read, from byte 8: a 4-byte type and an 8-byte big-endian
  // size. libsndfile checks chunk sizes against the length of a file, which a stream does
  // not have, and some of its readers take a size as given (the text chunk's reader
  // allocates it and then overruns memory with sizes past 2^31), so here:
  // - an audio chunk of size -1, which the CAF format allows for a last chunk of unknown
  //   length and libsndfile refuses, is read (and kept) as 2^62 bytes: a size no stream
  //   reaches, which the end of the stream cuts short as it would "until the end";
  // - any other chunk larger than LongestHeader is read as of size 0 and the stream ends
  //   there: refused, with oversized holding the size.
  // out holds the count bytes read at from.
  void WatchCaf(char* out, int64_t from, int64_t count) {
    if (cafChunk == NotCaf) return;
    if (kept.size() < 4) return;
    if (std::memcmp(kept.data(), "caff", 4) != 0) {
      cafChunk = NotCaf;
      return;
    }
    while (cafChunk + 12 <= static_cast<int64_t>(kept.size())) {
      char* chunk = kept.data() + cafChunk;
      uint64_t size = 0;
      for (int i = 4; i < 12; ++i) size = size << 8 | static_cast<uint8_t>(chunk[i]);
      const bool audio = std::memcmp(chunk, "data", 4) == 0;
      if (audio && size == UINT64_MAX) {
        Replace(out, from, count, cafChunk + 4, uint64_t{1} << 62);
        cafChunk = NotCaf;  // the last chunk
        return;
      }
      if (!audio && size > static_cast<uint64_t>(LongestHeader)) {
        oversized = size;
        Replace(out, from, count, cafChunk + 4, 0);
        cafChunk = NotCaf;
        return;
      }
      if (size > static_cast<uint64_t>(INT64_MAX - cafChunk - 12)) {
        cafChunk = NotCaf;  // libsndfile cannot skip it either
        return;
      }
      cafChunk += 12 + static_cast<int64_t>(size);
    }
  }
  // Sets the 8-byte big-endian size at `at` in kept, and in the part of out (count bytes
  // read at from) that covers it.
  void Replace(char* out, int64_t from, int64_t count, int64_t at, uint64_t size) {
    for (int i = 7; i >= 0; --i, size >>= 8) kept[at + i] = static_cast<char>(size & 0xff);
    for (int64_t k = std::max(from, at); k < std::min(from + count, at + 8); ++k) {
      out[k - from] = kept[k];
    }
  }
  static constexpr int64_t NotCaf = -1;
  int64_t cafChunk = 8;    // where the next CAF chunk starts; NotCaf once not needed
  uint64_t oversized = 0;  // the size of a chunk that ended the header, 0 if none
};

SF_INFO RawAudio::Info() const {
  std::string missing;
  for (const auto& [absent, name] :
       {std::pair{rate == 0, "--in-rate"}, std::pair{channels == 0, "--in-channels"},
        std::pair{type.empty(), "--in-type"}}) {
    if (absent) missing += std::string(missing.empty() ? "" : " and ") + name;
  }
  if (!missing.empty()) {
    throw UsageError(
        "a raw input is described by --in-rate, --in-channels and --in-type "
        "together; give " +
        missing + " too");
  }
  if (rate < 1 || rate > MaxRate) {
    throw UsageError("--in-rate: " + std::to_string(rate) + " is not between 1 and " +
                     std::to_string(MaxRate));
  }
  if (channels < 1 || channels > MaxChannels) {
    throw UsageError("--in-channels: " + std::to_string(channels) + " is not between 1 and " +
                     std::to_string(MaxChannels));
  }
  int subtype = 0;
  try {
    subtype = ParseSampleType(type);
  } catch (const UsageError&) {
    throw UsageError("--in-type: '" + type +
                     "' is not one of pcm8, pcmu8, pcm16, pcm24, pcm32, float, double");
  }
  if (SampleBytes(subtype) == 0) {  // a codec, which a raw input cannot be
    throw UsageError("--in-type: '" + type +
                     "' is not one of pcm8, pcmu8, pcm16, pcm24, pcm32, float, double");
  }
  const int endian = SampleBytes(subtype) > 1 ? SF_ENDIAN_LITTLE : 0;
  return SF_INFO{0, rate, channels, SF_FORMAT_RAW | subtype | endian, 0, 0};
}

namespace {

// Why an input cannot be opened; a header nobody knows may be raw audio, described then.
std::string CannotOpen(const std::string& path, const RawAudio& raw) {
  std::string reason = sf_strerror(nullptr);
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  std::string message = "cannot read '" + path + "': " + reason;
  if (!raw.Given() && sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT) {
    message +=
        "; for raw (headerless) audio give --in-rate HZ, --in-channels N and --in-type TYPE "
        "(pcm16, pcm24, pcm32, float, ...; little-endian)";
  }
  return message;
}

}  // namespace

InputFile::InputFile(const std::string& path, const RawAudio& raw) : path_(path) {
  if (raw.Given()) info_ = raw.Info();
  if (path == "-") {
    if (isatty(STDIN_FILENO)) {
      throw UsageError("standard input is a terminal; pipe audio into it or name an input file");
    }
    stream_ = std::make_unique<Stream>();
    // libsndfile counts a MIDI sample dump's packets up to the end of the file before it
    // reads one, and a stream has no end it can know of: it would spin there for ever.
    // (Raw audio is not looked at: whatever its bytes, they are samples.)
    char start[4] = {};
    if (!raw.Given() && stream_->Pull(start, sizeof start) == sizeof start && start[0] == '\xF0' &&
        start[1] == '\x7E' && start[3] == '\x01') {
      throw UsageError(
          "standard input holds a MIDI sample dump, which libsndfile reads only from a file; "
          "name the file");
    }
    SF_VIRTUAL_IO io{Stream::Length, Stream::Seek, Stream::Read, nullptr, Stream::Tell};
    file_ = sf_open_virtual(&io, SFM_READ, &info_, stream_.get());
    stream_->opening = false;
    if (stream_->oversized != 0) {
      if (file_ != nullptr) sf_close(file_);
      throw InputError("cannot read '-': its header holds a chunk of " +
                       std::to_string(stream_->oversized) +
                       " bytes, more than a header read from a stream may take (" +
                       std::to_string(Stream::LongestHeader >> 20) + " MiB)");
    }
  } else {
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
  }
  if (file_ == nullptr) throw InputError(CannotOpen(path, raw));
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
  // An MP3 declares no length: libsndfile's count is the optional frame count of a VBR
  // header where there is one, else an estimate from the file's size and bit rate, which
  // the decoded frames may miss either way.
  declaredFrames_ = (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG ? -1 : frames_;
}

InputFile::~InputFile() {
  if (file_ != nullptr) sf_close(file_);
}

std::string InputFile::CutShort() const {
  if (stream_ || !data_ || !data_->found || data_->declared <= *data_->found ||
      UnknownLength(data_->declared)) {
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

AudioTags InputFile::tags() const {
  return stream_ ? ReadStreamTags(file_, info_.format, info_.channels, metadata(), stream_->kept)
                 : ReadAudioTags(path_, info_.format, info_.channels, metadata());
}

bool InputFile::NeverStuck() const {
  struct stat status {};
  return stream_ ? fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)
                 : stat(path_.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int64_t InputFile::PartialFrameBytes() const {
  if ((info_.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RAW) return 0;
  const int64_t frameBytes = int64_t{info_.channels} * SampleBytes(info_.format);
  std::error_code error;
  const auto size =
      stream_ ? stream_->pulled : static_cast<int64_t>(std::filesystem::file_size(path_, error));
  return error ? 0 : size % frameBytes;
}

int64_t InputFile::Read(double* frames, int64_t count) {
  return Checked(sf_readf_double(file_, frames, count));
}

int64_t InputFile::Read(float* frames, int64_t count) {
  return Checked(sf_readf_float(file_, frames, count));
}

int64_t InputFile::Checked(int64_t got) const {
  if (sf_error(file_) != SF_ERR_NO_ERROR || (stream_ && stream_->error != 0)) {
    throw InputError(
        "cannot read '" + path_ + "': " +
        (stream_ && stream_->error != 0 ? std::strerror(stream_->error) : sf_strerror(file_)));
  }
  return got;
}

}  // namespace cli
