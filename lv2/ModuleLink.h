#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "PortTable.h"
#include "host/EntryPoints.h"

// The bridge's side of the module: the library loaded from the bundle, the host callback
// its instances call, and the property requests that carry the ports' values to an
// instance.
namespace bridge {

// The value of every port as the bridge last read it (audio and CV entries unused).
struct Settings {
  float value[PortCount];
};

class ModuleLink {
 public:
  // Loads BUNDLE/Brimvale-XF.so; Loaded() says whether that worked.
  ModuleLink(const char* bundle, int32_t blockLength, int32_t sampleRate);
  // Destroys every instance still alive, also those the worker made for answers the host
  // never delivered, before the library goes.
  ~ModuleLink();
  ModuleLink(const ModuleLink&) = delete;
  ModuleLink& operator=(const ModuleLink&) = delete;

  bool Loaded() const { return load_ != nullptr && unload_ != nullptr; }
  int32_t BlockLength() const { return blockLength_; }

  // Not for the audio thread: a new instance with float pins of the block length, every
  // setting applied and this order built, started if asked; null when memory runs out.
  ZelEffect* Make(const Settings& settings, int32_t order, bool start) const;
  // A bare instance with its properties registered, for reading the module's facts.
  ZelEffect* MakeBare() const;
  // Not for the audio thread.
  void Unload(ZelEffect* effect) const;
  void Start(ZelEffect* effect) const;
  void Stop(ZelEffect* effect) const;
  void SetOrder(ZelEffect* effect, int32_t order) const;

 private:
  void Track(ZelEffect* effect) const;

  // Every instance made and not yet destroyed. Only ever touched off the audio thread.
  mutable std::mutex liveLock_;
  mutable std::vector<ZelEffect*> live_;
  void* library_ = nullptr;
  LoadEffectFunction load_ = nullptr;
  UnLoadEffectFunction unload_ = nullptr;
  int32_t blockLength_, sampleRate_;
};

// Real-time safe: tells the instance every setting of a value port (PortRole::Value) or a
// range port that differs from what it was last told (all of them if `all`), a range before
// its value, and a value again after its range changed, so that a value the old range
// clamped takes effect as soon as the range lets it. Never the order (a rebuild), the mute
// or the bypass (the bridge's own fades).
void ApplyChanges(ZelEffect* effect, const Settings& next, Settings& applied, bool all);

}  // namespace bridge
