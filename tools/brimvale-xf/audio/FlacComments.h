#pragma once

#include <string>
#include <vector>

namespace cli {

// Replaces every Vorbis comment of the FLAC file at `path` ("NAME=value" each, in this
// order) through libFLAC, in place: the file's comment block must already hold as many
// bytes (the rest becomes padding), so that the file stays the same file, flushed with the
// descriptor its writer holds. Returns "" when done, else why not.
std::string WriteFlacComments(const std::string& path, const std::vector<std::string>& comments);

}  // namespace cli
