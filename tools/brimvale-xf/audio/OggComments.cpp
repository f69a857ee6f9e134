/*
 * Collects the comments of an Ogg input by opening it a second time with the codec's own library.
 * ReadOggComments picks Vorbis or Opus from the libsndfile format; each opens the named file or,
 * for "-", feeds the kept first bytes through a Bytes reader, then copies the comments out before
 * closing the handle that owns them. No value means that there was nothing to read them from,
 * while an empty list means a stream without comments.
 */
#include "OggComments.h"

#include <opusfile.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace cli {

namespace {

// A stream's first bytes, read once from the beginning; no seeking, so that the libraries
// read the headers alone and never look for the end.
struct Bytes {
  // Borrowed, so the vector must outlive the reader and the library handle that reads through it.
  const std::vector<char>& data;
  std::size_t at = 0;

  // Gives fewer bytes than asked near the end and 0 once all are taken, which the libraries see as
  // the end of the stream.
  std::size_t Take(void* out, std::size_t count) {
    const std::size_t n = std::min(count, data.size() - at);
    std::memcpy(out, data.data() + at, n);
    at += n;
    return n;
  }
};

std::vector<std::string> VorbisComments(const vorbis_comment& comments) {
  std::vector<std::string> all;
  for (int i = 0; i < comments.comments; ++i) {
    // Built from the stored length, not up to a terminator, so a value with a zero byte in it
    // stays whole.
    all.emplace_back(comments.user_comments[i],
                     static_cast<std::size_t>(comments.comment_lengths[i]));
  }
  return all;
}

std::optional<std::vector<std::string>> Vorbis(const std::string& path,
                                               const std::vector<char>& start) {
  OggVorbis_File file;
  int opened = -1;
  Bytes bytes{start};
  if (path != "-") {
    opened = ov_fopen(path.c_str(), &file);
  } else {
    // The callback follows fread and returns items, not bytes; max keeps a size of 0 from dividing
    // by zero. Without a close callback, bytes stays owned by this function.
    const ov_callbacks callbacks{[](void* out, size_t size, size_t count, void* self) {
                                   return static_cast<Bytes*>(self)->Take(out, size * count) /
                                          std::max<size_t>(size, 1);
                                 },
                                 nullptr, nullptr, nullptr};
    opened = ov_open_callbacks(&bytes, &file, nullptr, 0, callbacks);
  }
  // Returns before ov_clear, which is only for a handle that opened; after a failure file may
  // never have been filled in.
  if (opened != 0) return std::nullopt;
  std::optional<std::vector<std::string>> all;
  if (const vorbis_comment* comments = ov_comment(&file, -1); comments != nullptr) {
    all = VorbisComments(*comments);
  }
  ov_clear(&file);
  return all;
}

std::optional<std::vector<std::string>> Opus(const std::string& path,
                                             const std::vector<char>& start) {
  int error = 0;
  OggOpusFile* file = nullptr;
  Bytes bytes{start};
  if (path != "-") {
    file = op_open_file(path.c_str(), &error);
  } else {
    const OpusFileCallbacks callbacks{
        [](void* self, unsigned char* out, int count) {
          return static_cast<int>(static_cast<Bytes*>(self)->Take(out, static_cast<size_t>(count)));
        },
        nullptr, nullptr, nullptr};
    file = op_open_callbacks(&bytes, &callbacks, nullptr, 0, &error);
  }
  if (file == nullptr) return std::nullopt;
  std::optional<std::vector<std::string>> all;
  if (const OpusTags* tags = op_tags(file, -1); tags != nullptr) {
    // Makes the list present even when the loop adds nothing, so that no comments differs from
    // unreadable ones.
    all.emplace();
    for (int i = 0; i < tags->comments; ++i) {
      const std::string comment(tags->user_comments[i],
                                static_cast<std::size_t>(tags->comment_lengths[i]));
      // Compares the 15 characters of the name without regard to case and expects "=" after them,
      // so a longer name with the same beginning is kept.
      if (opus_tagncompare("R128_TRACK_GAIN", 15, comment.c_str()) == 0 ||
          opus_tagncompare("R128_ALBUM_GAIN", 15, comment.c_str()) == 0) {
        continue;
      }
      all->push_back(comment);
    }
  }
  op_free(file);
  return all;
}

}  // namespace

std::optional<std::vector<std::string>> ReadOggComments(int format, const std::string& path,
                                                        const std::vector<char>& start) {
  // The container is tested first, then the codec inside it; Ogg holding another codec falls to
  // the default.
  if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG) return std::nullopt;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_VORBIS:
      return Vorbis(path, start);
    case SF_FORMAT_OPUS:
      return Opus(path, start);
    default:
      return std::nullopt;
  }
}

}  // namespace cli
