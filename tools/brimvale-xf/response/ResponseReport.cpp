// The entry point of brimvale-xf-response.so: the spectrum of the impulse responses the
// command measured, as a table on standard output (reports go to standard error), a CSV
// file and a plot. A value below
// the computation's floor is left blank everywhere, never printed as if it were the filter.

#include "ResponseReport.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <iomanip>
#include <optional>
#include <sstream>

#include "Analysis.h"
#include "CliError.h"
#include "ResponseFrequencies.h"
#include "ResponseNumbers.h"
#include "ResponsePlot.h"

namespace cli {

namespace {

// A table cell: the number with this many decimals and its unit, in width characters
// before the unit, or as many blanks when it is absent.
std::string Cell(const std::optional<double>& value, int width, int decimals, const char* unit) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%*.*f %s", width, decimals,
                                   Shown(value.value_or(0.0), decimals), unit);
  return value ? text : std::string(length, ' ');
}

void PrintTable(const response::FrequencyResponse& response, const ResponseJob& job) {
  std::printf("response at %d Hz: %s\n", job.sampleRate, job.settings.c_str());
  if (response.silent) {
    std::printf("no response: the output is silent at every frequency\n");
  } else if (!response.highest && response.truncated) {
    std::printf(
        "no response can be measured: the impulse response does not die away within "
        "%zu samples (the settings make the filter unstable, or it needs a longer "
        "--length)\n",
        2 * (response.frequencyHz.size() - 1));
  } else if (!response.highest) {
    std::printf("no response above the floor of the computation, %.2f dB\n", response.floorDb);
  }
  if (!response.highest) {
    std::printf("-3 dB point: none\npeak: none\n");
    return;
  }
  std::printf("%12s  %13s  %13s  %14s\n", "frequency", "magnitude", "phase", "group delay");
  bool blanks = false;
  for (const response::FrequencyResponse::Reading& reading : response.readings) {
    blanks = blanks || !reading.db;
    const std::string line = Cell(reading.db, 10, 2, "dB") + "  " +
                             Cell(reading.phaseDegrees, 9, 1, "deg") + "  " +
                             Cell(reading.groupDelayMs, 11, 4, "ms");
    // Trailing blanks of absent cells are dropped.
    std::printf("%9.2f Hz%s\n", reading.hz, line.substr(0, line.find_last_not_of(' ') + 1).c_str());
  }
  if (std::isfinite(response.floorDb)) {
    std::printf(
        "floor: %.2f dB; below it the computation's rounding could move a value by "
        "more than 0.01 dB%s\n",
        response.floorDb, blanks ? ", and it is left blank" : "");
  }
  if (response.truncated) {
    std::printf(
        "the impulse response still rings after %zu samples: a longer --length lowers "
        "the floor\n",
        2 * (response.frequencyHz.size() - 1));
  }
  if (response.minus3Hz) {
    std::printf("-3 dB point: %.2f Hz (half the power of the %.2f dB at 0 Hz)\n",
                *response.minus3Hz, Shown(*response.dcDb, 2));
  } else {
    std::printf("-3 dB point: none\n");
  }
  if (response.peak) {
    std::printf("peak: %.2f dB at %.2f Hz\n", Shown(response.peak->db, 2), response.peak->hz);
  } else {
    std::printf("peak: none (no resonance: the response rises nowhere above its neighbours)\n");
  }
}

void WriteCsv(const response::FrequencyResponse& response, std::FILE* csv) {
  std::ostringstream text;
  text << "frequency_hz,magnitude_db,phase_deg,group_delay_ms\n" << std::setprecision(12);
  // Absent values are empty fields.
  const auto field = [&text](double value) {
    text << ',';
    if (!std::isnan(value)) text << value;
  };
  for (std::size_t k = 0; k < response.frequencyHz.size(); ++k) {
    text << response.frequencyHz[k];
    field(response.Measured(k) ? response.magnitudeDb[k] : NAN);
    field(response.phaseDegrees[k]);
    field(response.groupDelayMs[k]);
    text << '\n';
  }
  const std::string bytes = text.str();
  std::fwrite(bytes.data(), 1, bytes.size(), csv);
}

}  // namespace

}  // namespace cli

extern "C" __attribute__((visibility("default"))) bool BrimvaleXfReportResponse(
    const cli::ResponseJob& job, std::string& error) {
  static_assert(std::is_same_v<decltype(&BrimvaleXfReportResponse), cli::ReportResponseFunction>);
  try {
    const response::FrequencyResponse response = response::Measure(
        job.run, job.length, job.sampleRate, cli::MarkedFrequencies(job.sampleRate / 2.0));
    cli::PrintTable(response, job);
    if (job.csv != nullptr) cli::WriteCsv(response, job.csv);
    if (job.plot != nullptr) {
      cli::PlotResponse(response, "Brimvale-XF: " + job.settings, job.plotPath, job.magnitudeRange,
                        job.plot);
    }
    std::fflush(stdout);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}
