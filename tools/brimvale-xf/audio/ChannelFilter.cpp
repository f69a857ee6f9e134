#include "ChannelFilter.h"

#include <stdexcept>

#include "CliError.h"

namespace cli {

PinFormat ParsePinFormat(const std::string& name) {
  if (const auto format = hostkit::PinFormatNamed(name)) return *format;
  throw UsageError("--pin-format: '" + name + "' is not one of double, float, int32, int16");
}

namespace {

hostkit::ChannelDriver MakeDriver(const hostkit::ModuleLibrary& module, const FilterSetup& setup) {
  try {
    return hostkit::ChannelDriver(
        module, {setup.sampleRate, setup.blockLength, setup.pinFormat, setup.resolution});
  } catch (const std::runtime_error& error) {
    throw RunError(error.what());
  }
}

}  // namespace

ChannelFilter::ChannelFilter(const hostkit::ModuleLibrary& module, const FilterSetup& setup,
                             const PropertySettings& settings)
    : driver_(MakeDriver(module, setup)) {
  clampReports_ = settings.ApplyTo(driver_.host());
  driver_.Start();
}

void ChannelFilter::Process(double* samples, const double* cutoffMod, const double* qMod,
                            const double* gainMod, std::size_t count) {
  driver_.Process(samples, samples, {cutoffMod, qMod, gainMod}, count);
}

}  // namespace cli
