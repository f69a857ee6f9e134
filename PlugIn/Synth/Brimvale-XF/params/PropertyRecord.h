#pragma once

#include <cstddef>
#include <cstdint>

// How a property is described to the host (registration, code 27) and partially updated
// (code 30). The field order is the host's; editor is pointer-sized and naturally aligned,
// which keeps the host's 300-byte layout in a 32-bit build and gives 304 bytes in a 64-bit
// build. The module zero-fills a record before filling it.
struct PropertyRecord {
  char label[280];  // NUL-terminated, zero-filled behind the text
  uint8_t active;   // 1 in registrations, 0 in updates
  uint8_t live;     // the UpdateLive flag
  uint8_t reserved[2];
  int32_t valueType;   // Value* code
  int32_t valueSize;   // bytes exchanged by GetProperty and SetProperty
  int32_t propertyId;  // PropertyId
  void* editor;        // editor record (first two fields kind and size), or null
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PropertyRecord) == 300);
static_assert(offsetof(PropertyRecord, editor) == 296);
#else
static_assert(sizeof(PropertyRecord) == 304);
static_assert(offsetof(PropertyRecord, editor) == 296);
#endif
static_assert(offsetof(PropertyRecord, label) == 0);
static_assert(offsetof(PropertyRecord, active) == 280);
static_assert(offsetof(PropertyRecord, live) == 281);
static_assert(offsetof(PropertyRecord, valueType) == 284);
static_assert(offsetof(PropertyRecord, valueSize) == 288);
static_assert(offsetof(PropertyRecord, propertyId) == 292);

// Value formats (PropertyRecord::valueType): how GetProperty and SetProperty lay out the
// value in the caller's buffer.
constexpr int32_t ValueInt = 4;       // int32_t
constexpr int32_t ValueDouble = 7;    // double
constexpr int32_t ValueSwitch = 9;    // int32_t, 0 off, anything else on
constexpr int32_t ValuePinType = 10;  // PinTypeRecord
constexpr int32_t ValueTriple = 14;   // three doubles: minimum, maximum, value

// Masks of a partial update (code 30): the host applies only the part the mask names.
constexpr int32_t UpdateLive = 4;     // the live byte
constexpr int32_t UpdateEditor = 16;  // the editor record
