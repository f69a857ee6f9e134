#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

// Every comment of an Ogg Vorbis or Opus input ("NAME=value", in the stream's order,
// repeated names included), through libvorbisfile or opusfile: libsndfile gives one of each
// name it knows. `format` is libsndfile's for the input; the comments are read from the
// file at `path`, or, for a stream, from `start`, its first bytes as they were kept while
// its header was read. Empty when the input is neither, or its comments cannot be read.
// Opus's R128 gains are left out: they are relative to the Opus header's own gain, which
// the decoded samples already carry.
std::optional<std::vector<std::string>> ReadOggComments(int format, const std::string& path,
                                                        const std::vector<char>& start);

}  // namespace cli
