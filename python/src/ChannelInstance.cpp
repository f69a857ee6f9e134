/*
 * Sets up one channel in a fixed order: the driver is built, the settings are checked and applied
 * to its host, then processing starts; Apply later writes to that same host.
 */
#include "ChannelInstance.h"

namespace pyhost {

ChannelInstance::ChannelInstance(const hostkit::ModuleLibrary& module, int32_t sampleRate,
                                 int32_t blockLength, const FilterSettings& settings)
    : driver_(module, {sampleRate, blockLength, hostkit::PinFormat::Double, 16}) {
  CheckFinite(settings);
  clampReports_ = ApplySettings(driver_.host(), settings);
  driver_.Start();
}

std::vector<std::string> ChannelInstance::Apply(const FilterSettings& settings) {
  return ApplySettings(driver_.host(), settings);
}

}  // namespace pyhost
