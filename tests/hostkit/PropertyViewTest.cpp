/*
 * Sets a range and an order on a loaded effect, starts it, then checks the property table read
 * back and the text formatted from it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "ModuleUnderTest.h"
#include "PropertyView.h"

namespace {

using brimvale_test::Module;
using brimvale_test::StartRunning;

TEST(PropertyView, ShowsRegisteredPropertiesWithCurrentValuesLimitsAndLiveMarks) {
  hostkit::EffectHost host(Module());
  ZelEffect* effect = host.Load();
  effect->RegisterProperties();
  double range[3] = {100, 900, 440};
  effect->SetProperty(8, range, 0);
  int32_t order = 6;
  effect->SetProperty(6, &order, 0);
  StartRunning(host, 64);

  // The rows are not in id order, so the checks below go by position: rows[2] is id 3, rows[3] id
  // 8, rows[6] id 6.
  const auto rows = hostkit::ReadPropertyTable(host);
  ASSERT_EQ(12u, rows.size());
  std::vector<int32_t> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  EXPECT_THAT(ids, testing::ElementsAre(4, 9, 3, 8, 5, 7, 6, 11, 10, 2, 1, 0));

  // Property 3 is not set by itself here: its 440 and its limits 100 and 900 match the triple
  // written to property 8.
  const auto& cutoff = rows[2];
  EXPECT_EQ("Cutoff Freq Val [Hz]", cutoff.label);
  EXPECT_EQ("440", cutoff.value);
  EXPECT_EQ("limits", cutoff.editor);
  EXPECT_EQ(100.0, cutoff.minimum);
  EXPECT_EQ(900.0, cutoff.maximum);
  EXPECT_TRUE(cutoff.live);
  EXPECT_EQ("100 .. 900, 440", rows[3].value);
  EXPECT_EQ("6", rows[6].value);
  EXPECT_FALSE(rows[6].live);
  EXPECT_EQ("switch ON/OFF", rows[9].editor);
  EXPECT_EQ("format 0x02, length 64", rows[11].value);

  // One header and one line per property, every value starting in the same column.
  std::istringstream text(hostkit::FormatPropertyTable(rows));
  // The header is lines[0], so rows[i] prints as lines[i + 1]; the space in "440 " proves the
  // value ends there.
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(13u, lines.size());
  const std::size_t valueColumn = lines[0].find("value");
  EXPECT_EQ("440 ", lines[3].substr(valueColumn, 4));
  EXPECT_EQ("6 ", lines[7].substr(valueColumn, 2));
  EXPECT_NE(std::string::npos, lines[3].find("limits 100 to 900  [live]"));
}

}  // namespace
