#pragma once

#include <cstdint>

// The plugin's LV2 ports, once: the bridge indexes its buffers by `Port`, the Turtle
// generator writes every port's description from `PortTable`, and a UI finds a port's
// symbol, kind and unit here. Entries are in index order (checked below); a new port goes
// at the end, so that saved sessions and presets keep their meaning.
namespace bridge {

enum Port : uint32_t {
  PortInput,
  PortOutput,
  PortCutoffCv,
  PortQCv,
  PortGainCv,
  PortCutoff,
  PortQ,
  PortGain,
  PortOrder,
  PortMix,
  PortFeedback,
  PortMute,
  PortEnabled,
  PortCutoffMin,
  PortCutoffMax,
  PortQMin,
  PortQMax,
  PortGainMin,
  PortGainMax,
  PortCutoffCvOn,
  PortQCvOn,
  PortGainCvOn,
  PortCount
};

enum class PortKind { AudioIn, AudioOut, CvIn, Control };

// Where a port's minimum, maximum and default come from. The bounds of a value port and
// of both ends of its range are the module's bounds for that range; a range port's
// default is the matching bound, so that by default the value's whole travel is live.
enum class RangeSource {
  None,           // audio
  CvScale,        // -1 to 1, default 0: -1 is the range's lower end, +1 its upper end
  Cutoff,         // the module's default value, within the cutoff bounds
  CutoffMinimum,  // default: the lowest cutoff the module allows
  CutoffMaximum,  // default: the highest
  Q,
  QMinimum,
  QMaximum,
  Gain,
  GainMinimum,
  GainMaximum,
  Order,     // the orders the module builds, default the module's
  Mix,       // the module's bounds and default
  Feedback,  // the module's bounds and default
  ToggleOff,
  ToggleOn,
};

enum class Unit { None, Hz, Db, Coef };

enum PortProperty : uint32_t {
  PropLogarithmic = 1u << 0,
  PropToggled = 1u << 1,
  PropInteger = 1u << 2,  // with the module's orders as scale points
  PropNotAutomatic = 1u << 3,
  PropConnectionOptional = 1u << 4,
  PropEnabledDesignation = 1u << 5,  // lv2:enabled, the host's bypass switch
};

struct PortInfo {
  Port index;
  const char* symbol;
  const char* name;
  PortKind kind;
  RangeSource range;
  Unit unit;
  uint32_t properties;
  const char* comment;
};

inline constexpr PortInfo PortTable[PortCount] = {
    {PortInput, "in", "Input", PortKind::AudioIn, RangeSource::None, Unit::None, 0,
     "Audio to be filtered."},
    {PortOutput, "out", "Output", PortKind::AudioOut, RangeSource::None, Unit::None, 0,
     "Filtered audio. Never beyond +24 dBFS (16.0) and never NaN or infinite: a runaway "
     "filter is faded out and restarted."},
    {PortCutoffCv, "cutoff_cv", "CutOff Osc", PortKind::CvIn, RangeSource::CvScale, Unit::None,
     PropConnectionOptional,
     "Moves the cutoff every sample while CutOff Osc on is set: -1 gives the cutoff range "
     "minimum, +1 its maximum, linearly in Hz; beyond them the cutoff leaves the range."},
    {PortQCv, "q_cv", "Q Osc", PortKind::CvIn, RangeSource::CvScale, Unit::None,
     PropConnectionOptional,
     "Moves Q every sample while Q Osc on is set: -1 gives the Q range minimum, +1 its "
     "maximum."},
    {PortGainCv, "gain_cv", "Gain Osc", PortKind::CvIn, RangeSource::CvScale, Unit::None,
     PropConnectionOptional,
     "Moves the output gain every sample while Gain Osc on is set: -1 gives the gain range "
     "minimum, +1 its maximum, linearly in amplitude."},
    {PortCutoff, "cutoff", "Cutoff", PortKind::Control, RangeSource::Cutoff, Unit::Hz,
     PropLogarithmic, "Cutoff frequency of the low-pass cascade, held within the cutoff range."},
    {PortQ, "q", "Q", PortKind::Control, RangeSource::Q, Unit::Coef, 0,
     "Resonance of the cascade (1 is the flattest response), held within the Q range."},
    {PortGain, "gain", "Gain", PortKind::Control, RangeSource::Gain, Unit::Db, 0,
     "Output gain after the filter and the mix, held within the gain range."},
    {PortOrder, "order", "Order", PortKind::Control, RangeSource::Order, Unit::None,
     PropInteger | PropNotAutomatic,
     "Filter order: 2 (12 dB per octave) to 10 (60 dB per octave); an odd value means the "
     "next even one. A change rebuilds the filter and cross-fades to it."},
    {PortMix, "mix", "Mix", PortKind::Control, RangeSource::Mix, Unit::Coef, 0,
     "Dry signal added to the filtered one: 0 is the filtered signal alone, 1 the mean of "
     "the filtered and the dry signal."},
    {PortFeedback, "feedback", "Feedback", PortKind::Control, RangeSource::Feedback, Unit::Coef, 0,
     "Share of the output fed back into the filter's input. High feedback with high Q can "
     "run away; the output is then faded out and the filter restarted."},
    {PortMute, "mute", "Mute", PortKind::Control, RangeSource::ToggleOff, Unit::None, PropToggled,
     "Silences the output (with a short fade); the filter keeps running."},
    {PortEnabled, "enabled", "Enabled", PortKind::Control, RangeSource::ToggleOn, Unit::None,
     PropToggled | PropEnabledDesignation,
     "Off passes the input through unchanged. Switching cross-fades; the filter keeps running "
     "while bypassed, so that it returns without a click."},
    {PortCutoffMin, "cutoff_min", "Cutoff range minimum", PortKind::Control,
     RangeSource::CutoffMinimum, Unit::Hz, PropLogarithmic,
     "Lowest cutoff the Cutoff control reaches, and the cutoff at CutOff Osc -1."},
    {PortCutoffMax, "cutoff_max", "Cutoff range maximum", PortKind::Control,
     RangeSource::CutoffMaximum, Unit::Hz, PropLogarithmic,
     "Highest cutoff the Cutoff control reaches, and the cutoff at CutOff Osc +1."},
    {PortQMin, "q_min", "Q range minimum", PortKind::Control, RangeSource::QMinimum, Unit::Coef, 0,
     "Lowest Q the Q control reaches, and the Q at Q Osc -1."},
    {PortQMax, "q_max", "Q range maximum", PortKind::Control, RangeSource::QMaximum, Unit::Coef, 0,
     "Highest Q the Q control reaches, and the Q at Q Osc +1."},
    {PortGainMin, "gain_min", "Gain range minimum", PortKind::Control, RangeSource::GainMinimum,
     Unit::Db, 0, "Lowest gain the Gain control reaches, and the gain at Gain Osc -1."},
    {PortGainMax, "gain_max", "Gain range maximum", PortKind::Control, RangeSource::GainMaximum,
     Unit::Db, 0, "Highest gain the Gain control reaches, and the gain at Gain Osc +1."},
    {PortCutoffCvOn, "cutoff_cv_on", "CutOff Osc on", PortKind::Control, RangeSource::ToggleOff,
     Unit::None, PropToggled,
     "Lets CutOff Osc move the cutoff (for hosts that connect every CV port)."},
    {PortQCvOn, "q_cv_on", "Q Osc on", PortKind::Control, RangeSource::ToggleOff, Unit::None,
     PropToggled, "Lets Q Osc move Q."},
    {PortGainCvOn, "gain_cv_on", "Gain Osc on", PortKind::Control, RangeSource::ToggleOff,
     Unit::None, PropToggled, "Lets Gain Osc move the gain."},
};

constexpr bool InIndexOrder() {
  for (uint32_t i = 0; i < PortCount; ++i) {
    if (PortTable[i].index != i) return false;
  }
  return true;
}
static_assert(InIndexOrder(), "PortTable must list the ports in index order");

// lv2:toggled: above 0 is on.
constexpr bool On(float value) {
  return value > 0.0f;
}

inline constexpr char PluginUri[] = "urn:brimvale:xf:lowpass";

// The plugins in the bundle: the same ports and the same code, with the audio ports once
// per channel (in_l, in_r, out_l, out_r in the stereo one), every channel its own module
// instance, and one set of controls and CV inputs driving them all.
struct Variant {
  const char* uri;
  const char* name;
  uint32_t channels;
};
inline constexpr uint32_t MaxChannels = 2;
inline constexpr Variant Variants[] = {{PluginUri, "Brimvale-XF", 1},
                                       {"urn:brimvale:xf:lowpass-stereo", "Brimvale-XF Stereo", 2}};

// A port's LV2 index in a variant: the inputs first, then the outputs, then the rest of
// the table in its order.
constexpr uint32_t IndexIn(const Variant& v, Port port, uint32_t channel = 0) {
  if (port == PortInput) return channel;
  if (port == PortOutput) return v.channels + channel;
  return port + 2 * (v.channels - 1);
}
inline constexpr uint32_t PortCountIn(const Variant& v) {
  return PortCount + 2 * (v.channels - 1);
}
// Which port and channel an LV2 index of a variant is.
struct PortAt {
  Port port;
  uint32_t channel;
};
constexpr PortAt PortOf(const Variant& v, uint32_t index) {
  if (index < v.channels) return {PortInput, index};
  if (index < 2 * v.channels) return {PortOutput, index - v.channels};
  return {static_cast<Port>(index - 2 * (v.channels - 1)), 0};
}
// The channel suffix of an audio port's symbol and name in a variant with two channels.
inline constexpr const char* ChannelSymbol[MaxChannels] = {"_l", "_r"};
inline constexpr const char* ChannelName[MaxChannels] = {" L", " R"};

// The plugin's interface version as LV2 reads it: even minor and micro numbers mark a
// release. The minor number goes up when ports are added.
inline constexpr int LV2MinorVersion = 4;
inline constexpr int LV2MicroVersion = 0;

// Block length when the host does not say how long its blocks are.
inline constexpr uint32_t DefaultBlockLength = 4096;

}  // namespace bridge
