#pragma once

#include <cstdint>

// What ZelQuarDefProps tells the host before any instance exists.
struct DefaultProps {
  int32_t inputPinCount;   // 4
  int32_t outputPinCount;  // 1
  int32_t thirdWord;       // never written: the caller's value stays
  int32_t fourthWord;      // 7
  int32_t fifthWord;       // 1
};
static_assert(sizeof(DefaultProps) == 20);
