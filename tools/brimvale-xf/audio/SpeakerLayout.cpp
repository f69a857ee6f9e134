/*
 * Converts between a channel mask and a list of speakers, one per channel. Both directions read
 * one table whose index is the bit number, so its order must stay as it is. Speakers given under a
 * second name are reduced to the table's name before they are looked up or compared.
 */
#include "SpeakerLayout.h"

#include <sndfile.h>

#include <bit>

namespace cli {

namespace {

// The speaker of each mask bit, from the lowest.
constexpr int speakerOfBit[] = {
    SF_CHANNEL_MAP_LEFT,
    SF_CHANNEL_MAP_RIGHT,
    SF_CHANNEL_MAP_CENTER,
    SF_CHANNEL_MAP_LFE,
    SF_CHANNEL_MAP_REAR_LEFT,
    SF_CHANNEL_MAP_REAR_RIGHT,
    SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
    SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
    SF_CHANNEL_MAP_REAR_CENTER,
    SF_CHANNEL_MAP_SIDE_LEFT,
    SF_CHANNEL_MAP_SIDE_RIGHT,
    SF_CHANNEL_MAP_TOP_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_LEFT,
    SF_CHANNEL_MAP_TOP_FRONT_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
    SF_CHANNEL_MAP_TOP_REAR_LEFT,
    SF_CHANNEL_MAP_TOP_REAR_CENTER,
    SF_CHANNEL_MAP_TOP_REAR_RIGHT,
};
constexpr int bitCount = sizeof speakerOfBit / sizeof speakerOfBit[0];

// libsndfile names some speakers twice (Apple's and Microsoft's names).
int Canonical(int speaker) {
  switch (speaker) {
    case SF_CHANNEL_MAP_FRONT_LEFT:
      return SF_CHANNEL_MAP_LEFT;
    case SF_CHANNEL_MAP_FRONT_RIGHT:
      return SF_CHANNEL_MAP_RIGHT;
    case SF_CHANNEL_MAP_FRONT_CENTER:
    case SF_CHANNEL_MAP_MONO:
      return SF_CHANNEL_MAP_CENTER;
    default:
      return speaker;
  }
}

int BitOf(int speaker) {
  for (int bit = 0; bit < bitCount; ++bit) {
    // Only the argument is reduced, so the table must hold the names Canonical returns.
    if (speakerOfBit[bit] == Canonical(speaker)) return bit;
  }
  return -1;
}

}  // namespace

SpeakerLayout LayoutFromMask(uint32_t mask, int channels) {
  // A bit past the table's 18 entries rejects the whole mask.
  if (mask >= (1u << bitCount) || std::popcount(mask) != channels) return {};
  SpeakerLayout layout;
  for (int bit = 0; bit < bitCount; ++bit) {
    if (mask & (1u << bit)) layout.push_back(speakerOfBit[bit]);
  }
  return layout;
}

uint32_t MaskFromLayout(const SpeakerLayout& layout) {
  uint32_t mask = 0;
  int previous = -1;
  for (const int speaker : layout) {
    const int bit = BitOf(speaker);
    // One test covers three cases: a speaker without a bit (-1), a repeated one, and one out of
    // order. Right then left gives bits 1 and 0, so the result is 0.
    if (bit <= previous) return 0;
    mask |= 1u << bit;
    previous = bit;
  }
  return mask;
}

SpeakerLayout FlacDefaultLayout(int channels) {
  constexpr uint32_t masks[] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};
  if (channels < 1 || channels > 8) return {};
  SpeakerLayout layout = LayoutFromMask(masks[channels - 1], channels);
  // Mask 0x4 gave the center speaker; MaskFromLayout still turns mono back into 0x4.
  if (channels == 1) layout = {SF_CHANNEL_MAP_MONO};
  return layout;
}

bool IsPlainLayout(const SpeakerLayout& layout) {
  if (layout.size() == 1) return Canonical(layout[0]) == SF_CHANNEL_MAP_CENTER;
  return layout.size() == 2 && Canonical(layout[0]) == SF_CHANNEL_MAP_LEFT &&
         Canonical(layout[1]) == SF_CHANNEL_MAP_RIGHT;
}

}  // namespace cli
