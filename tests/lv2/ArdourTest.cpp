// The plugins in a DAW: Ardour's headless Lua host (ardour7-lua) on its dummy backend
// creates a session, puts each plugin on a stereo track behind a test signal, sets its
// controls by name, automates the cutoff and exports the session (ardour/session.lua).
// The exports are compared with the command-line host filtering the same signal, and the
// cutoff automation is measured for clicks.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClickMeasure.h"

namespace {

namespace fs = std::filesystem;

constexpr double Rate = 48000;
constexpr std::size_t Length = 48000;
// What a change of cutoff may add above 6 kHz on the two-tone signal (a step was -45 dBFS
// before the controls glided).
constexpr double ClickLimitDb = -90;

// The signals of ardour/signal.lua, sample for sample.
std::vector<float> Signal(int kind, std::size_t length) {
  std::vector<float> x(length);
  for (std::size_t i = 0; i < length; ++i) {
    const double t = double(i);
    if (kind == 0) {
      x[i] = i == 4800 ? 1.0f : 0.0f;
    } else if (kind == 1) {
      x[i] = float(0.5 * std::sin(2 * M_PI * 1000 * t / Rate));
    } else {
      x[i] = float(0.5 * std::sin(2 * M_PI * 100 * t / Rate) +
                   0.25 * std::sin(2 * M_PI * 1500 * t / Rate));
    }
  }
  return x;
}

// Frames of a file, interleaved; channels set to its channel count.
std::vector<float> ReadFloats(const fs::path& path, int& channels) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<float> samples(std::size_t(info.frames * info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  channels = info.channels;
  return samples;
}

void WriteFloats(const fs::path& path, const std::vector<float>& samples) {
  SF_INFO info{0, int(Rate), 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 0};
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(nullptr, file);
  sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
  sf_close(file);
}

// The level of an impulse response at a frequency, in dB.
double LevelDb(const std::vector<float>& response, double hz) {
  double re = 0, im = 0;
  for (std::size_t i = 0; i < response.size(); ++i) {
    re += response[i] * std::cos(2 * M_PI * hz * double(i) / Rate);
    im -= response[i] * std::sin(2 * M_PI * hz * double(i) / Rate);
  }
  return 10 * std::log10(re * re + im * im);
}

struct Control {
  const char* name;    // as Ardour lists it (the port's name)
  const char* symbol;  // as the command line sets it
  double value;
};

struct Case {
  std::string name, uri;
  int signal;
  std::vector<Control> controls;
  // The cutoff automated in steps: at each sample the value from there on.
  std::vector<std::pair<std::size_t, double>> cutoffSteps;
};

class ArdourSession : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("brimvale-ardour-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    const fs::path config = folder_ / "config" / "ardour7";
    fs::create_directories(config / "scripts");
    fs::create_directories(config / "export");
    fs::copy_file(fs::path(BRIMVALE_ARDOUR_SCRIPTS) / "signal.lua",
                  config / "scripts" / "signal.lua");
    // 32-bit float WAV at the session's rate, named after the case.
    std::ofstream(config / "export" / "float.preset")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ExportPreset id=\""
        << PresetId
        << "\" name=\"Float WAV\">\n"
           "  <ExportFormat id=\"20b4ab09-6452-4cb3-bd66-b921cdbd2942\"/>\n"
           "  <ExportFilename>\n"
           "    <Folder relative=\"1\" path=\"export\"/>\n"
           "    <Field name=\"label\" enabled=\"0\"/>\n"
           "    <Field name=\"session\" enabled=\"0\"/>\n"
           "    <Field name=\"snapshot\" enabled=\"0\"/>\n"
           "    <Field name=\"timespan\" enabled=\"1\"/>\n"
           "    <Field name=\"revision\" enabled=\"0\"/>\n"
           "    <Field name=\"time\" enabled=\"0\" value=\"T_None\"/>\n"
           "    <Field name=\"date\" enabled=\"0\" value=\"D_None\"/>\n"
           "  </ExportFilename>\n"
           "</ExportPreset>\n";

    std::ofstream lua(folder_ / "cases.lua");
    lua << "return {\n";
    for (const Case& c : Cases()) {
      lua << "  { name = \"" << c.name << "\", uri = \"" << c.uri << "\", signal = " << c.signal
          << ", length = " << Length << ", controls = {";
      for (const Control& k : c.controls) lua << " [\"" << k.name << "\"] = " << k.value << ",";
      lua << " }";
      if (!c.cutoffSteps.empty()) {
        lua << ", automation = { control = \"Cutoff\", steps = true, points = {";
        for (const auto& [at, value] : c.cutoffSteps) lua << " { " << at << ", " << value << " },";
        lua << " } }";
      }
      lua << " },\n";
    }
    lua << "}\n";
    lua.close();

    const std::string command =
        "cd '" + folder_.string() + "' && HOME='" + folder_.string() + "' XDG_CONFIG_HOME='" +
        (folder_ / "config").string() + "' LV2_PATH='" + BRIMVALE_LV2_PATH +
        "' BRIMVALE_ARDOUR_CASES=cases.lua BRIMVALE_ARDOUR_OUT='" + folder_.string() +
        "' BRIMVALE_ARDOUR_PRESET=" + PresetId + " timeout 300 '" + ARDOUR_LUA + "' '" +
        BRIMVALE_ARDOUR_SCRIPTS + "/session.lua' > ardour.log 2>&1";
    status_ = std::system(command.c_str());
    std::ifstream logFile(folder_ / "ardour.log");
    std::stringstream text;
    text << logFile.rdbuf();
    log_ = text.str();
  }

  static void TearDownTestSuite() {
    // Kept for a look when something failed.
    if (!testing::UnitTest::GetInstance()->current_test_suite()->Failed()) fs::remove_all(folder_);
  }

  static const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"impulse-mono",
         "urn:brimvale:xf:filter",
         0,
         {{"Cutoff", "cutoff", 500}, {"Order", "order", 4}},
         {}},
        {"impulse-stereo",
         "urn:brimvale:xf:filter-stereo",
         0,
         {{"Cutoff", "cutoff", 500}, {"Order", "order", 4}},
         {}},
        {"tone-mono", "urn:brimvale:xf:filter", 1, ToneControls(), {}},
        {"tone-stereo", "urn:brimvale:xf:filter-stereo", 1, ToneControls(), {}},
        {"cutoff-step",
         "urn:brimvale:xf:filter",
         2,
         {{"Order", "order", 4}},
         {{0, 1000}, {24000, 4000}}},
    };
    return cases;
  }
  static std::vector<Control> ToneControls() {
    return {{"Cutoff", "cutoff", 1200},
            {"Q", "q", 4},
            {"Order", "order", 6},
            {"Mix", "mix", 0.25},
            {"Gain", "gain", -3}};
  }
  static const Case& Find(const std::string& name) {
    for (const Case& c : Cases()) {
      if (c.name == name) return c;
    }
    throw std::runtime_error(name);
  }

  // Ardour's export of a case, one vector per channel.
  static std::vector<std::vector<float>> Exported(const std::string& name) {
    int channels = 0;
    const std::vector<float> frames = ReadFloats(folder_ / (name + ".wav"), channels);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames.size(); ++i) out[i % out.size()].push_back(frames[i]);
    return out;
  }

  // The command-line host on the case's signal with its controls, or at another cutoff, in
  // one block (it would cut the impulse's tail at a block of silence).
  static std::vector<float> CommandLine(const Case& c, double cutoff = -1) {
    const fs::path in = folder_ / (c.name + "-in.wav"), out = folder_ / (c.name + "-cli.wav");
    WriteFloats(in, Signal(c.signal, Length));
    std::string command = std::string("'") + BRIMVALE_CLI + "' apply '" + in.string() + "' '" +
                          out.string() + "' --pin-format float --block 65536 --quiet";
    for (const Control& k : c.controls) {
      command += std::string(" --set ") + k.symbol + "=" + std::to_string(k.value);
    }
    if (cutoff > 0) command += " --set cutoff=" + std::to_string(cutoff);
    if (std::system(command.c_str()) != 0) return {};
    int channels = 0;
    return ReadFloats(out, channels);
  }

  void ExpectExportedAsTheCommandLineFilters(const std::string& name) {
    ASSERT_EQ(0, status_) << log_;
    const Case& c = Find(name);
    const auto exported = Exported(name);
    const std::vector<float> reference = CommandLine(c);
    ASSERT_EQ(Length, reference.size());
    ASSERT_EQ(2u, exported.size()) << log_;
    for (const auto& channel : exported) {
      ASSERT_EQ(Length, channel.size());
      double worst = 0;
      for (std::size_t i = 0; i < Length; ++i) {
        worst = std::max(worst, double(std::fabs(channel[i] - reference[i])));
      }
      EXPECT_LT(worst, 1e-6) << name;
    }
  }

  static constexpr const char* PresetId = "3f1c9a6e-54d2-4b8e-9c1a-7d2e6f0b8a41";
  static fs::path folder_;
  static int status_;
  static std::string log_;
};

fs::path ArdourSession::folder_;
int ArdourSession::status_ = -1;
std::string ArdourSession::log_;

// Both plugins a DAW user picks are listed and loaded (no CV port keeps them out), with the
// eight controls a user plays and nothing else in Ardour's list.
TEST_F(ArdourSession, LoadsBothPlugins) {
  ASSERT_EQ(0, status_) << log_;
  for (const Case& c : Cases()) {
    EXPECT_NE(std::string::npos, log_.find("exported " + c.name)) << c.name;
    // Cutoff, Q, gain, order, mix, feedback, mute and enabled: no range, no CV switch.
    EXPECT_NE(std::string::npos, log_.find("controls " + c.name + " 8\n")) << c.name;
  }
  std::istringstream lines(log_);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.find("LV2<urn:brimvale:xf:filter") != std::string::npos &&
                 line.find("has no known data type") != std::string::npos)
        << line;
  }
}

// An impulse through cutoff 500 Hz, order 4: the levels of the command-line host.
TEST_F(ArdourSession, FiltersAnImpulseAsTheCommandLineHostDoes) {
  ExpectExportedAsTheCommandLineFilters("impulse-mono");
  ExpectExportedAsTheCommandLineFilters("impulse-stereo");
  const std::vector<float> reference = CommandLine(Find("impulse-mono"));
  for (const char* name : {"impulse-mono", "impulse-stereo"}) {
    const auto exported = Exported(name);
    ASSERT_FALSE(exported.empty());
    for (double hz : {1000.0, 2000.0, 5000.0}) {
      EXPECT_NEAR(LevelDb(reference, hz), LevelDb(exported[0], hz), 0.01) << name << " " << hz;
    }
  }
  // The filter is in force: 5 kHz is some 80 dB down, 1 kHz some 23.
  EXPECT_LT(LevelDb(reference, 5000), -75);
  EXPECT_GT(LevelDb(reference, 1000), -30);
}

// A tone through every control a user sets.
TEST_F(ArdourSession, FiltersAToneWithEveryControlSet) {
  ExpectExportedAsTheCommandLineFilters("tone-mono");
  ExpectExportedAsTheCommandLineFilters("tone-stereo");
}

// The cutoff automated from 1 kHz to 4 kHz half-way: before the step the output is the
// filter at 1 kHz, well after it the filter at 4 kHz, and what the step adds above 6 kHz
// is its click.
TEST_F(ArdourSession, FollowsCutoffAutomation) {
  ASSERT_EQ(0, status_) << log_;
  const Case& c = Find("cutoff-step");
  const auto exported = Exported(c.name);
  ASSERT_EQ(2u, exported.size()) << log_;
  const std::vector<float>& out = exported[0];
  const std::vector<float> low = CommandLine(c, 1000), high = CommandLine(c, 4000);
  ASSERT_EQ(Length, out.size());
  ASSERT_EQ(Length, low.size());
  ASSERT_EQ(Length, high.size());
  const std::size_t step = 24000;
  for (std::size_t i = 0; i < step; ++i) ASSERT_NEAR(low[i], out[i], 1e-6) << i;
  double settled = 0;
  for (std::size_t i = step + 4800; i < Length; ++i) {
    settled = std::max(settled, double(std::fabs(out[i] - high[i])));
  }
  EXPECT_LT(settled, 1e-3);
  const double click = click::PeakDb(click::Above(out, 6000), step - 2400, step + 4800);
  const double floor = click::PeakDb(click::Above(low, 6000), step - 2400, step + 4800);
  RecordProperty("click_dbfs", std::to_string(click));
  std::printf("cutoff 1 kHz -> 4 kHz in Ardour: %.1f dBFS above 6 kHz (the signal alone %.1f)\n",
              click, floor);
  EXPECT_LT(click, ClickLimitDb);
}

}  // namespace
