// The pass plan edits, the summary line, the passes rest machining leaves out and the pure steps
// of the diagram. Oracle for the cleared marks: the Profile operation's own toolpath.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document/document.h"
#include "panels/passes/passes.h"
#include "panels/passes/passes_steps.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "toolpaths/profile/profile.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// Pins down the pass plan with hand-worked numbers. The fixture owns an app state with an empty
// document and one 6 mm end mill, and its tests write depths into the form, take a context from it
// and compare lists, summaries and notes. That context points at the form's own plan, so an edit
// made through the context is read back through plan(). The cleared marks also need a calculated
// toolpath in the document whose id the form carries. The diagram tests at the end need no app
// state: they feed plain numbers to the scale, label and drag functions.
struct PassPlanTest : testing::Test {
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  PassPlanTest() {
    app.doc = newDocument();
    app.tools = {newTool("End Mill 6mm", tkEndMill, 6)};
  }
  // Writes the three depths into the form before taking the context, so each call also changes
  // what later calls in the same test see. The plan, the side and the finishing pass are left as
  // the test set them.
  PassContext profile(double start, double cut, double passDepth) {
    app.toolpathForm.profile.startDepth = start;
    app.toolpathForm.profile.cutDepth = cut;
    app.toolpathForm.profile.passDepth = passDepth;
    return passContext(app, fkProfile);
  }
  // The very object the context's plan pointer refers to, which is why the tests can check an edit
  // here without taking a new context.
  PassPlan& plan() { return app.toolpathForm.profile.passes; }
};

TEST_F(PassPlanTest, TheContextFollowsTheFormsSection) {
  // A nonzero pass depth in the cutting data, so that the section's 0 below has something to fall
  // back on.
  app.toolpathForm.rates.passDepth = 1.5;
  app.toolpathForm.prism.depth = 4;
  app.toolpathForm.prism.passDepth = 0;
  const PassContext prism = passContext(app, fkPrism);
  EXPECT_TRUE(prism.hasPasses);
  EXPECT_EQ(prism.cutDepth, 4);
  EXPECT_EQ(prism.passDepth, 1.5);  // the section's 0 is the cutting data's
  EXPECT_EQ(prism.plan, &app.toolpathForm.prism.passes);
  // Null stands for a form without a finishing pass; a form that has one, such as Pocket, hands
  // out the address of its own settings.
  EXPECT_EQ(prism.finish, nullptr);
  EXPECT_EQ(passContext(app, fkPocket).finish, &app.toolpathForm.pocket.finish);
  ASSERT_TRUE(passContext(app, fkProfile).tool);
  EXPECT_EQ(passContext(app, fkProfile).tool->name, "End Mill 6mm");
  // 3D Roughing has passes only while the side's relief has components.
  EXPECT_FALSE(passContext(app, fkRough3D).hasPasses);
  EXPECT_FALSE(passContext(app, fkDrill).hasPasses);
  EXPECT_EQ(passContext(app, fkDrill).plan, nullptr);
}

TEST_F(PassPlanTest, SummaryLines) {
  // The mode decides which plan field counts: count for even passes, lastPass for passes from the
  // pass depth, depths for passes by hand. Depths by hand leave out the cut depth, which is always
  // the end of the last pass.
  struct Case {
    PassMode mode;
    std::int64_t count;
    double lastPass;
    std::vector<double> depths;
    double cut, passDepth;
    bool inches;
    const char* want;
  };
  // The wording follows the thicknesses. By hand {3, 6} to 7 gives 3, 3 and 1, equal passes with a
  // thinner last one, so the last is named. {1, 4} to 6 gives 1, 3 and 2: the passes before the
  // last differ, so only the thickest is stated. In inches, 10 / 4 = 2.5 mm becomes 2.5 / 25.4 =
  // 0.0984.
  const Case cases[] = {
      {pmEvenCount, 4, 0, {}, 10, 3, false, "4 passes of 2.50 mm"},
      {pmEvenCount, 4, 0, {}, 10, 3, true, "4 passes of 0.0984 in"},
      {pmByHand, 0, 0, {3, 6}, 7, 3, false, "3 passes, last 1.00 mm"},
      {pmFromPassDepth, 0, 1, {}, 7, 3, false, "3 passes, last 1.00 mm"},
      {pmByHand, 0, 0, {4}, 5, 3, false, "2 passes, last 1.00 mm"},
      {pmEvenCount, 1, 0, {}, 4, 3, false, "1 pass of 4.00 mm"},
      {pmFromPassDepth, 0, 0, {}, 4, 0, true, "1 pass of 0.1575 in"},
      {pmByHand, 0, 0, {1, 4}, 6, 3, false, "3 passes of up to 3.00 mm"},
      // Last pass thicker than the rest: not a thin last pass.
      {pmByHand, 0, 0, {1, 2}, 6, 3, false, "3 passes of up to 4.00 mm"},
  };
  for (const Case& c : cases) {
    plan() = PassPlan{c.mode, c.count, c.lastPass, c.depths};
    app.settings.inches = c.inches;
    const PassContext pass = profile(0, c.cut, c.passDepth);
    EXPECT_EQ(passSummaryLine(app, pass), c.want) << c.want;
  }
}

TEST_F(PassPlanTest, TheFinishingPassJoinsTheSummaryButNotOnTheLine) {
  plan() = PassPlan{pmEvenCount, 2, 0, {}};
  app.toolpathForm.profile.finish = FinishPass{true, 0.25, false};
  EXPECT_EQ(passSummaryLine(app, profile(0, 6, 3)), "2 passes of 3.00 mm + finishing pass");
  // An allowance of 0 leaves nothing for a finishing pass to take off, so the summary drops it
  // although the pass is still switched on.
  app.toolpathForm.profile.finish.allowance = 0;
  EXPECT_EQ(passSummaryLine(app, profile(0, 6, 3)), "2 passes of 3.00 mm");
  // The allowance is put back first, so that the side alone accounts for the missing finishing
  // pass in the next check.
  app.toolpathForm.profile.finish.allowance = 0.25;
  app.toolpathForm.profile.side = csOnLine;
  EXPECT_EQ(passSummaryLine(app, profile(0, 6, 3)), "2 passes of 3.00 mm");
  // Fluting has no finishing pass at all.
  app.toolpathForm.fluting.cutDepth = 3;
  app.toolpathForm.fluting.passes = PassPlan{pmEvenCount, 3, 0, {}};
  EXPECT_EQ(passSummaryLine(app, passContext(app, fkFluting)), "3 passes of 1.00 mm");
}

// A plan the engine refuses gives its message instead of the list, and never escapes.
TEST_F(PassPlanTest, ARefusedPlanGivesItsMessage) {
  plan() = PassPlan{};
  // 6 mm in steps of 0.000001 mm would be six million passes, far over the limit of 10000. The
  // list stays empty and the reason travels in refusal, which the summary line then shows word for
  // word.
  const PassDepthList tiny = passDepthList(profile(0, 6, 1e-6));
  EXPECT_TRUE(tiny.depths.empty());
  EXPECT_NE(tiny.refusal.find("more than 10000 passes"), std::string::npos) << tiny.refusal;
  EXPECT_EQ(passSummaryLine(app, profile(0, 6, 1e-6)), tiny.refusal);
  // A start depth that is not a number must be refused too, because every comparison with it is
  // false and a plain range check could let it through.
  const PassDepthList nan = passDepthList(profile(0, std::nan(""), 2));
  EXPECT_TRUE(nan.depths.empty());
  EXPECT_FALSE(nan.refusal.empty());
  EXPECT_FALSE(passDepthList(profile(0, 6, 2)).depths.empty());
}

TEST_F(PassPlanTest, EditsTurnThePlanByHandAndKeepTheCutDepthOut) {
  plan() = PassPlan{pmEvenCount, 3, 0, {}};
  PassContext pass = profile(0, 6, 2);
  // This list is a snapshot. The edit functions take it next to the context and read indices
  // against it, so it has to be fetched again after a change to the plan.
  std::vector<double> depths = passDepthList(pass).depths;
  ASSERT_EQ(depths, (std::vector<double>{2, 4, 6}));

  // Within 0.05 of the start, the cut depth or a pass: refused, nothing changes.
  for (double d : {0.05, 5.95, 2.04, 3.96, -1.0, 7.0}) {
    EXPECT_FALSE(canAddPassAt(pass, depths, d)) << d;
    // The edit makes the same check by itself, so a caller that skips canAddPassAt still cannot
    // spoil the plan; the unchanged mode shows that nothing was written.
    addPassAt(app, pass, depths, d);
    EXPECT_EQ(plan().mode, pmEvenCount) << d;
  }
  // Adding 3 to 2, 4, 6 stores {2, 3, 4}: the even plan is turned into depths by hand, the final 6
  // is left to the cut depth, and the new pass at index 1 becomes the selected one.
  addPassAt(app, pass, depths, 3);
  EXPECT_EQ(plan().mode, pmByHand);
  EXPECT_EQ(plan().depths, (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(app.panelWindows.passEditor.selected, 1);

  depths = passDepthList(pass).depths;
  // The list is now 2, 3, 4, 6, so index 3 is the last pass, which cannot be deleted. Indices
  // outside the list are ignored in the same way, and a refused deletion keeps the selection.
  deletePass(app, pass, depths, 3);  // the cut depth
  deletePass(app, pass, depths, 9);
  deletePass(app, pass, depths, -1);
  EXPECT_EQ(plan().depths, (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(app.panelWindows.passEditor.selected, 1);
  // A deletion that does happen clears the selection, since the old index would now point at
  // another pass.
  deletePass(app, pass, depths, 0);
  EXPECT_EQ(plan().depths, (std::vector<double>{3, 4}));
  EXPECT_EQ(app.panelWindows.passEditor.selected, -1);

  // Only depths clearly above the cut depth are kept: 5.99995 is within 0.00005 of 6 and counts as
  // the cut depth, 6 is the cut depth and 7 lies below it.
  setPassDepths(pass, std::vector<double>{1, 5.99995, 6, 7});
  EXPECT_EQ(plan().depths, (std::vector<double>{1}));

  // "Add pass" splits the first of the thickest passes.
  plan() = PassPlan{pmByHand, 0, 0, {2, 4}};
  depths = passDepthList(pass).depths;
  // Passes at 2, 4 and 6 are all 2 mm thick. The tie goes to the first, which is halved at 1, so
  // the new pass gets index 0.
  addPassInThickest(app, pass, depths);
  EXPECT_EQ(plan().depths, (std::vector<double>{1, 2, 4}));
  EXPECT_EQ(app.panelWindows.passEditor.selected, 0);
}

TEST_F(PassPlanTest, ThicknessesFromTheStartDepth) {
  // Each depth less the one before it, the first less the start depth: 2 - 1, 4.5 - 2 and 5 - 4.5.
  EXPECT_EQ(passThicknesses(1, std::vector<double>{2, 4.5, 5}), (std::vector<double>{1, 2.5, 0.5}));
  EXPECT_TRUE(passThicknesses(1, {}).empty());
}

// Oracle: the Profile operation's own moves, at 3 and 6 mm.
TEST_F(PassPlanTest, ClearedPassesAreThoseWithoutACutAtTheirDepth) {
  ProfileParams params = defaultProfileParams();
  params.cutDepth = 6;
  params.passDepth = 3;
  // The toolpath is calculated from the same stock top that the form uses, so a depth of 3 means
  // the same height in both. With another top, no cut would be found at the expected depths.
  const double top = currentStockTopZ(app);
  CutSetup setup;
  setup.topZ = top;
  setup.bottomZ = top - 20;
  const Polyline square{{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  const std::vector<Path> paths{pathFromPoints(square, true)};
  ToolpathPtr tp = profileToolpath(paths, newTool("E", tkEndMill, 6), params, setup, "P", {});
  // Without moves nothing is ever marked, so the guard checks below would pass for the wrong
  // reason.
  ASSERT_FALSE(tp->moves.empty());
  // From here to the project flag, the conditions for marking are set up: the form refers to this
  // toolpath by id, both have rest machining on, and the form does not project.
  tp->id = 7;
  tp->rested = true;
  app.doc->toolpaths.push_back(tp);
  app.toolpathForm.toolpathId = 7;
  app.toolpathForm.rest = true;
  app.toolpathForm.project = false;

  // The toolpath cuts at 3 and 6 only, so 1.5 and 4.5 find no cut at their depth and are marked as
  // cleared.
  const std::vector<double> depths{1.5, 3, 4.5, 6};
  EXPECT_EQ(clearedPasses(app, depths), (std::vector<bool>{true, false, true, false}));
  // 0.001 away still meets the cut; more does not.
  EXPECT_EQ(clearedPasses(app, std::vector<double>{3.0009, 6.002}),
            (std::vector<bool>{false, true}));

  // Each guard marks nothing.
  const std::vector<bool> none(4, false);
  // apply breaks a single condition and undo puts it back, so each row is tested with all the
  // others still met. An undo that restored too little would make the later rows pass without
  // testing anything.
  struct Guard {
    const char* what;
    std::function<void()> apply, undo;
  };
  const Guard guards[] = {
      {"new toolpath", [&] { app.toolpathForm.toolpathId = 0; },
       [&] { app.toolpathForm.toolpathId = 7; }},
      {"not found", [&] { app.toolpathForm.toolpathId = 8; },
       [&] { app.toolpathForm.toolpathId = 7; }},
      {"rest off", [&] { app.toolpathForm.rest = false; }, [&] { app.toolpathForm.rest = true; }},
      {"form projects", [&] { app.toolpathForm.project = true; },
       [&] { app.toolpathForm.project = false; }},
      {"not rested", [&] { tp->rested = false; }, [&] { tp->rested = true; }},
      {"projected", [&] { tp->projected = true; }, [&] { tp->projected = false; }},
      {"moves stale", [&] { tp->movesStale = true; }, [&] { tp->movesStale = false; }},
      {"out of date", [&] { tp->needsCalc = 1; }, [&] { tp->needsCalc = 0; }},
      {"needsCalc",
       [&] {
         // A flag inside the saved parameters counts as out of date just as the toolpath's own
         // field does.
         tp->params.set(nlohmann::ordered_json{{"needsCalc", true}});
       },
       [&] { tp->params.set(nlohmann::ordered_json::object()); }},
  };
  for (const Guard& g : guards) {
    g.apply();
    EXPECT_EQ(clearedPasses(app, depths), none) << g.what;
    g.undo();
  }
  const std::vector<Move> kept = tp->moves;
  tp->moves.clear();
  EXPECT_EQ(clearedPasses(app, depths), none) << "no moves";
  tp->moves = kept;
  // The marks come back once the moves are restored, which proves that every undo above really
  // brought back the working state.
  EXPECT_EQ(clearedPasses(app, depths)[0], true);
}

TEST_F(PassPlanTest, TheEditorsNotesSayWhatApplies) {
  PassContext pass = profile(0, 6, 2);
  app.toolpathForm.rest = false;
  // With start depth 0, rest machining off and no finishing pass, none of the optional notes
  // applies and a single one is left.
  EXPECT_EQ(passEditorNotes(app, pass, {}).size(), 1u);
  app.toolpathForm.rest = true;
  app.toolpathForm.profile.finish = FinishPass{true, 0.25, true};
  // The context is taken again because the start depth moves to 1, which is what brings in the
  // note about the material above the start.
  pass = profile(1, 6, 2);
  struct Case {
    std::vector<bool> cleared;
    const char* rest;
  };
  // The number of true marks picks the wording: none gives the general rule, one the singular and
  // two the plural.
  const Case cases[] = {
      {{false, false},
       "Rest machining: wherever a pass goes only through material the toolpaths "
       "above already cleared, it is left out once calculated."},
      {{true, false},
       "Rest machining: 1 pass goes only through material earlier toolpaths "
       "cleared, so it is left out (dashed)."},
      {{true, true, false},
       "Rest machining: 2 passes go only through material earlier toolpaths "
       "cleared, so they are left out (dashed)."},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> notes = passEditorNotes(app, pass, c.cleared);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[1],
              "The passes start at the start depth: the material above it is taken as already "
              "cleared.");
    EXPECT_EQ(notes[2], c.rest);
    EXPECT_EQ(notes[3],
              "Finishing pass: every pass stays 0.25 mm away from the walls (green), then one "
              "more pass at the cut depth takes that off, going the other way round.");
  }
  app.toolpathForm.profile.side = csOnLine;  // no finishing pass on the line
  EXPECT_EQ(passEditorNotes(app, pass, {}).size(), 3u);
}

// ---- The diagram's pure steps ----

TEST(PassDiagramSteps, TheDepthScaleStaysFiniteAndMapsBothWays) {
  const Tool flat = *newTool("E", tkEndMill, 6);
  const UiRect rect{10, 20, 330, 430};
  // A cut depth of -1 (from a project file) or 0 gives a range of 1 mm, never 0.
  for (double cut : {-1.0, 0.0}) {
    const PassDiagramFrame f = passDiagramFrame(rect, 1, cut, 0, &flat);
    EXPECT_EQ(f.range, 1) << cut;
    EXPECT_TRUE(std::isfinite(f.k)) << cut;
    EXPECT_TRUE(std::isfinite(passDepthY(f, cut))) << cut;
  }
  // For a shallow cut the range is the cut plus 1 mm, 0.3 + 1 = 1.3; for a cut of 10 it is 1.18
  // times the cut, 11.8.
  EXPECT_DOUBLE_EQ(passDiagramFrame(rect, 1, 0.3, 0, &flat).range, 1.3);
  const PassDiagramFrame f = passDiagramFrame(rect, 1.5, 10, 0, &flat);
  EXPECT_DOUBLE_EQ(f.range, 11.8);
  // k is pixels per millimetre: 430 less 45 above and 24 below leaves 361 px for 11.8 mm, about
  // 30.6. Depth 4 therefore lies about 122 px below the surface line at 65.
  EXPECT_DOUBLE_EQ(f.k, (430 - 45 - 24) / 11.8);
  EXPECT_DOUBLE_EQ(passDepthY(f, 4), 20 + 45 + 4 * f.k);
  EXPECT_NEAR(passYDepth(f, passDepthY(f, 7.25)), 7.25, 1e-12);

  // The material bottom shows while it lies within 1.3 R: then R covers 1.08 M.
  EXPECT_FALSE(passDiagramFrame(rect, 1, 10, 9.9, &flat).showBottom);  // thinner than the cut
  // The range for a cut of 10 is 11.8, and 1.3 times that is 15.34. A 12 mm board is inside the
  // limit and stretches the range to 12 x 1.08 = 12.96, while 15.4 falls just outside.
  const PassDiagramFrame shown = passDiagramFrame(rect, 1, 10, 12, &flat);
  EXPECT_TRUE(shown.showBottom);
  EXPECT_DOUBLE_EQ(shown.range, 12.96);
  EXPECT_FALSE(passDiagramFrame(rect, 1, 10, 15.4, &flat).showBottom);
}

TEST(PassDiagramSteps, TheCutsHalfWidth) {
  const UiRect rect{0, 0, 330, 430};
  Tool v90 = *newTool("V", tkVBit, 12);
  v90.includedAngle = 90;
  const PassDiagramFrame f = passDiagramFrame(rect, 1, 5, 0, &v90);
  ASSERT_TRUE(f.vTool);
  EXPECT_DOUBLE_EQ(passCutHalfWidth(f, 5), 1);  // no tip: 1 px
  // The half width of a V cut grows upwards from the cut depth by v pixels per millimetre, so the
  // surface is wider by 5 v.
  EXPECT_NEAR(passCutHalfWidth(f, 0) - passCutHalfWidth(f, 5), 5 * f.v, 1e-9);
  Tool v180 = v90;
  // Half of 180 degrees is 90, whose tangent has no usable value, so such a tool is drawn as a
  // flat one with the same width at every depth.
  v180.includedAngle = 180;
  const PassDiagramFrame flat = passDiagramFrame(rect, 1, 5, 0, &v180);
  EXPECT_FALSE(flat.vTool);
  EXPECT_EQ(passCutHalfWidth(flat, 0), passCutHalfWidth(flat, 5));
  // A flat tool's width is held to 0.1 .. 0.26 of the drawing width.
  const Tool tiny = *newTool("E", tkEndMill, 0.01), huge = *newTool("E", tkEndMill, 500);
  // The drawing is 330 - 102 = 228 px wide, which holds the result between 22.8 px for the tiny
  // tool and 59.28 px for the huge one.
  EXPECT_DOUBLE_EQ(passCutHalfWidth(passDiagramFrame(rect, 1, 5, 0, &tiny), 2), 0.1 * (330 - 102));
  EXPECT_DOUBLE_EQ(passCutHalfWidth(passDiagramFrame(rect, 1, 5, 0, &huge), 2), 0.26 * (330 - 102));
}

TEST(PassDiagramSteps, LabelsNeverOverlap) {
  const double h = 11;
  const std::vector<double> lines{100, 101, 102, 180, 181, 400};
  const std::vector<double> base = stackPassLabels(lines, 95, h);
  ASSERT_EQ(base.size(), lines.size());
  // No label may start above 95, so the first is pushed down to 95 + 2.2 + 14.3 = 111.5. With 14.3
  // between neighbours, the next two can come no higher than 125.8 and 140.1.
  EXPECT_DOUBLE_EQ(base[0], 95 + 0.2 * h + 1.3 * h);
  for (std::size_t i = 0; i < base.size(); ++i) {
    EXPECT_GE(base[i], lines[i]);
    if (i > 0) {
      EXPECT_GE(base[i] - base[i - 1], 1.3 * h - 1e-9);
    }
  }
  // A label with free space above it stays exactly on its line; only crowded ones move, and only
  // downwards.
  EXPECT_EQ(base[5], 400);
}

TEST(PassDiagramSteps, DragSteps) {
  EXPECT_NEAR(roundPassDepth(2.34, false, false), 2.3, 1e-12);
  EXPECT_NEAR(roundPassDepth(2.34, true, false), 2.286, 1e-12);  // 18 steps of 0.127
  // The last argument switches the rounding off, so the depth comes back unchanged.
  EXPECT_EQ(roundPassDepth(2.34, true, true), 2.34);
  EXPECT_EQ(clampPassValue(5, 3, 1), 3);             // an empty range gives its low end
  EXPECT_EQ(clampPassValue(std::nan(""), 1, 2), 2);  // as max(lo, min(hi, v))

  const std::vector<double> depths{2, 4, 6};
  struct Case {
    std::int64_t dragged;
    double pointer, start, cut;
    bool moved;
    std::vector<double> want;
    std::int64_t index;
  };
  // A dragged pass is held 0.01 inside the start and the cut depth, so -3 becomes 0.01 and 9
  // becomes 5.99. Between 5.995 and 6.01 those two margins leave no room at all. 4.0005 is refused
  // because it is only 0.0005 from the pass at 4.
  const Case cases[] = {
      {0, 3, 0, 6, true, {3, 4, 6}, 0},
      {0, 5, 0, 6, true, {4, 5, 6}, 1},      // past its neighbour: sorted again
      {0, -3, 0, 6, true, {0.01, 4, 6}, 0},  // stops short of the start
      {1, 9, 0, 6, true, {2, 5.99, 6}, 1},   // and of the cut depth
      {0, 4.0005, 0, 6, false, {}, -1},      // onto another pass
      {0, 2, 0, 6, false, {}, -1},           // no move
      {2, 3, 0, 6, false, {}, -1},           // the last pass
      {3, 3, 0, 6, false, {}, -1},           // an index from a longer list
      {-1, 3, 0, 6, false, {}, -1},
      {0, 3, 5.995, 6.01, false, {}, -1},  // within 0.02: nothing can move
      {0, std::nan(""), 0, 6, false, {}, -1},
  };
  for (const Case& c : cases) {
    const PassDrag drag = passDragStep(depths, c.dragged, c.pointer, c.start, c.cut);
    EXPECT_EQ(drag.moved, c.moved) << c.dragged << " " << c.pointer;
    if (!c.moved) continue;
    ASSERT_EQ(drag.depths.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(drag.depths[i], c.want[i], 1e-12);
    // After sorting, the dragged pass may have another place in the list, and the drag has to go
    // on with that index: 2 dragged to 5 ends up at index 1.
    EXPECT_EQ(drag.index, c.index);
  }
}

}  // namespace
}  // namespace torlen
