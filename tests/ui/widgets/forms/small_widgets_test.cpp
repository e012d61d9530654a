// Tick boxes, sliders, headings, separators, icon buttons, icon paragraphs and window footers
// on real frames in a window (the UI driver), probed by their pixels; colours by their place in
// the theme's list.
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

// The bounding box of the pixels in colour c (within tolerance) inside region.
UiRect pixelsOf(const UiPicture& p, Color c, const UiRect& region, int tolerance) {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (int y = static_cast<int>(region.y); y < region.y + region.h; ++y)
    for (int x = static_cast<int>(region.x); x < region.x + region.w; ++x)
      if (p.near(x, y, c, tolerance)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  return {double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
}

TEST(SmallWidgets, ATickBoxTogglesAndAnnouncesEachClick) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  resetUiTrail();
  bool snap = false;
  std::vector<bool> clicks;
  const auto frame = [&](UiContext& c, int) {
    beginArea(c, {10, 10, 220, 40});
    clicks.push_back(tickBox(c, "Snap", snap));
    endArea(c);
  };
  UiScript first;
  first.click(18, 21).next().moveTo(200, 60).next();
  const UiPicture ticked = d.run(first, frame);
  EXPECT_TRUE(snap);
  EXPECT_TRUE(ticked.near(12, 15, themeColor(ctx.theme, 8)));  // the box's corner, at rest
  const UiPicture unticked = d.run(first, frame);
  EXPECT_FALSE(snap);
  EXPECT_TRUE(unticked.near(14, 21, themeColor(ctx.theme, 12)));
  EXPECT_EQ(std::count(clicks.begin(), clicks.end(), true), 2);
  EXPECT_EQ(uiTrail(), (std::vector<std::string>{"Tick box: Snap (on)", "Tick box: Snap (off)"}));

  // A disabled box never toggles and draws its tick on colour 7.
  snap = true;
  const UiPicture disabled = d.run(first, [&](UiContext& c, int) {
    beginArea(c, {10, 10, 220, 40});
    tickBox(c, "Snap", snap, true);
    endArea(c);
  });
  EXPECT_TRUE(snap);
  EXPECT_TRUE(disabled.near(12, 15, themeColor(ctx.theme, 7)));
  EXPECT_EQ(uiTrail().size(), 2u);
}

// In a narrow panel the label wraps and the box sits on its first line; inside a row of side by
// side cells it stays on one line.
TEST(SmallWidgets, ALongTickBoxLabelWrapsWithTheBoxOnItsFirstLine) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(200, 160);
  bool on = true;
  const std::string text = "Keep the tabs of every toolpath in this group";
  double wrappedH = 0;
  UiRect inRow;
  const UiPicture pic = d.run(UiScript(), [&](UiContext& c, int) {
    beginArea(c, {10, 10, 120, 140});
    const double top = cursorY(c);
    tickBox(c, text, on);
    wrappedH = cursorY(c) - top - gapPx(c);
    row(c, boxPx(c), {50, 50});
    tickBox(c, text, on);
    inRow = c.lastRect;
    endRow(c);
    endArea(c);
  });
  const double lineH = fontLineHeight(*ctx.regularAtlas, textPx(ctx));
  EXPECT_GE(wrappedH, 3 * lineH + 4);
  const double lines = (wrappedH - 4) / lineH;
  EXPECT_NEAR(lines, std::round(lines), 1e-9) << "whole lines plus 4 s";
  EXPECT_EQ(inRow.h, boxPx(ctx)) << "one line beside another cell";
  const UiRect box = pixelsOf(pic, themeColor(ctx.theme, 8), {10, 10, 20, wrappedH}, 6);
  EXPECT_EQ(box.w, 16);
  EXPECT_NEAR(box.y + box.h / 2, 10 + (4 + lineH) / 2, 1) << "centred on the first line";
  const UiRect text0 = pic.differing(d.background(), 2, {27, 10, 103, wrappedH});
  EXPECT_GT(text0.h, 2.5 * lineH);
}

// The knob (in colour 9 under the mouse) stands at the value's place along the track; with min,
// max and value equal at its left end; a press jumps there and a drag follows.
TEST(SmallWidgets, TheSliderKnobFollowsTheValue) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(260, 64);
  struct Case {
    double value, min, max;
    double along;
  };
  const Case cases[] = {{50, 0, 100, 0.5}, {0, 0, 100, 0}, {7, 7, 7, 0}, {10, 30, 20, 0}};
  // rect (10, 20, 200, 24): the track runs from 16 over 200 - 44 - 12 = 144 pixels.
  for (const Case& k : cases) {
    double v = k.value;
    bool changed = false;
    UiScript hover;
    hover.moveTo(100, 22).next();
    const UiPicture pic = d.run(hover, [&](UiContext& c, int) {
      beginArea(c, {10, 20, 200, 24});
      changed |= slider(c, "Speed", v, k.min, k.max);
      endArea(c);
    });
    const UiRect knob = pixelsOf(pic, themeColor(ctx.theme, 9), {0, 20, 260, 24}, 6);
    EXPECT_NEAR(knob.x + knob.w / 2, 16 + 144 * k.along, 1) << k.value;
    EXPECT_FALSE(changed);
    EXPECT_EQ(v, k.value);
  }
  double v = 50;
  std::vector<double> seen;
  UiScript drag;
  drag.press(16 + 36, 32).next().moveTo(16 + 144 + 30, 32).next().moveTo(16, 32).next();
  drag.release(16, 32);
  d.run(drag, [&](UiContext& c, int) {
    beginArea(c, {10, 20, 200, 24});
    slider(c, "Speed", v, 0, 100);
    seen.push_back(v);
    endArea(c);
  });
  EXPECT_EQ(seen, (std::vector<double>{25, 100, 0, 0}));
}

// With percent the shown text is the place along the track, not the value.
TEST(SmallWidgets, APercentSliderShowsItsPlace) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(260, 64);
  double v = 25;
  const UiPicture pic = d.run(UiScript(), [&](UiContext& c, int) {
    beginArea(c, {10, 20, 200, 24});
    slider(c, "Mix", v, 20, 30, 0, true, 2, true);
    endArea(c);
  });
  const UiRect valueRect{10 + 200 - 44, 20, 44, 24};
  const UiPicture want = d.run(UiScript(), [&](UiContext& c, int) {
    drawUiText(c, "50%", valueRect, c.theme.textColor, 1, 0, false);
  });
  EXPECT_GT(want.count(ctx.theme.textColor, valueRect, 40), 0);
  int differ = 0;
  for (int y = 20; y < 44; ++y)
    for (int x = 166; x < 210; ++x) {
      const test::Rgba p = pic.at(x, y), q = want.at(x, y);
      differ += std::abs(p.r - q.r) > 2 || std::abs(p.g - q.g) > 2 || std::abs(p.b - q.b) > 2;
    }
  EXPECT_EQ(differ, 0);
}

TEST(SmallWidgets, HeadingsWrapAtNinetyPercentAndSeparatorsAreOnePixel) {
  UiDriver& d = UiDriver::get();
  for (const double scale : {1.0, 1.5}) {
    UiContext& ctx = d.setUp(240, 200, false, scale);
    double h = 0;
    const std::string title = "Machining allowances and finishing passes";
    const UiPicture pic = d.run(UiScript(), [&](UiContext& c, int) {
      beginArea(c, {10, 10, 150, 180});
      const double top = cursorY(c);
      heading(c, title);
      h = cursorY(c) - top - gapPx(c);
      separator(c);
      endArea(c);
    });
    const UiRect ink = pic.differing(d.background(), 2, {0, 10, 240, h});
    EXPECT_LE(ink.x + ink.w, 10 + 0.9 * 150 + 1) << scale;
    const double lineH = fontLineHeight(*ctx.boldAtlas, titleTextPx(ctx));
    EXPECT_GE(h, 2 * lineH + 4 * scale) << scale;
    const UiRect line = pixelsOf(pic, themeColor(ctx.theme, 2), {10, 10 + h, 150, 20 * scale}, 2);
    EXPECT_EQ(line.h, 1) << scale;
    EXPECT_EQ(line.w, 150) << scale;
  }
}

TEST(SmallWidgets, IconButtonsAndTheirTooltips) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(200, 100);
  UiRect rect, bare;
  WidgetId id = 0;
  int clicked = 0;
  const auto frame = [&](UiContext& c, int) {
    beginArea(c, {10, 10, 180, 80});
    clicked += iconButton(c, icDelete, "Delete");
    rect = c.lastRect;
    id = c.lastId;
    row(c, 40, {});
    iconButton(c, icCopy, "", 30);
    bare = c.lastRect;
    endRow(c);
    endArea(c);
  };
  UiScript s;
  s.moveTo(20, 20).wait(0.5).click(20, 20).next();
  d.run(s, frame);
  EXPECT_EQ(rect.w, rowPx(ctx) + 4);
  EXPECT_EQ(rect.h, rowPx(ctx) + 4);
  EXPECT_EQ(clicked, 1);
  UiScript rest;
  rest.wait(0.5);
  d.run(rest, frame);
  EXPECT_EQ(ctx.tooltipShown, "Delete");
  EXPECT_EQ(bare.w, 30);
  UiScript other;
  other.moveTo(bare.x + 10, bare.y + 10).wait(0.5).wait(0.5);
  ctx.tooltipShown.clear();
  d.run(other, frame);
  EXPECT_EQ(ctx.tooltipShown, "") << "an empty tooltip shows nothing";
  EXPECT_EQ(id, widgetId(ctx, "icon9Delete"));
}

// The paragraph starts where the cursor was, indented past its icon: a warning in colour 30,
// a note in colour 8.
TEST(SmallWidgets, IconParagraphsPutTheirIconAtTheLeft) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 120);
  for (const Icon icon : {icWarning, icInfo}) {
    double before = 0, after = 0;
    const UiPicture pic = d.run(UiScript(), [&](UiContext& c, int) {
      beginArea(c, {10, 10, 220, 100});
      before = cursorY(c);
      iconParagraph(c, "The tool is longer than the material is thick.", icon);
      after = cursorY(c);
      endArea(c);
    });
    const Color want = themeColor(ctx.theme, icon == icWarning ? 30 : 8);
    const UiRect mark = pixelsOf(pic, want, {10, 10, 30, 30}, 20);
    EXPECT_GE(mark.x, 15);
    EXPECT_LE(mark.x + mark.w, 15 + 16 + 1);
    EXPECT_GE(mark.y, 13);
    const UiRect text = pic.differing(d.background(), 2, {38, 10, 200, 100});
    EXPECT_GE(text.x, 38);
    EXPECT_NEAR(text.y, before + 3, 3) << "nothing above the paragraph";
    EXPECT_GT(after, before);
  }
}

// The footer takes the window's bottom once, however often it is begun, and its buttons land
// there; without a window it does nothing.
TEST(SmallWidgets, AWindowFooterBeginsOnce) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(600, 400);
  const UiWindowRef win = newUiWindow();
  win->open = true;
  UiRect okRect;
  std::size_t ids = 0, areas = 0, idsBefore = 0, areasBefore = 0;
  const auto frame = [&](UiContext& c, int) {
    idsBefore = c.idStack.size();
    areasBefore = c.layoutDepth;
    windowFooter(c);  // no window: nothing
    EXPECT_EQ(c.idStack.size(), idsBefore);
    EXPECT_EQ(c.layoutDepth, areasBefore);
    if (beginWindow(c, "opts", "Options", win, 300, 200, false, true, false, false)) {
      label(c, "Content", 0, 0, false, false, {});
      windowFooter(c);
      windowFooter(c);
      button(c, "OK");
      okRect = c.lastRect;
      endWindow(c);
    }
    ids = c.idStack.size();
    areas = c.layoutDepth;
  };
  d.run(UiScript(), frame, 3);
  EXPECT_EQ(ids, idsBefore);
  EXPECT_EQ(areas, areasBefore);
  const double footerH = rowPx(ctx) + 2 * gapPx(ctx);
  EXPECT_EQ(win->footerHeight, footerH);
  const double bottom = win->y + win->height - insetPx(ctx);
  EXPECT_EQ(okRect.y, bottom - footerH + gapPx(ctx));
  EXPECT_LE(okRect.y + okRect.h, bottom);
}

}  // namespace
}  // namespace torlen
