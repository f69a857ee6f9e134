#include "AudioTags.h"

#include <FLAC/metadata.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "OggComments.h"

namespace cli {

namespace {

// libsndfile's text fields under their Vorbis comment names, as libsndfile itself writes
// and reads them in FLAC and Ogg files; the first name of an id is the one written.
struct FieldName {
  int id;
  const char* name;
};
constexpr FieldName fieldNames[] = {
    {SF_STR_TITLE, "TITLE"},       {SF_STR_COPYRIGHT, "COPYRIGHT"},
    {SF_STR_SOFTWARE, "SOFTWARE"}, {SF_STR_SOFTWARE, "ENCODER"},
    {SF_STR_ARTIST, "ARTIST"},     {SF_STR_COMMENT, "COMMENT"},
    {SF_STR_DATE, "DATE"},         {SF_STR_ALBUM, "ALBUM"},
    {SF_STR_LICENSE, "LICENSE"},   {SF_STR_TRACKNUMBER, "TRACKNUMBER"},
    {SF_STR_GENRE, "GENRE"},
};

int IdOf(const std::string& name) {
  for (const FieldName& field : fieldNames) {
    if (name == field.name) return field.id;
  }
  return 0;
}

constexpr const char* MaskName = "WAVEFORMATEXTENSIBLE_CHANNEL_MASK";

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Comments ("NAME=value") into tags: the channel mask as the layout, every other field as
// it comes (names in upper case); an entry without a name is left out.
void AddComments(const std::vector<std::string>& comments, int channels, AudioTags& tags) {
  for (const std::string& entry : comments) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    const std::string name = Upper(entry.substr(0, equals)), value = entry.substr(equals + 1);
    if (name == MaskName) {
      tags.layout =
          LayoutFromMask(static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0)), channels);
    } else {
      tags.fields.emplace_back(name, value);
    }
  }
}

std::vector<std::string> CommentsOf(const FLAC__StreamMetadata& block) {
  std::vector<std::string> all;
  const FLAC__StreamMetadata_VorbisComment& comments = block.data.vorbis_comment;
  for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
    all.emplace_back(reinterpret_cast<const char*>(comments.comments[i].entry),
                     comments.comments[i].length);
  }
  return all;
}

// A FLAC file's comments, or nothing when it has no comment block.
std::optional<std::vector<std::string>> FlacFileComments(const std::string& path) {
  FLAC__StreamMetadata* block = nullptr;
  if (!FLAC__metadata_get_tags(path.c_str(), &block)) return std::nullopt;
  std::vector<std::string> all = CommentsOf(*block);
  FLAC__metadata_object_delete(block);
  return all;
}

// A FLAC stream's comments from its first bytes (all its metadata blocks, which come before
// the audio and were kept while libsndfile read them), or nothing when they do not hold a
// comment block whole.
std::optional<std::vector<std::string>> FlacStreamComments(const std::vector<char>& start) {
  struct Bytes {
    const std::vector<char>& data;
    int64_t at = 0;
  } bytes{start};
  const FLAC__IOCallbacks callbacks{
      [](void* out, size_t size, size_t count, FLAC__IOHandle self) -> size_t {
        auto& b = *static_cast<Bytes*>(self);
        const auto left = static_cast<int64_t>(b.data.size()) - b.at;
        const auto n = std::min<int64_t>(left / static_cast<int64_t>(std::max<size_t>(size, 1)),
                                         static_cast<int64_t>(count));
        std::memcpy(out, b.data.data() + b.at, static_cast<std::size_t>(n) * size);
        b.at += n * static_cast<int64_t>(size);
        return static_cast<size_t>(n);
      },
      nullptr,
      [](FLAC__IOHandle self, FLAC__int64 offset, int whence) {
        auto& b = *static_cast<Bytes*>(self);
        const int64_t to = whence == SEEK_SET   ? offset
                           : whence == SEEK_CUR ? b.at + offset
                                                : static_cast<int64_t>(b.data.size()) + offset;
        if (to < 0 || to > static_cast<int64_t>(b.data.size())) return -1;
        b.at = to;
        return 0;
      },
      [](FLAC__IOHandle self) -> FLAC__int64 { return static_cast<Bytes*>(self)->at; },
      [](FLAC__IOHandle self) {
        auto& b = *static_cast<Bytes*>(self);
        return b.at >= static_cast<int64_t>(b.data.size()) ? 1 : 0;
      },
      nullptr};
  const std::unique_ptr<FLAC__Metadata_Chain, decltype(&FLAC__metadata_chain_delete)> chain(
      FLAC__metadata_chain_new(), FLAC__metadata_chain_delete);
  const std::unique_ptr<FLAC__Metadata_Iterator, decltype(&FLAC__metadata_iterator_delete)>
      iterator(FLAC__metadata_iterator_new(), FLAC__metadata_iterator_delete);
  if (!chain || !iterator ||
      !FLAC__metadata_chain_read_with_callbacks(chain.get(), &bytes, callbacks)) {
    return std::nullopt;
  }
  FLAC__metadata_iterator_init(iterator.get(), chain.get());
  do {
    if (FLAC__metadata_iterator_get_block_type(iterator.get()) ==
        FLAC__METADATA_TYPE_VORBIS_COMMENT) {
      return CommentsOf(*FLAC__metadata_iterator_get_block(iterator.get()));
    }
  } while (FLAC__metadata_iterator_next(iterator.get()));
  return std::nullopt;
}

// libsndfile's fields under their Vorbis comment names.
void AddRead(const Metadata& read, AudioTags& tags) {
  for (const auto& [id, text] : read) {
    const auto field = std::find_if(std::begin(fieldNames), std::end(fieldNames),
                                    [id = id](const FieldName& f) { return f.id == id; });
    if (field != std::end(fieldNames)) tags.fields.emplace_back(field->name, text);
  }
}

SpeakerLayout LayoutOf(SNDFILE* file, int channels) {
  SpeakerLayout layout(static_cast<std::size_t>(channels));
  const bool known = sf_command(file, SFC_GET_CHANNEL_MAP_INFO, layout.data(),
                                static_cast<int>(layout.size() * sizeof(int))) == SF_TRUE;
  if (!known || std::count(layout.begin(), layout.end(), SF_CHANNEL_MAP_INVALID) > 0) return {};
  return layout;
}

SpeakerLayout ReadLayout(const std::string& path, int channels) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  SpeakerLayout layout = info.channels == channels ? LayoutOf(file, channels) : SpeakerLayout{};
  sf_close(file);
  return layout;
}

// A file's or a stream's tags: every comment where the container's own were read (FLAC,
// Ogg), else the fields libsndfile read; the layout from the comments, else FLAC's default
// for the channel count, else what layoutOf() finds in the header.
template <typename LayoutOf>
AudioTags Assemble(const std::optional<std::vector<std::string>>& comments, bool flac, int channels,
                   const Metadata& read, LayoutOf layoutOf) {
  AudioTags tags;
  if (comments) {
    AddComments(*comments, channels, tags);
  } else {
    AddRead(read, tags);
  }
  if (tags.layout.empty()) tags.layout = flac ? FlacDefaultLayout(channels) : layoutOf();
  return tags;
}

}  // namespace

AudioTags ReadAudioTags(const std::string& path, int format, int channels, const Metadata& read) {
  const bool flac = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
  return Assemble(flac ? FlacFileComments(path) : ReadOggComments(format, path, {}), flac, channels,
                  read, [&] { return ReadLayout(path, channels); });
}

AudioTags ReadStreamTags(SNDFILE* open, int format, int channels, const Metadata& read,
                         const std::vector<char>& start) {
  const bool flac = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
  return Assemble(flac ? FlacStreamComments(start) : ReadOggComments(format, "-", start), flac,
                  channels, read, [&] { return LayoutOf(open, channels); });
}

Metadata SingleFields(const AudioTags& tags) {
  Metadata single;
  for (const auto& [name, value] : tags.fields) {
    const int id = IdOf(name);
    if (id == 0) continue;
    const auto same = std::find_if(single.begin(), single.end(),
                                   [id](const auto& field) { return field.first == id; });
    if (same == single.end()) {
      single.emplace_back(id, value);
    } else {
      same->second += "; " + value;
    }
  }
  return single;
}

std::vector<std::string> FlacComments(const AudioTags& tags, int channels) {
  std::vector<std::string> comments;
  for (const auto& [name, value] : tags.fields) comments.push_back(name + "=" + value);
  // Stated even where it is FLAC's default, which readers take differently (6 channels:
  // back or side surrounds).
  const uint32_t mask = MaskFromLayout(tags.layout);
  if (mask != 0 && static_cast<int>(tags.layout.size()) == channels &&
      !IsPlainLayout(tags.layout)) {
    char text[48];
    std::snprintf(text, sizeof text, "%s=0x%04X", MaskName, mask);
    comments.push_back(text);
  }
  return comments;
}

}  // namespace cli
