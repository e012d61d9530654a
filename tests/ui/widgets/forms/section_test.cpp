// Section headers, busy bars, tree toggles, back buttons and themed text on real frames in a
// window (the UI driver); colours by their place in the theme's list.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiPicture;
using test::UiScript;

// The header's height and what section returned, for a title in an area of the given width.
struct SectionFrame {
  std::string title = "Cutting depths";
  double width = 200;
  bool open = false, clickable = true;
  Icon icon = icNone;
  double height = 0, below = 0;  // the header, and the space it left under itself
  std::vector<bool> results;
  void operator()(UiContext& c, int) {
    beginArea(c, {10, 10, width, 300});
    const double top = cursorY(c);
    results.push_back(section(c, title, open, icon, clickable));
    height = c.lastRect.h;
    below = cursorY(c) - (top + height + gapPx(c));
    endArea(c);
  }
};

// A title exactly as wide as its room stays on one line; a pixel more wraps it at 0.92 of the
// room, with or without an icon.
TEST(Section, ATitleWrapsOnlyWhenItDoesNotFit) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 200);
  for (const Icon icon : {icNone, icLayer}) {
    SectionFrame f;
    f.title = "Material and job origin settings";
    f.icon = icon;
    const double titleW = textWidth(ctx, f.title, textPx(ctx), true);
    const double chrome = 24 + (icon == icNone ? 0 : 20) + 6;
    f.width = titleW + chrome;
    d.run(UiScript(), std::ref(f));
    EXPECT_EQ(f.height, 26);
    f.width -= 1;
    const UiPicture pic = d.run(UiScript(), std::ref(f));
    const double room = f.width - chrome;
    const std::vector<std::string> lines = wrapText(ctx, f.title, 0.92 * room, textPx(ctx), true);
    ASSERT_GT(lines.size(), 1u);
    const double lineH = fontLineHeight(*ctx.regularAtlas, textPx(ctx));
    EXPECT_NEAR(f.height, static_cast<double>(lines.size()) * lineH + 8, 1e-9);
    // The text stays inside the header, right of the chevron (and the icon).
    const UiRect ink =
        pic.differing(themeColor(ctx.theme, 3), 60, {10 + chrome - 6, 10, f.width, f.height});
    EXPECT_GE(ink.x, 10 + chrome - 6);
    EXPECT_LE(ink.x + ink.w, 10 + f.width);
  }
}

// A click flips an open flag and an open section leaves 2 s below; a section that is not
// clickable keeps its flag but still shades under the mouse and reports its label.
TEST(Section, ClicksOpenAndCloseAndOpenSectionsLeaveRoom) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 120);
  SectionFrame f;
  const UiPicture idle = d.run(UiScript(), std::ref(f));
  EXPECT_FALSE(f.open);
  EXPECT_EQ(f.below, 0);
  EXPECT_TRUE(idle.near(150, 23, themeColor(ctx.theme, 3)));
  UiScript click;
  click.click(150, 23).next();
  d.run(click, std::ref(f));
  EXPECT_TRUE(f.open);
  EXPECT_TRUE(f.results.back());
  EXPECT_EQ(f.below, 2);
  d.run(click, std::ref(f));
  EXPECT_FALSE(f.open);

  SectionFrame fixed;
  fixed.clickable = false;
  std::vector<std::string> labels;
  ctx.labelHook = [&](std::string_view, std::string_view label) { labels.emplace_back(label); };
  const UiPicture hovered = d.run(click, std::ref(fixed));
  ctx.labelHook = nullptr;
  EXPECT_FALSE(fixed.open);
  EXPECT_TRUE(hovered.near(150, 23, darken(themeColor(ctx.theme, 3), 0.04)));
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Cutting depths"), labels.end());
}

// The segment crosses the bar once every 1 / 0.6 s: nothing shows at phase 0, some of it at
// phase 0.5; the bar asks for the next frame and draws a caption only when it has one.
TEST(Section, TheBusyBarSegmentMoves) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 60);
  const UiRect bar{10, 10, 200, 16};
  const Color segment = withAlpha(themeColor(ctx.theme, 8), 0.7f);
  struct Phase {
    double time;
    bool shows;
  };
  for (const Phase p : {Phase{10, false}, Phase{10 + 0.5 / 0.6, true}, Phase{0.2, true}}) {
    const UiPicture pic = d.run(UiScript(), [&](UiContext& c, int) {
      c.time = p.time;
      beginArea(c, {10, 10, 200, 40});
      busyBar(c, "");
      endArea(c);
    });
    EXPECT_TRUE(ctx.needsFrame);
    // The segment's colour over the track, away from the rounded ends and the outline.
    const Color over = [&] {
      const Color t = themeColor(ctx.theme, 23);
      return Color{t.r + (segment.r - t.r) * 0.7f, t.g + (segment.g - t.g) * 0.7f,
                   t.b + (segment.b - t.b) * 0.7f, 1};
    }();
    const int n = pic.count(over, {bar.x + 4, bar.y + 4, bar.w - 8, bar.h - 8}, 4);
    if (p.shows)
      EXPECT_GT(n, 0) << p.time;
    else
      EXPECT_EQ(n, 0) << p.time;
    EXPECT_EQ(pic.count(themeColor(ctx.theme, 5), bar, 60), 0) << "no caption";
  }
  const UiPicture captioned = d.run(UiScript(), [&](UiContext& c, int) {
    beginArea(c, {10, 10, 200, 40});
    busyBar(c, "Scanning");
    endArea(c);
  });
  EXPECT_GT(captioned.count(themeColor(ctx.theme, 5), bar, 60), 0);
}

TEST(Section, TreeTogglesAndBackButtons) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 80);
  bool expanded = false;
  std::vector<bool> clicks;
  UiRect back, bare;
  const auto frame = [&](UiContext& c, int) {
    clicks.push_back(treeToggle(c, "Layer 1", expanded, {10, 10, 16, 16}));
    beginArea(c, {40, 10, 190, 60});
    backButton(c, "Tools");
    back = c.lastRect;
    backButton(c, "");
    bare = c.lastRect;
    endArea(c);
  };
  UiScript s;
  s.click(18, 18).next();
  d.run(s, frame);
  EXPECT_TRUE(expanded);
  EXPECT_EQ(std::count(clicks.begin(), clicks.end(), true), 1);
  d.run(s, frame);
  EXPECT_FALSE(expanded);
  EXPECT_EQ(back.w, 44 + textWidth(ctx, "Tools", 0, false));
  EXPECT_EQ(back.h, rowPx(ctx));
  EXPECT_EQ(bare.w, 44);
}

}  // namespace
}  // namespace torlen
