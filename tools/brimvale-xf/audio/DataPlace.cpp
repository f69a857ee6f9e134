#include "DataPlace.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace cli {

namespace {

uint64_t LittleEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

uint64_t BigEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

bool ReadAt(std::istream& in, uint64_t at, unsigned char* bytes, std::size_t count) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(at));
  return static_cast<bool>(
      in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count)));
}

// RF64 (and BW64): RIFF chunks, with the audio's size in the "ds64" chunk, which comes
// first, when the data chunk's own 32-bit size is 0xFFFFFFFF.
std::optional<DataPlace> FindRf64Data(std::istream& in) {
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
std::optional<DataPlace> FindW64Data(std::istream& in) {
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
std::optional<DataPlace> FindCafData(std::istream& in) {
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

// NIST SPHERE: a text header of "NAME -TYPE VALUE" lines, whose size is its second line;
// sample_count counts the frames.
std::optional<DataPlace> FindNistData(std::istream& in) {
  char text[1025] = {};
  in.read(text, sizeof text - 1);
  if (std::strncmp(text, "NIST_1A\n", 8) != 0) return std::nullopt;
  unsigned long long headerSize = 0, frames = 0, channels = 1, width = 0;
  if (std::sscanf(text + 8, "%llu", &headerSize) != 1) return std::nullopt;
  const auto field = [&text](const char* name, unsigned long long& value) {
    const char* at = std::strstr(text, name);
    if (at != nullptr) std::sscanf(at + std::strlen(name), " -i %llu", &value);
  };
  field("\nsample_count", frames);
  field("\nchannel_count", channels);
  field("\nsample_n_bytes", width);
  if (frames == 0 || width == 0) return std::nullopt;
  return DataPlace{headerSize, frames * channels * width};
}

// Audio Visual Research: a 128-byte big-endian header with the frames at byte 26, 0xFFFF
// at byte 12 for stereo, and the bits a sample at byte 14.
std::optional<DataPlace> FindAvrData(std::istream& in) {
  unsigned char head[30];
  if (!ReadAt(in, 0, head, sizeof head) || std::memcmp(head, "2BIT", 4) != 0) {
    return std::nullopt;
  }
  const uint64_t channels = BigEndian(head + 12, 2) != 0 ? 2 : 1;
  return DataPlace{128, BigEndian(head + 26, 4) * channels * ((BigEndian(head + 14, 2) + 7) / 8)};
}

// Akai MPC 2000: a 42-byte little-endian header, stereo at byte 21, the frames at byte 30,
// 16-bit samples.
std::optional<DataPlace> FindMpc2kData(std::istream& in) {
  unsigned char head[42];
  if (!ReadAt(in, 0, head, sizeof head) || head[0] != 1 || head[1] != 4) return std::nullopt;
  const uint64_t channels = head[21] != 0 ? 2 : 1;
  return DataPlace{sizeof head, LittleEndian(head + 30, 4) * channels * 2};
}

// Creative Voice: blocks of a type byte and a 24-bit size from the offset the header gives;
// the audio is the first sound block's, after its own fields (2 bytes in type 1, 12 in
// type 9).
std::optional<DataPlace> FindVocData(std::istream& in) {
  unsigned char head[26];
  if (!ReadAt(in, 0, head, sizeof head) || std::memcmp(head, "Creative Voice File\x1a", 20) != 0) {
    return std::nullopt;
  }
  uint64_t at = LittleEndian(head + 20, 2);
  for (int blocks = 0; blocks < 64; ++blocks) {
    unsigned char block[4];
    if (!ReadAt(in, at, block, sizeof block) || block[0] == 0) return std::nullopt;
    const uint64_t size = LittleEndian(block + 1, 3);
    const uint64_t fields = block[0] == 1 ? 2 : block[0] == 9 ? 12 : 0;
    if (fields != 0) {
      if (size < fields) return std::nullopt;
      return DataPlace{at + 4 + fields, size - fields};
    }
    at += 4 + size;
  }
  return std::nullopt;
}

// MATLAB 5: a 128-byte header ending in "IM" (little-endian) or "MI", then elements of a
// 4-byte type and a 4-byte size padded to 8 bytes; the audio is the real part (the fourth
// element) of the matrix named "wavedata". An element of at most 4 bytes may be packed
// into its tag, its size in the type's upper half.
std::optional<DataPlace> FindMat5Data(std::istream& in) {
  unsigned char head[128];
  if (!ReadAt(in, 0, head, sizeof head)) return std::nullopt;
  const bool little = head[126] == 'I' && head[127] == 'M';
  if (!little && !(head[126] == 'M' && head[127] == 'I')) return std::nullopt;
  const auto number = [little](const unsigned char* bytes) {
    return little ? LittleEndian(bytes, 4) : BigEndian(bytes, 4);
  };
  constexpr uint64_t Matrix = 14;
  for (uint64_t at = sizeof head; at < (uint64_t{1} << 40);) {
    unsigned char tag[8];
    if (!ReadAt(in, at, tag, sizeof tag)) return std::nullopt;
    const uint64_t size = number(tag + 4);
    if (number(tag) == Matrix) {
      uint64_t inner = at + sizeof tag;
      std::string name;
      for (int element = 0; element < 4; ++element) {
        unsigned char part[8];
        if (!ReadAt(in, inner, part, sizeof part)) return std::nullopt;
        const uint64_t type = number(part);
        const bool packed = (type >> 16) != 0;
        const uint64_t length = packed ? type >> 16 : number(part + 4);
        if (element == 2) {
          unsigned char text[8] = {};
          const uint64_t shown = std::min<uint64_t>(length, sizeof text);
          if (packed) {
            std::memcpy(text, part + 4, std::min<uint64_t>(shown, 4));
          } else if (!ReadAt(in, inner + 8, text, shown)) {
            return std::nullopt;
          }
          name.assign(reinterpret_cast<const char*>(text), shown);
        }
        if (element == 3 && name == "wavedata") return DataPlace{inner + 8, length};
        inner += packed ? 8 : 8 + ((length + 7) & ~uint64_t{7});
      }
    }
    at += sizeof tag + ((size + 7) & ~uint64_t{7});
  }
  return std::nullopt;
}

// MIDI sample dump: a 21-byte header with the length in samples (three 7-bit bytes from
// byte 10) and the bits a sample at byte 6, then 127-byte data packets of 120 bytes of
// 7-bit groups each; the audio is the packets.
std::optional<DataPlace> FindSdsData(std::istream& in) {
  unsigned char head[21];
  if (!ReadAt(in, 0, head, sizeof head) || head[0] != 0xF0 || head[1] != 0x7E || head[3] != 1) {
    return std::nullopt;
  }
  const uint64_t bits = head[6];
  const uint64_t samples = head[10] | uint64_t{head[11]} << 7 | uint64_t{head[12]} << 14;
  if (bits < 8 || bits > 28) return std::nullopt;
  const uint64_t perPacket = 120 / ((bits + 6) / 7);
  return DataPlace{sizeof head, (samples + perPacket - 1) / perPacket * 127, true};
}

// FastTracker 2 instrument: the number of samples at byte 296, then a 40-byte header for
// each, which starts with its length in bytes; the audio of all of them follows.
std::optional<DataPlace> FindXiData(std::istream& in) {
  unsigned char head[298];
  if (!ReadAt(in, 0, head, sizeof head) || std::memcmp(head, "Extended Instrument: ", 21) != 0) {
    return std::nullopt;
  }
  const uint64_t count = LittleEndian(head + 296, 2);
  uint64_t size = 0;
  for (uint64_t sample = 0; sample < count; ++sample) {
    unsigned char length[4];
    if (!ReadAt(in, sizeof head + 40 * sample, length, sizeof length)) return std::nullopt;
    size += LittleEndian(length, 4);
  }
  return DataPlace{sizeof head + 40 * count, size};
}

using Finder = std::optional<DataPlace> (*)(std::istream&);

// The formats whose place is read here.
Finder FinderFor(int major) {
  switch (major) {
    case SF_FORMAT_W64:
      return FindW64Data;
    case SF_FORMAT_RF64:
      return FindRf64Data;
    case SF_FORMAT_CAF:
      return FindCafData;
    case SF_FORMAT_NIST:
      return FindNistData;
    case SF_FORMAT_AVR:
      return FindAvrData;
    case SF_FORMAT_MPC2K:
      return FindMpc2kData;
    case SF_FORMAT_VOC:
      return FindVocData;
    case SF_FORMAT_MAT5:
      return FindMat5Data;
    case SF_FORMAT_SDS:
      return FindSdsData;
    case SF_FORMAT_XI:
      return FindXiData;
    default:
      return nullptr;
  }
}

}  // namespace

bool HeaderGivesDataPlace(int major) {
  return FinderFor(major) != nullptr;
}

std::optional<DataPlace> FindDataPlace(std::istream& in, int major) {
  const Finder find = FinderFor(major);
  const std::optional<DataPlace> place = find != nullptr ? find(in) : std::nullopt;
  // A size of all ones is a writer's "until the end"; 0 declares nothing.
  if (place && (place->size == 0 || place->size == ~uint64_t{0})) return std::nullopt;
  return place;
}

}  // namespace cli
