#pragma once

#include <cstddef>
#include <cstdint>

// The editor records a PropertyRecord points to. Every one begins with its kind and its own
// size, and is zero-filled before it is filled. Limits are stored maximum first. The
// layouts hold for 32-bit and 64-bit builds alike (no addresses inside).

struct EditorHeader {
  int32_t editorKind;
  int32_t editorSize;
};

// Order, Feedback, Mix: the properties StepProperty proposes values for.
struct StepperEditor {
  int32_t editorKind;  // 1
  int32_t editorSize;  // 32
  uint8_t flag;        // 1
  uint8_t unused[7];
  double maximum;
  double minimum;
};

// Mute, Bypass.
struct SwitchEditor {
  int32_t editorKind;  // 4
  int32_t editorSize;  // 572
  char onText[280];    // "ON"
  char offText[280];   // "OFF"
  int32_t unused;
};

// Cutoff, Q and gain values; the one editor that is re-sent when a range changes.
struct LimitsEditor {
  int32_t editorKind;  // 5
  int32_t editorSize;  // 40
  double maximum;
  double minimum;
  uint8_t flag;  // 1
  uint8_t unused[15];
};

// The three range properties. The host gives the fields their meaning; the module sends
// the same constants every time.
struct TextEditor {
  int32_t editorKind;  // 6
  int32_t editorSize;  // 40
  int32_t firstWord;   // 0
  uint8_t firstByte;   // 0
  uint8_t unused1[3];
  char text[16];       // empty
  uint8_t secondByte;  // 2
  uint8_t unused2[3];
  int32_t lastWord;  // 50
};

constexpr int32_t EditorStepper = 1;
constexpr int32_t EditorSwitch = 4;
constexpr int32_t EditorLimits = 5;
constexpr int32_t EditorText = 6;

static_assert(sizeof(StepperEditor) == 32);
static_assert(offsetof(StepperEditor, flag) == 8);
static_assert(offsetof(StepperEditor, maximum) == 16);
static_assert(offsetof(StepperEditor, minimum) == 24);

static_assert(sizeof(SwitchEditor) == 572);
static_assert(offsetof(SwitchEditor, onText) == 8);
static_assert(offsetof(SwitchEditor, offText) == 288);
static_assert(offsetof(SwitchEditor, unused) == 568);

static_assert(sizeof(LimitsEditor) == 40);
static_assert(offsetof(LimitsEditor, maximum) == 8);
static_assert(offsetof(LimitsEditor, minimum) == 16);
static_assert(offsetof(LimitsEditor, flag) == 24);

static_assert(sizeof(TextEditor) == 40);
static_assert(offsetof(TextEditor, firstWord) == 8);
static_assert(offsetof(TextEditor, firstByte) == 12);
static_assert(offsetof(TextEditor, text) == 16);
static_assert(offsetof(TextEditor, secondByte) == 32);
static_assert(offsetof(TextEditor, lastWord) == 36);
