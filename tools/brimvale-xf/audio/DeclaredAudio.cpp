#include "DeclaredAudio.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "DataPlace.h"

namespace cli {

namespace {

// libsndfile's log of the header names the audio's size in one line a format, and adds
// what the file holds when that is different (the size counts the samples alone, but for
// AIFF's 8 bytes of SSND fields):
//   "data : DECLARED (should be FOUND)"          WAV ("SSND" in AIFF, "BODY" in IFF)
//   "  Data Size   : DECLARED (should be FOUND)" AU
//   "  Data size : DECLARED"                     RF64's "ds64" chunk, never with FOUND
//   "Data length DECLARED should be FOUND"       Psion WVE
//   "*** File seems to be truncated. FOUND <--> DECLARED"   MATLAB 4
std::optional<DeclaredAudio> FromLog(SNDFILE* file) {
  std::vector<char> log(1 << 14);
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  std::istringstream lines(std::string(log.data()));
  for (std::string line; std::getline(lines, line);) {
    unsigned long long first = 0, second = 0;
    char chunk[5] = {};
    int fields = std::sscanf(line.c_str(), " %4s : %llu (should be %llu)", chunk, &first, &second);
    if (fields >= 2 && (std::strcmp(chunk, "data") == 0 || std::strcmp(chunk, "SSND") == 0 ||
                        std::strcmp(chunk, "BODY") == 0)) {
      return DeclaredAudio{first, fields == 3 ? std::optional<uint64_t>(second) : std::nullopt,
                           std::strcmp(chunk, "SSND") != 0};
    }
    fields = std::sscanf(line.c_str(), " Data Size : %llu (should be %llu)", &first, &second);
    if (fields < 1) fields = std::sscanf(line.c_str(), " Data size : %llu", &first);
    if (fields < 1)
      fields = std::sscanf(line.c_str(), "Data length %llu should be %llu", &first, &second);
    if (fields >= 1) {
      return DeclaredAudio{first, fields == 2 ? std::optional<uint64_t>(second) : std::nullopt,
                           true};
    }
    if (std::sscanf(line.c_str(), "*** File seems to be truncated. %llu <--> %llu", &second,
                    &first) == 2) {
      return DeclaredAudio{first, second};
    }
  }
  return std::nullopt;
}

std::optional<DeclaredAudio> FromHeader(const std::string& path, int major) {
  std::ifstream in(path, std::ios::binary);
  const std::optional<DataPlace> place = FindDataPlace(in, major);
  std::error_code error;
  const uint64_t length = std::filesystem::file_size(path, error);
  if (!place || error) return std::nullopt;
  const uint64_t held = length > place->offset ? length - place->offset : 0;
  return DeclaredAudio{place->size,
                       held != place->size ? std::optional<uint64_t>(held) : std::nullopt};
}

}  // namespace

std::optional<DeclaredAudio> ReadDeclaredAudio(SNDFILE* file, int format, const std::string& path,
                                               const std::vector<char>& streamStart) {
  const int major = format & SF_FORMAT_TYPEMASK;
  if (HeaderGivesDataPlace(major) && !path.empty()) return FromHeader(path, major);
  if (HeaderGivesDataPlace(major)) {
    std::istringstream header(std::string(streamStart.begin(), streamStart.end()));
    if (const auto place = FindDataPlace(header, major)) {
      return DeclaredAudio{place->size, std::nullopt, !place->packed};
    }
  }
  return FromLog(file);
}

}  // namespace cli
