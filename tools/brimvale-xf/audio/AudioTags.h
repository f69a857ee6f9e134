#pragma once

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

#include "OutputFile.h"
#include "SpeakerLayout.h"

namespace cli {

// What a file says besides its samples: its text fields and its speaker layout.
struct AudioTags {
  // NAME=value fields in the file's order, under Vorbis comment names (TITLE, ARTIST,
  // COMMENT, ...; upper case); a name may come more than once.
  std::vector<std::pair<std::string, std::string>> fields;
  SpeakerLayout layout;  // empty when the file does not say
};

// The tags of an input file at path. A FLAC file's Vorbis comments all (repeated and
// unusual names included) and its channel mask, or FLAC's default layout without one; an
// Ogg Vorbis or Opus file's comments all (OggComments.h); otherwise `read`, the fields
// libsndfile gave (one of each name), and the layout as libsndfile reads it (WAVE_FORMAT_
// EXTENSIBLE, RF64, CAF, AIFF), the file opened again for it.
AudioTags ReadAudioTags(const std::string& path, int format, int channels, const Metadata& read);

// The same of a stream, from what was read of it: `open`, libsndfile's handle of it, for the
// layout, and `start`, its first bytes (all that was read while its header was), for the
// comments of a FLAC or Ogg stream.
AudioTags ReadStreamTags(SNDFILE* open, int format, int channels, const Metadata& read,
                         const std::vector<char>& start);

// The fields for a format that holds one of each of libsndfile's names (SF_STR_*): a name
// that comes more than once gets its values joined with "; ", and names libsndfile has
// no place for are left out.
Metadata SingleFields(const AudioTags& tags);

// The Vorbis comments that carry the tags in a FLAC file: every field, and the channel
// mask (WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x003F) where the layout is known and more than
// mono or left and right.
std::vector<std::string> FlacComments(const AudioTags& tags, int channels);

}  // namespace cli
