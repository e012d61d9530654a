// Frames of synthetic events against the hit-test, click, scroll and tooltip rules.
#include <gtest/gtest.h>

#include "fonts/ttf/ttf.h"
#include "ui_frames.h"

namespace torlen {
namespace {

using test::button;
using test::move;
using test::UiFrames;

// Spans x 100 to 180 and y 100 to 124, so a pointer at (120, 110) or (130, 110) is over it and one
// at (300, 110) is not.
const UiRect cell{100, 100, 80, 24};

TEST(Interaction, ClicksNeedPressAndReleaseOverTheWidget) {
  struct Step {
    double x;
    InputEventKind kind;  // ieNone: just a move
    Interaction want;
  };
  const auto run = [](const std::vector<Step>& steps) {
    // A fresh context per sequence, so a press in one cannot leave its widget active in the next.
    UiFrames f;
    const WidgetId id = 1;
    for (const Step& s : steps) {
      f.feed(move(s.x, 110));
      if (s.kind != ieNone) f.feed(button(s.kind, s.x, 110));
      f.begin();
      const Interaction i = interact(*f, id, cell);
      EXPECT_EQ(i.hovered, s.want.hovered) << s.x;
      EXPECT_EQ(i.pressed, s.want.pressed) << s.x;
      EXPECT_EQ(i.held, s.want.held) << s.x;
      EXPECT_EQ(i.clicked, s.want.clicked) << s.x;
      f.end();
    }
  };
  // held outlasts the pointer leaving while the button is down. The release at 300 gives no click,
  // whereas the next sequence comes back to 130 first and gets one.
  run({{120, ieNone, {true, false, false, false}},
       {120, ieMouseDown, {true, true, true, false}},
       {300, ieNone, {false, false, true, false}},
       {300, ieMouseUp, {false, false, false, false}}});
  run({{120, ieMouseDown, {true, true, true, false}},
       {300, ieNone, {false, false, true, false}},
       {130, ieMouseUp, {true, false, false, true}}});
}

TEST(Interaction, AnActiveWidgetKeepsOthersDark) {
  UiFrames f;
  f.feed(move(120, 110));
  f.feed(button(ieMouseDown, 120, 110));
  f.begin();
  interact(*f, 1, cell);
  f.end();
  // No release is fed, so widget 1 is still active while the pointer sits inside widget 2's
  // rectangle (y 200 to 224).
  f.feed(move(120, 210));
  f.begin();
  const Interaction other = interact(*f, 2, {100, 200, 80, 24});
  EXPECT_FALSE(other.hovered || other.pressed || other.held || other.clicked);
  EXPECT_EQ(f->hotId, 0u);
  EXPECT_TRUE(interact(*f, 1, cell).held);
  f.end();
}

TEST(Interaction, CoversActOneFrameLateAndModalLayersBlockBelow) {
  UiFrames f;
  f.feed(move(120, 110));
  f.begin();
  setLayer(*f->renderer, 1);
  addCoverRect(*f, {90, 90, 200, 200});
  setLayer(*f->renderer, 0);
  EXPECT_TRUE(interact(*f, 1, cell).hovered);  // the menu's first frame
  f.end();
  // No cover is added in this frame: the one hiding layer 0 was left by the frame before, and it
  // does not hide layer 1, where it was added.
  f.begin();
  EXPECT_FALSE(interact(*f, 1, cell).hovered);
  setLayer(*f->renderer, 1);
  EXPECT_TRUE(interact(*f, 2, cell).hovered);
  setLayer(*f->renderer, 0);
  f.end();

  UiFrames m;
  m.feed(move(120, 110));
  m.begin();
  m->modal = true;
  m->modalLayer = 5;
  for (int layer = 0; layer < 5; ++layer) {
    setLayer(*m->renderer, layer);
    EXPECT_FALSE(hovering(*m, cell)) << layer;
  }
  setLayer(*m->renderer, 5);
  EXPECT_TRUE(hovering(*m, cell));
  setLayer(*m->renderer, 0);
  m.end();
}

TEST(Interaction, BlockersTakeThePointerExceptForThemselves) {
  UiFrames f;
  f.feed(move(120, 110));
  for (int frame = 0; frame < 2; ++frame) {
    f.begin();
    // The blocker is asked before the widget in both frames, yet the widget goes dark only in the
    // second.
    const auto [hovered, held] = blockingArea(*f, 9, {0, 0, 400, 400});
    EXPECT_TRUE(hovered);
    EXPECT_FALSE(held);
    EXPECT_EQ(interact(*f, 1, cell).hovered, frame == 0);
    f.end();
  }
}

TEST(Interaction, TheWheelScrollsTheFirstAreaAndPansKeepTheirOwner) {
  UiFrames f;
  InputEvent wheel;
  wheel.kind = ieWheel;
  wheel.x = 120;
  wheel.y = 110;
  wheel.dy = 1;
  f.feed(move(120, 110));
  f.feed(wheel);
  f.begin();
  // A dy of 1 times the step of 40 gives 40. The first caller takes it all, so the nested area has
  // to ask before the one around it.
  const double inner = wheelScroll(*f, 2, {100, 100, 100, 100}, 40, 10);
  const double outer = wheelScroll(*f, 1, {0, 0, 400, 400}, 40, 10);
  EXPECT_EQ(inner, 40);
  EXPECT_EQ(outer, 0);
  f.end();

  // going is 0 for the event that starts a pan and 1 for one that carries it on. The pan's dy
  // comes back without the wheel's step: 5 gives 5, not 200.
  const auto pan = [&](double x, double y, double dy, std::int64_t going) {
    InputEvent e;
    e.kind = ieTouchScroll;
    e.x = x;
    e.y = y;
    e.dy = dy;
    e.value = going;
    f.feed(e);
  };
  pan(500, 500, 7, 0);  // outside every area
  f.begin();
  EXPECT_EQ(wheelScroll(*f, 2, {100, 100, 100, 100}, 40, 10), 0);
  f.end();
  pan(150, 150, 5, 0);
  f.begin();
  EXPECT_EQ(wheelScroll(*f, 2, {100, 100, 100, 100}, 40, 10), 5);
  f.end();
  pan(500, 500, 3, 1);  // the finger has left the area
  f.begin();
  // Area 1 holds (500, 500) and asks first but gets nothing: the pan still belongs to area 2,
  // where it began.
  EXPECT_EQ(wheelScroll(*f, 1, {0, 0, 600, 600}, 40, 10), 0);
  EXPECT_EQ(wheelScroll(*f, 2, {100, 100, 100, 100}, 40, 10), 3);
  f.end();
  EXPECT_TRUE(touchScrollHit(*f, {150, 150}));
  EXPECT_FALSE(touchScrollHit(*f, {595, 150}));  // on the outer area's bar
}

TEST(Tooltips, RegionsWaitForARestAndTheBoxStaysOnScreen) {
  UiFrames f(1, 800, 600);
  f->regularAtlas =
      newGlyphAtlas(loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 256, {});
  const UiRect a{700, 100, 100, 30}, b{700, 200, 100, 30};
  f.feed(move(750, 110));
  double shownAt = -1;
  for (int frame = 0; frame < 40; ++frame) {
    f.begin(0.02);
    tooltipRegion(*f, "Region tip", a);
    if (!f->tooltip.empty() && shownAt < 0) shownAt = f->time - f->regionSince;
    drawTooltip(*f);
    f.end();
  }
  EXPECT_GT(shownAt, 0.45);
  EXPECT_LT(shownAt, 0.5);
  f.feed(move(750, 210));
  f.begin(0.02);
  tooltipRegion(*f, "Region tip", b);
  EXPECT_TRUE(f->tooltip.empty());  // another region restarts the wait
  tooltipRegion(*f, "Region tip", b);
  f.end();

  f.feed(move(750, 110));
  f.begin(1);
  tooltipRegion(*f, "Region tip", a);
  // The first call makes a the current region and starts its wait; moving that start back a second
  // lets the next call show the tip without more frames.
  f->regionSince = f->time - 1;
  tooltipRegion(*f, "Region tip", a);
  ASSERT_FALSE(f->tooltip.empty());
  f->hotSince = -10;
  drawTooltip(*f);
  // The vertices have to be read before f.end(), which clears them.
  ASSERT_GE(f->renderer->vertices.size(), 8u);
  // The box is 14 wider than its text. Its left edge is reckoned from the window's right side with
  // 4 pixels to spare, not from the pointer at 750, while its top hangs 18 below the pointer; both
  // expected values then take off one more pixel.
  const double bw = measureText(*f->regularAtlas, "Region tip", 12) + 14;
  EXPECT_FLOAT_EQ(f->renderer->vertices[4].x, static_cast<float>(800 - bw - 4 - 1));
  EXPECT_FLOAT_EQ(f->renderer->vertices[4].y, static_cast<float>(110 + 18 - 1));
  EXPECT_EQ(currentLayer(*f->renderer), 0);
  EXPECT_TRUE(f->tooltip.empty());
  f.end();
}

}  // namespace
}  // namespace torlen
