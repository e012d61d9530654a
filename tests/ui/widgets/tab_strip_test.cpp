// Tab strips on real frames in a window (the UI driver): tab widths as the strip narrows, the
// press and click reports, tooltips of cut labels and the strip's colours.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

struct TabFrame {
  std::int64_t selected = 0, pressed = -1;
  bool changed = false;
  std::vector<UiRect> rects;
  std::string tooltip;
};

TabFrame drawTabs(UiContext& c, const UiRect& strip, const std::vector<std::string>& labels,
                  const std::vector<Icon>& icons, std::int64_t& selected) {
  TabFrame f;
  f.changed = tabBarAt(c, "t", selected, labels, icons, strip, f.pressed, f.rects);
  f.selected = selected;
  f.tooltip = c.tooltip;
  return f;
}

double naturalTabWidth(UiContext& c, const std::string& label) {
  return std::max(textWidth(c, label, 0, false), textWidth(c, label, 0, true)) + 6;
}

TEST(TabStrip, TabsShrinkMarginThenIconsThenTheirMargin) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(640, 80);
  const std::vector<std::string> labels = {"Design", "Models", "Sheets"};
  const std::vector<Icon> icons = {icOpen, icCopy};  // the third tab has none
  double sum = 0;
  for (const std::string& l : labels) sum += naturalTabWidth(ctx, l);
  struct Case {
    double width;
    double pad, icon;
  };
  // Full room; just short of the wide margin; just short of the narrow margin with icons; just
  // short of the narrow margin without icons.
  const std::vector<Case> cases = {{600, 26, 20},
                                   {3 * 26 + sum + 40 - 1, 14, 20},
                                   {3 * 14 + sum + 40 - 1, 14, 0},
                                   {3 * 14 + sum - 1, 6, 0}};
  for (const Case& k : cases) {
    std::int64_t selected = 0;
    TabFrame f;
    const UiRect strip{10, 10, k.width, 28};
    d.run(UiScript(), [&](UiContext& c, int) { f = drawTabs(c, strip, labels, icons, selected); });
    ASSERT_EQ(f.rects.size(), 3u);
    double x = strip.x;
    for (std::size_t j = 0; j < 3; ++j) {
      const double want =
          naturalTabWidth(ctx, labels[j]) + k.pad + (j < icons.size() ? k.icon : 0);
      EXPECT_NEAR(f.rects[j].w, want, 1e-9) << "strip " << k.width << ", tab " << j;
      EXPECT_DOUBLE_EQ(f.rects[j].x, x);
      x += f.rects[j].w;
    }
  }
  // In the wide strip the rest shows the strip background, with the line along the bottom.
  const auto& p = d.run(UiScript(), [&](UiContext& c, int) {
    std::int64_t selected = 0;
    drawTabs(c, UiRect{10, 10, 600, 28}, labels, {}, selected);
  });
  EXPECT_TRUE(p.near(590, 20, ctx.theme.tabBarFill));
  EXPECT_TRUE(p.near(590, 37, ctx.theme.lineColor));
  // The selected tab is filled, with the accent strip along its top.
  EXPECT_TRUE(p.near(12, 13, ctx.theme.accentColor));
  EXPECT_TRUE(p.near(12, 30, ctx.theme.tabSelectedFill));
}

TEST(TabStrip, TitlesTooLongTogetherShrinkInProportionAndCutOnesGetTooltips) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 80);
  const std::vector<std::string> labels = {"Alpha", "Beta", "Gamma", "A rather long label"};
  const std::vector<Icon> icons = {icOpen, icOpen, icOpen, icOpen};
  std::int64_t selected = 0;
  TabFrame f;
  UiScript hover;
  hover.moveTo(175, 20).next().next();
  d.run(hover, [&](UiContext& c, int) {
    f = drawTabs(c, UiRect{10, 10, 180, 28}, labels, icons, selected);
  });
  // Too long together even small: each shrinks in proportion to its small title, filling the
  // strip, and the cut one tells its whole title on hover.
  const double small = smallTextPx(d.ctx());
  std::vector<double> need;
  double total = 0;
  for (const std::string& l : labels) {
    need.push_back(std::max(textWidth(d.ctx(), l, small, false), textWidth(d.ctx(), l, small, true)) +
                   8);
    total += need.back();
  }
  double x = 10;
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_NEAR(f.rects[j].w, need[j] * 180 / total, 1e-9);
    EXPECT_NEAR(f.rects[j].x, x, 1e-9);
    x += f.rects[j].w;
  }
  EXPECT_NEAR(x, 190, 1e-9);
  EXPECT_EQ(f.tooltip, "A rather long label");
}

TEST(TabStrip, UnequalTitlesThatFitTogetherAreNeverCut) {
  // A side panel's first tab bar: one title longer than an equal share, the others shorter.
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 80);
  const std::vector<std::string> labels = {"Drawing", "Modeling", "Layers", "Clipart"};
  double sum = 0;
  for (const std::string& l : labels) sum += naturalTabWidth(ctx, l);
  const double small = smallTextPx(ctx);
  double smallSum = 0;
  for (const std::string& l : labels)
    smallSum += std::max(textWidth(ctx, l, small, false), textWidth(ctx, l, small, true)) + 6;
  for (const double width : {4 * 14 + sum, 4 * 6 + sum - 1, 4 * 2 + smallSum}) {
    std::int64_t selected = 0;
    TabFrame f;
    d.run(UiScript(), [&](UiContext& c, int) {
      f = drawTabs(c, UiRect{0, 0, width, 28}, labels, {}, selected);
    });
    ASSERT_EQ(f.rects.size(), 4u);
    double x = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      // At the small text size when the regular one does not fit.
      const double title = width >= 4 * 6 + sum
                               ? naturalTabWidth(ctx, labels[j])
                               : std::max(textWidth(ctx, labels[j], small, false),
                                          textWidth(ctx, labels[j], small, true)) + 6;
      EXPECT_GE(f.rects[j].w, title) << labels[j] << " in " << width;
      EXPECT_DOUBLE_EQ(f.rects[j].x, x);
      x += f.rects[j].w;
    }
    EXPECT_LE(x, width + 1e-9);
  }
}

TEST(TabStrip, APressIsReportedBeforeTheClickSelects) {
  UiDriver& d = UiDriver::get();
  d.setUp(400, 80);
  const std::vector<std::string> labels = {"One", "Two", "Three"};
  std::int64_t selected = 0;
  std::vector<TabFrame> frames;
  std::vector<UiRect> rects;
  d.run(UiScript(), [&](UiContext& c, int) {
    rects = drawTabs(c, UiRect{0, 0, 400, 28}, labels, {}, selected).rects;
  });
  const double x2 = rects[2].x + rects[2].w / 2, x0 = rects[0].x + 4;
  UiScript script;
  script.press(x2, 14).next().release(x2, 14).next().click(x0, 14).next();
  script.click(x0, 14).next();  // the selected tab again
  d.run(script, [&](UiContext& c, int) {
    frames.push_back(drawTabs(c, UiRect{0, 0, 400, 28}, labels, {}, selected));
  });
  ASSERT_GE(frames.size(), 6u);
  EXPECT_EQ(frames[0].pressed, 2);
  EXPECT_FALSE(frames[0].changed);
  EXPECT_EQ(frames[0].selected, 0);
  EXPECT_TRUE(frames[1].changed);
  EXPECT_EQ(frames[1].selected, 2);
  EXPECT_EQ(frames[1].pressed, -1);
  EXPECT_TRUE(frames[3].changed);
  EXPECT_EQ(frames[3].selected, 0);
  EXPECT_FALSE(frames[5].changed);

  // No labels: only the background and the bottom line.
  const auto& p = d.run(UiScript(), [&](UiContext& c, int) {
    std::int64_t none = 0;
    drawTabs(c, UiRect{0, 0, 400, 28}, {}, {}, none);
  });
  EXPECT_TRUE(p.near(5, 5, d.ctx().theme.tabBarFill));
  EXPECT_TRUE(p.near(5, 27, d.ctx().theme.lineColor));
}

}  // namespace
}  // namespace torlen
