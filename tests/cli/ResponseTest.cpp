// `brimvale-xf response` against the exact response of the sections the module designs:
// every value it prints or writes is the filter's to 0.01 dB, or it is left blank.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "filter/design/SectionDesigner.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using Complex = std::complex<long double>;
constexpr long double Pi = 3.141592653589793238462643383279502884L;

// Runs a command; returns its standard output, and its exit status in status.
std::string RunCommand(const std::string& command, int& status) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  status = ::pclose(pipe);
  return out;
}

std::string Slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The filter as designed: sections from the module's designer, the output gain; mix 0, no
// feedback. Evaluated in long double.
struct Design {
  int32_t rate = 48000;
  int order = 4;
  double cutoff = 440.0;
  double q = 1.5;
  double gainDb = 0.0;
  bool bypass = false;

  std::vector<BiquadCoefficients> Sections() const {
    SectionTaps taps[MaxSections];
    SectionDesigner().Design(taps, order / 2, rate, cutoff, q);
    std::vector<BiquadCoefficients> sections;
    for (int i = 0; i < order / 2; ++i) {
      sections.push_back({taps[i].b0, taps[i].b1, taps[i].b2, 1.0, taps[i].a1, taps[i].a2});
    }
    return sections;
  }

  // H at hz, and its derivative's share that gives the group delay: H'(w)/H(w) = -j tau.
  Complex At(double hz, long double* delaySamples = nullptr) const {
    if (bypass) {
      if (delaySamples != nullptr) *delaySamples = 0;
      return 1;
    }
    if (sections_.empty()) sections_ = Sections();
    const Complex z1 = std::polar(1.0L, -2.0L * Pi * hz / rate);  // z^-1
    Complex h = std::pow(10.0L, static_cast<long double>(gainDb) / 20.0L);
    long double delay = 0;
    for (const BiquadCoefficients& c : sections_) {
      const long double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
      const Complex b = b0 + z1 * (b1 + z1 * b2), a = 1.0L + z1 * (a1 + z1 * a2);
      // Sum of n x_n z^-n: the derivative's share of each polynomial.
      const Complex nb = z1 * (b1 + 2.0L * z1 * b2), na = z1 * (a1 + 2.0L * z1 * a2);
      delay += (nb / b - na / a).real();
      h *= b / a;
    }
    if (delaySamples != nullptr) *delaySamples = delay;
    return h;
  }
  double Db(double hz) const { return static_cast<double>(20.0L * std::log10(std::abs(At(hz)))); }
  double DelayMs(double hz) const {
    long double samples = 0;
    At(hz, &samples);
    return static_cast<double>(samples * 1000.0L / rate);
  }

  mutable std::vector<BiquadCoefficients> sections_ = {};  // designed on first use
};

struct Bin {
  double hz = 0.0;
  std::optional<double> db, phase, delayMs;
};

std::optional<double> Field(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return std::stod(text);
}

std::vector<Bin> ReadCsv(const fs::path& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  EXPECT_EQ("frequency_hz,magnitude_db,phase_deg,group_delay_ms", line);
  std::vector<Bin> bins;
  while (std::getline(file, line)) {
    std::vector<std::string> fields;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    fields.resize(4);
    bins.push_back({std::stod(fields[0]), Field(fields[1]), Field(fields[2]), Field(fields[3])});
  }
  return bins;
}

// The value after label in the command's report, or none.
std::optional<double> Reported(const std::string& out, const std::string& label) {
  const auto at = out.find(label);
  if (at == std::string::npos) return std::nullopt;
  return std::stod(out.substr(at + label.size()));
}

// The text of every text element of an SVG file, inner tags dropped and character
// references decoded, one element a line.
std::string SvgText(const std::string& svg) {
  std::string text;
  for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at)) {
    const std::size_t end = svg.find("</text>", at);
    if (end == std::string::npos) break;
    bool inTag = true;  // inside <text ...> itself first
    for (std::size_t i = at; i < end; ++i) {
      if (svg[i] == '<' || svg[i] == '>') {
        inTag = svg[i] == '<';
      } else if (!inTag && svg.compare(i, 3, "&#x") == 0) {
        const std::size_t semicolon = svg.find(';', i);
        text += static_cast<char>(std::stoi(svg.substr(i + 3, semicolon - i - 3), nullptr, 16));
        i = semicolon;
      } else if (!inTag) {
        text += svg[i];
      }
    }
    text += '\n';
    at = end;
  }
  return text;
}

// A row of the table: "  1000.00 Hz   -3.01 dB  -180.0 deg  0.5898 ms", with the values
// that are not known left out from the right.
struct Row {
  double hz = 0.0;
  std::optional<double> db, phase, delayMs;
};

std::optional<Row> ParseRow(const std::string& line) {
  Row row;
  int used = -1;
  if (std::sscanf(line.c_str(), " %lf Hz%n", &row.hz, &used) != 1 || used < 0) return {};
  const char* rest = line.c_str() + used;
  if (*rest == '\0') return row;
  double db = 0.0, phase = 0.0, delay = 0.0;
  used = -1;
  if (std::sscanf(rest, " %lf dB %lf deg%n", &db, &phase, &used) != 2 || used < 0) return {};
  row.db = db;
  row.phase = phase;
  rest += used;
  if (*rest == '\0') return row;
  used = -1;
  if (std::sscanf(rest, " %lf ms%n", &delay, &used) != 1 || used < 0 || rest[used] != '\0') {
    return {};
  }
  row.delayMs = delay;
  return row;
}

class Response : public testing::Test {
 protected:
  void SetUp() override { folder_ = brimvale_test::FreshTestFolder("brimvale-response"); }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs `brimvale-xf response` with arguments, the CSV into r.csv and the plot into
  // r.svg; returns the table.
  std::string Measure(const std::string& arguments) {
    int status = -1;
    const std::string out = RunCommand(
        std::string("'") + BRIMVALE_CLI + "' response " + arguments + " --csv '" + Csv().string() +
            "' --plot '" + Svg().string() + "' 2>'" + (folder_ / "stderr.txt").string() + "'",
        status);
    EXPECT_EQ(0, status) << arguments << "\n" << out << Slurp(folder_ / "stderr.txt");
    return out;
  }
  fs::path Csv() const { return folder_ / "r.csv"; }
  fs::path Svg() const { return folder_ / "r.svg"; }

  fs::path folder_;
};

struct Case {
  const char* name;
  const char* arguments;
  Design design;
  double highestFloorDb;  // the floor the case must at least reach
};

const Case Cases[] = {
    {"order 10, Q 5, 16 kHz: deep below the floor near half the rate",
     "--set cutoff-range=20:20000 --set order=10 --set q=5 --set cutoff=16000",
     {48000, 10, 16000, 5, 0},
     -200},
    {"order 10, Q 1: maximally flat, no peak",
     "--set order=10 --set q=1",
     {48000, 10, 440, 1, 0},
     -200},
    {"order 2, Q 1, 250 Hz",
     "--set order=2 --set q=1 --set cutoff=250",
     {48000, 2, 250, 1, 0},
     -200},
    {"order 6, Q 4.5, 1200 Hz, +6 dB",
     "--set order=6 --set q=4.5 --set cutoff=1200 --set gain=6",
     {48000, 6, 1200, 4.5, 6},
     -200},
    {"order 10, Q 5, 20 Hz: still ringing at the end",
     "--set cutoff-range=20:20000 --set order=10 --set q=5 --set cutoff=20",
     {48000, 10, 20, 5, 0},
     -20},
    {"order 10, Q 5, 20 Hz, long enough: large rounding noise",
     "--set cutoff-range=20:20000 --set order=10 --set q=5 --set cutoff=20 --length 524288",
     {48000, 10, 20, 5, 0},
     -120},
    {"order 4, 18 kHz at 96 kHz",
     "--rate 96000 --set cutoff-range=20:20000 --set cutoff=18000",
     {96000, 4, 18000, 1.5, 0},
     -200},
    {"bypass: exact, no floor", "--set bypass=1", {48000, 4, 440, 1.5, 0, true}, -1000},
};

TEST_F(Response, EveryBinIsTheDesignsOrBlank) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Measure(c.arguments);
    const double floorDb = Reported(out, "floor: ").value_or(-INFINITY);
    EXPECT_LT(floorDb, c.highestFloorDb) << out;
    const std::vector<Bin> bins = ReadCsv(Csv());
    ASSERT_FALSE(bins.empty());
    long double exactPhase = 0.0L, previous = 0.0L;
    int measured = 0, delays = 0;
    for (const Bin& bin : bins) {
      // The exact phase, unwrapped from 0 Hz bin by bin as the command does.
      const long double wrapped = std::arg(c.design.At(bin.hz)) * 180.0L / Pi;
      exactPhase = wrapped - 360.0L * std::round((wrapped - previous) / 360.0L);
      previous = exactPhase;
      const double exactDb = c.design.Db(bin.hz);
      if (!bin.db) {
        EXPECT_FALSE(bin.phase || bin.delayMs) << bin.hz << " Hz";
        // Blank only where the design itself is down at the floor.
        EXPECT_LT(exactDb, floorDb + 0.1) << bin.hz << " Hz";
        continue;
      }
      ++measured;
      ASSERT_TRUE(bin.phase) << bin.hz << " Hz";
      EXPECT_NEAR(exactDb, *bin.db, 0.01) << bin.hz << " Hz";
      EXPECT_NEAR(static_cast<double>(exactPhase), *bin.phase, 0.1) << bin.hz << " Hz";
      // The delay is shown where it is known to 0.1 % or a thousandth of a sample.
      if (!bin.delayMs) continue;
      ++delays;
      const double delay = c.design.DelayMs(bin.hz);
      EXPECT_NEAR(delay, *bin.delayMs, 1e-3 * std::abs(delay) + 1.0 / c.design.rate)
          << bin.hz << " Hz";
    }
    EXPECT_GT(measured, 0);
    EXPECT_GT(delays, measured / 2);
  }
}

TEST_F(Response, TableRowsMarkersAndPlotShowTheDesign) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Measure(c.arguments);
    const double floorDb = Reported(out, "floor: ").value_or(-INFINITY);
    // Rows at 20, 50, 100 … Hz: the design's values, or nothing after the frequency.
    std::vector<double> rowsHz;
    std::stringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      const std::optional<Row> row = ParseRow(line);
      if (!row) continue;
      rowsHz.push_back(row->hz);
      if (!row->db) {
        EXPECT_LT(c.design.Db(row->hz), floorDb + 1.0) << line;
        continue;
      }
      EXPECT_NEAR(c.design.Db(row->hz), *row->db, 0.01) << line;
      const double phase = static_cast<double>(std::arg(c.design.At(row->hz)) * 180.0L / Pi);
      EXPECT_NEAR(0.0, std::remainder(*row->phase - phase, 360.0), 0.1) << line;
      if (!row->delayMs) continue;
      // Four decimals: 5e-5 ms of rounding besides the accuracy promised.
      EXPECT_NEAR(c.design.DelayMs(row->hz), *row->delayMs,
                  1e-3 * std::abs(c.design.DelayMs(row->hz)) + 1.0 / c.design.rate + 5e-5)
          << line;
    }
    const std::vector<double> marks = {20, 50, 100, 200, 500, 1e3, 2e3, 5e3, 1e4, 2e4};
    EXPECT_EQ(marks, rowsHz) << out;

    // The peak, from a fine search of the design, and the -3 dB point by bisection.
    double peakHz = 0.0, peakDb = -INFINITY;
    for (double hz = 0.0; hz < c.design.rate / 2.0; hz += 0.01 + hz * 1e-5) {
      if (c.design.Db(hz) > peakDb) peakDb = c.design.Db(hz), peakHz = hz;
    }
    const std::string svg = SvgText(Slurp(Svg()));
    // A peak is a resonance: the design rises above its level at 0 Hz (a maximally flat
    // design, or a bypass, has none, whatever its rounding).
    if (peakDb > c.design.Db(0.0) + 1e-6) {
      ASSERT_TRUE(Reported(out, "peak: ")) << out;
      EXPECT_NEAR(peakDb, *Reported(out, "peak: "), 0.01) << out;
      char peak[64];
      std::snprintf(peak, sizeof peak, "peak: %.2f dB at", *Reported(out, "peak: "));
      EXPECT_THAT(svg, HasSubstr(peak));
    } else {
      EXPECT_THAT(out, HasSubstr("\npeak: none")) << out;
      EXPECT_THAT(svg, Not(HasSubstr("peak:")));
    }
    EXPECT_THAT(svg, HasSubstr("magnitude (dB)"));
    EXPECT_THAT(svg, HasSubstr("phase (degrees)"));
    EXPECT_THAT(svg, HasSubstr("group delay (ms)"));
    for (const char* tick : {"20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"}) {
      EXPECT_THAT(svg, HasSubstr(std::string("\n") + tick + "\n")) << tick;
    }
    if (c.design.bypass) continue;
    double low = peakHz, high = c.design.rate / 2.0 - 1e-6;
    const double target = c.design.Db(0.0) + 10.0 * std::log10(0.5);
    for (int i = 0; i < 60; ++i) {
      (c.design.Db((low + high) / 2) > target ? low : high) = (low + high) / 2;
    }
    ASSERT_TRUE(Reported(out, "-3 dB point: ")) << out;
    EXPECT_NEAR(low, *Reported(out, "-3 dB point: "), 0.05) << out;
    char halfPower[64];
    std::snprintf(halfPower, sizeof halfPower, "-3 dB point: %.3f kHz", low / 1000.0);
    if (low >= 1000.0) {
      EXPECT_THAT(svg, HasSubstr(halfPower));
    }
  }
}

// The numbers the magnitude panel's axis is labelled with: the numeric text before its
// title, less the frequency axis's labels, ascending.
std::vector<double> MagnitudeTicks(const std::string& svgText) {
  std::vector<double> ticks;
  std::stringstream lines(svgText.substr(0, svgText.find("magnitude (dB)")));
  for (std::string line; std::getline(lines, line);) {
    std::size_t used = 0;
    double value = 0.0;
    try {
      value = std::stod(line, &used);
    } catch (const std::exception&) {
      continue;
    }
    const bool frequency =
        value == 20 || value == 50 || value == 100 || value == 200 || value == 500;
    if (used == line.size() && !frequency) ticks.push_back(value);
  }
  std::sort(ticks.begin(), ticks.end());
  return ticks;
}

// The magnitude axis shows the passband and the resonance: by default some 96 dB from
// above the highest level, not the whole depth to the floor (once 250 dB for most
// settings); --magnitude-range sets it.
TEST_F(Response, MagnitudeAxisShowsThePassbandAndTheResonance) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    Measure(c.arguments);
    const std::vector<double> ticks = MagnitudeTicks(SvgText(Slurp(Svg())));
    ASSERT_GE(ticks.size(), 3u);
    double highest = -INFINITY;
    for (double hz = 10.0; hz < c.design.rate / 2.0; hz *= 1.001) {
      highest = std::max(highest, c.design.Db(hz));
    }
    EXPECT_GE(ticks.front(), highest - 110.0);
    EXPECT_LT(ticks.front(), c.design.Db(10.0));
    EXPECT_GE(ticks.back(), std::min(c.design.Db(10.0), highest) - 20.0);
  }
  Measure("--set order=10 --set q=5 --magnitude-range=-40:12");
  EXPECT_EQ((std::vector<double>{-40, -30, -20, -10, 0, 10}),
            MagnitudeTicks(SvgText(Slurp(Svg()))));
  for (const char* wrong : {"12:-40", "-40", "x:12", "nan:0", "-40:12:3", "5:5"}) {
    int status = -1;
    const std::string out = RunCommand(
        std::string("'") + BRIMVALE_CLI + "' response --magnitude-range='" + wrong + "' 2>&1",
        status);
    EXPECT_EQ(2, WEXITSTATUS(status)) << wrong;
    EXPECT_THAT(out, HasSubstr("--magnitude-range: expected LOW:HIGH in dB")) << wrong;
  }
}

// Whether text holds a negative zero: "-0." and only zeros up to the next non-digit.
bool HasNegativeZero(const std::string& text) {
  for (std::size_t at = text.find("-0."); at != std::string::npos; at = text.find("-0.", at + 1)) {
    std::size_t end = at + 3;
    while (end < text.size() && text[end] == '0') ++end;
    if (end > at + 3 &&
        (end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end]))))
      return true;
  }
  return false;
}

// No value is printed as a negative zero ("-0.00 dB", "-0.0 deg", "-0.0000 ms"): a value
// that rounds to zero is shown as 0.
TEST_F(Response, NoNumberIsANegativeZero) {
  for (const char* arguments : {"--set order=10 --set q=1", "--set order=2 --set cutoff=8000",
                                "--set order=2 --set q=1 --set cutoff=100 --set mix=0.5"}) {
    SCOPED_TRACE(arguments);
    const std::string out = Measure(arguments);
    std::stringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_FALSE(HasNegativeZero(line)) << line;
    }
    EXPECT_FALSE(HasNegativeZero(SvgText(Slurp(Svg()))));
  }
}

// Nothing to measure is said in words, never shown as a level (a muted filter's peak once
// read "-400.00 dB"; an unstable one's "451.18 dB").
TEST_F(Response, NoResponseIsSaidNotShownAsAValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"--set mute=1", "no response: the output is silent"},
      {"--rate 32000 --set cutoff-range=20:20000 --set cutoff=18000",
       "no response: the output is silent"},
      {"--set order=10 --set q=5 --set feedback=0.3",
       "no response can be measured: the impulse response does not die away"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    const std::string out = Measure(arguments);
    EXPECT_THAT(out, HasSubstr(message));
    EXPECT_THAT(out, HasSubstr("peak: none"));
    EXPECT_THAT(out, HasSubstr("-3 dB point: none"));
    EXPECT_THAT(out, Not(HasSubstr(" dB at ")));
    for (const Bin& bin : ReadCsv(Csv())) EXPECT_FALSE(bin.db || bin.phase || bin.delayMs);
    EXPECT_THAT(SvgText(Slurp(Svg())), HasSubstr("no response"));
  }
}

// The commands that filter files start without the spectrum and plotting libraries; the
// object that `response` loads has them.
TEST(ResponseObject, HoldsTheLibrariesThatTheProgramDoesNotLoad) {
  int status = -1;
  const std::string program =
      RunCommand(std::string("LD_TRACE_LOADED_OBJECTS=1 '") + BRIMVALE_CLI + "'", status);
  EXPECT_THAT(program, HasSubstr("libsndfile"));
  EXPECT_THAT(program, Not(HasSubstr("libfftw3")));
  EXPECT_THAT(program, Not(HasSubstr("libplplot")));
  const std::string object =
      RunCommand(std::string("LD_TRACE_LOADED_OBJECTS=1 /lib64/ld-linux-x86-64.so.2 '") +
                     BRIMVALE_RESPONSE_OBJECT + "'",
                 status);
  EXPECT_THAT(object, HasSubstr("libfftw3"));
  EXPECT_THAT(object, HasSubstr("libplplot"));
}

// A program installed without the object still filters; response says what is missing.
TEST_F(Response, WithoutTheObjectOnlyResponseFails) {
  const fs::path program = folder_ / "brimvale-xf";
  fs::copy_file(BRIMVALE_CLI, program);
  const std::string module = (fs::path(BRIMVALE_CLI).parent_path() / "Brimvale-XF.so").string();
  const std::string run = "BRIMVALE_XF_PLUGIN='" + module + "' '" + program.string() + "' ";
  int status = -1;
  RunCommand(run + "generate '" + (folder_ / "in.wav").string() + "' --seconds 0.1 2>&1", status);
  ASSERT_EQ(0, status);
  RunCommand(run + "apply '" + (folder_ / "in.wav").string() + "' '" +
                 (folder_ / "out.wav").string() + "' --quiet 2>&1",
             status);
  EXPECT_EQ(0, status);
  const std::string out = RunCommand(run + "response 2>&1", status);
  EXPECT_EQ(1, WEXITSTATUS(status));
  EXPECT_THAT(out, HasSubstr("cannot load the response analysis"));
  EXPECT_THAT(out, HasSubstr("brimvale-xf-response.so"));
}

}  // namespace
