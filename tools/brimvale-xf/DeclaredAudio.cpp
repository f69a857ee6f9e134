#include "DeclaredAudio.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace cli {

namespace {

// libsndfile's log of the header names the audio's size in one line a format, and adds
// what the file holds when that is different:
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
      return DeclaredAudio{first, fields == 3 ? std::optional<uint64_t>(second) : std::nullopt};
    }
    fields = std::sscanf(line.c_str(), " Data Size : %llu (should be %llu)", &first, &second);
    if (fields < 1) fields = std::sscanf(line.c_str(), " Data size : %llu", &first);
    if (fields < 1)
      fields = std::sscanf(line.c_str(), "Data length %llu should be %llu", &first, &second);
    if (fields >= 1) {
      return DeclaredAudio{first, fields == 2 ? std::optional<uint64_t>(second) : std::nullopt};
    }
    if (std::sscanf(line.c_str(), "*** File seems to be truncated. %llu <--> %llu", &second,
                    &first) == 2) {
      return DeclaredAudio{first, second};
    }
  }
  return std::nullopt;
}

uint64_t LittleEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// Where the audio starts and the size its header gives it, read from the file.
struct DataPlace {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// RF64 (and BW64): RIFF chunks, with the audio's size in the "ds64" chunk, which comes
// first, when the data chunk's own 32-bit size is 0xFFFFFFFF.
std::optional<DataPlace> FindRf64Data(std::ifstream& in) {
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) ||
      (std::memcmp(head, "RF64", 4) != 0 && std::memcmp(head, "BW64", 4) != 0) ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  std::optional<uint64_t> large;
  for (uint64_t at = sizeof head;;) {
    unsigned char chunk[24];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return std::nullopt;
    const uint64_t size = LittleEndian(chunk + 4, 4);
    if (std::memcmp(chunk, "ds64", 4) == 0) {
      if (!in.read(reinterpret_cast<char*>(chunk + 8), 16)) return std::nullopt;
      large = LittleEndian(chunk + 16, 8);  // after the RIFF size
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (size != 0xFFFFFFFF) return DataPlace{at + 8, size};
      if (!large) return std::nullopt;
      return DataPlace{at + 8, *large};
    }
    at += 8 + size + (size & 1);
  }
}

// Sony Wave64: chunks named by 16-byte GUIDs, each with a 64-bit size that counts its own
// 24-byte header, aligned to 8 bytes.
std::optional<DataPlace> FindW64Data(std::ifstream& in) {
  static const unsigned char riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                         0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
  static const unsigned char wave[16] = {'w',  'a',  'v',  'e',  0xF3, 0xAC, 0xD3, 0x11,
                                         0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
  static const unsigned char data[16] = {'d',  'a',  't',  'a',  0xF3, 0xAC, 0xD3, 0x11,
                                         0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
  unsigned char head[40];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, riff, 16) != 0 ||
      std::memcmp(head + 24, wave, 16) != 0) {
    return std::nullopt;
  }
  for (uint64_t at = sizeof head;;) {
    unsigned char chunk[24];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) return std::nullopt;
    const uint64_t size = LittleEndian(chunk + 16, 8);
    if (size < sizeof chunk) return std::nullopt;
    if (std::memcmp(chunk, data, 16) == 0) return DataPlace{at + sizeof chunk, size - sizeof chunk};
    at += (size + 7) & ~uint64_t{7};
  }
}

// Core Audio Format: big-endian chunks with 64-bit sizes; the data chunk starts with a
// 4-byte edit count, and a size of -1 (all ones) means "until the end of the file".
std::optional<DataPlace> FindCafData(std::ifstream& in) {
  unsigned char head[8];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "caff", 4) != 0) {
    return std::nullopt;
  }
  for (uint64_t at = sizeof head;;) {
    unsigned char chunk[12];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) return std::nullopt;
    uint64_t size = 0;
    for (int i = 4; i < 12; ++i) size = size << 8 | chunk[i];
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (size < 4) return std::nullopt;
      return DataPlace{at + sizeof chunk + 4, size == ~uint64_t{0} ? size : size - 4};
    }
    at += sizeof chunk + size;
  }
}

std::optional<DeclaredAudio> FromHeader(const std::string& path, int major) {
  std::ifstream in(path, std::ios::binary);
  const std::optional<DataPlace> place = major == SF_FORMAT_W64    ? FindW64Data(in)
                                         : major == SF_FORMAT_RF64 ? FindRf64Data(in)
                                                                   : FindCafData(in);
  std::error_code error;
  const uint64_t length = std::filesystem::file_size(path, error);
  // A size of all ones is a writer's "until the end".
  if (!place || error || place->size == ~uint64_t{0}) return std::nullopt;
  const uint64_t held = length > place->offset ? length - place->offset : 0;
  return DeclaredAudio{place->size,
                       held != place->size ? std::optional<uint64_t>(held) : std::nullopt};
}

}  // namespace

std::optional<DeclaredAudio> ReadDeclaredAudio(SNDFILE* file, int format, const std::string& path) {
  const int major = format & SF_FORMAT_TYPEMASK;
  if ((major == SF_FORMAT_W64 || major == SF_FORMAT_RF64 || major == SF_FORMAT_CAF) &&
      !path.empty()) {
    return FromHeader(path, major);
  }
  return FromLog(file);
}

}  // namespace cli
