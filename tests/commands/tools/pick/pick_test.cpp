/*
 * Checks what a pointer position hits: selection handles, the fade line, vectors, bitmaps and
 * text. Handle cases turn world points into pixels through topView, while object and text picks
 * work in world millimetres with a tolerance passed in. The results depend on state held in
 * AppState, such as the active page, the layers, the job's sides and the text being edited. The
 * text cases also need the global font library, which their fixture sets up and destroys.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "commands/components/components.h"
#include "commands/tools/pick/pick.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "pick_fixtures.h"

namespace torlen {
namespace {

// The 2D view's mapping: world point c at the middle (cx, cy) of the view, zoom px per mm.
ViewMapping topView(Vec2 c, double zoom) {
  return newViewMapping(
      [c, zoom](Vec2 p) {
        // World y points up and screen y down, hence the minus. With c (30, 30) and zoom 2, the
        // point (50, 40) lands at (440, 280).
        return Vec2{400 + (p.x - c.x) * zoom, 300 - (p.y - c.y) * zoom};
      },
      zoom);
}

TEST(Handles, ScaleAndRotateHandlesStandWhereTheViewShowsThem) {
  const Rect box{10, 20, 50, 40};
  // The points run row by row from the box's minY: 0 to 2 along that edge, 3 and 4 at mid height,
  // 5 to 7 along maxY. Drag code refers to handles by these numbers, so the order must hold.
  const std::array<Vec2, 8> h = boxHandlePoints(box);
  EXPECT_EQ(h[4].x, 50);  // right edge at mid height
  EXPECT_EQ(h[4].y, 30);
  EXPECT_EQ(h[1].x, 30);
  EXPECT_EQ(h[1].y, 20);
  EXPECT_EQ(h[5].x, 10);
  EXPECT_EQ(h[5].y, 40);
  for (const double zoom : {0.25, 2.0, 37.5}) {
    const ViewMapping m = topView({30, 30}, zoom);
    // Growing the box by 16 / zoom millimetres keeps the rotate handles 16 pixels out at any zoom.
    // At zoom 2 that is 8 mm: the corner (50, 40) becomes (58, 48), which moves (440, 280) to
    // (456, 264).
    const std::array<Vec2, 4> rotate = grownBoxCorners(box, 16 / zoom);
    const Vec2 corner = m.project(h[7]), handle10 = m.project(rotate[2]);
    EXPECT_NEAR(handle10.x - corner.x, 16, 1e-9) << zoom;
    EXPECT_NEAR(handle10.y - corner.y, -16, 1e-9) << zoom;  // above on the screen
  }
}

// The line's box is 10..30 by 10..20 and the component's 60..80 by 60..70, so a maxX of 30 or 80
// tells whether the component was counted.
TEST(Handles, ComponentsWidenTheHandleBoxOnlyWhereTheyAreShown) {
  AppStateRef app = test::commandApp(100, 100);
  Relief& relief = test::pickRelief(*app);
  const ComponentRef c = test::commandLeaf(relief, 60, 60, 20, 10);
  const DocObjectPtr line = test::pickLine(*app, {10, 10}, {30, 20});
  line->selected = true;
  selectComponent(*app, c->id, false);
  app->view.drawTool = dtSelect;
  app->settings.showComponents2D = false;
  Rect box = selectionHandleBox(*app, false);
  EXPECT_EQ(box.maxX, 30);
  EXPECT_EQ(box.maxY, 20);
  app->settings.showComponents2D = true;
  box = selectionHandleBox(*app, false);
  EXPECT_EQ(box.minX, 10);
  EXPECT_EQ(box.maxX, 80);
  EXPECT_EQ(box.maxY, 70);
  app->dock.activeFeature = fkCompAlign;  // the page outlines its reference object instead
  EXPECT_EQ(selectionHandleBox(*app, false).maxX, 30);
}

TEST(Handles, FadeLineEndsWinOverTheLineBetween) {
  AppStateRef app = test::commandApp(100, 100);
  app->fadeLine = {true, {10, 10}, {60, 10}};
  const ViewMapping m = topView({50, 50}, 2);  // (10, 10) at (320, 380), (60, 10) at (420, 380)
  EXPECT_EQ(fadeLineHit(*app, m, {320, 380}), -1);  // only on the Fade / Tilt page
  app->dock.activeFeature = fkTiltFade;
  struct Case {
    Vec2 pointer;
    std::int64_t hit;
  };
  // (322, 384) is about 4.5 pixels from the first end and only 4 from the line, yet the end wins.
  // An end still catches at 8 pixels, while the line catches at 5 and no longer at 10.
  for (const Case c : {Case{{322, 384}, 0}, Case{{428, 380}, 1}, Case{{370, 385}, 2},
                       Case{{370, 390}, -1}, Case{{300, 380}, -1}})
    EXPECT_EQ(fadeLineHit(*app, m, c.pointer), c.hit) << c.pointer.x << "," << c.pointer.y;
}

struct PickCase {
  const char* name;
  Vec2 point;
  int expected;  // index into the scene's objects, -1 none
};

TEST(ObjectPick, TopmostVectorWinsThenBitmapsAndHiddenOrLockedNever) {
  AppStateRef app = test::commandApp(200, 100);
  Document& doc = *app->doc;
  std::vector<DocObjectPtr> scene;
  scene.push_back(test::pickLine(*app, {0, 10}, {100, 10}));    // 0: lower, nearer
  scene.push_back(test::pickLine(*app, {0, 12}, {100, 12}));    // 1: drawn later
  scene.push_back(test::pickBitmap(*app, {110, 0}, {40, 40}));  // 2
  scene.push_back(test::pickLine(*app, {110, 20}, {150, 20}));  // 3: over the bitmap
  const LayerPtr locked = addLayer(doc, "Locked");
  locked->locked = true;
  scene.push_back(test::pickLine(*app, {0, 50}, {100, 50}));  // 4: on the locked layer
  // The layer is set after the object was added, so the pick has to look up the lock through the
  // object's current layer id.
  scene.back()->layer = locked->id;
  scene.push_back(test::pickLine(*app, {0, 70}, {100, 70}));  // 5: the other side
  scene.back()->side = 1;
  doc.job.doubleSided = true;
  // At (50, 10.5) object 0 is 0.5 mm away and object 1 is 1.5 mm away. Both are within the
  // tolerance of 2, so drawing order decides and not distance.
  const PickCase cases[] = {
      {"the later of two overlapping vectors", {50, 10.5}, 1},
      {"a vector over a bitmap within the tolerance", {130, 21}, 3},
      {"the bitmap away from the vector", {130, 30}, 2},
      {"nothing on a locked layer", {50, 50}, -1},
      {"nothing of the other side", {50, 70}, -1},
      {"nothing outside everything", {180, 90}, -1},
  };
  for (const PickCase& c : cases) {
    const DocObjectPtr hit = pickObjectAt(*app, c.point, 2);
    EXPECT_EQ(hit, c.expected < 0 ? nullptr : scene[static_cast<std::size_t>(c.expected)])
        << c.name;
  }
  EXPECT_EQ(pickPathAt(*app, {130, 30}, 2), nullptr);  // a bitmap is not a path
  EXPECT_EQ(pickPathAt(*app, {50, 12}, 2), scene[1]);
  // The last argument is a cut-off: 20 mm is beyond 2, so the result is infinity rather than the
  // true distance.
  EXPECT_TRUE(std::isinf(pathDistance(scene[0]->path, {50, 30}, 2)));
  EXPECT_NEAR(pathDistance(scene[0]->path, {50, 11}, 2), 1, 1e-12);
}

TEST(ObjectPick, SelectedClosedObjectsKeepDocumentOrder) {
  AppStateRef app = test::commandApp(100, 100);
  // pickLine builds an open path, so this object is selected like the others but must be left out
  // of the result.
  const DocObjectPtr open = test::pickLine(*app, {0, 0}, {10, 10});
  const DocObjectPtr square = addPathObject(*app->doc, rectPath(20, 20, 10, 10), "Square");
  const DocObjectPtr circle = addPathObject(*app->doc, circlePath({60, 60}, 5), "Circle");
  for (const DocObjectPtr& o : {open, square, circle}) o->selected = true;
  const std::vector<DocObjectPtr> closed = selectedClosedObjects(*app);
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0], square);
  EXPECT_EQ(closed[1], circle);
}

class TextPick : public ::testing::Test {
 protected:
  // The library is rebuilt for each test with a single font folder, so fonts installed elsewhere
  // can't change the text's outlines and carets.
  void SetUp() override { test::useDejaVuFonts(); }
  void TearDown() override { destroyFontLibrary(); }
};

TEST_F(TextPick, ToleranceIsAtLeastAQuarterOfTheTextSize) {
  AppStateRef app = test::commandApp(200, 100);
  const DocObjectPtr text = test::pickText(*app, "iii", 10, {20, 20});
  const TextCaretLayout lines = textObjectCarets(fontLibrary(), text.get());
  ASSERT_FALSE(lines.lines.empty());
  // A quarter of the text size 10 is 2.5 mm.
  EXPECT_GE(textPickTolerance(*text, lines), 2.5);
  // 2.4 mm left of the first caret stop, at mid height: within 2.5 mm whatever the tolerance.
  const CaretStop& first = lines.lines[0][0];
  // Going along upDir lifts the point from the caret's position into the letters' height, so only
  // the sideways distance is tested.
  const Vec2 near = first.position + first.upDir * 3.5 - Vec2{2.4, 0};
  EXPECT_EQ(textHitAt(*app, near, 0.01).object, text);
  // Now 2.4 + 1.5 = 3.9 mm to the left, beyond the tolerance the text size gives.
  EXPECT_EQ(textHitAt(*app, near - Vec2{1.5, 0}, 0.01).object, nullptr);
}

TEST_F(TextPick, TheEditedTextWinsOverATextAboveIt) {
  AppStateRef app = test::commandApp(200, 100);
  const DocObjectPtr below = test::pickText(*app, "AB", 10, {20, 20});
  // Same text at the same anchor, so the two differ only in document order.
  const DocObjectPtr above = test::pickText(*app, "AB", 10, {20, 20});
  const Vec2 p{24, 24};
  EXPECT_EQ(textHitAt(*app, p, 1).object, above);
  // Editing outranks drawing order; otherwise a click meant to move the caret would land in the
  // text on top.
  app->textEditing.textEditId = below->id;
  const TextHit hit = textHitAt(*app, p, 1);
  EXPECT_EQ(hit.object, below);
  EXPECT_EQ(hit.line, 0);
  EXPECT_EQ(textLayout(*app).lines.size(), 1u);
}

}  // namespace
}  // namespace torlen
