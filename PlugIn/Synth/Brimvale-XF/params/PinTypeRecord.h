#pragma once

#include <cstddef>
#include <cstdint>

// The host's description of one pin. The field order is the host's; a field that holds an
// address is pointer-sized and naturally aligned, so a 32-bit build has the host's 60-byte
// layout and a 64-bit build grows to 64 bytes (the address and everything after it moves).
// Integers are little-endian.
struct PinTypeRecord {
  void* data;       // the pin's samples for this block; null: no samples in this call
  uint32_t format;  // set of Format* flags
  uint8_t pinFlag;  // written as 0 by GetPinType, never read
  uint8_t unused1[3];
  int32_t length;        // samples in the pin's buffer per block
  int32_t bufferLength;  // written equal to length by GetPinType, never read
  uint8_t unused2[40];   // left as the host filled it
};

// Sample-format flags of PinTypeRecord::format. Block processing tests the five sample
// flags in the order listed and takes the first one that is set.
constexpr uint32_t FormatMarker = 0x01;  // required beside a non-double format to accept it
constexpr uint32_t FormatDouble = 0x02;
constexpr uint32_t FormatInt32 = 0x04;
constexpr uint32_t FormatInt16 = 0x08;
constexpr uint32_t FormatFloat = 0x20;
constexpr uint32_t FormatRaw64 = 0x40;  // 8-byte samples copied verbatim, like doubles

// A pin type with a format other than FormatDouble is accepted only from this length on.
constexpr int32_t MinConvertedPinLength = 17;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PinTypeRecord) == 60);
static_assert(offsetof(PinTypeRecord, data) == 0);
static_assert(offsetof(PinTypeRecord, format) == 4);
static_assert(offsetof(PinTypeRecord, pinFlag) == 8);
static_assert(offsetof(PinTypeRecord, length) == 12);
static_assert(offsetof(PinTypeRecord, bufferLength) == 16);
static_assert(offsetof(PinTypeRecord, unused2) == 20);
#else
static_assert(sizeof(PinTypeRecord) == 64);
static_assert(offsetof(PinTypeRecord, data) == 0);
static_assert(offsetof(PinTypeRecord, format) == 8);
static_assert(offsetof(PinTypeRecord, pinFlag) == 12);
static_assert(offsetof(PinTypeRecord, length) == 16);
static_assert(offsetof(PinTypeRecord, bufferLength) == 20);
static_assert(offsetof(PinTypeRecord, unused2) == 24);
#endif
