/*
 * Drives the fillet tool without drawing anything: it finds a corner or fillet arc near a point,
 * previews the change and carries it out. The tests place shapes in a new document, set the kind
 * and size in the tool state, then pass a point and a reach to the call under test. Hovering and
 * clicking read the same settings and refuse the same sizes, but only a successful click alters
 * the path, and it records one undo step. A refused click leaves outline and step count as they
 * were.
 */
#include "commands/tools/corners/corners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/command_fixtures.h"
#include "document/object_edit.h"
#include "document/undo.h"
#include "geometry/edit/edit.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

// Adding a shape records no undo step, so steps() counts only what the clicks did. The pointer
// from add() stays on the same object through an edit, so a test can read the changed path from
// it.
struct CornerScene {
  AppStateRef app = test::commandApp(300, 200);
  CornerScene() { app->view.drawTool = dtFillet; }
  DocObjectPtr add(const Path& path) { return addPathObject(*app->doc, path, "Vector"); }
  FilletToolState& tool() { return app->interactiveTools.fillet; }
  std::int64_t steps() const { return static_cast<std::int64_t>(app->doc->undoSteps.size()); }
};

// Three rules apply in order: a real corner within reach beats a straight vertex, then the smaller
// distance wins, then the object added later.
TEST(PickCorner, TakesTheNearestCornerTheLaterOnATieAndFilletArcsOnlyForRound) {
  CornerScene scene;
  // Two squares sharing the corner (20, 0); a straight-through vertex at (5, 0) of the first.
  const DocObjectPtr a = scene.add(
      pathFromPoints(std::vector<Vec2>{{0, 0}, {5, 0}, {20, 0}, {20, 20}, {0, 20}}, true));
  // Vertex 0 here coincides with vertex 2 of the first square, so both are exactly 0.5 from the
  // probe (20, 0.5) and only the order of the objects can decide.
  const DocObjectPtr b = scene.add(rectPath(20, 0, 20, 20));
  // A rounded rectangle: its corner arcs are fillets.
  const DocObjectPtr rounded = scene.add(roundedRectPath(100, 0, 40, 40, 5));
  struct Case {
    Vec2 point;
    double radius;
    CornerKind kind;
    DocObjectPtr object;
    std::int64_t vertex, segment;
  };
  // At (3, 0.2) with reach 4 the straight vertex (5, 0) is about 2.0 away and the corner (0, 0)
  // about 3.0, yet vertex 0 is expected. At (5, 0.2) with reach 2 no corner competes, so the
  // straight vertex is returned. A vertex hit leaves segment at -1; a miss leaves both indices at
  // -1.
  const Case cases[] = {
      {{20, 0.5}, 2, ckRound, b, 0, -1},  // equal distance: the later object
      {{1, 2}, 25, ckRound, a, 0, -1},    // the nearest of several within reach
      {{5, 0.2}, 2, ckRound, a, 1, -1},   // straight on: the kernel will refuse it
      {{3, 0.2}, 4, ckRound, a, 0, -1},   // a corner beats a nearer straight vertex
      {{0.5, 0.5}, 2, ckChamfer, a, 0, -1}, {{50, 50}, 2, ckRound, nullptr, -1, -1},
  };
  for (const Case& c : cases) {
    scene.tool().cornerKind = c.kind;
    const CornerTarget t = pickCorner(*scene.app, c.point, c.radius);
    EXPECT_EQ(t.object, c.object) << c.point.x << "," << c.point.y;
    EXPECT_EQ(t.vertex, c.vertex) << c.point.x << "," << c.point.y;
    EXPECT_EQ(t.segment, c.segment) << c.point.x << "," << c.point.y;
  }
  // The middle of the lower-right fillet arc, well away from its end vertices.
  const Vec2 onArc = Vec2{135, 5} + 5 * Vec2{std::sqrt(0.5), -std::sqrt(0.5)};
  scene.tool().cornerKind = ckRound;
  // The point is about (138.54, 1.46), some 3.8 from either end of the arc, so a reach of 1 finds
  // no vertex and the hit must come from the segment itself.
  const CornerTarget arc = pickCorner(*scene.app, onArc, 1);
  ASSERT_EQ(arc.object, rounded);
  EXPECT_EQ(arc.vertex, -1);
  EXPECT_TRUE(isFilletArc(rounded->path, arc.segment));
  scene.tool().cornerKind = ckChamfer;
  EXPECT_EQ(pickCorner(*scene.app, onArc, 1).object, nullptr);
  // With no target the hover must hold object 0 and an empty preview, not the arc that a round
  // fillet would have found here.
  updateCornerHover(*scene.app, onArc, 1);
  EXPECT_EQ(scene.tool().hoverObjectId, 0);
  EXPECT_TRUE(scene.tool().hoverPreview.verts.empty());
}

TEST(UpdateCornerHover, PreviewsTheChangeOrGivesTheKernelsReason) {
  struct Case {
    const char* name;
    CornerKind kind;
    double size;
    Vec2 point;
    const char* message;  // "" for a preview
    bool fits;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The flag fits is true only when the size had to be reduced. NaN has its own rows because every
  // ordered comparison with it is false, so a plain test for size <= 0 would let it through.
  const Case cases[] = {
      {"a fillet that fits", ckRound, 3, {0.5, 0.5}, "", false},
      {"a fillet too big is shrunk", ckRound, 50, {0.5, 0.5}, "", true},
      {"a straight vertex", ckRound, 3, {10, 0.2}, "Not a corner", false},
      {"a radius of 0", ckRound, 0, {0.5, 0.5}, "The size must be more than 0", false},
      {"a radius that is no number",
       ckRound,
       nan,
       {0.5, 0.5},
       "The size must be more than 0",
       false},
      {"a cutter that is no number",
       ckDogBone,
       nan,
       {0.5, 0.5},
       "The size must be more than 0",
       false},
      {"a chamfer size that is no number",
       ckChamfer,
       nan,
       {0.5, 0.5},
       "The size must be more than 0",
       false},
  };
  for (const Case& c : cases) {
    CornerScene scene;
    // The extra vertex (10, 0) leaves the corner (0, 0) with an edge of only 10 mm. A fillet in a
    // right angle uses up its radius along both edges, so the requested 50 comes down to 10. The
    // same vertex is the straight one to be refused.
    const DocObjectPtr square = scene.add(
        pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {20, 0}, {20, 20}, {0, 20}}, true));
    FilletToolState& tool = scene.tool();
    tool.cornerKind = c.kind;
    tool.filletRadius = tool.chamferSize = c.size;
    tool.cutterDiameter = 2 * c.size;
    updateCornerHover(*scene.app, c.point, 2);
    // A refused change keeps its object as the hover target; the message is set and only the
    // preview stays empty.
    EXPECT_EQ(tool.hoverObjectId, square->id) << c.name;
    EXPECT_EQ(tool.hoverMessage, c.message) << c.name;
    EXPECT_EQ(tool.hoverFits, c.fits) << c.name;
    EXPECT_EQ(tool.hoverPreview.verts.empty(), *c.message != 0) << c.name;
    if (*c.message == 0) {
      EXPECT_GT(tool.hoverPreview.verts.size(), square->path.verts.size()) << c.name;
      EXPECT_NEAR(tool.hoverSize, c.fits ? 10 : c.size, 1e-6) << c.name;
    }
  }
}

TEST(ClickCorner, ChangesTheCornerWithOneStepAndTheMessagesSay) {
  struct Case {
    CornerKind kind;
    double size;
    const char* label;
    const char* status;
  };
  // The corner's shorter edge is 10 mm, which is why 50 becomes 10. The bone kinds take a cutter
  // diameter, twice the size given here, so 1.25 reads as 2.5 mm.
  const Case cases[] = {
      {ckRound, 3, "Round fillet", "Fillet of radius 3 mm"},
      {ckRound, 50, "Round fillet", "Fillet of radius 10 mm (as big as fits there)"},
      {ckChamfer, 2.5, "Chamfer", "Chamfer of 2.5 mm"},
      {ckDogBone, 3, "Dog-bone", "Dog-bone for a 6 mm cutter"},
      {ckTBone, 1.25, "T-bone", "T-bone for a 2.5 mm cutter"},
  };
  for (const Case& c : cases) {
    CornerScene scene;
    const DocObjectPtr square = scene.add(rectPath(0, 0, 20, 10));
    FilletToolState& tool = scene.tool();
    tool.cornerKind = c.kind;
    tool.filletRadius = tool.chamferSize = c.size;
    tool.cutterDiameter = 2 * c.size;
    // Acts as an earlier hover, so that the check for 0 after the click shows it was cleared.
    tool.hoverObjectId = square->id;
    const Path before = square->path;
    EXPECT_TRUE(clickCorner(*scene.app, {19.5, 9.5}, 2)) << c.label;
    EXPECT_EQ(scene.app->statusMessage, c.status);
    EXPECT_EQ(scene.steps(), 1) << c.label;
    EXPECT_EQ(undoLabel(*scene.app->doc), c.label);
    EXPECT_EQ(tool.filletCount, 1) << c.label;
    EXPECT_EQ(tool.hoverObjectId, 0) << c.label;
    EXPECT_GT(square->path.verts.size(), before.verts.size()) << c.label;
    EXPECT_TRUE(scene.app->doc->changed);
  }
}

TEST(ClickCorner, RefusalsChangeNothingAndAFilletComesOutAgain) {
  CornerScene scene;
  const DocObjectPtr line =
      scene.add(pathFromPoints(std::vector<Vec2>{{0, 50}, {10, 50}, {20, 50}}, false));
  const Path straight = line->path;
  // The middle vertex is straight and both ends are about 10 mm away, beyond the reach of 2.
  EXPECT_FALSE(clickCorner(*scene.app, {10, 50.5}, 2));  // no corner at all
  EXPECT_EQ(scene.steps(), 0);
  const DocObjectPtr square = scene.add(rectPath(0, 0, 20, 10));
  scene.tool().filletRadius = 0;
  EXPECT_FALSE(clickCorner(*scene.app, {0.5, 0.5}, 2));
  EXPECT_EQ(scene.app->statusMessage, "The size must be more than 0");
  EXPECT_EQ(scene.steps(), 0);
  EXPECT_EQ(square->path.verts.size(), 4u);
  scene.tool().filletRadius = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(clickCorner(*scene.app, {0.5, 0.5}, 2));
  EXPECT_EQ(scene.app->statusMessage, "The size must be more than 0");
  EXPECT_EQ(scene.steps(), 0);

  scene.tool().filletRadius = 4;
  ASSERT_TRUE(clickCorner(*scene.app, {0.5, 0.5}, 2));
  // The arc's middle, 4 mm from its centre (4, 4), away from its end vertices.
  const Vec2 onArc = Vec2{4, 4} - 4 * Vec2{std::sqrt(0.5), std::sqrt(0.5)};
  // The point is about (1.17, 1.17), some 3.06 from both arc ends, so a reach of 1 meets only the
  // arc. The corner index is then -1.
  updateCornerHover(*scene.app, onArc, 1);
  EXPECT_EQ(scene.tool().hoverCorner, -1);
  // Three vertices are fewer than the sharp square's four, so this preview is not the whole
  // outline as it is for a new fillet.
  ASSERT_EQ(scene.tool().hoverPreview.verts.size(), 3u);
  EXPECT_NEAR(scene.tool().hoverCornerPoint.x, 0, 1e-9);
  EXPECT_NEAR(scene.tool().hoverCornerPoint.y, 0, 1e-9);
  for (const CornerKind other : {ckChamfer, ckDogBone, ckTBone}) {
    scene.tool().cornerKind = other;
    EXPECT_FALSE(clickCorner(*scene.app, onArc, 1)) << cornerKindName(other);
  }
  scene.tool().cornerKind = ckRound;
  ASSERT_TRUE(clickCorner(*scene.app, onArc, 1));
  EXPECT_EQ(scene.app->statusMessage, "Fillet taken out: the corner is sharp again");
  EXPECT_EQ(undoLabel(*scene.app->doc), "Take out fillet");
  // One step for making the fillet and one for taking it out; the three refused kinds in between
  // added none.
  EXPECT_EQ(scene.steps(), 2);
  ASSERT_EQ(square->path.verts.size(), 4u);
  EXPECT_EQ(line->path.verts.size(), straight.verts.size());
}

}  // namespace
}  // namespace torlen
