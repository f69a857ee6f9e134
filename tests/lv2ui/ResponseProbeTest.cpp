// The window's response against the command-line host's `response` table: the same module,
// measured once through the window's probe from control-port values and drawn between its
// bins, and once by `brimvale-xf response` from --set options and read exactly at the
// table's frequencies, must agree to 0.01 dB wherever the table prints a level.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ResponseProbe.h"
#include "ResponseWorker.h"

namespace {

using namespace bridge;

struct TableRow {
  double hz, db;
};

// The "<frequency> Hz <magnitude> dB ..." lines of the command-line host's table.
std::vector<TableRow> CliTable(const std::string& arguments) {
  const std::string command = std::string("'") + BRIMVALE_CLI + "' response " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<TableRow> rows;
  if (pipe == nullptr) return rows;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    TableRow row;
    std::string hzUnit, dbUnit;
    if (in >> row.hz >> hzUnit >> row.db >> dbUnit && hzUnit == "Hz" && dbUnit == "dB")
      rows.push_back(row);
  }
  EXPECT_EQ(0, pclose(pipe)) << command;
  return rows;
}

// The same settings as the command line says them: ranges, order, values, switches.
std::string CliSettings(const ui::ControlValues& c) {
  std::ostringstream out;
  out << "--set cutoff-range=" << c[PortCutoffMin] << ':' << c[PortCutoffMax]
      << " --set q-range=" << c[PortQMin] << ':' << c[PortQMax]
      << " --set gain-range=" << c[PortGainMin] << ':' << c[PortGainMax]
      << " --set order=" << c[PortOrder] << " --set cutoff=" << c[PortCutoff]
      << " --set q=" << c[PortQ] << " --set gain=" << c[PortGain] << " --set mix=" << c[PortMix]
      << " --set feedback=" << c[PortFeedback] << " --set mute=" << (On(c[PortMute]) ? 1 : 0)
      << " --set bypass=" << (On(c[PortEnabled]) ? 0 : 1);
  return out.str();
}

struct Case {
  const char* name;
  int32_t rate;
  std::vector<std::pair<Port, float>> ports;  // changed from the ports' defaults
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ResponseProbeAgainstCli : public testing::TestWithParam<Case> {};

TEST_P(ResponseProbeAgainstCli, DrawnMagnitudesEqualTheTable) {
  const Case& c = GetParam();
  const ui::ResponseProbe probe(BRIMVALE_MODULE, c.rate);
  ui::ControlValues controls = probe.Defaults().controls;
  for (const auto& [port, value] : c.ports) controls[port] = value;
  const ui::MeasuredResponse measured = probe.Measure(controls);
  const std::vector<TableRow> table =
      CliTable("--rate " + std::to_string(c.rate) + " " + CliSettings(controls) + " 2>/dev/null");
  ASSERT_GE(table.size(), 8u);
  for (const TableRow& row : table) {
    // The table prints two decimals.
    EXPECT_NEAR(row.db, measured.MagnitudeAt(row.hz), 0.005 + 0.01) << row.hz << " Hz";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ResponseProbeAgainstCli,
    testing::Values(
        Case{"defaults", 48000, {}},
        Case{"resonant_order_8", 48000, {{PortOrder, 8}, {PortCutoff, 1000}, {PortQ, 4}}},
        Case{"gain_mix_feedback",
             44100,
             {{PortOrder, 2},
              {PortCutoff, 2000},
              {PortGain, 6},
              {PortMix, 0.5f},
              {PortFeedback, 0.3f}}},
        Case{"high_q_order_10", 96000, {{PortCutoff, 15000}, {PortQ, 12}, {PortOrder, 10}}},
        // A value beyond its range sounds at the range's end.
        Case{"clamped_by_range",
             48000,
             {{PortCutoffMax, 8000}, {PortCutoff, 15000}, {PortGainMax, 12}, {PortGain, 30}}},
        // An odd order builds the next even one.
        Case{"odd_order", 48000, {{PortOrder, 3}, {PortCutoff, 5000}}},
        Case{"bypassed", 48000, {{PortEnabled, 0}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ResponseProbe, ReportsWhatTheModuleStored) {
  const ui::ResponseProbe probe(BRIMVALE_MODULE, 48000);
  const ui::ModuleDefaults defaults = probe.Defaults();
  EXPECT_EQ((std::vector<int32_t>{2, 4, 6, 8, 10}), defaults.orders);
  ui::ControlValues controls = defaults.controls;
  controls[PortCutoffMax] = 8000;
  controls[PortCutoff] = 30000;  // above the range
  controls[PortQ] = 3;
  controls[PortOrder] = 5;  // stored as 6
  controls[PortMute] = 1;
  const ui::MeasuredResponse measured = probe.Measure(controls);
  EXPECT_EQ(8000.0, measured.cutoffHz);
  EXPECT_EQ(3.0, measured.q);
  EXPECT_EQ(6, measured.order);
  EXPECT_TRUE(measured.muted);
  EXPECT_FALSE(measured.bypassed);
  EXPECT_TRUE(measured.spectrum.silent);
  EXPECT_FALSE(measured.spectrum.peak.has_value());
  EXPECT_TRUE(std::isnan(measured.MagnitudeAt(1000)));  // nothing to draw
}

// The window shows what sounds: the cutoff fully open at 32 kHz is held below half the
// rate, as the plugin holds it, and 1 kHz passes at 0 dB.
TEST(ResponseProbe, TheCutoffFullyOpenSoundsAtEveryRate) {
  const ui::ResponseProbe probe(BRIMVALE_MODULE, 32000);
  ui::ControlValues controls = probe.Defaults().controls;
  controls[PortCutoff] = 20000;
  const ui::MeasuredResponse measured = probe.Measure(controls);
  EXPECT_EQ(double(float(0.45 * 32000)), measured.cutoffHz);
  EXPECT_FALSE(measured.spectrum.silent);
  EXPECT_NEAR(0.0, measured.MagnitudeAt(1000), 0.01);
}

// The worker measures the newest values and nothing else: a burst of requests made while
// it is busy ends in one result, for the last of them, and asking never waits for a
// measurement.
TEST(ResponseWorker, NewestRequestWinsAndRequestsDoNotWait) {
  auto probe = std::make_shared<const ui::ResponseProbe>(BRIMVALE_MODULE, 48000, 1 << 20);
  ui::ResponseWorker worker(probe);
  ui::ControlValues controls = probe->Defaults().controls;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 50; ++i) {
    controls[PortCutoff] = 200.0f + 10.0f * i;
    worker.Request(controls);
  }
  const auto asking = std::chrono::steady_clock::now() - start;
  worker.WaitIdle();
  const auto measuring = std::chrono::steady_clock::now() - start;
  // 50 requests took far less time than the measurements they started.
  EXPECT_LT(asking * 20, measuring);
  std::optional<ui::ResponseWorker::Result> result = worker.Take();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(controls, result->controls);
  EXPECT_NEAR(690.0, result->response->cutoffHz, 1e-3);
  EXPECT_FALSE(worker.Take().has_value());  // taken once
  // The requests that came while one was measured replaced each other: the first (or the
  // first few, before the thread woke) and the newest were measured, not all fifty.
  EXPECT_LE(worker.Started(), 3u);
}

}  // namespace
