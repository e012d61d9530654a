/*
 * Checks dragging the handles of relief components, together with the height and base functions
 * that work on the same components. A drag runs from beginComponentDrag, which records the state
 * at the press, through applyComponentDrag for each live step, to finishComponentDrag or
 * cancelComponentDrag. The cases write the drag's values, such as scale, angle, height factor or
 * base delta, into app->componentDrag between steps instead of moving a pointer. Steps are worked
 * out from the press and not from the step before, and a finished drag leaves one undo step.
 */
#include "commands/tools/components/handle_drags.h"

#include <gtest/gtest.h>

#include <limits>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/files/files.h"
#include "commands/tools/components/transforms.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/relief3d/highlight.h"
#include "gpu/gpu_objects.h"
#include "relief/compose.h"
#include "relief/render/render.h"
#include "state/app_state.h"

namespace torlen {
namespace {

// A clock whose every reading is stepMs later than the last, so each live step seems to take
// stepMs.
double gNow = 0;
double gStepMs = 0;
double syntheticClock() { return gNow += gStepMs; }

// The clock hook is global, so the destructor takes it out even when an assertion leaves the scope
// early. The reading in gNow is never reset, as only differences between readings matter.
struct ClockGuard {
  explicit ClockGuard(double ms) {
    gStepMs = ms;
    setComponentDragClock(&syntheticClock);
  }
  ~ClockGuard() { setComponentDragClock(nullptr); }
};

AppStateRef dragScene() {
  AppStateRef app = test::commandApp(100, 100);
  syncRelief(*app);
  return app;
}

// Returns a copy, because later steps compose the relief again and a reference would show the new
// heights.
std::vector<float> composedCopy(Relief& relief) {
  refreshRelief(relief);
  return relief.composed->data;
}

// The relief composed whole from its components as they stand.
std::vector<float> composedWhole(const Relief& relief) {
  Relief copy = relief;
  // The copied relief would otherwise still point at the grid of the original. Dropping it forces
  // a complete composition that can't lean on, or write to, the one under test.
  copy.composed = nullptr;
  composeRelief(copy);
  return copy.composed->data;
}

TEST(ComponentHandleDrags, SlowStepsCoarsenTheSamplingAndTheReleaseSamplesEveryCell) {
  AppStateRef app = dragScene();
  Relief& relief = *app->relief;
  const ComponentRef c = test::commandLeaf(relief, 20, 20, 30, 30);
  const ComponentRef other = test::commandLeaf(relief, 70, 70, 10, 10);
  composedCopy(relief);
  selectComponent(*app, c->id, false);
  beginComponentDrag(*app, 7, {0, 0}, false, false);
  ComponentDrag& d = app->componentDrag;
  std::vector<std::int64_t> steps;
  {
    ClockGuard clock(25);
    app->reliefRedraw = false;
    for (int i = 0; i < 5; ++i) {
      // Each pass asks for another scale, from 1.2 up to 1.4, so every step has cells to sample
      // again.
      d.scaleX = d.scaleY = 1.2 + 0.05 * i;
      applyComponentDrag(*app, false);
      steps.push_back(d.previewStep);
      // Only the changed cells were composed again, and they agree with a whole composition.
      ASSERT_EQ(composedCopy(relief), composedWhole(relief)) << i;
      // Nothing asks the 3D view for a whole new surface: it uploads the dirty cells only.
      EXPECT_FALSE(relief.dirty);
      EXPECT_FALSE(app->reliefRedraw);
    }
    // The first quick step is measured at 8; the next one halves.
    gStepMs = 3;
    for (const double s : {1.45, 1.5}) {
      d.scaleX = d.scaleY = s;
      applyComponentDrag(*app, false);
      steps.push_back(d.previewStep);
    }
  }
  // Each slow step doubles the sampling distance for the next: 1, 2, 4, 8, and then it stays at 8.
  // The sixth step still uses 8 because the step before it was slow. Being quick itself, it lets
  // the seventh use 4.
  EXPECT_EQ(steps, (std::vector<std::int64_t>{1, 2, 4, 8, 8, 8, 4}));
  // The last live step sampled at 4, so the field is still coarse and the release has to sample it
  // again.
  EXPECT_TRUE(d.coarsePending);
  // The dirty rectangle covers the scaled footprint; the far component is outside it.
  ASSERT_TRUE(d.dirtyRect.valid);
  // The component grows from its corner at 20, and 30 cells x 1.5 = 45 takes it to about 65, short
  // of the other one at 70.
  EXPECT_LT(d.dirtyRect.x1, other->cellX);
  ASSERT_TRUE(app->reliefHighlight.dirtyRect.valid);
  EXPECT_LT(app->reliefHighlight.dirtyRect.x1, other->cellX);

  // The expected result is one full scaling of the grid and mask recorded at the press. It has to
  // be made before the drag is finished, while the drag's items are still at hand, and it works on
  // a copy of the grid so the recorded one stays as it was.
  Component reference = *cloneComponent(*c);
  reference.field = std::make_shared<HeightGrid>(d.items[0].grid);
  reference.mask = d.items[0].mask;
  scaleComponent(reference, 1.5, 1.5);
  finishComponentDrag(*app);
  EXPECT_EQ(c->field->data, reference.field->data);
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 1u);
}

struct Rectangle {
  std::int64_t x, y, w, h;
};
// The upload hook is a plain function and can't carry state, so the rectangles are collected in a
// global that the case clears first.
std::vector<Rectangle> gUploads;
void recordUpload(const GpuTexture&, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                  std::span<const std::byte>) {
  gUploads.push_back({x, y, w, h});
}

TEST(ComponentHandleDrags, ALiveStepPaintsOnlyTheCellsThePressAndTheStepCover) {
  AppStateRef app = dragScene();
  Relief& relief = *app->relief;
  const ComponentRef c = test::commandLeaf(relief, 20, 20, 10, 10);
  composedCopy(relief);
  // The highlight needs a texture of the relief's size to paint into. The uploads go to
  // recordUpload, which keeps the rectangle and ignores the pixels.
  auto texture = std::make_shared<GpuTextureObject>(gbOpenGL);
  texture->width = relief.width;
  texture->height = relief.height;
  app->view3D.reliefHighlight = texture;
  gUploads.clear();
  setTextureRegionUpload(recordUpload);
  selectComponent(*app, c->id, false);
  beginComponentDrag(*app, 7, {0, 0}, false, false);
  ComponentDrag& d = app->componentDrag;
  d.scaleX = d.scaleY = 2;
  applyComponentDrag(*app, false);
  d.scaleX = d.scaleY = 1.5;
  applyComponentDrag(*app, false);
  // The hook is removed before the first assertion, since a failing ASSERT returns at once and
  // would leave it set for later tests.
  setTextureRegionUpload(nullptr);
  // The first step paints the press footprint and the doubled one; the second the doubled one
  // (the last step's cells) and its own, which lies inside it.
  ASSERT_EQ(gUploads.size(), 2u);
  // The component is 10 x 10 at (20, 20). Doubled it covers 20 x 20 from the same corner, and at
  // 1.5 it covers 15 x 15 inside that, so both steps give the same rectangle.
  for (const Rectangle& r : gUploads) {
    EXPECT_EQ(r.x, 20);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.w, 20);
    EXPECT_EQ(r.h, 20);
  }
  // The partial paints must also bring the stored key up to date, or the highlight would count as
  // stale although its cells are right.
  EXPECT_EQ(app->reliefHighlight.key, reliefHighlightKey(*app));
}

// Scaling or rotating a grid and then undoing it by sampling again would leave small errors. The
// exact comparison holds only because a step that amounts to no change puts the press grids back.
TEST(ComponentHandleDrags, ADragBackToTheStartRestoresThePressGrids) {
  AppStateRef app = dragScene();
  Relief& relief = *app->relief;
  const ComponentRef c = test::commandLeaf(relief, 20, 20, 12, 9);
  const std::vector<float> press = c->field->data;
  const std::vector<float> composedAtPress = composedCopy(relief);
  selectComponent(*app, c->id, false);
  for (const std::int64_t handle : {7, 10}) {
    beginComponentDrag(*app, handle, {0, 0}, false, false);
    ComponentDrag& d = app->componentDrag;
    if (handle == 10) {
      d.angle = 30;
      applyComponentDrag(*app, false);
      // Not exactly zero, as a pointer brought back by hand would leave it: an angle this small
      // must count as no rotation.
      d.angle = 1e-10;
    } else {
      d.scaleX = d.scaleY = 2;
      applyComponentDrag(*app, false);
      d.scaleX = d.scaleY = 1;
    }
    applyComponentDrag(*app, false);
    EXPECT_EQ(c->field->data, press) << handle;
    EXPECT_EQ(c->cellX, 20);
    EXPECT_EQ(c->cellY, 20);
    EXPECT_EQ(composedCopy(relief), composedAtPress) << handle;
    // Cancelling ends this drag without an undo step, so the second handle starts from the same
    // press state.
    cancelComponentDrag(*app);
  }
}

TEST(ComponentHeights, HeightsDoubleAndWildFactorsChangeNothing) {
  AppStateRef app = dragScene();
  Relief& relief = *app->relief;
  const ComponentRef a = test::commandLeaf(relief, 10, 10, 6, 6, 2);
  const ComponentRef b = test::commandLeaf(relief, 30, 30, 6, 6, 10);
  ComponentRef group = newComponent(relief, "Group", "group");
  group->children = {a, b};
  relief.components = {group};
  // The component list was replaced directly, so the relief has to be marked dirty before
  // refreshRelief will compose it.
  relief.dirty = true;
  refreshRelief(relief);
  const double height = componentHeights(*app, *a);

  // A factor out of range, a factor of 1 and NaN must all return before anything is recorded. The
  // empty undo list shows that not even a step without effect was added.
  scaleComponentHeights(*app, {a->id}, 1000000, "Resize component height", true, true, false);
  scaleComponentHeights(*app, {a->id}, 1, "Resize component height", true, true, false);
  scaleComponentHeights(*app, {a->id}, std::numeric_limits<double>::quiet_NaN(),
                        "Resize component height", true, true, false);
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
  EXPECT_DOUBLE_EQ(a->zScale, 1);

  scaleComponentHeights(*app, {a->id}, 2, "Resize component height", true, true, false);
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Resize component height");
  EXPECT_DOUBLE_EQ(a->zScale, 2);
  EXPECT_NEAR(componentHeights(*app, *a), 2 * height, 1e-6);
  EXPECT_DOUBLE_EQ(b->zScale, 1);
}

// The highest composed height over c's cells.
float composedTopOver(Relief& relief, const Component& c) {
  refreshRelief(relief);
  // Starting from minus infinity lets a component whose cells are all below zero report its real
  // top. The cells are read at c's offset in the composed grid, row by row, so c has to lie wholly
  // inside it.
  float top = -std::numeric_limits<float>::infinity();
  for (std::int64_t y = 0; y < c.field->h; ++y)
    for (std::int64_t x = 0; x < c.field->w; ++x)
      top = std::max(top, relief.composed->data[static_cast<std::size_t>(
                              (c.cellY + y) * relief.composed->w + c.cellX + x)]);
  return top;
}

// a (top 3.5 x zScale) and b (top 11.5) in one group: a is raised to the group's top.
struct GroupedPair {
  AppStateRef app;
  ComponentRef a, b;
};
// Returns with the relief dirty and not yet composed. composedTopOver refreshes it, so callers
// measure the tops before they change any height.
GroupedPair groupedPair(double zScale) {
  GroupedPair g{dragScene(), nullptr, nullptr};
  Relief& relief = *g.app->relief;
  g.a = test::commandLeaf(relief, 10, 10, 6, 6, 2);
  g.b = test::commandLeaf(relief, 30, 30, 6, 6, 10);
  g.a->zScale = zScale;
  ComponentRef group = newComponent(relief, "Group", "group");
  group->children = {g.a, g.b};
  relief.components = {group};
  relief.dirty = true;
  return g;
}

TEST(ComponentHeights, KeepTopKeepsTheTopOfAScaledComponent) {
  // The doubled heights stay below the group's top, so the component's foot can go down.
  for (const double zScale : {1.0, 1.5}) {
    // With a scale of 1 the top goes from 3.5 to 7, and with 1.5 it goes from 5.25 to 10.5. Both
    // stay under the group's 11.5, so the composed top can remain where it was.
    GroupedPair g = groupedPair(zScale);
    Relief& relief = *g.app->relief;
    const float top = composedTopOver(relief, *g.a);
    const float otherTop = composedTopOver(relief, *g.b);
    const double height = componentHeights(*g.app, *g.a);
    scaleComponentHeights(*g.app, {g.a->id}, 2, "Resize component height", true, true, false);
    EXPECT_NEAR(componentHeights(*g.app, *g.a), 2 * height, 1e-6) << zScale;
    EXPECT_NEAR(composedTopOver(relief, *g.a), top, 1e-4) << zScale;
    EXPECT_NEAR(composedTopOver(relief, *g.b), otherTop, 1e-4) << zScale;
  }
}

TEST(ComponentHandleDrags, AHeightDragLeavesTheUndraggedSiblingsWhereTheyWere) {
  // a grows past the group's top, which rises with it; b keeps its level all the same.
  GroupedPair g = groupedPair(3);
  AppState& app = *g.app;
  Relief& relief = *app.relief;
  const float otherTop = composedTopOver(relief, *g.b);
  selectComponent(app, g.a->id, false);
  beginComponentDrag(app, 8, {0, 0}, false, false);
  // The press top is 3.5 x 3 = 10.5, so the factors give 15.75 and 21, both above b's 11.5. The
  // factors count from the press and don't multiply.
  for (const double factor : {1.5, 2.0}) {
    app.componentDrag.heightFactor = factor;
    applyComponentDrag(app, false);
    EXPECT_NEAR(composedTopOver(relief, *g.b), otherTop, 1e-4) << factor;
  }
  finishComponentDrag(app);
  EXPECT_NEAR(composedTopOver(relief, *g.b), otherTop, 1e-4);
  EXPECT_EQ(app.reliefUndo.modelUndo.size(), 1u);
}

TEST(ComponentHandleDrags, ABaseDragMovesTheTwinsBaseUnlessShiftIsHeld) {
  for (const bool shift : {false, true}) {
    AppStateRef appRef = test::commandApp(100, 100);
    AppState& app = *appRef;
    JobSetup job = app.doc->job;
    job.doubleSided = true;
    setJobSetup(*app.doc, job);
    syncRelief(app);
    app.relief->legacyHeights = true;
    const ComponentRef c = test::commandLeaf(*app.relief, 20, 20, 8, 8, 2);
    // The shared part number is what ties the two components on opposite sides together as twins.
    c->part = app.doc->nextPart++;
    Relief& bottom = *reliefOfSide(app, 1);
    bottom.legacyHeights = true;
    const ComponentRef twin = test::commandLeaf(bottom, 20, 20, 8, 8, 2);
    twin->part = c->part;
    c->baseHeight = 3;
    twin->baseHeight = 1;
    selectComponent(app, c->id, false);
    beginComponentDrag(app, 9, {0, 0}, false, shift);
    ASSERT_EQ(app.componentDrag.twinsFollow, !shift);
    // Steps are taken from the press, so the twin ends at its press base plus the last delta,
    // held at 0.
    for (const double delta : {0.5, 2.0, -2.5}) {
      // Each delta counts from the press: c ends at 3 - 2.5 = 0.5, and the twin at 1 - 2.5 = -1.5,
      // held at 0. Deltas added up would cancel out and leave c at 3. With shift the twin keeps
      // its 1.
      app.componentDrag.baseDelta = delta;
      applyComponentDrag(app, false);
    }
    finishComponentDrag(app);
    EXPECT_DOUBLE_EQ(c->baseHeight, 0.5) << shift;
    EXPECT_DOUBLE_EQ(twin->baseHeight, shift ? 1.0 : 0.0) << shift;
  }
}

TEST(ComponentHandleDrags, ABoxDragResizesTheImportPanelsModelWithoutANewBuild) {
  AppStateRef appRef = dragScene();
  AppState& app = *appRef;
  const ComponentRef c = test::commandLeaf(*app.relief, 20, 20, 8, 8, 2);
  refreshRelief(*app.relief);
  ModelImportSettings& s = app.files.modelImport;
  app.dock.activeFeature = fkImportMesh;
  s.path = "/models/bracket.stl";
  s.preview[0] = c;
  s.fitWidth = 0;  // the panel's "as built" size
  s.builtFitWidth = 40;
  // Equal keys describe an import with nothing left to build, which is the state the drag has to
  // preserve.
  s.appliedKey = s.placementKey = s.requestedKey = buildModelKey(app, s.path);
  ASSERT_TRUE(importIsCurrent(app));

  selectComponent(app, c->id, false);
  beginComponentDrag(app, 7, {0, 0}, false, false);
  app.componentDrag.scaleX = app.componentDrag.scaleY = 1.5;
  applyComponentDrag(app, false);
  finishComponentDrag(app);
  // The chosen width was 0, so the new size comes from the built one: 40 x 1.5 = 60. Both widths
  // and the keys move together, otherwise the panel would see a difference and ask for a new
  // build.
  EXPECT_DOUBLE_EQ(s.fitWidth, 60);
  EXPECT_DOUBLE_EQ(s.builtFitWidth, 60);
  EXPECT_TRUE(importIsCurrent(app));
  EXPECT_EQ(s.requestedKey, s.appliedKey);

  // A height handle, a factor of 1, the other side or a closed panel change no size.
  syncModelImportSize(app, 8, 2);
  syncModelImportSize(app, 3, 1 + 1e-12);
  s.builtSide = 1;
  syncModelImportSize(app, 3, 2);
  // Put back so that the closed panel is the only reason left for the last call to change nothing.
  s.builtSide = 0;
  app.dock.activeFeature = fkNone;
  syncModelImportSize(app, 3, 2);
  EXPECT_DOUBLE_EQ(s.fitWidth, 60);
}

TEST(ComponentHeights, SettingTheBaseClampsAtZeroAndMovesAGroupOnce) {
  AppStateRef app = dragScene();
  Relief& relief = *app->relief;
  const ComponentRef a = test::commandLeaf(relief, 10, 10, 4, 4, 2);
  const ComponentRef b = test::commandLeaf(relief, 30, 30, 4, 4, 2);
  a->baseHeight = 4;
  const std::vector<float> before = a->field->data;
  setComponentBase(*app, *a, -3);
  EXPECT_DOUBLE_EQ(a->baseHeight, 0);
  // The base goes from 4 to 0, so the heights drop by 4. Using the requested -3 unclamped would
  // have dropped them by 7.
  EXPECT_FLOAT_EQ(a->field->data[0], before[0] - 4);
  setComponentBase(*app, *a, std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(a->baseHeight, 0);

  ComponentRef group = newComponent(relief, "Group", "group");
  group->children = {a, b};
  relief.components = {group};
  relief.dirty = true;
  refreshRelief(relief);
  const float a0 = a->field->data[0], b0 = b->field->data[0];
  const double gapA = a->topGap;
  // The group's move is handed on to its children. Each child's heights must rise by 1.5 once, not
  // once for the group and again for its own base.
  setComponentBase(*app, *group, 1.5);
  EXPECT_DOUBLE_EQ(group->baseHeight, 1.5);
  EXPECT_DOUBLE_EQ(a->baseHeight, 1.5);
  EXPECT_DOUBLE_EQ(b->baseHeight, 1.5);
  EXPECT_FLOAT_EQ(a->field->data[0], a0 + 1.5f);
  EXPECT_FLOAT_EQ(b->field->data[0], b0 + 1.5f);
  EXPECT_DOUBLE_EQ(a->topGap, gapA);  // only the group's own gap would change
}

TEST(ComponentHandleDrags, ABaseDragBelowZeroStopsAtZeroWithOneUndoStep) {
  AppStateRef app = dragScene();
  Relief& relief = *app->relief;
  const ComponentRef c = test::commandLeaf(relief, 20, 20, 8, 8, 2);
  c->baseHeight = 4;
  selectComponent(*app, c->id, false);
  beginComponentDrag(*app, 9, {0, 0}, false, false);
  ComponentDrag& d = app->componentDrag;
  // The first delta gives 4 - 2 = 2. The second would give -6 and is held at 0, and the readout
  // must show the held value too.
  for (const double delta : {-2.0, -10.0}) {
    d.baseDelta = delta;
    applyComponentDrag(*app, false);
  }
  EXPECT_DOUBLE_EQ(c->baseHeight, 0);
  EXPECT_DOUBLE_EQ(d.baseReadout, 0);
  finishComponentDrag(*app);
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 1u);
}

}  // namespace
}  // namespace torlen
