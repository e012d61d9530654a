// Oracle: a small Python model of the 3D model's undo rules (merging, the limit of 12, joined
// steps, the redo list emptied) run on a seeded random sequence of pushes; restored steps are
// compared with the relief's JSON as it was when each was pushed.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/undo.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/relief_json.h"

namespace torlen {
namespace {

// A merge also renews last_time, so equal pushes at 0, 0.9 and 1.8 s stay one step although they
// span more than a second. A merge keeps the serial and the redo list; only a new step takes a
// serial and empties redo. A step is joined only if its serial directly follows that of the last
// document step. One result is printed per model push, none for the other operations.
constexpr const char* kModelUndoOracle = R"(
import sys, json
ops = json.load(open(sys.argv[1]))
counter = ops['counter']
doc_last = -1
steps, redo, last_time, out = [], ops['redo0'], 0.0, []
for op in ops['ops']:
    if op['kind'] == 'doc':
        counter += 1
        doc_last = counter
        continue
    if op['kind'] == 'redo':
        redo += 1
        continue
    now, side, both = op['now'], op['side'], op['both']
    if op['merge'] and steps and steps[-1]['label'] == op['label'] and \
            steps[-1]['side'] == side and steps[-1]['both'] == both and now - last_time < 1:
        last_time = now
    else:
        counter += 1
        steps.append({'label': op['label'], 'serial': counter, 'side': side, 'both': both,
                      'joined': op['join'] and counter == doc_last + 1})
        steps = steps[-12:]
        redo = 0
        last_time = now
    out.append({'steps': [[s['label'], s['serial'], s['side'], s['both'], s['joined']]
                          for s in steps], 'redo': redo})
print(json.dumps(out))
)";

// Replaces the clock of the model undo list, so tests decide how much time passes between pushes
// by changing now.
class ModelUndoClock : public ::testing::Test {
 protected:
  void SetUp() override {
    setModelUndoClock([this] { return now; });
  }
  // The installed function captures this fixture, which is destroyed after the test, so it must be
  // removed here.
  void TearDown() override { setModelUndoClock(nullptr); }
  // A double of this size still resolves well under a microsecond, so gaps of 0.1 s stay distinct.
  double now = 1.8e9;
};

// Writes the fields in the order of the oracle's rows, because the two are compared as plain JSON
// arrays. Whether a step covers both sides is read from otherSide holding anything.
nlohmann::json stepsJson(const AppState& app) {
  nlohmann::json steps = nlohmann::json::array();
  for (const ModelUndoStep& s : app.reliefUndo.modelUndo) {
    steps.push_back(
        {s.label, static_cast<std::int64_t>(s.stamp), s.side, !s.otherSide.empty(), s.joined});
  }
  return steps;
}

// Makes the other side live, as switching sides does.
void switchSide(AppState& app) {
  const std::int64_t side = app.doc->activeSide;
  // The live relief is stored under its own side first; otherwise the assignment below would drop
  // the side being left.
  app.sideReliefs[side] = app.relief;
  app.doc->activeSide = 1 - side;
  app.relief = app.sideReliefs[1 - side];
  syncRelief(app);
}

TEST_F(ModelUndoClock, RandomPushesFollowTheModelAndRestoreTheReliefAsItWas) {
  AppStateRef app = test::commandApp(40, 30);
  app->doc->job.doubleSided = true;
  syncRelief(*app);
  std::mt19937_64 random(2026);
  const char* labels[] = {"Move", "Scale", "Smooth"};
  // Gaps under one second allow a merge; 1.0 sits on the limit and starts a new step.
  const double steps[] = {0.1, 0.1, 0.4, 0.9, 1.0, 2.0};
  nlohmann::json ops = nlohmann::json::array();
  std::vector<nlohmann::json> got;
  std::map<std::pair<std::int64_t, std::int64_t>, std::string> before;
  // This call uses up a serial itself, and the oracle counts on from it. Nothing may take another
  // serial between here and the loop.
  const std::int64_t counter = nextUndoSerial();
  std::int64_t cell = 0;
  for (int i = 0; i < 90; ++i) {
    const unsigned pick = random() % 20;
    if (pick < 2) {
      pushUndo(*app->doc, "Draw");
      ops.push_back({{"kind", "doc"}});
      continue;
    }
    if (pick < 4) {
      // Not recorded as an operation; the oracle learns of the switch from the side given with the
      // next push.
      switchSide(*app);
      continue;
    }
    if (pick < 5) {
      // An empty entry is enough, since only the length of the redo list is compared.
      app->reliefUndo.modelRedo.push_back({});
      ops.push_back({{"kind", "redo"}});
      continue;
    }
    now += steps[random() % 6];
    const std::string label = labels[random() % 3];
    const bool merge = random() % 4 != 0, join = random() % 2 == 0, both = random() % 3 == 0;
    const std::int64_t side = app->doc->activeSide;
    refreshRelief(*reliefOfSide(*app, side));
    refreshRelief(*reliefOfSide(*app, 1 - side));
    // Both sides are dumped before the push, and the relief is edited only after it, so the text
    // is the state the step has to restore.
    const std::string mine = reliefToJson(*reliefOfSide(*app, side)).dump();
    const std::string other = reliefToJson(*reliefOfSide(*app, 1 - side)).dump();
    pushModelUndo(*app, label, merge, join, both);
    ops.push_back({{"kind", "model"},
                   {"now", now},
                   {"label", label},
                   {"merge", merge},
                   {"join", join},
                   {"both", both},
                   {"side", side}});
    const auto serial = static_cast<std::int64_t>(app->reliefUndo.modelUndo.back().stamp);
    // try_emplace keeps the first text for a serial. After a merge the last step still has its old
    // serial and its old snapshot, so the text from this later push must not replace it.
    before.try_emplace({serial, side}, mine);
    if (both) before.try_emplace({serial, 1 - side}, other);
    got.push_back({{"steps", stepsJson(*app)}, {"redo", app->reliefUndo.modelRedo.size()}});
    cell = (cell + 3) % 25;
    // Alters the live relief so that the next push has something new to save.
    test::commandLeaf(*app->relief, cell, cell, 2, 3);
  }
  const nlohmann::json want =
      test::runCommandOracle(kModelUndoOracle, {{"counter", counter}, {"redo0", 0}, {"ops", ops}});
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "push " << i;
  // Shows that the sequence was long enough to reach the limit.
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), kModelUndoLimit);

  for (const ModelUndoStep& s : app->reliefUndo.modelUndo) {
    const auto serial = static_cast<std::int64_t>(s.stamp);
    Relief restored;
    restoreReliefSnapshot(restored, s);
    // Compared inside EXPECT_TRUE, so a failure prints the serial and not two complete reliefs.
    EXPECT_TRUE(reliefToJson(restored).dump() == before.at({serial, s.side})) << serial;
    for (const ModelUndoStep& o : s.otherSide) {
      Relief other;
      restoreReliefSnapshot(other, o);
      EXPECT_EQ(o.side, 1 - s.side);
      EXPECT_TRUE(reliefToJson(other).dump() == before.at({serial, o.side})) << serial;
    }
  }
}

TEST_F(ModelUndoClock, CreateShapeMakesOneStepAndNamesTheShape) {
  AppStateRef app = test::commandApp(60, 40);
  syncRelief(*app);
  // Fixes the id of the next component, which also appears in its name and in the status message.
  app->relief->nextId = 7;
  addPathObject(*app->doc, test::commandPolygon({{5, 5}, {25, 5}, {25, 20}}, false), "Open");
  app->doc->objects.back()->selected = true;
  EXPECT_FALSE(createShape(*app, ShapeParams{}));
  EXPECT_EQ(app->statusMessage, "Select closed vectors to create a shape");
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());

  addPathObject(*app->doc, test::commandPolygon({{5, 5}, {25, 5}, {25, 20}, {5, 20}}), "Box");
  app->doc->objects.back()->selected = true;
  // Cleared so that the flag checked below can only come from createShape.
  app->doc->changed = false;
  ShapeParams params;
  initShapeParams(params);
  ASSERT_TRUE(createShape(*app, params));
  EXPECT_EQ(app->statusMessage, "Created component Shape 7");
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app->reliefUndo.modelUndo[0].label, "Create shape");
  // The step holds the model as it was before the shape, which had no components.
  EXPECT_TRUE(app->reliefUndo.modelUndo[0].components.empty());
  const ComponentRef shape = findComponent(*app->relief, 7);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->name, "Shape 7");
  EXPECT_EQ(app->componentSelection.primary, 7);
  EXPECT_TRUE(app->doc->changed);
  EXPECT_TRUE(app->relief->dirty);
  EXPECT_TRUE(app->reliefRedraw);

  // A shape past the grid limits changes neither the relief nor the undo list.
  deselectAll(*app->doc);
  // A square of 1,000,000 mm a side, selected alone after the deselection so that it decides the
  // size of the grid.
  addPathObject(*app->doc, test::commandPolygon({{0, 0}, {1e6, 0}, {1e6, 1e6}, {0, 1e6}}), "Huge");
  app->doc->objects.back()->selected = true;
  EXPECT_FALSE(createShape(*app, params));
  EXPECT_EQ(app->statusMessage.rfind("Create shape failed: height grid too large", 0), 0u)
      << app->statusMessage;
  // The failed attempt used up no id: it is still 8, as after Shape 7.
  EXPECT_EQ(app->relief->nextId, 8);
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 1u);
}

}  // namespace
}  // namespace torlen
