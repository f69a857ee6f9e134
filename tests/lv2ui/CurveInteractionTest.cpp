// The pointer's effect on the control ports, apart from any window system.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ControlValues.h"
#include "CurveInteraction.h"

namespace {

using namespace bridge;

class Interaction : public testing::Test {
 protected:
  Interaction() {
    defaults_.orders = {2, 4, 6, 8, 10};
    ui::ControlValues& d = defaults_.controls;
    d[PortCutoff] = 440;
    d[PortQ] = 1.5f;
    d[PortOrder] = 4;
    d[PortCutoffMin] = 80;
    d[PortCutoffMax] = 8000;
    d[PortQMin] = 1;
    d[PortQMax] = 5;
    d[PortGainMin] = -24;
    d[PortGainMax] = 12;
    d[PortMix] = 0.5f;
    for (Port p : {PortMix, PortFeedback}) {
      defaults_.minimum[p] = 0;
      defaults_.maximum[p] = 1;
    }
    controls_ = d;
  }

  // The port writes the interaction made, in order.
  std::vector<std::pair<uint32_t, float>> writes_;
  ui::ModuleDefaults defaults_;
  ui::ControlValues controls_{};
  ui::CurveLayout layout_{560, 300, 1.0, 48000, {2, 4, 6, 8, 10}};
  ui::CurveInteraction interaction_{controls_, defaults_, [this](uint32_t port, float value) {
                                      writes_.emplace_back(port, value);
                                    }};
  double markerX() const { return layout_.XOf(controls_[PortCutoff]); }
  double middleY() const { return layout_.plot().y + layout_.plot().height / 2; }
};

TEST_F(Interaction, DragMovesCutoffWithXAndQWithY) {
  const double x = markerX(), y = middleY();
  ASSERT_TRUE(interaction_.Press(layout_, x, y, 1000));
  EXPECT_TRUE(interaction_.dragging());
  // Right by a tenth of the plot: the cutoff rises by a tenth of the axis' decades.
  interaction_.Motion(layout_, x + layout_.plot().width / 10, y);
  const double expected = 440 * std::pow(24000.0 / 10.0, 0.1);
  EXPECT_NEAR(expected, controls_[PortCutoff], 0.01);
  EXPECT_FLOAT_EQ(1.5f, controls_[PortQ]);
  // Up by a quarter of the plot: Q rises by a quarter of its range's ratio.
  interaction_.Motion(layout_, x + layout_.plot().width / 10, y - layout_.plot().height / 4);
  EXPECT_NEAR(1.5 * std::pow(5.0, 0.25), controls_[PortQ], 1e-4);
  EXPECT_TRUE(interaction_.Holds(PortCutoff) && interaction_.Holds(PortQ));
  EXPECT_FALSE(interaction_.Holds(PortOrder));
  EXPECT_TRUE(interaction_.Release());
  EXPECT_FALSE(interaction_.Holds(PortCutoff));
  EXPECT_FALSE(interaction_.Motion(layout_, x, y));  // no longer dragging
  // Every change went out through the ports, and the last write is the value kept.
  ASSERT_FALSE(writes_.empty());
  EXPECT_EQ(std::make_pair(uint32_t(PortQ), controls_[PortQ]), writes_.back());
  EXPECT_NEAR(expected, controls_[PortCutoff], 0.01);
}

TEST_F(Interaction, DragStopsAtTheRangePorts) {
  controls_[PortCutoffMax] = 2000;
  controls_[PortQMax] = 3;
  interaction_.Press(layout_, markerX(), middleY(), 1000);
  interaction_.Motion(layout_, markerX() + 1000, layout_.plot().y - 1000);
  EXPECT_EQ(2000.0f, controls_[PortCutoff]);
  EXPECT_EQ(3.0f, controls_[PortQ]);
  interaction_.Motion(layout_, -1000, 1000);
  EXPECT_EQ(80.0f, controls_[PortCutoff]);
  EXPECT_EQ(1.0f, controls_[PortQ]);
}

TEST_F(Interaction, DragStartsFromTheSoundingCutoff) {
  // The port asks for more than the range allows: the drag starts where the marker is.
  controls_[PortCutoff] = 15000;
  const double marker = layout_.XOf(8000);
  interaction_.Press(layout_, marker, middleY(), 1000);
  interaction_.Motion(layout_, marker - 1, middleY());
  EXPECT_NEAR(layout_.HzAt(marker - 1), controls_[PortCutoff], 0.5);
}

TEST_F(Interaction, DoubleClickRestoresDefaults) {
  controls_[PortCutoff] = 3000;
  controls_[PortQ] = 4;
  controls_[PortOrder] = 10;
  const double x = layout_.XOf(3000), y = middleY();
  interaction_.Press(layout_, x, y, 1000);
  interaction_.Release();
  // Too late for a double-click, then in time.
  interaction_.Press(layout_, x, y, 1500);
  EXPECT_EQ(3000.0f, controls_[PortCutoff]);
  interaction_.Release();
  interaction_.Press(layout_, x + 2, y, 1700);
  EXPECT_FALSE(interaction_.dragging());
  EXPECT_EQ(440.0f, controls_[PortCutoff]);
  EXPECT_EQ(1.5f, controls_[PortQ]);
  EXPECT_EQ(10.0f, controls_[PortOrder]);  // the plot's double-click leaves the order
  const ui::Rect& button = layout_.orderButtons()[4];
  interaction_.Press(layout_, button.x + 1, button.y + 1, 3000);
  interaction_.Press(layout_, button.x + 1, button.y + 1, 3100);
  EXPECT_EQ(4.0f, controls_[PortOrder]);
}

TEST_F(Interaction, WheelAndButtonsChooseAnAcceptedOrder) {
  const double x = markerX(), y = middleY();
  struct Step {
    float from;
    int steps;
    float to;
  } steps[] = {{4, 1, 6}, {6, 3, 10}, {10, 1, 10}, {10, -4, 2}, {2, -1, 2}, {5, 1, 6}, {3, -1, 2}};
  for (const Step& step : steps) {
    controls_[PortOrder] = step.from;
    interaction_.Scroll(layout_, x, y, step.steps);
    EXPECT_EQ(step.to, controls_[PortOrder]) << step.from << " " << step.steps;
  }
  // Outside the plot and the panel the wheel does nothing.
  EXPECT_FALSE(interaction_.Scroll(layout_, 1, 1, 1));
  for (std::size_t i = 0; i < layout_.orderButtons().size(); ++i) {
    const ui::Rect& button = layout_.orderButtons()[i];
    interaction_.Press(layout_, button.x + button.width / 2, button.y + button.height / 2,
                       10000 * (i + 1));
    EXPECT_EQ(float(defaults_.orders[i]), controls_[PortOrder]);
    EXPECT_EQ(std::make_pair(uint32_t(PortOrder), float(defaults_.orders[i])), writes_.back());
  }
}

TEST_F(Interaction, PhaseSwitchChangesNoPort) {
  const ui::Rect& button = layout_.phaseButton();
  EXPECT_TRUE(interaction_.Press(layout_, button.x + 2, button.y + 2, 1000));
  EXPECT_TRUE(interaction_.showPhase());
  EXPECT_TRUE(writes_.empty());
}

// The panel's sliders: a press sets the value from where it lands, a drag moves it and holds
// the port against the host's echoes, the wheel steps it, a double-click restores the
// default; the gain travels over its range ports, mix and feedback over their bounds.
TEST_F(Interaction, SlidersSetGainMixAndFeedback) {
  ASSERT_EQ(3u, layout_.sliders().size());
  const struct {
    Port port;
    float low, high;
  } sliders[] = {{PortGain, -24, 12}, {PortMix, 0, 1}, {PortFeedback, 0, 1}};
  uint64_t time = 1000;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& [port, low, high] = sliders[i];
    SCOPED_TRACE(port);
    const ui::Rect& r = layout_.sliders()[i];
    const double y = r.y + r.height / 2;
    time += 1000;
    ASSERT_TRUE(interaction_.Press(layout_, r.x + 0.75 * r.width, y, time));
    EXPECT_NEAR(low + 0.75 * (high - low), controls_[port], 1e-5);
    EXPECT_TRUE(interaction_.Holds(port));
    EXPECT_FALSE(interaction_.Holds(PortCutoff));
    interaction_.Motion(layout_, r.x + 2 * r.width, y + 100);  // beyond its end
    EXPECT_EQ(high, controls_[port]);
    EXPECT_TRUE(interaction_.Release());
    EXPECT_FALSE(interaction_.Holds(port));
    EXPECT_EQ(std::make_pair(uint32_t(port), high), writes_.back());
    interaction_.Scroll(layout_, r.x + 1, y, -1);
    EXPECT_NEAR(high - (high - low) / 24, controls_[port], 1e-5);
    time += 1000;
    interaction_.Press(layout_, r.x + 1, y, time);
    interaction_.Release();
    interaction_.Press(layout_, r.x + 1, y, time + 100);
    interaction_.Release();
    EXPECT_EQ(defaults_.controls[port], controls_[port]);
  }
  EXPECT_EQ(4.0f, controls_[PortOrder]);  // the wheel over a slider leaves the order alone
}

// A window too narrow for the sliders has none (the panel shows the values as text).
TEST(InteractionLayout, ANarrowWindowHasNoSliders) {
  const ui::CurveLayout narrow{320, 180, 1.0, 48000, {2, 4, 6, 8, 10}};
  EXPECT_TRUE(narrow.sliders().empty());
  const ui::CurveLayout wide{1200, 640, 2.0, 48000, {2, 4, 6, 8, 10}};
  ASSERT_EQ(3u, wide.sliders().size());
  EXPECT_LT(wide.phaseButton().x + wide.phaseButton().width, wide.sliders()[0].x);
  EXPECT_LE(wide.sliders()[2].x + wide.sliders()[2].width, wide.panel().x + wide.panel().width);
}

// A host may set a range's minimum above its maximum; the window then shows what the module
// keeps (the maximum), and never hands std::clamp a minimum above its maximum.
TEST(SoundingValues, ARangeSetUpsideDownGivesItsMaximum) {
  ui::ControlValues c{};
  c[bridge::PortCutoffMin] = 5000.0f;
  c[bridge::PortCutoffMax] = 1000.0f;
  for (const float value : {300.0f, 3000.0f, 9000.0f}) {
    c[bridge::PortCutoff] = value;
    EXPECT_EQ(1000.0, ui::SoundingCutoff(c)) << value;
  }
  c[bridge::PortCutoffMin] = 100.0f;
  c[bridge::PortCutoff] = 300.0f;
  EXPECT_EQ(300.0, ui::SoundingCutoff(c));
}

}  // namespace
