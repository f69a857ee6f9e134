#pragma once

#include <cstdint>
#include <vector>

namespace cli {

// The speaker of each channel, as libsndfile's SF_CHANNEL_MAP_* values; empty when a file
// does not say. WAVE_FORMAT_EXTENSIBLE and FLAC keep a layout as a channel mask instead:
// one bit per speaker (front left 0x1, front right 0x2, front center 0x4, LFE 0x8, ...),
// the channels in the order of their bits.
using SpeakerLayout = std::vector<int>;

// The layout a mask stands for, or empty when it names fewer or more speakers than there
// are channels (a mask of 0 says nothing).
SpeakerLayout LayoutFromMask(uint32_t mask, int channels);

// The mask of a layout, or 0 when a speaker has no bit (ambisonics) or the channels are not
// in the order of their bits.
uint32_t MaskFromLayout(const SpeakerLayout& layout);

// The layout FLAC gives 1 to 8 channels that carry no mask (6: front left, front right,
// front center, LFE, back left, back right); empty beyond 8.
SpeakerLayout FlacDefaultLayout(int channels);

// Whether a WAV file says as much without a mask: mono, or left and right.
bool IsPlainLayout(const SpeakerLayout& layout);

}  // namespace cli
