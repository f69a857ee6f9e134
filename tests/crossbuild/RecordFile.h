#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

// A record of values that two builds of the module computed from the same inputs, written
// by one build and compared with another's. Each entry is a kind byte and an 8-byte
// little-endian payload; floating-point entries match when their bits are equal or both are
// NaN (IEEE 754 leaves open which NaN an operation gives), all others when equal.
namespace record_file {

enum class Kind : uint8_t { Marker = 1, Integer = 2, Float = 3, Double = 4 };

struct Entry {
  Kind kind = Kind::Marker;
  uint64_t payload = 0;
};

inline bool Matches(const Entry& a, const Entry& b) {
  if (a.kind != b.kind) return false;
  if (a.payload == b.payload) return true;
  if (a.kind == Kind::Double) {
    return std::isnan(std::bit_cast<double>(a.payload)) &&
           std::isnan(std::bit_cast<double>(b.payload));
  }
  if (a.kind == Kind::Float) {
    return std::isnan(std::bit_cast<float>(static_cast<uint32_t>(a.payload))) &&
           std::isnan(std::bit_cast<float>(static_cast<uint32_t>(b.payload)));
  }
  return false;
}

inline std::string Describe(const Entry& e) {
  char text[96];
  switch (e.kind) {
    case Kind::Marker:
      std::snprintf(text, sizeof text, "marker %llu", static_cast<unsigned long long>(e.payload));
      break;
    case Kind::Integer:
      std::snprintf(text, sizeof text, "integer %lld", static_cast<long long>(e.payload));
      break;
    case Kind::Float:
      std::snprintf(text, sizeof text, "float %a",
                    static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(e.payload))));
      break;
    case Kind::Double:
      std::snprintf(text, sizeof text, "double %a", std::bit_cast<double>(e.payload));
      break;
    default:
      std::snprintf(text, sizeof text, "unknown kind %d", static_cast<int>(e.kind));
  }
  return text;
}

class Writer {
 public:
  explicit Writer(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
  ~Writer() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  bool ok() const { return file_ != nullptr; }

  void Marker(uint64_t id) { Put(Kind::Marker, id); }
  void Integer(int64_t value) { Put(Kind::Integer, static_cast<uint64_t>(value)); }
  void Float(float value) { Put(Kind::Float, std::bit_cast<uint32_t>(value)); }
  void Double(double value) { Put(Kind::Double, std::bit_cast<uint64_t>(value)); }

 private:
  void Put(Kind kind, uint64_t payload) {
    if (file_ == nullptr) return;
    uint8_t bytes[9] = {static_cast<uint8_t>(kind)};
    for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<uint8_t>(payload >> (8 * i));
    std::fwrite(bytes, 1, sizeof bytes, file_);
  }
  std::FILE* file_;
};

class Reader {
 public:
  explicit Reader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
  ~Reader() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  bool ok() const { return file_ != nullptr; }

  // False at the end of the file (or at a truncated last entry).
  bool Next(Entry& entry) {
    uint8_t bytes[9];
    if (file_ == nullptr || std::fread(bytes, 1, sizeof bytes, file_) != sizeof bytes) return false;
    entry.kind = static_cast<Kind>(bytes[0]);
    entry.payload = 0;
    for (int i = 0; i < 8; ++i) entry.payload |= static_cast<uint64_t>(bytes[1 + i]) << (8 * i);
    return true;
  }

 private:
  std::FILE* file_;
};

}  // namespace record_file
