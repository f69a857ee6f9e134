#pragma once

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

// The tags of an input. A named file is opened again to read them: a FLAC file's Vorbis
// comments all (repeated and unusual names included) and its channel mask, or FLAC's
// default layout without one; another format's layout as libsndfile reads it (WAVE_FORMAT_
// EXTENSIBLE, RF64, CAF, AIFF). `read` are the fields libsndfile gave (one of each name),
// all that is known of a stream ("-").
AudioTags ReadAudioTags(const std::string& path, int format, int channels, const Metadata& read);

// The fields for a format that holds one of each of libsndfile's names (SF_STR_*): a name
// that comes more than once gets its values joined with "; ", and names libsndfile has
// no place for are left out.
Metadata SingleFields(const AudioTags& tags);

// The Vorbis comments that carry the tags in a FLAC file: every field, and the channel
// mask (WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x003F) where the layout is known and more than
// mono or left and right.
std::vector<std::string> FlacComments(const AudioTags& tags, int channels);

}  // namespace cli
