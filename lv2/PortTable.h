#pragma once

#include <cstdint>
#include <string_view>

#include "SettingRequests.h"
#include "params/PropertyId.h"

// The plugin's LV2 ports, once: the bridge indexes its buffers by `Port`, the Turtle
// generator writes every port's description from `PortTable`, and a UI finds a port's
// symbol, kind and unit here. Each row also says what the port does (its role) and which
// of the module's properties it concerns; its bounds and default (ModuleFacts.h) and what
// it sends to an instance (ModuleLink's ApplyChanges) follow from those, so that a new port
// is one row. Entries are in index order (checked below); a new port goes at the end, so
// that saved sessions and presets keep their meaning.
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

// What a port does, and so its kind, its bounds and default (ModuleFacts.h's RangeOf) and
// how its value reaches an instance (ModuleLink's ApplyChanges). `property` and `range` in
// the rows below say which of the module's properties it concerns.
enum class PortRole {
  AudioIn,
  AudioOut,
  Cv,     // moves `property` every sample within `range`: -1 to 1, default 0; -1 is the
          // range's lower end, +1 its upper end
  Value,  // sets `property` (a real value, held within `range` when it has one): the module's
          // bounds (those of `range`) and default
  RangeMinimum,  // the lower end of `range`: its bounds, default the lowest the module allows
  RangeMaximum,  // the upper end: default the highest
  Order,         // the orders the module builds, default the module's; set by a rebuild
  Switch,        // `property` on above 0, default off; the bridge's own fade
  Enable,        // `property` (bypass) inverted: on filters, default on; the bridge's own fade
  CvSwitch,      // lets the CV of `property` move it, default off; the bridge's own
};

constexpr PortKind KindOf(PortRole role) {
  switch (role) {
    case PortRole::AudioIn:
      return PortKind::AudioIn;
    case PortRole::AudioOut:
      return PortKind::AudioOut;
    case PortRole::Cv:
      return PortKind::CvIn;
    default:
      return PortKind::Control;
  }
}

// For the ports that concern no property of the module (audio) or no range.
inline constexpr int32_t NoProperty = -1;

enum class Unit { None, Hz, Db, Coef };

enum PortProperty : uint32_t {
  PropLogarithmic = 1u << 0,
  PropToggled = 1u << 1,
  PropInteger = 1u << 2,  // with the module's orders as scale points
  PropNotAutomatic = 1u << 3,
  PropConnectionOptional = 1u << 4,
  PropEnabledDesignation = 1u << 5,  // lv2:enabled, the host's bypass switch
  PropNotOnGui = 1u << 6,            // left out of a host's generic controls
  // Part of the modulation from CV: only in the variants with CV inputs. Without them the
  // ranges stay at the module's bounds, so that each control's whole travel is live.
  PropModulation = 1u << 7,
};
// The range ports and the CV switches: set once when the CV is patched, not played.
inline constexpr uint32_t PropModulationSetup = PropModulation | PropNotOnGui | PropNotAutomatic;

struct PortInfo {
  Port index;
  const char* symbol;
  const char* name;
  PortRole role;
  int32_t property;  // a PropertyId, or NoProperty
  int32_t range;     // the PropertyId of the range that bounds the port, or NoProperty
  Unit unit;
  uint32_t properties;
  const char* comment;
  PortKind kind;  // from the role

  constexpr PortInfo(Port index_, const char* symbol_, const char* name_, PortRole role_,
                     int32_t property_, int32_t range_, Unit unit_, uint32_t properties_,
                     const char* comment_)
      : index(index_),
        symbol(symbol_),
        name(name_),
        role(role_),
        property(property_),
        range(range_),
        unit(unit_),
        properties(properties_),
        comment(comment_),
        kind(KindOf(role_)) {}
};

inline constexpr PortInfo PortTable[PortCount] = {
    {PortInput, "in", "Input", PortRole::AudioIn, NoProperty, NoProperty, Unit::None, 0,
     "Audio to be filtered."},
    {PortOutput, "out", "Output", PortRole::AudioOut, NoProperty, NoProperty, Unit::None, 0,
     "Filtered audio. Never beyond +24 dBFS (16.0) and never NaN or infinite: a runaway "
     "filter is faded out and restarted."},
    {PortCutoffCv, "cutoff_cv", "CutOff Osc", PortRole::Cv, PropCutoff, PropCutoffRange, Unit::None,
     PropConnectionOptional | PropModulation,
     "Moves the cutoff every sample while CutOff Osc on is set: -1 gives the cutoff range "
     "minimum, +1 its maximum, linearly in Hz; beyond them the cutoff leaves the range."},
    {PortQCv, "q_cv", "Q Osc", PortRole::Cv, PropQ, PropQRange, Unit::None,
     PropConnectionOptional | PropModulation,
     "Moves Q every sample while Q Osc on is set: -1 gives the Q range minimum, +1 its "
     "maximum."},
    {PortGainCv, "gain_cv", "Gain Osc", PortRole::Cv, PropGain, PropGainRange, Unit::None,
     PropConnectionOptional | PropModulation,
     "Moves the output gain every sample while Gain Osc on is set: -1 gives the gain range "
     "minimum, +1 its maximum, linearly in amplitude."},
    {PortCutoff, "cutoff", "Cutoff", PortRole::Value, PropCutoff, PropCutoffRange, Unit::Hz,
     PropLogarithmic, "Cutoff frequency of the low-pass cascade, held within the cutoff range."},
    {PortQ, "q", "Q", PortRole::Value, PropQ, PropQRange, Unit::Coef, PropLogarithmic,
     "Resonance of the cascade (1 is the flattest response), held within the Q range."},
    {PortGain, "gain", "Gain", PortRole::Value, PropGain, PropGainRange, Unit::Db, 0,
     "Output gain after the filter and the mix, held within the gain range."},
    {PortOrder, "order", "Order", PortRole::Order, PropOrder, NoProperty, Unit::None,
     PropInteger | PropNotAutomatic,
     "Filter order: 2 (12 dB per octave) to 10 (60 dB per octave); an odd value means the "
     "next even one. A change rebuilds the filter and cross-fades to it."},
    {PortMix, "mix", "Mix", PortRole::Value, PropMix, NoProperty, Unit::Coef, 0,
     "Dry signal added to the filtered one: 0 is the filtered signal alone, 1 the mean of "
     "the filtered and the dry signal."},
    {PortFeedback, "feedback", "Feedback", PortRole::Value, PropFeedback, NoProperty, Unit::Coef, 0,
     "Share of the output fed back into the filter's input. High feedback with high Q can "
     "run away; the output is then faded out and the filter restarted."},
    {PortMute, "mute", "Mute", PortRole::Switch, PropMute, NoProperty, Unit::None, PropToggled,
     "Silences the output (with a short fade); the filter keeps running."},
    {PortEnabled, "enabled", "Enabled", PortRole::Enable, PropBypass, NoProperty, Unit::None,
     PropToggled | PropEnabledDesignation,
     "Off passes the input through unchanged. Switching cross-fades; the filter keeps running "
     "while bypassed, so that it returns without a click."},
    {PortCutoffMin, "cutoff_min", "Cutoff range minimum", PortRole::RangeMinimum, PropCutoffRange,
     PropCutoffRange, Unit::Hz, PropLogarithmic | PropModulationSetup,
     "Lowest cutoff the Cutoff control reaches, and the cutoff at CutOff Osc -1."},
    {PortCutoffMax, "cutoff_max", "Cutoff range maximum", PortRole::RangeMaximum, PropCutoffRange,
     PropCutoffRange, Unit::Hz, PropLogarithmic | PropModulationSetup,
     "Highest cutoff the Cutoff control reaches, and the cutoff at CutOff Osc +1."},
    {PortQMin, "q_min", "Q range minimum", PortRole::RangeMinimum, PropQRange, PropQRange,
     Unit::Coef, PropLogarithmic | PropModulationSetup,
     "Lowest Q the Q control reaches, and the Q at Q Osc -1."},
    {PortQMax, "q_max", "Q range maximum", PortRole::RangeMaximum, PropQRange, PropQRange,
     Unit::Coef, PropLogarithmic | PropModulationSetup,
     "Highest Q the Q control reaches, and the Q at Q Osc +1."},
    {PortGainMin, "gain_min", "Gain range minimum", PortRole::RangeMinimum, PropGainRange,
     PropGainRange, Unit::Db, PropModulationSetup,
     "Lowest gain the Gain control reaches, and the gain at Gain Osc -1."},
    {PortGainMax, "gain_max", "Gain range maximum", PortRole::RangeMaximum, PropGainRange,
     PropGainRange, Unit::Db, PropModulationSetup,
     "Highest gain the Gain control reaches, and the gain at Gain Osc +1."},
    {PortCutoffCvOn, "cutoff_cv_on", "CutOff Osc on", PortRole::CvSwitch, PropCutoff, NoProperty,
     Unit::None, PropToggled | PropModulationSetup,
     "Lets CutOff Osc move the cutoff (for hosts that connect every CV port)."},
    {PortQCvOn, "q_cv_on", "Q Osc on", PortRole::CvSwitch, PropQ, NoProperty, Unit::None,
     PropToggled | PropModulationSetup, "Lets Q Osc move Q."},
    {PortGainCvOn, "gain_cv_on", "Gain Osc on", PortRole::CvSwitch, PropGain, NoProperty,
     Unit::None, PropToggled | PropModulationSetup, "Lets Gain Osc move the gain."},
};

constexpr bool InIndexOrder() {
  for (uint32_t i = 0; i < PortCount; ++i) {
    if (PortTable[i].index != i) return false;
  }
  return true;
}
static_assert(InIndexOrder(), "PortTable must list the ports in index order");

// The ports of the two ends of a range; PortCount where no row is that end.
struct RangeEnds {
  Port minimum = PortCount, maximum = PortCount;
};
constexpr RangeEnds EndsOf(int32_t range) {
  RangeEnds ends;
  for (const PortInfo& p : PortTable) {
    if (p.range != range || range == NoProperty) continue;
    if (p.role == PortRole::RangeMinimum) ends.minimum = p.index;
    if (p.role == PortRole::RangeMaximum) ends.maximum = p.index;
  }
  return ends;
}

namespace port_table_detail {

constexpr bool SymbolIs(std::string_view symbol, std::string_view stem, std::string_view suffix) {
  return symbol.size() == stem.size() + suffix.size() && symbol.substr(0, stem.size()) == stem &&
         symbol.substr(stem.size()) == suffix;
}

// A row that sets a property (all but audio, CV and the CV switches) is the host kit's
// settable property of that id, of the matching kind, under the port symbol the host kit
// gives it; a bounded value and its CV have both ends of their range; a range end's
// property is its range.
constexpr bool Consistent(const PortInfo& p) {
  using hostkit::SettingKind;
  const auto ends = EndsOf(p.range);
  switch (p.role) {
    case PortRole::AudioIn:
    case PortRole::AudioOut:
      return p.property == NoProperty && p.range == NoProperty;
    case PortRole::Cv:
      return ends.minimum != PortCount && ends.maximum != PortCount;
    case PortRole::CvSwitch:
      return p.property != NoProperty && p.range == NoProperty;
    default:
      break;
  }
  const int rank = hostkit::SettableRank(p.property);
  if (rank < 0) return false;
  const hostkit::SettableProperty& settable = hostkit::SettableProperties[rank];
  switch (p.role) {
    case PortRole::Value:
      return settable.kind == SettingKind::Value && SymbolIs(p.symbol, settable.lv2Symbol, "") &&
             (p.range == NoProperty || (ends.minimum != PortCount && ends.maximum != PortCount));
    case PortRole::RangeMinimum:
    case PortRole::RangeMaximum:
      return settable.kind == SettingKind::Range && p.property == p.range &&
             SymbolIs(p.symbol, settable.lv2Symbol,
                      p.role == PortRole::RangeMinimum ? "_min" : "_max");
    case PortRole::Order:
      return settable.kind == SettingKind::Order && SymbolIs(p.symbol, settable.lv2Symbol, "");
    default:  // Switch, Enable
      return settable.kind == SettingKind::Switch && p.range == NoProperty &&
             SymbolIs(p.symbol, settable.lv2Symbol, "");
  }
}

constexpr bool AllConsistent() {
  for (const PortInfo& p : PortTable) {
    if (!Consistent(p)) return false;
  }
  return true;
}

}  // namespace port_table_detail
static_assert(port_table_detail::AllConsistent(),
              "a port row disagrees with the host kit's settings table or lacks a range end");

// lv2:toggled: above 0 is on.
constexpr bool On(float value) {
  return value > 0.0f;
}

// The plugins in the bundle: the same ports and the same code, with the audio ports once
// per channel (in_l, in_r, out_l, out_r in the stereo ones) and one set of controls. A mono
// plugin filters through one module instance; a stereo one filters both channels through one
// channel bank, beside one instance that holds the settings (Channel.h). The plugins
// without CV inputs are the ones a DAW lists (some DAWs refuse a plugin with a CV port);
// those with them keep the URIs and ports they were first published with, so that saved
// sessions load unchanged. A port layout, once published, never changes under its URI: a
// layout of its own takes a new one.
struct Variant {
  const char* uri;
  const char* name;
  uint32_t channels;
  bool cv;  // the CV inputs, the ranges they sweep and their switches (PropModulation)
};
inline constexpr uint32_t MaxChannels = 2;
inline constexpr char PluginUri[] = "urn:brimvale:xf:filter";
inline constexpr char CvPluginUri[] = "urn:brimvale:xf:lowpass";
inline constexpr Variant Variants[] = {
    {PluginUri, "Brimvale-XF", 1, false},
    {"urn:brimvale:xf:filter-stereo", "Brimvale-XF Stereo", 2, false},
    {CvPluginUri, "Brimvale-XF CV", 1, true},
    {"urn:brimvale:xf:lowpass-stereo", "Brimvale-XF Stereo CV", 2, true}};

constexpr bool Has(const Variant& v, Port port) {
  return v.cv || (PortTable[port].properties & PropModulation) == 0;
}

// A port's LV2 index in a variant: the inputs first, then the outputs, then the rest of
// the table in its order, leaving out the ports the variant does not have. NoIndex for those.
inline constexpr uint32_t NoIndex = ~uint32_t(0);
constexpr uint32_t IndexIn(const Variant& v, Port port, uint32_t channel = 0) {
  if (port == PortInput) return channel;
  if (port == PortOutput) return v.channels + channel;
  if (port >= PortCount || !Has(v, port)) return NoIndex;
  uint32_t index = 2 * v.channels;
  for (uint32_t p = PortOutput + 1; p < port; ++p) index += Has(v, Port(p)) ? 1 : 0;
  return index;
}
constexpr uint32_t PortCountIn(const Variant& v) {
  uint32_t count = 2 * v.channels;
  for (uint32_t p = PortOutput + 1; p < PortCount; ++p) count += Has(v, Port(p)) ? 1 : 0;
  return count;
}
// Which port and channel an LV2 index of a variant is; index < PortCountIn(v).
struct PortAt {
  Port port;
  uint32_t channel;
};
constexpr PortAt PortOf(const Variant& v, uint32_t index) {
  if (index < v.channels) return {PortInput, index};
  if (index < 2 * v.channels) return {PortOutput, index - v.channels};
  uint32_t at = 2 * v.channels;
  for (uint32_t p = PortOutput + 1; p < PortCount; ++p) {
    if (!Has(v, Port(p))) continue;
    if (at == index) return {Port(p), 0};
    ++at;
  }
  return {PortCount, 0};
}
static_assert(PortOf(Variants[1], IndexIn(Variants[1], PortEnabled)).port == PortEnabled);
static_assert(PortCountIn(Variants[3]) == PortCount + 2);
// The channel suffix of an audio port's symbol and name in a variant with two channels.
inline constexpr const char* ChannelSymbol[MaxChannels] = {"_l", "_r"};
inline constexpr const char* ChannelName[MaxChannels] = {" L", " R"};

// The plugin's interface version as LV2 reads it: even minor and micro numbers mark a
// release. The minor number goes up when ports are added or their properties change.
inline constexpr int LV2MinorVersion = 6;
inline constexpr int LV2MicroVersion = 0;

// Block length when the host does not say how long its blocks are.
inline constexpr uint32_t DefaultBlockLength = 4096;
// The longest block the module is handed: longer host blocks go in chunks. Every instance's
// buffers (the block, the three control pins, a design per sample for modulation) and the
// bridge's own scale with it, and without a worker six instances are kept. Measured in
// ecasound (64 instances, no worker): 1.96 MB an instance with the host's 1024-sample
// blocks whole, 0.32 MB with chunks of 512, 0.21 MB with 256, for some 7 % of throughput
// against 512 (about 195 M samples/s on noise).
inline constexpr uint32_t ChunkLength = 256;

}  // namespace bridge
