/*
 * Drives the tool that lowers a relief model until it fits its material, through the values a
 * dialog would hold in app.fitModel. A one-sided test opens the tool with beginFitModel, sets the
 * share and the zero plane, shows them with updateFitPreview or goes straight to applyFitModel,
 * and may close with leaveFitModel. The preview works on the live component, so the tests watch
 * its grid and the model undo list to tell a passing preview from a lasting change. On a two-sided
 * job partFits lists the parts to scale, and its numbers are compared with a Python oracle.
 */
#include "commands/components/fit_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/relief3d/model_measures.h"
#include "relief/compose.h"
#include "state/app/app.h"
#include "toolpaths/toolpath.h"

namespace torlen {
namespace {

// A 10 mm material holding a 16 mm part of detail over a ramp, opened in the Fit Model tool.
struct FitFixture {
  // Must stay declared before app, which is a reference into the object it owns; members are
  // initialised in declaration order.
  AppStateRef appRef = test::commandApp(100, 80, rsLow, 10);
  AppState& app = *appRef;
  ComponentRef part;
  // A copy of the samples, not a second reference to the grid, so it also exposes a grid that was
  // written in place.
  std::vector<float> heights;

  FitFixture() {
    syncRelief(app);
    part = test::commandLeaf(*app.relief, 4, 4, 20, 12);
    // Samples are stored row by row, 20 to a row. The lowest is 8 at the first cell and the
    // highest is at x = 19 in an even row: 8 + 5.7 + 2 = 15.7 mm, well above the 10 mm material.
    for (std::int64_t y = 0; y < 12; ++y)
      for (std::int64_t x = 0; x < 20; ++x)
        part->field->data[static_cast<std::size_t>(y * 20 + x)] =
            static_cast<float>(8 + 0.3 * static_cast<double>(x) + ((x + y) % 2 ? 2.0 : 0.0));
    // Taken after the fill and before the tool opens, so it is the baseline for the checks on
    // restored heights.
    heights = part->field->data;
    markReliefChanged(app);
    refreshRelief(*app.relief);
    beginFitModel(app);
  }
  // Looks the part up by id, so the reading comes from the component the relief holds now,
  // whichever object that is.
  double highest() const {
    return *std::ranges::max_element(findComponent(*app.relief, part->id)->field->data);
  }
};

TEST(FitModel, NothingToChangeAtTheFullShareWithThePlaneUntouched) {
  FitFixture f;
  // The count is compared with itself rather than with zero: a refused Apply must add no undo
  // step, whatever the setup left behind.
  const std::size_t steps = f.app.reliefUndo.modelUndo.size();
  EXPECT_FALSE(applyFitModel(f.app));
  EXPECT_EQ(statusLineText(f.app), "Nothing to change: move the slider first");
  EXPECT_EQ(f.app.reliefUndo.modelUndo.size(), steps);
  EXPECT_EQ(f.part->field->data, f.heights);
}

// The preview lowers the part to at most the share of its highest point; back at 100 % the very
// grid it had comes back, not a recomputed one; closing puts back the grid and the zero plane.
TEST(FitModel, ThePreviewFollowsTheShareAndClosingPutsTheModelBack) {
  FitFixture f;
  AppState& app = f.app;
  // This extra reference keeps the grid alive, so the pointer comparisons below cannot be fooled
  // by a new grid reusing its address.
  const HeightGridRef original = f.part->field;
  const double plane = currentPlaneHeight(app);
  const double top = f.highest();
  app.fitModel.fitPercent = 50;
  updateFitPreview(app);
  EXPECT_NE(f.part->field, original);
  // The limit is 7.85 mm for a 15.7 mm top; the small allowance covers heights stored as float.
  EXPECT_LE(f.highest(), top * 0.5 + 1e-4);
  EXPECT_EQ(original->data, f.heights) << "the stored grid is never changed";

  app.fitModel.fitPercent = 100;
  updateFitPreview(app);
  EXPECT_EQ(f.part->field, original);

  app.fitModel.fitPercent = 40;
  // The plane moves together with the share here, so closing has two changes to take back. The
  // shift is measured from the plane the tool opened with, hence 1.5 and not the absolute height.
  app.fitModel.fitPlane = plane + 1.5;
  updateFitPreview(app);
  EXPECT_NEAR(currentPlaneHeight(app), plane + 1.5, 1e-9);
  EXPECT_NEAR(fitPlaneShift(app), 1.5, 1e-9);
  leaveFitModel(app);
  EXPECT_EQ(f.part->field, original);
  EXPECT_NEAR(currentPlaneHeight(app), plane, 1e-9);
  EXPECT_FALSE(app.fitModel.active);
  EXPECT_EQ(app.reliefUndo.modelUndo.size(), 0u);
}

TEST(FitModel, ValuesThatAreNotFiniteChangeNothing) {
  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    // Puts the bad value into one of the three inputs at a time, on a new fixture, which gives six
    // independent cases.
    for (int field = 0; field < 3; ++field) {
      FitFixture f;
      FitModelState& fit = f.app.fitModel;
      // A share of 60 % would lower the part by itself, so when the detail or the plane is the bad
      // value, the test shows that it blocks an otherwise valid change.
      fit.fitPercent = 60;
      (field == 0 ? fit.fitPercent : field == 1 ? fit.fitDetail : fit.fitPlane) = bad;
      updateFitPreview(f.app);
      EXPECT_FALSE(applyFitModel(f.app));
      EXPECT_EQ(f.part->field->data, f.heights) << field;
      for (const float v : f.part->field->data) ASSERT_TRUE(std::isfinite(v));
      EXPECT_EQ(f.app.reliefUndo.modelUndo.size(), 0u);
    }
  }
}

// Apply is one model step; Undo gives back the grid byte for byte; exactly the 3D Roughing and
// 3D Finishing toolpaths are listed for recalculation.
TEST(FitModel, ApplyIsOneStepAndListsThe3DToolpaths) {
  FitFixture f;
  AppState& app = f.app;
  std::vector<std::int64_t> wanted;
  for (const char* kind : {"Profile", "3D Roughing", "Pocket", "3D Finishing"}) {
    ToolpathPtr tp = newToolpath(kind, kind, nullptr);
    // Ids follow the list size: starting from an empty list they are 1 to 4, and wanted ends up as
    // 2 and 4, in document order.
    tp->id = static_cast<std::int64_t>(app.doc->toolpaths.size()) + 1;
    app.doc->toolpaths.push_back(tp);
    if (std::string(kind).starts_with("3D")) wanted.push_back(tp->id);
  }
  const double top = f.highest();
  app.fitModel.fitPercent = 60;
  updateFitPreview(app);
  ASSERT_TRUE(applyFitModel(app));
  EXPECT_EQ(statusLineText(app), "The model was fitted to the material");
  EXPECT_LE(f.highest(), top * 0.6 + 1e-4);
  ASSERT_EQ(app.reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app.reliefUndo.modelUndo.back().label, "Fit model to material");
  EXPECT_TRUE(app.fitModel.resultReady);
  EXPECT_EQ(app.fitModel.recalcIds, wanted);
  // Copied before the next preview runs. Were the share still 60 %, a second pass would leave 36 %
  // of the height, about 5.7 mm instead of 9.4 mm; Apply avoids that by setting the share back to
  // 100.
  const std::vector<float> fitted = findComponent(*app.relief, f.part->id)->field->data;
  updateFitPreview(app);  // the dialog's next frame
  EXPECT_EQ(findComponent(*app.relief, f.part->id)->field->data, fitted)
      << "the applied fit is not lowered again";
  EXPECT_EQ(app.fitModel.fitPercent, 100);
  leaveFitModel(app);
  EXPECT_LE(f.highest(), top * 0.6 + 1e-4) << "closing after Apply keeps the fit";
  undoCommand(app);
  EXPECT_EQ(findComponent(*app.relief, f.part->id)->field->data, f.heights);
}

TEST(FitModel, TheShareForTheMaterialKeepsAFullShareForAPartThatCannotFit) {
  FitFixture f;
  AppState& app = f.app;
  // The share is the room divided by the part's height, and the room is the smaller of plane depth
  // and material thickness. With a 15.7 mm part, a plane at 9 gives about 57.3 % and one at 14 is
  // cut to 10, giving about 63.7 %. A plane at 0.05 would give 0.3 %, so the full share is
  // returned instead.
  app.fitModel.fitPlane = 9;
  EXPECT_NEAR(fitShare(app), 9 / f.highest() * 100, 1e-4);
  app.fitModel.fitPlane = 14;  // below the 10 mm material's bottom: the material is the room
  EXPECT_NEAR(fitShare(app), 10 / f.highest() * 100, 1e-4);
  app.fitModel.fitPlane = 0.05;  // under 1 % of the part's height
  EXPECT_EQ(fitShare(app), 100);
  app.fitModel.fitPlane = 0;
  EXPECT_EQ(fitShare(app), 100);
}

// A model imported deeper than the material has its zero plane below the material's bottom;
// "Fit to the material" and Apply leave it inside the material, with no warning left.
TEST(FitModel, FittingAModelDeeperThanTheMaterialPutsItInside) {
  AppStateRef appRef = test::commandApp(100, 80, rsLow, 18);
  AppState& app = *appRef;
  syncRelief(app);
  const ComponentRef part = test::commandLeaf(*app.relief, 4, 4, 20, 12);
  // Heights run from 20 to 20 + 6.65 + 0.05 = 26.7 mm, so even the lowest sample is deeper than
  // the 18 mm material.
  for (std::int64_t y = 0; y < 12; ++y)
    for (std::int64_t x = 0; x < 20; ++x)
      part->field->data[static_cast<std::size_t>(y * 20 + x)] =
          static_cast<float>(20 + 0.35 * static_cast<double>(x) + ((x + y) % 2 ? 0.05 : 0.0));
  markReliefChanged(app);
  refreshRelief(*app.relief);
  // Without a warning at the start, its absence at the end would prove nothing.
  ASSERT_NE(modelFitWarning(app), "");
  beginFitModel(app);
  ASSERT_GT(app.fitModel.fitPlane, 18) << "the zero plane starts below the material";
  // Sets both dialog values: the plane comes up to 18, and the share needed is 18 / 26.7, about 67
  // %.
  fitToMaterial(app);
  EXPECT_LT(app.fitModel.fitPercent, 100);
  EXPECT_NEAR(app.fitModel.fitPlane, 18, 1e-9);
  ASSERT_TRUE(applyFitModel(app));
  leaveFitModel(app);
  refreshRelief(*app.relief);
  const std::vector<float>& fitted = findComponent(*app.relief, part->id)->field->data;
  EXPECT_LE(*std::ranges::max_element(fitted), 18 + 1e-4);
  // The lower bound catches a fit that shrinks too much, which the upper bound alone would accept.
  EXPECT_GT(*std::ranges::max_element(fitted), 17.9);
  EXPECT_NEAR(currentPlaneHeight(app), 18, 1e-9);
  EXPECT_EQ(modelFitWarning(app), "");
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// The two-sided fit against its formulas written again in Python, on 200 random sets of parts
// standing on the plane of a two-sided job: each part's top above the plane (b) and its height (t),
// the job's thickness and plane in, the listed parts and the plane out.
TEST(FitModel, TheTwoSidedFitFollowsTheReferenceFormulas) {
  // The fixed seed makes the sets repeatable. Adding, removing or reordering a draw changes the
  // sets that follow it.
  std::mt19937 random(106);
  std::uniform_real_distribution<double> unit(0, 1);
  nlohmann::json cases = nlohmann::json::array();
  std::vector<nlohmann::json> ours;
  for (int k = 0; k < 200; ++k) {
    const double thickness = 4 + 16 * unit(random);
    AppStateRef appRef = test::commandApp(100, 80, rsLow, thickness);
    AppState& app = *appRef;
    JobSetup job = app.doc->job;
    job.doubleSided = true;
    test::setCommandJob(app, job);
    syncRelief(app);
    const int parts = 1 + static_cast<int>(unit(random) * 4);
    for (int i = 0; i < parts; ++i) {
      // Parts are 10 cells wide and start 12 cells apart, so they stay separate with a gap of 2
      // cells. Their heights lie between 0.5 and 24.5 mm against a stock of 4 to 20 mm, which
      // mixes parts that fit with parts that do not.
      const ComponentRef c = test::commandLeaf(*app.relief, 2 + 12 * i, 4, 10, 6);
      std::ranges::fill(c->field->data, static_cast<float>(0.5 + 24 * unit(random)));
      c->name = "Part " + std::to_string(i + 1);
    }
    markReliefChanged(app);
    refreshRelief(*app.relief);
    // About 70 % of the sets get a plane somewhere inside the stock; the others keep the one the
    // job came with.
    if (unit(random) < 0.7) setModelingPlane(app, thickness * unit(random), false);
    refreshRelief(*app.relief);
    nlohmann::json one = {
        {"T", thickness}, {"p", currentPlaneHeight(app)}, {"parts", nlohmann::json::array()}};
    // The order matters: the oracle answers in this order and its fits are compared with ours
    // index by index.
    for (const ComponentRef& c : shownComponents(app))
      one["parts"].push_back({{"id", c->id},
                              {"b", componentZRange(*app.relief, *c).span},
                              {"t", componentHeights(app, *c)}});
    cases.push_back(one);
    nlohmann::json fits = nlohmann::json::array();
    for (const PartFit& fit : partFits(app))
      fits.push_back({fit.componentId, fit.newHeight, fit.newBase, fit.factor});
    ours.push_back({{"plane", fitPlaneForParts(app)}, {"fits", fits}});
  }
  // If the largest top above the plane (a) and the largest depth below it (cc) fit the thickness
  // together, the plane is only clamped between a and T - cc. Otherwise it divides the thickness
  // in their ratio. With T = 10 and one part of b = 4, t = 16: a = 4, cc = 12, P = 4 * 10 / 16 =
  // 2.5. Both limits then ask for 0.625, so the new height is 10 and the new base 2.5 - 2.5 = 0.
  const nlohmann::json reference = test::runCommandOracle(R"(
import json, math, sys
cases = json.load(open(sys.argv[1]))
out = []
for c in cases:
    T, p, parts = c["T"], c["p"], c["parts"]
    a = max([0.0] + [q["b"] for q in parts])
    cc = max([0.0] + [q["t"] - q["b"] for q in parts])
    if a + cc <= T:
        P = min(max(p, a), T - cc)
    else:
        P = a * T / (a + cc)
    fits = []
    for q in parts:
        b, t = q["b"], q["t"]
        h = max(0.0, t - b)
        need = []
        if h > T - P + 1e-9:
            need.append((T - P) / h)
        if b > P + 1e-9:
            need.append(P / b)
        need = [f for f in need if f < 1]
        if need and min(need) < 0.999999999:
            f = min(need)
            fits.append([q["id"], t * f, P - b * f, f])
    out.append({"plane": P, "fits": fits})
print(json.dumps(out))
)",
                                                          cases);
  ASSERT_EQ(reference.size(), ours.size());
  int withFits = 0;
  // Empty lists compare equal, so the test counts the sets that really exercise the scaling.
  for (const nlohmann::json& one : ours) withFits += !one["fits"].empty();
  EXPECT_GT(withFits, 50) << "most sets have parts to change";
  for (std::size_t k = 0; k < ours.size(); ++k) {
    SCOPED_TRACE(cases[k].dump());
    EXPECT_NEAR(ours[k]["plane"].get<double>(), reference[k]["plane"].get<double>(), 1e-9);
    // Stops here on a different count, since the loop below indexes both lists by the length of
    // ours.
    ASSERT_EQ(ours[k]["fits"].size(), reference[k]["fits"].size());
    for (std::size_t i = 0; i < ours[k]["fits"].size(); ++i) {
      EXPECT_EQ(ours[k]["fits"][i][0], reference[k]["fits"][i][0]);
      for (std::size_t j = 1; j < 4; ++j)
        EXPECT_NEAR(ours[k]["fits"][i][j].get<double>(), reference[k]["fits"][i][j].get<double>(),
                    1e-9);
    }
  }
}

// Applying the two-sided fit scales each listed part to its new height in one step for both
// sides, and the parts then fit inside the stock.
TEST(FitModel, TheTwoSidedApplyPutsEveryPartInsideTheStock) {
  AppStateRef appRef = test::commandApp(100, 80, rsLow, 10);
  AppState& app = *appRef;
  JobSetup job = app.doc->job;
  job.doubleSided = true;
  test::setCommandJob(app, job);
  syncRelief(app);
  const ComponentRef tall = test::commandLeaf(*app.relief, 2, 4, 10, 6);
  std::ranges::fill(tall->field->data, 16.0f);
  const ComponentRef low = test::commandLeaf(*app.relief, 20, 4, 10, 6);
  std::ranges::fill(low->field->data, 3.0f);
  markReliefChanged(app);
  // Computed before the tool opens and kept, so the applied height can be held against what was
  // announced. Only the 16 mm part is listed; the 3 mm one already fits.
  const std::vector<PartFit> fits = partFits(app);
  ASSERT_EQ(fits.size(), 1u);
  EXPECT_EQ(fits[0].componentId, tall->id);
  // No share or plane is set: on a two-sided job Apply acts on the listed parts, where the
  // one-sided fit would report nothing to change.
  beginFitModel(app);
  ASSERT_TRUE(applyFitModel(app));
  EXPECT_EQ(statusLineText(app), "Complete parts fitted inside the stock");
  ASSERT_EQ(app.reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app.reliefUndo.modelUndo.back().label, "Fit complete parts to stock");
  EXPECT_NEAR(componentHeights(app, *findComponent(*app.relief, tall->id)), fits[0].newHeight,
              1e-4);
  EXPECT_TRUE(partFits(app).empty());
  EXPECT_FALSE(applyFitModel(app)) << "nothing left to fit";
}

}  // namespace
}  // namespace torlen
