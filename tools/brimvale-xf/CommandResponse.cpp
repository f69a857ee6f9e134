// Measures the module's response: one impulse pushed through ProcessBlock as a single
// block (a later all-zero block would be taken for silence and cut the ringing short),
// then its spectrum.

#include <cmath>
#include <cstdio>
#include <fstream>

#include "ChannelFilter.h"
#include "CliError.h"
#include "Commands.h"
#include "PluginPath.h"
#include "Report.h"
#include "ResponseAnalysis.h"
#include "ResponsePlot.h"

namespace cli {

// Feeds a unit impulse through one ChannelFilter and prints a table of the analysed result, with
// optional CSV and plot files. Range checks come first, so a bad rate or length is reported before
// the module is loaded.
int RunResponse(const ResponseOptions& options) {
  if (options.rate < 1000 || options.rate > 768000) {
    throw UsageError("--rate: expected 1000 to 768000 Hz");
  }
  if (options.length < 64 || options.length > (1 << 22)) {
    throw UsageError("--length: expected 64 to 4194304 samples");
  }
  const PropertySettings settings = PropertySettings::Parse(options.settings);
  const hostkit::ModuleLibrary module(FindPlugin(options.plugin));
  // The block length equals the impulse length, so the loop in Process runs exactly once. Double
  // pins avoid rounding to an integer or float on the way through.
  ChannelFilter filter(module, {options.rate, options.length, PinFormat::Double, 16}, settings);
  for (const std::string& line : filter.clampReports()) SayOnce(line);

  std::vector<double> impulse(options.length, 0.0);
  impulse[0] = 1.0;
  filter.Process(impulse.data(), nullptr, nullptr, nullptr, impulse.size());
  const Response response = Analyse(impulse, options.rate);

  // These values are read back from the module rather than taken from the options, so the heading
  // and plot title show what it holds, including settings it stored differently from those asked.
  double cutoff = 0.0;
  filter.effect()->GetProperty(3, &cutoff);
  double q = 0.0;
  filter.effect()->GetProperty(4, &q);
  int32_t order = 0;
  filter.effect()->GetProperty(6, &order);
  double gain = 0.0, mix = 0.0, feedback = 0.0;
  filter.effect()->GetProperty(5, &gain);
  filter.effect()->GetProperty(10, &mix);
  filter.effect()->GetProperty(11, &feedback);

  std::printf("response at %d Hz, order %d, cutoff %.6g Hz, Q %.6g\n", options.rate, order, cutoff,
              q);
  std::printf("%12s  %10s  %10s\n", "frequency", "magnitude", "phase");
  // One row per octave, stopping below half the rate. At 48000 Hz the last row is 16000 Hz,
  // because 32000 exceeds 24000; at 8000 Hz it is 2000 Hz, because 4000 is not below 4000.
  for (double hz = 31.25; hz < options.rate / 2.0; hz *= 2) {
    std::printf("%9.2f Hz  %7.2f dB  %6.1f deg\n", hz, response.MagnitudeAt(hz),
                response.PhaseAt(hz));
  }
  if (response.minus3Hz) {
    std::printf("-3 dB point: %.2f Hz (half the power of the %.2f dB at 0 Hz)\n",
                *response.minus3Hz, response.dcDb);
  } else {
    std::printf("-3 dB point: none\n");
  }
  std::printf("peak: %.2f dB at %.2f Hz\n", response.peakDb, response.peakHz);

  if (!options.csv.empty()) {
    std::ofstream csv(options.csv);
    if (!csv) throw RunError("cannot write " + options.csv);
    csv << "frequency_hz,magnitude_db,phase_deg\n";
    for (std::size_t k = 0; k < response.frequencyHz.size(); ++k) {
      csv << response.frequencyHz[k] << ',' << response.magnitudeDb[k] << ','
          << response.phaseDegrees[k] << '\n';
    }
    if (!csv) throw RunError("cannot write " + options.csv);
    // This notice goes to stderr so that redirected stdout holds only the response report.
    std::fprintf(stderr, "table written to %s\n", options.csv.c_str());
  }
  if (!options.plot.empty()) {
    char title[256];
    // snprintf cuts a title that would overrun the buffer and still terminates it.
    std::snprintf(title, sizeof title,
                  "Brimvale-XF: order %d, cutoff %.6g Hz, Q %.4g, gain %.3g dB, mix %.3g, "
                  "feedback %.3g",
                  order, cutoff, q, gain, mix, feedback);
    PlotResponse(response, cutoff, title, options.plot);
    std::fprintf(stderr, "plot written to %s\n", options.plot.c_str());
  }
  return ExitOk;
}

}  // namespace cli
