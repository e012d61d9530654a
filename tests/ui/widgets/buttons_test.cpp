// Buttons, tool buttons and the progress bar on real frames in a window (the UI driver), probed
// on their pixels; the action trail they leave.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// The values index stateNames and bound the loop in the test of looks, so a new state needs its
// name at the same position.
enum State { kRest, kHovered, kHeld, kSelected, kDisabled };

struct Look {
  Color fill, border;
};

// The table of looks, written out here as the oracle; transparent shows the background.
Look expectedLook(const Theme& t, ButtonKind kind, State s, Color bg) {
  switch (kind) {
    case bkNormal:
      if (s == kDisabled) return {t.disabledFill, t.borderColor};
      if (s == kHeld) return {t.selectedFill, t.borderHoverColor};  // held over it: hovered too
      if (s == kSelected) return {t.selectedFill, t.borderColor};
      if (s == kHovered) return {t.hoverFill, t.borderHoverColor};
      return {t.buttonFill, t.borderColor};
    case bkPrimary: {
      // Primary and danger buttons take their fill colour as border too; only when disabled do
      // they get the ordinary border.
      const Color f = s == kDisabled  ? t.disabledFill
                      : s == kHeld    ? t.accentPressedColor
                      : s == kHovered ? t.accentHoverColor
                                      : t.accentColor;
      return {f, s == kDisabled ? t.borderColor : f};
    }
    case bkFlat:
      // A flat button shows bare background at rest and when disabled, so both probes expect bg
      // there.
      if (s == kDisabled) return {bg, bg};
      if (s == kSelected) return {t.selectedFill, t.borderColor};
      if (s == kHeld) return {t.selectedFill, t.selectedFill};
      if (s == kHovered) return {t.hoverFill, t.hoverFill};
      return {bg, bg};
    default: {
      const Color f = s == kDisabled  ? t.disabledFill
                      : s == kHeld    ? darken(t.dangerColor, 0.15)
                      : s == kHovered ? lighten(t.dangerColor, 0.1)
                                      : t.dangerColor;
      return {f, s == kDisabled ? t.borderColor : f};
    }
  }
}

// Rest, selected and disabled take one run each for the four kinds, hovered and held one per kind:
// 3 + 2 * 4 = 11 runs for each theme and scale.
TEST(Buttons, FillAndBorderFollowKindAndStateInBothThemesAndScales) {
  const char* stateNames[] = {"rest", "hovered", "held", "selected", "disabled"};
  for (double scale : {1.0, 1.5})
    for (bool dark : {false, true}) {
      const double s = scale;
      // At scale 1 the buttons start at x 20, 160, 300 and 440; the last ends at 560, inside the
      // 600 wide window.
      const auto rectOf = [&](int kind) {
        return UiRect{(20 + 140 * kind) * s, 10 * s, 120 * s, 30 * s};
      };
      for (int st = kRest; st <= kDisabled; ++st)
        for (int kind = bkNormal; kind <= bkDanger; ++kind) {
          // Rest, selected and disabled need no pointer: those runs draw all four kinds at once.
          if ((st == kRest || st == kSelected || st == kDisabled) && kind > 0) continue;
          UiContext& ctx = UiDriver::get().setUp(static_cast<int>(600 * scale),
                                                 static_cast<int>(60 * scale), dark, scale);
          const UiRect probe = rectOf(kind);
          UiScript script;
          if (st == kHovered) script.moveTo(probe.x + 5 * s, probe.y + 5 * s).next();
          // No release follows, so the button is still down when the run ends.
          if (st == kHeld) script.press(probe.x + 5 * s, probe.y + 5 * s).next();
          const auto& pic = UiDriver::get().run(script, [&](UiContext& c, int) {
            // Without label and icon the centre pixel is pure fill, which the probe below depends
            // on.
            for (int k = bkNormal; k <= bkDanger; ++k)
              buttonAt(c, widgetIdNum(c, "b", k), "", rectOf(k), static_cast<ButtonKind>(k), icNone,
                       st == kDisabled, st == kSelected);
          });
          for (int k = bkNormal; k <= bkDanger; ++k) {
            // The pointer is over one button in these runs; the other three are at rest and would
            // not match this look.
            if (st == kHovered || st == kHeld) {
              if (k != kind) continue;
            }
            const UiRect r = rectOf(k);
            SCOPED_TRACE(std::string("kind ") + std::to_string(k) + " " + stateNames[st] +
                         (dark ? " dark " : " light ") + std::to_string(scale));
            const Look want = expectedLook(ctx.theme, static_cast<ButtonKind>(k),
                                           static_cast<State>(st), UiDriver::get().background());
            const double cx = r.x + r.w / 2, cy = r.y + r.h / 2;
            EXPECT_TRUE(pic.near(cx, cy, want.fill)) << test::describe(pic.at(cx, cy));
            EXPECT_TRUE(pic.near(cx, r.y + 0.5, want.border))
                << test::describe(pic.at(cx, r.y + 0.5));
          }
        }
    }
}

// Clicks are summed over the frames, so 1 also means that no second frame reported the same click.
// The button spans x 20 to 120: moving from 50 to 60 while pressed keeps the click, releasing at
// 150 loses it.
TEST(Buttons, ClickIsAPressAndReleaseOverTheButton) {
  UiDriver& d = UiDriver::get();
  d.setUp(200, 60);
  const UiRect r{20, 10, 100, 30};
  for (const bool releaseOutside : {false, true}) {
    int clicks = 0;
    UiScript script;
    script.press(50, 20).next().moveTo(releaseOutside ? 150 : 60, 25).next();
    script.release(releaseOutside ? 150 : 60, 25).next();
    d.run(script, [&](UiContext& c, int) {
      clicks += buttonAt(c, 7, "Go", r, bkNormal, icNone, false, false);
    });
    EXPECT_EQ(clicks, releaseOutside ? 0 : 1);
  }
}

TEST(Buttons, DisabledNeverClicksNorHoversButTakesATooltip) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(200, 80);
  const UiRect r{20, 10, 100, 30};
  int clicks = 0;
  UiScript script;
  script.click(50, 20).wait(0.5).next();
  const auto& pic = d.run(script, [&](UiContext& c, int) {
    clicks += buttonAt(c, 7, "Off", r, bkNormal, icNone, true, false);
    // tooltipLast gets neither an id nor a rectangle, so it has to come directly after the button
    // it belongs to.
    tooltipLast(c, "Not while the machine runs");
  });
  EXPECT_EQ(clicks, 0);
  // (25, 25) is inside the button but left of the centred text, so the probe reads fill.
  EXPECT_TRUE(pic.near(25, 25, ctx.theme.disabledFill));
  EXPECT_EQ(ctx.tooltipShown, "Not while the machine runs");
}

TEST(Buttons, FlatAtRestDrawsOnlyItsIconAndText) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(200, 60);
  const UiRect r{20, 10, 160, 30};
  const auto& pic = d.run(UiScript(), [&](UiContext& c, int) {
    buttonAt(c, 7, "Go", r, bkFlat, icPlay, false, false);
  });
  // Icon, a gap of 4 and text are centred as one block, so the left edge follows from their joint
  // width. The box round the pixels that differ from the background must fit that block within a
  // pixel at each side.
  const double content = ctx.theme.iconSize + 4 + textWidth(ctx, "Go", 0, false);
  const double left = r.x + (r.w - content) / 2;
  const UiRect drawn = pic.differing(d.background());
  EXPECT_GE(drawn.x, left - 1);
  EXPECT_LE(drawn.x + drawn.w, left + content + 1);
  // A fill or border would reach the button's top and bottom edges; ink that stays more than a
  // pixel inside them rules out both.
  EXPECT_GT(drawn.y, r.y + 1);
  EXPECT_LT(drawn.y + drawn.h, r.y + r.h - 1);
}

TEST(Buttons, LongLabelsAreCutOrWrappedInATallerButton) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 120);
  const std::string label = "Recalculate every toolpath of the job";
  const UiRect r{10, 10, 100, 24};
  const auto& cut = d.run(UiScript(), [&](UiContext& c, int) {
    buttonAt(c, 7, label, r, bkFlat, icNone, false, false);
  });
  // The label may use the button's width less 8, here 92. The oracle cuts the text to the same
  // limit and compares its measured width with the ink on the picture.
  const double want = textWidth(ctx, ellipsize(ctx, label, 100 - 8, 0), 0, false);
  EXPECT_NEAR(cut.differing(d.background()).w, want, 2.5);
  EXPECT_LE(cut.differing(d.background()).w, 100 - 8 + 1);

  UiRect tall;
  const auto& wrapped = d.run(UiScript(), [&](UiContext& c, int) {
    beginArea(c, {10, 10, 220, 200});
    // Placed by the area, the button can grow downwards and wraps its label; the fixed 24 high
    // rectangle above has to cut it.
    button(c, label, bkNormal, icNone, 100, false);
    tall = c.lastRect;
    endArea(c);
  });
  const auto lines = wrapText(ctx, label, 100 - 8, 0).size();
  // The test must stop here on a single line: lines is unsigned, and lines - 2 below would wrap
  // round to a huge number.
  ASSERT_GT(lines, 1u);
  const double lh = fontLineHeight(*ctx.regularAtlas, textPx(ctx));
  EXPECT_EQ(tall.h, std::max(rowPx(ctx), static_cast<double>(lines) * lh + 8));
  // Text on every line: the lowest line's band holds ink.
  const UiRect lowest{tall.x + 2, tall.y + tall.h / 2 + (lines - 2) * lh / 2, tall.w - 4, lh};
  // The text block is centred, so its last line starts (lines - 2) * lh / 2 below the middle, half
  // a line for three lines. The band leaves out 2 pixels at each side so that the border does not
  // count as ink.
  EXPECT_GT(wrapped.differing(ctx.theme.buttonFill, 40, lowest).w, 20);
}

TEST(Buttons, AutomaticWidthKeepsWithinTheAvailableWidth) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 200);
  // The wanted widths agree with min(natural, max(area width, 40)). The empty label keeps its
  // natural 24 in the 30 wide area: 40 limits how far a long label is squeezed and is no minimum
  // for short ones.
  struct Case {
    double areaW;
    std::string label;
    double want;  // < 0: the natural width
  } cases[] = {{200, "OK", -1},
               {200, "A label much wider than the area it sits in", 200},
               {30, "A label wider than a narrow area", 40},
               {30, "", 24}};
  for (const Case& k : cases) {
    double got = 0;
    d.run(UiScript(), [&](UiContext& c, int) {
      beginArea(c, {10, 10, k.areaW, 150});
      button(c, k.label);
      got = c.lastRect.w;
      endArea(c);
    });
    const double natural = textWidth(ctx, k.label, 0, false) + 24;
    EXPECT_EQ(got, k.want < 0 ? natural : k.want) << k.label;
  }
}

// Below the window's bottom a button and a label queue nothing, yet take their place and their
// label entries; the same pair inside draws.
TEST(Buttons, WidgetsOutsideTheClipDrawNothingButKeepTheirPlace) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(200, 100);
  std::vector<std::size_t> queued;
  std::vector<UiRect> labelRects;
  d.run(UiScript(), [&](UiContext& c, int) {
    // The callback runs for each frame, so the lists are emptied first and end up holding the last
    // frame's values.
    queued.clear();
    labelRects.clear();
    c.collectLabels = true;
    for (const double top : {10.0, 150.0}) {
      const bool inside = top < 100;
      beginArea(c, {10, top, 180, 80});
      // Widgets append to one vertex list, so its growth across a call is what that widget queued.
      std::size_t before = c.renderer->vertices.size();
      button(c, inside ? "Apply" : "Cancel");
      queued.push_back(c.renderer->vertices.size() - before);
      before = c.renderer->vertices.size();
      label(c, inside ? "Feed" : "Speed", 0, 0, false, false, {});
      queued.push_back(c.renderer->vertices.size() - before);
      labelRects.push_back(c.lastRect);
      endArea(c);
    }
  });
  // The first two counts are compared with themselves and checked separately below; this line
  // demands exactly four entries, with nothing queued by the outside pair.
  EXPECT_EQ(queued, (std::vector<std::size_t>{queued[0], queued[1], 0, 0}));
  EXPECT_GT(queued[0], 0u);
  EXPECT_GT(queued[1], 0u);
  ASSERT_EQ(labelRects.size(), 2u);
  // An equal distance from the area's top shows that the undrawn button still moved the label
  // down.
  EXPECT_DOUBLE_EQ(labelRects[1].y - 150, labelRects[0].y - 10);
  EXPECT_EQ(ctx.labelTexts.count("Cancel") + ctx.labelTexts.count("Speed"), 2u);
}

TEST(ProgressBar, FillsTheFractionClampedWithACentredCaption) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 60);
  for (double fraction : {-0.5, 0.25, 0.5, 2.0}) {
    UiRect bar;
    const auto& pic = d.run(UiScript(), [&](UiContext& c, int) {
      beginArea(c, {20, 20, 200, 40});
      progressBar(c, fraction, "");
      bar = c.lastRect;
      endArea(c);
    });
    // Counts accent pixels in one row, which gives the filled width. On the 200 wide bar 0.25
    // expects 50 - 1 = 49, -0.5 clamps to 1 - 1 = 0 and 2.0 to 199 - 1 = 198.
    const int filled = pic.count(ctx.theme.accentColor, {bar.x, bar.y + 8, bar.w, 1});
    // The outline takes the end columns.
    EXPECT_NEAR(filled, std::clamp(fraction * 200, 1.0, 199.0) - 1, 1) << fraction;
  }
  UiRect bar;
  const auto& pic = d.run(UiScript(), [&](UiContext& c, int) {
    beginArea(c, {20, 20, 200, 40});
    // At fraction 0 there is no accent fill, so what differs from the track colour inside the
    // outline is the caption.
    progressBar(c, 0, "Cutting 42%");
    bar = c.lastRect;
    endArea(c);
  });
  const UiRect inner{bar.x + 2, bar.y + 1, bar.w - 4, bar.h - 2};
  const UiRect text = pic.differing(ctx.theme.trackColor, 40, inner);
  EXPECT_NEAR(text.x + text.w / 2, bar.x + bar.w / 2, 1.5);
  EXPECT_NEAR(text.w, textWidth(ctx, "Cutting 42%", smallTextPx(ctx), false), 2.5);
}

TEST(Trail, KeepsThirtyEntriesWithoutRepeats) {
  resetUiTrail();
  int calls = 0;
  onUiTrailChanged() = [&] { ++calls; };
  recordTrail("Button: Save");
  recordTrail("Button: Save");
  recordTrail("");
  EXPECT_EQ(uiTrail(), std::vector<std::string>{"Button: Save"});
  EXPECT_EQ(uiTrailCount(), 1);
  EXPECT_EQ(calls, 1);
  // These bring the total to 31 and push out "Button: Save". The list stops at thirty, while
  // uiTrailCount goes on counting entries that have since dropped out.
  for (int i = 0; i < 30; ++i) recordTrail("Menu: " + std::to_string(i));
  ASSERT_EQ(uiTrail().size(), 30u);
  EXPECT_EQ(uiTrail().front(), "Menu: 0");
  EXPECT_EQ(uiTrailCount(), 31);
  const std::string long200(200, 'x');
  recordTrail(long200);
  // Both copies are kept, unlike the short repeat above: the stored entry was cut to 120 bytes and
  // no longer equals the full label. The count goes from 31 to 33.
  recordTrail(long200);
  EXPECT_EQ(uiTrail().back(), long200.substr(0, 120));
  EXPECT_EQ(uiTrail()[28], long200.substr(0, 120));
  EXPECT_EQ(uiTrailCount(), 33);
  resetUiTrail();
}

TEST(Trail, ACutEntryStaysValidUtf8) {
  resetUiTrail();
  std::string label = "ab";
  for (int i = 0; i < 66; ++i) label += "\xE2\x82\xAC";  // 200 bytes of euro signs
  ASSERT_EQ(label.size(), 200u);
  // The 120 byte limit falls inside the 40th euro sign: 2 + 39 * 3 = 119, and one more would end
  // at 122. The cut therefore has to back up to 119.
  recordTrail(label);
  ASSERT_EQ(uiTrail().size(), 1u);
  const std::string& entry = uiTrail()[0];
  EXPECT_TRUE(isValidUtf8(entry));
  EXPECT_EQ(entry.size(), 119u);  // "ab" and 39 whole euro signs
  EXPECT_EQ(entry, label.substr(0, 119));
  resetUiTrail();
}

TEST(Trail, ClickedButtonsLeaveTheirLabelOrIconName) {
  resetUiTrail();
  UiDriver& d = UiDriver::get();
  d.setUp(200, 60);
  UiScript script;
  script.click(30, 20).next().click(130, 20).next();
  d.run(script, [&](UiContext& c, int) {
    buttonAt(c, 1, "Save", {10, 10, 80, 30}, bkNormal, icSave, false, false);
    // With no label to record, the tool button's entry takes the icon's name and not the tooltip
    // "Stop".
    toolButtonAt(c, 2, icStop, {110, 10, 30, 30}, "Stop", false, false);
  });
  EXPECT_EQ(uiTrail(), (std::vector<std::string>{"Button: Save", "Button: icStop"}));
  resetUiTrail();
}

}  // namespace
}  // namespace torlen
