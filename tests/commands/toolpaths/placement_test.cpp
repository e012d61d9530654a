/*
 * Checks how storeCalculatedToolpaths puts fresh results into the document: added as new, swapped
 * in for one toolpath or a whole group, or dropped. Its second argument is the id of a toolpath
 * being recalculated and its third the id of one replaced from the form, with zero in both for new
 * results. Each test stores a first batch through that same call, so ids, colours and group marks
 * come from the code under test, then compares the document's order and what was carried over. An
 * id outlives a replacement, so pointers are compared where it matters which object stayed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "toolpaths/toolpath.h"

namespace torlen {
namespace {

struct PlacementTest : testing::Test {
  PlacementTest() : app(test::commandApp(300, 200)) {}

  // A negative calcIndex is left out of the params altogether, so the toolpath gives no position
  // to pair by.
  static ToolpathPtr made(const std::string& name, std::int64_t calcIndex = -1) {
    ToolpathPtr t = newToolpath(name, "Pocket", nullptr);
    nlohmann::ordered_json params = {{"op", "pocket"}};
    if (calcIndex >= 0) params["calcIndex"] = calcIndex;
    t->params.set(params);
    return t;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const ToolpathPtr& t : app->doc->toolpaths) out.push_back(t->name);
    return out;
  }
  // Returns the first match in document order, or null when no toolpath has the name.
  ToolpathPtr named(const std::string& name) const {
    for (const ToolpathPtr& t : app->doc->toolpaths)
      if (t->name == name) return t;
    return nullptr;
  }

  AppStateRef app;
};

using Names = std::vector<std::string>;

TEST_F(PlacementTest, NewToolpathsCycleTheColours) {
  const std::array<float, 3> palette[] = {
      {0.20f, 0.55f, 0.95f}, {0.95f, 0.45f, 0.15f}, {0.25f, 0.70f, 0.35f}, {0.80f, 0.25f, 0.70f},
      {0.90f, 0.75f, 0.10f}, {0.15f, 0.70f, 0.75f}, {0.85f, 0.30f, 0.30f}, {0.45f, 0.40f, 0.85f}};
  // Nine rounds over eight colours: at i = 8 the index 8 % 8 is 0, so the last round shows the
  // wrap back to the first colour.
  for (int i = 0; i < 9; ++i) {
    const std::vector<ToolpathPtr> one = {made("T" + std::to_string(i))};
    ASSERT_TRUE(storeCalculatedToolpaths(*app, 0, 0, one));
    EXPECT_EQ(one[0]->color, palette[i % 8]) << i;
    // One new toolpath stored alone is not a group, so neither group key may be written.
    EXPECT_FALSE(one[0]->params.get().contains("calcGroup"));
    EXPECT_FALSE(one[0]->params.get().contains("editGroup"));
  }
  EXPECT_TRUE(app->doc->changed);
  EXPECT_TRUE(app->command.simulationStale);
}

TEST_F(PlacementTest, GroupsRecalculatedInPlace) {
  ASSERT_TRUE(storeCalculatedToolpaths(*app, 0, 0, std::vector{made("Before")}));
  const std::vector<ToolpathPtr> first = {made("Rough", 0), made("Finish", 1)};
  ASSERT_TRUE(storeCalculatedToolpaths(*app, 0, 0, first));
  ASSERT_TRUE(storeCalculatedToolpaths(*app, 0, 0, std::vector{made("After")}));
  // The ids are read after the store because made sets none itself.
  const std::int64_t roughId = first[0]->id, finishId = first[1]->id;
  // The group mark is the id of the group's first member, here Rough.
  EXPECT_EQ(first[1]->params.get()["calcGroup"], roughId);
  first[1]->color = {1, 0, 0};
  first[1]->colorSet = true;
  first[1]->visible = false;

  // Recalculating Finish alone: only the toolpath at its "calcIndex" comes back.
  std::vector<ToolpathPtr> again = {made("Rough", 0), made("Finish", 1)};
  ASSERT_TRUE(storeCalculatedToolpaths(*app, finishId, 0, again));
  EXPECT_EQ(names(), (Names{"Before", "Rough", "Finish", "After"}));
  // Rough is still the old object, so again[0] was discarded, while Finish is a new object under
  // its old id.
  EXPECT_EQ(named("Rough"), first[0]);
  EXPECT_EQ(named("Finish"), again[1]);
  EXPECT_EQ(again[1]->id, finishId);
  EXPECT_FALSE(again[1]->visible);
  EXPECT_EQ(again[1]->params.get()["calcGroup"], roughId);

  // The form now makes three: the group is replaced where Rough stood, paired by name.
  app->command.selectedToolpathId = 0;
  app->toolpathForm.toolpathId = roughId;
  // These carry no calcIndex, so names decide: Rough and Finish keep their ids and Clean gets a
  // new one.
  const std::vector<ToolpathPtr> three = {made("Rough"), made("Finish"), made("Clean")};
  ASSERT_TRUE(storeCalculatedToolpaths(*app, 0, roughId, three));
  EXPECT_EQ(names(), (Names{"Before", "Rough", "Finish", "Clean", "After"}));
  EXPECT_EQ(three[0]->id, roughId);
  EXPECT_EQ(three[1]->id, finishId);
  // The red set on first[1] has come through two replacements, to again[1] and then to three[1].
  EXPECT_EQ(three[1]->color, (std::array<float, 3>{1, 0, 0}));
  EXPECT_TRUE(three[1]->colorSet);
  EXPECT_TRUE(three[1]->visible);  // a form's replacement does not keep visibility
  EXPECT_NE(three[2]->id, roughId);
  EXPECT_NE(three[2]->id, finishId);
  for (const ToolpathPtr& t : three) {
    EXPECT_EQ(t->params.get()["editGroup"], roughId);
    EXPECT_EQ(t->params.get()["calcGroup"], roughId);
  }
  // Asking with any later member's id, here Finish, gives the whole group in document order.
  EXPECT_EQ(calcGroupMembers(*app, finishId), three);
}

TEST_F(PlacementTest, PairingByPositionAndTheSelection) {
  const std::vector<ToolpathPtr> pair = {made("A", 0), made("B", 1)};
  ASSERT_TRUE(storeCalculatedToolpaths(*app, 0, 0, pair));
  const std::int64_t a = pair[0]->id, b = pair[1]->id;
  app->command.selectedToolpathId = b;
  // One toolpath named differently replaces the group: it pairs with A by position, B is
  // replaced and the selection moves on.
  const std::vector<ToolpathPtr> one = {made("C")};
  ASSERT_TRUE(storeCalculatedToolpaths(*app, 0, a, one));
  EXPECT_EQ(names(), (Names{"C"}));
  EXPECT_EQ(one[0]->id, a);
  EXPECT_EQ(one[0]->color, pair[0]->color);
  EXPECT_EQ(app->command.selectedToolpathId, a);
  // Only b is recorded as replaced, since the id of A lives on in C. That record is what tells a
  // late result for b from one for a deleted toolpath.
  EXPECT_EQ(app->command.replacedToolpathIds, (std::vector<std::int64_t>{b}));

  // A later result for the replaced toolpath is dropped and changes nothing.
  app->doc->changed = false;
  EXPECT_FALSE(storeCalculatedToolpaths(*app, b, 0, std::vector{made("B")}));
  EXPECT_EQ(names(), (Names{"C"}));
  EXPECT_FALSE(app->doc->changed);

  // One the user deleted meanwhile comes back at the end as new.
  ASSERT_TRUE(storeCalculatedToolpaths(*app, 0, 0, std::vector{made("D")}));
  const std::int64_t d = app->doc->toolpaths.back()->id;
  // Taken straight out of the list, d is not recorded as replaced, so its result is added again
  // under a new id instead of being dropped like b's.
  app->doc->toolpaths.pop_back();
  const std::vector<ToolpathPtr> back = {made("D")};
  ASSERT_TRUE(storeCalculatedToolpaths(*app, d, 0, back));
  EXPECT_EQ(names(), (Names{"C", "D"}));
  EXPECT_NE(back[0]->id, d);
}

TEST_F(PlacementTest, StoredCalcIndexOutOfRangePairsByName) {
  const std::vector<ToolpathPtr> pair = {made("A", 0), made("B", 1)};
  ASSERT_TRUE(storeCalculatedToolpaths(*app, 0, 0, pair));
  // None of these is a usable index into two results: 7 is past the end, -1 is negative, 1.0 is a
  // float, "0" is a string, and the last is 2^64 - 1, which becomes -1 when forced into a signed
  // 64-bit integer.
  for (const nlohmann::ordered_json& bad :
       {nlohmann::ordered_json(7), nlohmann::ordered_json(-1), nlohmann::ordered_json(1.0),
        nlohmann::ordered_json("0"), nlohmann::ordered_json(18446744073709551615ULL)}) {
    nlohmann::ordered_json params = pair[1]->params.get();
    params["calcIndex"] = bad;
    // From the second round on the document holds the last round's again[0] in place of pair[1],
    // so the bad index is written to whatever stands there now.
    app->doc->toolpaths[1]->params.set(params);
    // The order is swapped against the first batch so that name and position disagree: reading 1.0
    // as index 1 would bring back "A".
    const std::vector<ToolpathPtr> again = {made("B", 0), made("A", 1)};
    ASSERT_TRUE(storeCalculatedToolpaths(*app, app->doc->toolpaths[1]->id, 0, again)) << bad.dump();
    EXPECT_EQ(app->doc->toolpaths[1], again[0]) << bad.dump();  // by name: the last "B"
  }
}

}  // namespace
}  // namespace torlen
