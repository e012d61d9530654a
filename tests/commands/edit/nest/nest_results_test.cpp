// Oracle: shapely (python3-shapely) rebuilds the nested parts from the saved project and checks
// their gaps, the container and the share of the sheet they cover.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/constants.h"
#include "commands/edit/nest/nest_fixtures.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/projectjson/project_json.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"

namespace torlen {
namespace {

// Shrinks the container by the border with mitred corners, then grows it by 0.01 so that a part
// lying exactly on the border still counts as inside. The gap is the smallest distance over the
// pairs of parts, or 1e9 with fewer than two parts. The percentage is taken against the full
// container, border strip included.
constexpr const char* kNestOracle = R"(
import json, sys
from shapely.geometry import Polygon
d = json.load(open(sys.argv[1]))
byId = {o["id"]: o for o in d["project"]["objects"]}
parts = [Polygon([tuple(v["p"]) for v in byId[i]["path"]["v"]]) for i in d["ids"]]
container = Polygon(d["container"])
usable = container.buffer(-d["border"], join_style=2).buffer(0.01, join_style=2)
gap = min((a.distance(b) for k, a in enumerate(parts) for b in parts[k + 1:]), default=1e9)
print(json.dumps({"gap": gap, "inside": all(usable.contains(p) for p in parts),
                  "percent": 100.0 * sum(p.area for p in parts) / container.area}))
)";

// Runs after the nest has moved the parts: the script looks them up by id in the saved project and
// joins their vertices with straight lines. That is exact for the rectangles used here, but a
// curved part would be measured by its chords.
nlohmann::json checkNestPacking(AppState& app, const std::vector<DocObjectPtr>& parts,
                                const std::vector<Vec2>& container, double border) {
  // The arrays come into being with their first push_back, so parts and container must not be
  // empty or the script finds no such key.
  nlohmann::json input;
  input["project"] = documentToJson(*app.doc);
  for (const DocObjectPtr& part : parts) input["ids"].push_back(part->id);
  for (const Vec2& p : container) input["container"].push_back({p.x, p.y});
  input["border"] = border;
  return test::runCommandOracle(kNestOracle, input);
}

// Reads the whole number before the first percent sign: in "Nested 12 parts on the material; 73%
// of the sheet used" it cuts from after the last space before the sign and returns 73. The status
// must hold a percentage, or stoi is handed some other word and throws.
int nestPercentIn(const std::string& status) {
  const std::size_t end = status.find('%');
  const std::size_t start = status.rfind(' ', end) + 1;
  return std::stoi(status.substr(start, end - start));
}

// The twelve rectangles cover 39810 of the sheet's 240000 square mm, which the oracle reports as
// about 16.59 percent.
TEST(NestResults, TwelvePartsOnTheMaterial) {
  test::NestScene scene = test::nestScene(12);
  AppState& app = *scene.app;
  ASSERT_TRUE(nestSelection(app, test::nestTestSettings(), false, false, true, 2));
  ASSERT_TRUE(test::runNestFrames(app, true));
  const std::string& status = app.statusMessage;
  ASSERT_TRUE(status.starts_with("Nested 12 parts on the material; ")) << status;
  EXPECT_TRUE(status.ends_with("% of the sheet used")) << status;
  // The corners are those of the default 600 x 400 job, and 4 repeats borderGap from
  // nestTestSettings, as the 8 below repeats partSpacing. Change them together.
  const nlohmann::json found =
      checkNestPacking(app, scene.parts, {{0, 0}, {600, 0}, {600, 400}, {0, 400}}, 4);
  EXPECT_GE(found["gap"].get<double>(), 8 - 0.01);
  EXPECT_TRUE(found["inside"].get<bool>());
  // The status shows a whole percent, so the comparison allows 1 for rounding.
  EXPECT_NEAR(nestPercentIn(status), found["percent"].get<double>(), 1.0);
  EXPECT_EQ(undoLabel(*app.doc), "Nest");
  // The whole run, from start to final packing, may leave just one step to undo.
  EXPECT_EQ(app.doc->undoSteps.size(), 1u);
  for (const DocObjectPtr& part : scene.parts) EXPECT_TRUE(part->selected);
  EXPECT_TRUE(app.confirmPrompt.title.empty());
}

// The frame is an L of 65000 square mm. A packing that respected merely its bounding box could put
// parts in the notch at the upper right, and the oracle would then report them as not inside.
TEST(NestResults, PartsInsideAClosedVector) {
  test::NestScene scene = test::nestScene(4);
  AppState& app = *scene.app;
  const std::vector<Vec2> frame = {{100, 50},  {450, 50},  {450, 150},
                                   {250, 150}, {250, 350}, {100, 350}};
  DocObjectPtr container = addPathObject(*app.doc, pathFromPoints(frame, true), "Frame");
  // The frame is selected together with the parts but is not added to scene.parts, so the oracle
  // measures gaps between the four rectangles and not to the frame.
  container->selected = true;
  syncSelectionOrder(*app.doc);
  ASSERT_TRUE(nestSelection(app, test::nestTestSettings(), true, true, true, 0.3));
  // The label starts with a space because it is set straight after the count: "Nested 4 parts" and
  // " inside Frame" join into the status checked below.
  EXPECT_EQ(app.nest.session->label, " inside Frame");
  ASSERT_TRUE(test::runNestFrames(app, true));
  const std::string& status = app.statusMessage;
  ASSERT_TRUE(status.starts_with("Nested 4 parts inside Frame; ")) << status;
  EXPECT_TRUE(status.ends_with("% of the vector used")) << status;
  const nlohmann::json found = checkNestPacking(app, scene.parts, frame, 4);
  EXPECT_GE(found["gap"].get<double>(), 8 - 0.01);
  EXPECT_TRUE(found["inside"].get<bool>());
  EXPECT_NEAR(nestPercentIn(status), found["percent"].get<double>(), 1.0);
  EXPECT_EQ(app.doc->sheetNames.size(), 1u) << "a nest inside a vector adds no sheets";
}

// Places a half-size copy of the first part beneath it on the bottom side, nests the two top
// parts, and checks that the copy went along with its part.
TEST(NestResults, OtherSideObjectsFollowTheirPartMirrored) {
  test::NestScene scene = test::nestScene(2);
  AppState& app = *scene.app;
  Document& doc = *app.doc;
  JobSetup job = doc.job;
  job.doubleSided = true;
  setJobSetup(doc, job);
  // Taken after setJobSetup, so the flip belongs to the double-sided job that the nest sees.
  const Affine2 flip = flipSideTransform(doc.job);
  // Under the first part as the bottom side stores it: mirrored.
  DocObjectPtr under = cloneObject(*scene.parts[0]);
  // The copy must not enter the document under the id of the part it came from, and it stays
  // unselected so that it joins the nest through the part above it, not through the selection.
  under->id = 0;
  under->selected = false;
  // The first part is 40 x 30 at (10, 10), so (30, 25) is its centre and the copy shrinks to 20 x
  // 15 well within its outline. The right-hand factor applies first: scaling after the flip would
  // use the wrong centre.
  transformObject(*under, mulAffine(flip, scaleAbout(0.5, 0.5, {30, 25})));
  addObject(doc, under);
  under->side = 1;
  // The nest moves the object itself, so its starting shape is kept to work out where it belongs
  // afterwards.
  const DocObjectPtr original = cloneObject(*under);
  ASSERT_TRUE(nestSelection(app, test::nestTestSettings(), false, false, true, 0.3));
  ASSERT_EQ(app.nest.session->otherSide.size(), 1u);
  ASSERT_TRUE(test::runNestFrames(app, true));
  ASSERT_TRUE(app.statusMessage.starts_with("Nested 2 parts")) << app.statusMessage;

  // The session can still be read after the nest has ended, which gives access to the placements
  // behind the final positions.
  const NestSession& session = *app.nest.session;
  ASSERT_EQ(session.groups.size(), 2u);
  // Finds the group by its other-side member, so the test does not depend on the order of the
  // groups.
  std::size_t k = 0;
  while (k < 2 && session.groups[k].otherSideMembers.empty()) ++k;
  ASSERT_LT(k, 2u) << "the bottom object joins the part it lies under";
  const Affine2 p = session.best.placements[k].transform;
  DocObjectPtr expected = cloneObject(*original);
  // Read from the right: flip the stored shape into the top view, move it as its part moved, and
  // flip it back. With a flip that reverses y, a move of (30, 20) on top becomes (30, -20) on the
  // bottom.
  transformObject(*expected, mulAffine(flip, mulAffine(p, flip)));
  ASSERT_EQ(under->path.verts.size(), expected->path.verts.size());
  for (std::size_t i = 0; i < under->path.verts.size(); ++i) {
    EXPECT_NEAR(under->path.verts[i].p.x, expected->path.verts[i].p.x, 1e-9);
    EXPECT_NEAR(under->path.verts[i].p.y, expected->path.verts[i].p.y, 1e-9);
  }
  EXPECT_FALSE(under->selected);
}

// A session as the poll leaves it once the worker grouped the parts one each.
NestSession& groupedNestSession(AppState& app, const std::vector<DocObjectPtr>& parts,
                                bool askWhenPartial) {
  // Built by hand so that the tests below can feed in exact packings without a worker or any
  // waiting.
  auto session = std::make_shared<NestSession>();
  session->active = true;
  session->parts = parts;
  for (const DocObjectPtr& part : parts) {
    // Cloned before anything moves, since previews are worked out from these shapes and not from
    // where the parts currently lie.
    session->originals[part->id] = cloneObject(*part);
    // One member and no other-side members, so entry i of a packing belongs to part i.
    session->groups.push_back({{part}, {}});
  }
  session->groupsTaken = true;
  session->label = " on the material";
  session->askWhenPartial = askWhenPartial;
  // The step must be pushed before its serial is read, or the session would remember an earlier
  // step as its own.
  pushUndo(*app.doc, "Nest");
  session->undoSerial = lastUndoSerial(*app.doc);
  app.nest.session = session;
  // The reference stays valid as long as app.nest.session holds this session.
  return *session;
}

// Builds a packing from one sheet index for each group, where a negative index means not placed.
// For {0, 1, 2, 2, -1} it counts four placed and three sheets used, the highest index plus one.
NestResult nestPacking(const std::vector<std::int64_t>& sheets, Vec2 shift, double utilisation) {
  NestResult r;
  r.sheetOf = sheets;
  for (const std::int64_t s : sheets) {
    // An entry that is not placed gets an all-zero matrix. Applying it by mistake would collapse
    // the part onto the origin, which the position checks would notice.
    r.placements.push_back({s >= 0, s >= 0 ? translateAffine(shift) : Affine2{0, 0, 0, 0, 0, 0}});
    if (s >= 0) ++r.placedCount;
    r.sheetsUsed = std::max(r.sheetsUsed, s + 1);
  }
  r.utilisation = utilisation;
  return r;
}

double nestMinX(const DocObjectPtr& object) { return objectBounds(*object).minX; }

TEST(NestResults, PreviewsStartFromTheOriginalsAndLeaveOtherSheetsAlone) {
  test::NestScene scene = test::nestScene(3);
  AppState& app = *scene.app;
  std::vector<double> x0;
  for (const DocObjectPtr& part : scene.parts) x0.push_back(nestMinX(part));
  groupedNestSession(app, scene.parts, true);
  // The second preview must land at the start plus 20. Were it added to the first, the part would
  // end up at plus 70.
  for (const double shift : {50.0, 20.0}) {
    applyNestResult(app, nestPacking({0, 1, -1}, {shift, 0}, 0.1), true, {});
    EXPECT_DOUBLE_EQ(nestMinX(scene.parts[0]), x0[0] + shift);
    EXPECT_DOUBLE_EQ(nestMinX(scene.parts[1]), x0[1]) << "bound for a new sheet";
    EXPECT_DOUBLE_EQ(nestMinX(scene.parts[2]), x0[2]) << "not placed";
  }
  // Entries that do not match the groups are ignored.
  applyNestResult(app, nestPacking({0, 0}, {90, 0}, 0.1), true, {});
  // Two entries against three groups: the part keeps its place from the last matching preview, not
  // a shift of 90.
  EXPECT_DOUBLE_EQ(nestMinX(scene.parts[0]), x0[0] + 20);
}

TEST(NestResults, AResultOverThreeSheetsAddsTwoAndShowsTheLast) {
  test::NestScene scene = test::nestScene(5);
  AppState& app = *scene.app;
  const double x0 = nestMinX(scene.parts[4]);
  NestSession& session = groupedNestSession(app, scene.parts, true);
  // Group 4 has no place, and the shift of 5 would show in its position if it were moved all the
  // same.
  session.best = nestPacking({0, 1, 2, 2, -1}, {5, 0}, 0.4);
  finishNest(app);
  const Document& doc = *app.doc;
  ASSERT_EQ(doc.sheetNames.size(), 3u);
  EXPECT_EQ(sheetName(doc, 1), "Sheet 2");
  EXPECT_EQ(sheetName(doc, 2), "Sheet 3");
  EXPECT_EQ(doc.activeSheet, 2);
  // The part that was not placed stays on sheet 0. The view ends on sheet 2, and the selection
  // below holds just the two parts lying there.
  const std::vector<std::int64_t> sheets = {0, 1, 2, 2, 0};
  const std::vector<bool> selected = {false, false, true, true, false};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(scene.parts[i]->sheet, sheets[i]) << i;
    EXPECT_EQ(scene.parts[i]->selected, selected[i]) << i;
  }
  EXPECT_DOUBLE_EQ(nestMinX(scene.parts[4]), x0) << "a part not placed stays where it was";
  EXPECT_FALSE(nestRunning(app));
  EXPECT_EQ(app.statusMessage, "Nested 4 parts over 3 sheets; 1 too big for a sheet");
  EXPECT_TRUE(app.confirmPrompt.title.empty()) << "results over several sheets ask nothing";
}

TEST(NestResults, APartialResultAsksOnlyWhenAskedTo) {
  for (const bool ask : {true, false}) {
    SCOPED_TRACE(ask);
    test::NestScene scene = test::nestScene(12);
    AppState& app = *scene.app;
    NestSession& session = groupedNestSession(app, scene.parts, ask);
    std::vector<std::int64_t> sheets(12, 0);
    // Three of the twelve are left out, so nine are placed, and 0.726 rounds to the 73 percent in
    // the status.
    sheets[3] = sheets[7] = sheets[11] = -1;
    session.best = nestPacking(sheets, {1, 1}, 0.726);
    finishNest(app);
    EXPECT_EQ(app.statusMessage, "9 of 12 parts fit on the material; 73% of the sheet used");
    const ConfirmPromptState& prompt = app.confirmPrompt;
    // The status is the same either way; the flag decides merely whether the question follows.
    if (!ask) {
      EXPECT_TRUE(prompt.title.empty());
      continue;
    }
    EXPECT_EQ(prompt.title, "Not every part fits");
    EXPECT_EQ(prompt.message,
              "9 of 12 parts fit on the material. Keep those 9 where they are now, or put "
              "everything back?");
    EXPECT_EQ(confirmButtonLabel(app), "Fit 9");
    EXPECT_EQ(cancelButtonLabel(app), "Cancel");
    EXPECT_EQ(prompt.confirmAction, "nest-keep");
    EXPECT_EQ(prompt.cancelAction, "nest-undo");
  }
}

TEST(NestResults, Messages) {
  struct Case {
    std::vector<std::int64_t> sheets;
    double utilisation;
    std::int64_t total;
    const char* label;
    bool inside;
    const char* text;
  };
  const std::vector<std::int64_t> twelve(12, 0);
  std::vector<std::int64_t> nine = twelve;
  nine[0] = nine[1] = nine[2] = -1;
  std::vector<std::int64_t> forty(42, 0);
  // The first two entries are not placed and the other forty go round sheets 0, 1 and 2, which
  // gives "40 parts over 3 sheets" and two left over.
  for (std::size_t i = 0; i < 42; ++i) forty[i] = i < 2 ? -1 : static_cast<std::int64_t>(i % 3);
  // The share is rounded to the nearest percent and held between 0 and 100, with NaN shown as 0.
  // The inside flag picks "vector" or "sheet", and a result over several sheets leaves out both
  // share and label.
  const Case cases[] = {
      {twelve, 0.726, 12, " on the material", false,
       "Nested 12 parts on the material; 73% of the sheet used"},
      {twelve, 0.724, 12, " on the material", false,
       "Nested 12 parts on the material; 72% of the sheet used"},
      {nine, 0.64, 12, " inside Frame", true,
       "9 of 12 parts fit inside Frame; 64% of the vector used"},
      {forty, 0.9, 42, "", false, "Nested 40 parts over 3 sheets; 2 too big for a sheet"},
      {twelve, kNaN, 12, " on the material", false,
       "Nested 12 parts on the material; 0% of the sheet used"},
      {twelve, 1.7, 12, " on the material", false,
       "Nested 12 parts on the material; 100% of the sheet used"},
      {twelve, -0.3, 12, " on the material", false,
       "Nested 12 parts on the material; 0% of the sheet used"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        nestResultMessage(nestPacking(c.sheets, {0, 0}, c.utilisation), c.total, c.label, c.inside),
        c.text);
  }
}

}  // namespace
}  // namespace torlen
