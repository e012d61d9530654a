/*
 * Checks the live previews of fade, tilt, smooth and reduce height, which replace the heights of
 * the selected components while a dialog is open. A test fills app.toolForms, the fade line and
 * the selection, calls an update function and reads the component's grid; a revert function puts
 * the original back and an apply function keeps the result. The rule behind most checks is that a
 * new preview starts from the saved original, not from the heights on show. Expected values come
 * from numpy for the ramps and from the relief functions for smooth and reduce height.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../command_fixtures.h"
#include "commands/components/components.h"
#include "commands/components/fade_tilt.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "relief/edit/edit.h"
#include "relief/grid_ops.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

// A job of 0.1 mm cells; flat components of 10 mm are added and selected.
struct LiveFixture {
  AppStateRef appRef = test::commandApp(60, 60, rsLow);
  AppState& app = *appRef;
  // flat() dereferences app.relief, so the relief is synchronised before a test can add a
  // component.
  LiveFixture() { syncRelief(app); }
  ComponentRef flat(std::int64_t cx, std::int64_t cy, std::int64_t w, std::int64_t h) {
    ComponentRef c = test::commandLeaf(*app.relief, cx, cy, w, h);
    std::fill(c->field->data.begin(), c->field->data.end(), 10.0f);
    // Ids accumulate, so calling flat() twice selects both components; the primary is the one
    // added last.
    app.componentSelection.ids.push_back(c->id);
    app.componentSelection.primary = c->id;
    return c;
  }
  // Only fills in the dialog's values; nothing changes in the model until updateFadeTiltPreview is
  // called. The strength is in percent and the points are in job coordinates.
  void fade(double strength, bool smooth, bool tilt, Vec2 start, Vec2 end) {
    app.toolForms.fadeAmount = strength;
    app.toolForms.fadeSmoothBlend = smooth;
    app.toolForms.fadeTiltMode = tilt ? 1 : 0;
    app.fadeLine.exists = true;
    app.fadeLine.start = start;
    app.fadeLine.end = end;
  }
};

// Lists x, y and height per cell, taken at the cell's centre: column 40 with 0.1 mm cells lies
// 4.05 mm from the relief's origin. The ramps are evaluated at centres, so leaving out the half
// cell would show up as an error.
nlohmann::json cellsOf(const Relief& r, const std::vector<ComponentRef>& list) {
  nlohmann::json cells = nlohmann::json::array();
  for (const ComponentRef& c : list) {
    for (std::int64_t y = 0; y < c->field->h; ++y)
      for (std::int64_t x = 0; x < c->field->w; ++x)
        cells.push_back({(static_cast<double>(x + c->cellX) + 0.5) * r.cell + r.ox,
                         (static_cast<double>(y + c->cellY) + 0.5) * r.cell + r.oy,
                         c->field->data[static_cast<std::size_t>(x + y * c->field->w)]});
  }
  return cells;
}

TEST(FadeTiltPreview, FadeFollowsTheRampAsNumpyComputesIt) {
  for (const bool smooth : {false, true}) {
    LiveFixture f;
    const ComponentRef c = f.flat(40, 50, 120, 80);
    const Relief& r = *f.app.relief;
    // The component spans 4 to 16 mm by 5 to 13 mm from the origin, so some cells lie before the
    // start of the line and some beyond its end. That exercises the clamp to 0 and 1. At t = 0.25
    // the height is 7.5 on the straight ramp, and 8.4375 on the smooth one, where t becomes
    // 0.15625.
    const Vec2 s{r.ox + 5, r.oy + 6}, e{r.ox + 15, r.oy + 12};
    f.fade(100, smooth, false, s, e);
    updateFadeTiltPreview(f.app);
    const nlohmann::json out = test::runCommandOracle(
        R"(
import json, sys
import numpy as np
d = json.load(open(sys.argv[1]))
c = np.array(d["cells"]); s = np.array(d["s"]); e = np.array(d["e"])
v = e - s
t = np.clip(((c[:, :2] - s) @ v) / (v @ v), 0, 1)
if d["smooth"]: t = t * t * (3 - 2 * t)
print(json.dumps(float(np.max(np.abs(c[:, 2] - (1 - t) * 10)))))
)",
        {{"cells", cellsOf(r, {c})}, {"s", {s.x, s.y}}, {"e", {e.x, e.y}}, {"smooth", smooth}});
    EXPECT_LT(out.get<double>(), 1e-6) << smooth;
  }
}

TEST(FadeTiltPreview, TiltLowersSideBySideComponentsAsOnePlane) {
  LiveFixture f;
  const ComponentRef a = f.flat(40, 50, 60, 80);
  // Starts at column 100, directly after the last column of a, so a separate tilt for each would
  // show as a step at the seam.
  const ComponentRef b = f.flat(100, 50, 70, 80);
  const Relief& r = *f.app.relief;
  // Both ends lie outside the components, so all cells are on the sloping stretch and one plane
  // can describe them.
  const Vec2 s{r.ox + 3, r.oy + 4}, e{r.ox + 18, r.oy + 14};
  f.fade(50, false, true, s, e);
  updateFadeTiltPreview(f.app);
  // Half of the 10 mm height. The oracle fits a plane to the cells of both components, then checks
  // the largest deviation from it and the drop between the two ends of the line.
  EXPECT_NEAR(fadeTiltDepth(f.app), 5, 1e-9);
  const nlohmann::json out =
      test::runCommandOracle(R"(
import json, sys
import numpy as np
d = json.load(open(sys.argv[1]))
c = np.array(d["cells"]); s = np.array(d["s"]); e = np.array(d["e"])
A = np.column_stack([c[:, 0], c[:, 1], np.ones(len(c))])
k, *_ = np.linalg.lstsq(A, c[:, 2], rcond=None)
fit = float(np.max(np.abs(A @ k - c[:, 2])))
drop = float((np.array([s[0], s[1], 1]) - np.array([e[0], e[1], 1])) @ k)
print(json.dumps([fit, drop]))
)",
                             {{"cells", cellsOf(r, {a, b})}, {"s", {s.x, s.y}}, {"e", {e.x, e.y}}});
  EXPECT_LT(out[0].get<double>(), 1e-6);
  EXPECT_NEAR(out[1].get<double>(), 5, 1e-6);
}

TEST(FadeTiltPreview, AShortLineOrAStrengthThatIsNotANumberChangesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double strength;
    bool tilt;
    double length;
  };
  // Only one input is bad per case: a usable strength with a line of 5e-7 mm, or a 10 mm line with
  // a strength that is not a number.
  for (const Case& k :
       {Case{80, false, 5e-7}, Case{80, true, 5e-7}, Case{nan, false, 10}, Case{nan, true, 10}}) {
    LiveFixture f;
    const ComponentRef c = f.flat(40, 50, 60, 40);
    c->baseHeight = 2;
    const Vec2 s{f.app.relief->ox + 5, f.app.relief->oy + 6};
    f.fade(k.strength, true, k.tilt, s, {s.x + k.length, s.y});
    updateFadeTiltPreview(f.app);
    EXPECT_EQ(c->field->data, std::vector<float>(c->field->data.size(), 10.0f));
    EXPECT_EQ(c->baseHeight, 2);
  }
}

TEST(FadeTiltPreview, RecomputesWhenAComponentMovesByACellAndNotOtherwise) {
  LiveFixture f;
  const ComponentRef c = f.flat(40, 50, 60, 40);
  f.fade(60, false, false, {f.app.relief->ox + 5, 0}, {f.app.relief->ox + 10, 0});
  updateFadeTiltPreview(f.app);
  // Keeping a reference to the shown grid means a recomputed one must have another address, so
  // equal pointers prove that nothing was recomputed.
  const HeightGridRef shown = c->field;
  updateFadeTiltPreview(f.app);
  EXPECT_EQ(c->field, shown);
  // Column 40 becomes 41, which is the index used for the expected grid. The heights are the same,
  // so only the position can trigger the new preview.
  shiftComponent(*c, 1, 0);
  updateFadeTiltPreview(f.app);
  EXPECT_NE(c->field, shown);
  // The moved component fades from its original, not from the last preview.
  const HeightGridRef expected = fadeGrid(*f.app.componentDialogs.fadeTilt.saved[0].field, {},
                                          {(41 + 0.5) * f.app.relief->cell + f.app.relief->ox,
                                           (50 + 0.5) * f.app.relief->cell + f.app.relief->oy},
                                          f.app.fadeLine.start, f.app.fadeLine.end, 0.6, 0);
  EXPECT_EQ(c->field->data, expected->data);
}

// Components whose cell box no relief grid could hold are tilted one by one, as alone.
TEST(FadeTiltPreview, ComponentsFarApartTiltAloneWithoutAHugeBuffer) {
  LiveFixture f;
  const ComponentRef a = f.flat(40, 50, 30, 20);
  const ComponentRef b = f.flat(40, 50, 30, 20);
  // One buffer around both would be about 2,000,000,030 by 20 cells, some 40 billion heights.
  shiftComponent(*b, 2000000000, 0);
  const Relief& r = *f.app.relief;
  // The line runs along y only, so the ramp does not depend on x and the distant component is
  // tilted as well.
  f.fade(50, false, true, {r.ox + 4, r.oy + 5}, {r.ox + 4, r.oy + 8});
  updateFadeTiltPreview(f.app);
  const ComponentPreview& preview = f.app.componentDialogs.fadeTilt;
  ASSERT_EQ(preview.ids.size(), 2u);
  // ids and saved run in parallel. The expected tilt is computed from saved[i], because the
  // component itself already shows the tilted heights.
  for (std::size_t i = 0; i < 2; ++i) {
    const ComponentRef c = findComponent(r, preview.ids[i]);
    const HeightGridRef alone =
        tiltGridAlone(*preview.saved[i].field, {},
                      {(static_cast<double>(c->cellX) + 0.5) * r.cell + r.ox,
                       (static_cast<double>(c->cellY) + 0.5) * r.cell + r.oy},
                      f.app.fadeLine.start, f.app.fadeLine.end, 5, 0, 1);
    EXPECT_EQ(c->field->data, alone->data) << i;
  }
}

TEST(FadeTiltPreview, TheLineStartsAtTheBoxCentreAndAnotherSelectionPutsTheOldBack) {
  LiveFixture f;
  // 400 cells of 0.1 mm make the box 40 mm high, which gives the 2 mm by which the line's end
  // passes the lower edge.
  const ComponentRef a = f.flat(40, 50, 60, 400);
  const HeightGridRef original = a->field;
  resetFadeTiltLine(f.app);
  ComponentBox box;
  computeComponentBox(f.app, box);
  ASSERT_TRUE(f.app.fadeLine.exists);
  EXPECT_NEAR(f.app.fadeLine.start.x, (box.minX + box.maxX) / 2, 1e-9);
  EXPECT_NEAR(f.app.fadeLine.start.y, (box.minY + box.maxY) / 2, 1e-9);
  EXPECT_NEAR(f.app.fadeLine.end.y, box.minY - 2, 1e-9);  // 5 % of 40 mm

  f.app.toolForms.fadeAmount = 70;
  updateFadeTiltPreview(f.app);
  EXPECT_NE(a->field, original);
  // Cleared before flat() adds b, otherwise both components would be selected and a would rightly
  // keep its preview.
  f.app.componentSelection.ids.clear();
  const ComponentRef b = f.flat(200, 50, 30, 30);
  updateFadeTiltPreview(f.app);
  EXPECT_EQ(a->field, original);
  EXPECT_EQ(f.app.componentDialogs.fadeTilt.ids, std::vector<std::int64_t>{b->id});
}

TEST(LivePreviews, SmoothAlwaysStartsFromTheOriginal) {
  LiveFixture f;
  const ComponentRef c = f.flat(40, 50, 60, 40);
  // An uneven surface (0, 4, 8, 1, 5 and so on), since smoothing a flat one would hide a wrong
  // radius or a repeated pass.
  for (std::size_t i = 0; i < c->field->data.size(); ++i)
    c->field->data[i] = static_cast<float>((i * 37) % 11);
  const ComponentRef original = cloneComponent(*c);
  f.app.toolForms.smoothKeepOutline = true;
  // Compares the preview with one smoothing pass over a fresh clone of the original. A radius of 0
  // stands for a strength too low to change anything, so the clone is left as it is.
  const auto expectSmoothed = [&](double strength, double radius) {
    f.app.toolForms.smoothStrength = strength;
    updateSmoothPreview(f.app);
    const ComponentRef reference = cloneComponent(*original);
    if (radius > 0) smoothComponent(*reference, radius, 1);
    EXPECT_EQ(c->field->data, reference->field->data) << strength;
  };
  expectSmoothed(5, 0);
  expectSmoothed(50, 3);
  expectSmoothed(100, 12);
  // Going back from 100 to 50 must give the same heights as the first time; smoothing on top of
  // the shown result would not.
  expectSmoothed(50, 3);

  // A component changed by another command is taken as a new original.
  c->field = std::make_shared<HeightGrid>(*original->field);
  // Raises or lowers the first 100 heights to 4, the first row and 40 cells of the second, in a
  // grid that is neither the saved original nor the one on show.
  std::fill(c->field->data.begin(), c->field->data.begin() + 100, 4.0f);
  const ComponentRef changed = cloneComponent(*c);
  f.app.toolForms.smoothStrength = 70;
  updateSmoothPreview(f.app);
  const ComponentRef reference = cloneComponent(*changed);
  smoothComponent(*reference, smoothRadius(70), 1);
  EXPECT_EQ(c->field->data, reference->field->data);

  // Reverting returns to the heights after the other change, not to those from before the first
  // preview.
  revertSmoothPreview(f.app);
  EXPECT_EQ(c->field->data, changed->field->data);
}

TEST(LivePreviews, ReduceHeightLowersTheOriginalOverItsBlurredBase) {
  LiveFixture f;
  const ComponentRef c = f.flat(40, 50, 60, 40);
  for (std::size_t i = 0; i < c->field->data.size(); ++i)
    c->field->data[i] = 3 + static_cast<float>((i * 13) % 7);
  // A base height above zero shows that the preview scales it too, by the same factor as the
  // heights.
  c->baseHeight = 2;
  const HeightGrid original = *c->field;
  f.app.toolForms.reduceKeepDetail = 0.5;
  // The repeated 70 has to match the first one, although the 40 % preview came between them.
  for (const double percent : {70.0, 40.0, 70.0}) {
    f.app.toolForms.reduceHeightPercent = percent;
    updateReduceHeightPreview(f.app);
    HeightGrid base = original;
    // The detail size is in millimetres and the blur works in cells: 0.5 mm is 5 cells of 0.1 mm.
    blurHeightGrid(base, 0.5 / f.app.relief->cell, {});
    const ReducedHeights expected = reduceHeightGrid(original, base, {}, percent / 100);
    EXPECT_EQ(c->field->data, expected.grid->data) << percent;
    EXPECT_DOUBLE_EQ(c->baseHeight, expected.factor * 2);
  }
  // Still 9, the highest original sample (3 + 6), while the preview shows 70 %; the base height of
  // 2 is not counted in.
  EXPECT_NEAR(reduceHeightMaxTop(f.app), 9, 1e-6);
}

TEST(LivePreviews, ClosingPutsBackTheSavedProjectAndApplyCountsInWords) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  app.componentSelection.ids = {ids.componentGroup};
  app.componentSelection.primary = ids.componentGroup;
  // The dump is compared once, after three previews were shown and reverted in turn, so a trace
  // left by one of them is enough to fail.
  const std::string before = test::undoTableJson(app).dump();
  app.toolForms.smoothStrength = 80;
  updateSmoothPreview(app);
  revertSmoothPreview(app);
  app.toolForms.reduceHeightPercent = 30;
  app.toolForms.reduceKeepDetail = 1;
  updateReduceHeightPreview(app);
  revertReduceHeightPreview(app);
  app.toolForms.fadeAmount = 90;
  app.toolForms.fadeTiltMode = 1;
  updateFadeTiltPreview(app);
  revertFadeTiltPreview(app);
  EXPECT_EQ(test::undoTableJson(app).dump(), before);
  EXPECT_TRUE(app.reliefUndo.modelUndo.empty());

  app.componentSelection.ids = {ids.part};
  app.componentSelection.primary = ids.part;
  app.toolForms.smoothStrength = 40;
  ASSERT_TRUE(applySmooth(app, false));
  EXPECT_EQ(app.statusMessage, "Smoothed 1 component");
  // One group id is selected, yet the message counts the 2 components lowered through it.
  app.componentSelection.ids = {ids.componentGroup};
  app.componentSelection.primary = ids.componentGroup;
  app.toolForms.reduceHeightPercent = 70;
  ASSERT_TRUE(applyReduceHeight(app));
  EXPECT_EQ(app.statusMessage, "Lowered 2 components to 70 % of their height");
  app.componentSelection.ids.clear();
  app.componentSelection.primary = 0;
  EXPECT_FALSE(applySmooth(app, false));
  EXPECT_EQ(app.statusMessage, "Select the components to smooth");
}

}  // namespace
}  // namespace torlen
