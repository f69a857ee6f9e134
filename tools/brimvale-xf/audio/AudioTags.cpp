#include "AudioTags.h"

#include <FLAC/metadata.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

// A FLAC file's comments and layout, or false when it has no comment block.
bool ReadFlac(const std::string& path, int channels, AudioTags& tags) {
  FLAC__StreamMetadata* block = nullptr;
  if (!FLAC__metadata_get_tags(path.c_str(), &block)) return false;
  const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
  for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
    const std::string entry(reinterpret_cast<const char*>(comments.comments[i].entry),
                            comments.comments[i].length);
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
  FLAC__metadata_object_delete(block);
  return true;
}

SpeakerLayout ReadLayout(const std::string& path, int channels) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  SpeakerLayout layout(static_cast<std::size_t>(channels));
  const bool known = info.channels == channels &&
                     sf_command(file, SFC_GET_CHANNEL_MAP_INFO, layout.data(),
                                static_cast<int>(layout.size() * sizeof(int))) == SF_TRUE;
  sf_close(file);
  if (!known || std::count(layout.begin(), layout.end(), SF_CHANNEL_MAP_INVALID) > 0) return {};
  return layout;
}

}  // namespace

AudioTags ReadAudioTags(const std::string& path, int format, int channels, const Metadata& read) {
  AudioTags tags;
  const bool flac = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
  if (path != "-" && flac && ReadFlac(path, channels, tags)) {
    if (tags.layout.empty()) tags.layout = FlacDefaultLayout(channels);
    return tags;
  }
  for (const auto& [id, text] : read) {
    const auto field = std::find_if(std::begin(fieldNames), std::end(fieldNames),
                                    [id = id](const FieldName& f) { return f.id == id; });
    if (field != std::end(fieldNames)) tags.fields.emplace_back(field->name, text);
  }
  if (flac) {
    tags.layout = FlacDefaultLayout(channels);
  } else if (path != "-") {
    tags.layout = ReadLayout(path, channels);
  }
  return tags;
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
