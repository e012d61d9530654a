// Oracle: the table of tool kinds each toolpath form takes, written out here kind by kind, run
// against libraries made from the 25 built-in tools in shuffled orders and subsets.
#include "commands/toolpaths/new_toolpath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "state/toolpathform/toolpath_params.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"
#include "tools/tool_json.h"
#include "tools/toolfile/toolfile.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Starting a toolpath can save the form it replaces, so the fixture points settingsDir into a
// temporary directory to catch those writes.
struct NewToolpathTest : testing::Test {
  NewToolpathTest() : app(test::commandApp(300, 200)) {
    app->settingsDir = (dir / "Torlen").string();
    fs::create_directories(app->settingsDir);
    app->toolpathForm = startingToolpathParams();
  }
  // The checked at() makes a bad toolIdx fail the test: a negative index turns into a huge size_t
  // and throws, just like one past the end of the library.
  ToolPtr formTool() const { return app->tools.at(static_cast<std::size_t>(form().toolIdx)); }
  const ToolpathParams& form() const { return app->toolpathForm; }
  void setLastForms(nlohmann::ordered_json forms) { app->settings.lastForms.set(std::move(forms)); }

  test::TempDir dir;
  AppStateRef app;
};

// Each toolpath form and the tool kinds it tries, in order; an empty list keeps the tool.
const std::map<std::int64_t, std::vector<ToolKind>>& kindTable() {
  // The order inside each list matters, because an earlier kind is preferred over a later one. The
  // finish list has the tapered ball nose where the mills have the radiused end mill.
  static const std::vector<ToolKind> mills = {tkEndMill, tkBallNose, tkRadiusedEndMill};
  static const std::vector<ToolKind> finish = {tkEndMill, tkBallNose, tkTaperedBallNose};
  static const std::map<std::int64_t, std::vector<ToolKind>> table = {
      {fkProfile, mills},
      {fkPocket, mills},
      {fkDrill, {tkEndMill, tkDrill}},
      {fkVCarve, {tkVBit}},
      {fkEngrave, mills},
      {fkRough3D, mills},
      {fkFinish3D, finish},
      {fkFluting, finish},
      {fkPrism, {tkVBit}},
      {fkInlay, {tkVBit}},
      {fkTexture, mills},
      {fkLaserCut, {tkLaser}},
      {fkLaserFill, {tkLaser}},
      {fkLaserPicture, {tkLaser}},
      {fkEdgeForm, {}},
      {fkMoulding, {}},
      {fkThreadMill, {tkThreadMill}},
      {fkChamfer, {tkVBit}},
      {fkPhotoVCarve, {tkVBit}},
  };
  return table;
}

// Runs each form against 40 random libraries and compares the tool it ends up with to one worked
// out from the table. The fixed seed repeats the same sequence of random numbers on each run, and
// the round in the message tells which library failed.
TEST_F(NewToolpathTest, ToolChoiceFollowsTheKindTable) {
  ASSERT_EQ(kindTable().size(), 19u);
  std::mt19937 random(116);
  const std::vector<ToolPtr> builtin = builtinTools();
  ASSERT_EQ(builtin.size(), 25u);
  for (int round = 0; round < 40; ++round) {
    std::vector<ToolPtr> library = builtin;
    std::shuffle(library.begin(), library.end(), random);
    // Cuts the shuffled library to between 1 and 25 tools, so that some rounds lack the kinds a
    // form asks for.
    library.resize(1 + random() % library.size());
    for (const auto& [kind, kinds] : kindTable()) {
      // A new app for each form, so that choices remembered from an earlier form cannot decide the
      // tool.
      AppStateRef fresh = test::commandApp(300, 200);
      fresh->tools = library;
      fresh->toolpathForm = startingToolpathParams();
      fresh->toolpathForm.toolIdx = static_cast<std::int64_t>(random() % library.size());
      const ToolPtr before = library[static_cast<std::size_t>(fresh->toolpathForm.toolIdx)];
      ToolPtr expected = before;
      // A tool of an accepted kind stays. Otherwise the order of kinds goes before the order of
      // the library: for Profile, with a V-bit in the form and a library of V-bit, ball nose, end
      // mill, the end mill is expected although the ball nose stands earlier.
      if (std::find(kinds.begin(), kinds.end(), before->kind) == kinds.end()) {
        for (const ToolKind k : kinds) {
          const auto hit = std::find_if(library.begin(), library.end(),
                                        [k](const ToolPtr& t) { return t->kind == k; });
          // No tool of this kind, so the next one is tried; when the list runs out, the tool
          // already in the form is expected to stay.
          if (hit == library.end()) continue;
          expected = *hit;
          break;
        }
      }
      startToolpathOfKind(*fresh, kind, "Op");
      const ToolPtr got = library.at(static_cast<std::size_t>(fresh->toolpathForm.toolIdx));
      EXPECT_EQ(got, expected) << "form " << kind << ", round " << round;
    }
  }
}

TEST_F(NewToolpathTest, NamesAndFirstChoices) {
  const ToolPtr vbit = newTool("V 60", tkVBit, 12);
  const ToolPtr endMill = newTool("End Mill 6mm", tkEndMill, 6);
  app->tools = {vbit, endMill};
  startToolpathOfKind(*app, fkProfile, "Profile");
  EXPECT_EQ(form().name, "Profile 1");
  // A V-bit is not among the kinds for Profile, so the end mill is taken although it is second in
  // the library.
  EXPECT_EQ(formTool(), endMill);
  EXPECT_EQ(app->dock.activeFeature, fkProfile);
  EXPECT_TRUE(form().rest);
  EXPECT_TRUE(form().keepTabs);
  EXPECT_FALSE(form().project);
  EXPECT_EQ(form().clearanceToolIdx, 0);
  // The Profile form is saved when the V-Carve form replaces it.
  startToolpathOfKind(*app, fkVCarve, "V-Carve");
  EXPECT_EQ(formTool(), vbit);
  EXPECT_EQ(app->formCache.choices[fkProfile].set, 1);

  app->doc->toolpaths = {newToolpath("a", "pocket", nullptr), newToolpath("b", "pocket", nullptr)};
  startToolpathOfKind(*app, fkPocket, "Pocket");
  // The number is one more than the two toolpaths in the document. Their names, "a" and "b", hold
  // no number, so it cannot come from there.
  EXPECT_EQ(form().name, "Pocket 3");
  // 0 marks a form that makes a new toolpath instead of editing an existing one.
  EXPECT_EQ(form().toolpathId, 0);
}

TEST_F(NewToolpathTest, ABallNoseInTheFormStaysForAPocket) {
  app->tools = {newTool("End Mill 6mm", tkEndMill, 6), newTool("Ball 3", tkBallNose, 3)};
  app->toolpathForm.toolIdx = 1;
  startToolpathOfKind(*app, fkPocket, "Pocket");
  // The end mill is first both in the library and in the kind list, yet a tool that already suits
  // the form is not swapped for it.
  EXPECT_EQ(form().toolIdx, 1);
}

TEST_F(NewToolpathTest, RemembersChoicesFromTheSettings) {
  const ToolPtr first = newTool("Flat 6", tkEndMill, 6);
  first->id = 7;
  const ToolPtr ball = newTool("Ball 3", tkBallNose, 3);
  ball->id = 9;
  app->tools = {first, ball, newTool("Flat 3", tkEndMill, 3)};
  ToolRate rates;
  rates.feedRate = 1234;
  // The Profile entry sets three clues against each other: index 0 is Flat 6, id 555 belongs to no
  // tool, and the name is that of the ball nose at index 1. The Pocket entry has neither id nor
  // name, so its index 2 has to do.
  setLastForms({{"profile",
                 {{"toolIdx", 0},
                  {"toolId", 555},
                  {"toolName", "Ball 3"},
                  {"clearanceToolIdx", 0},
                  {"ratesCustom", true},
                  {"rates", rateToJson(rates)}}},
                {"pocket", {{"toolIdx", 2}, {"clearanceToolIdx", 2}, {"project", true}}}});
  startToolpathOfKind(*app, fkProfile, "Profile");
  EXPECT_EQ(formTool(), ball);  // the id is gone, the name is not
  EXPECT_EQ(form().clearanceToolIdx, 0);
  EXPECT_TRUE(form().ratesCustom);
  EXPECT_EQ(form().rates.feedRate, 1234);
  // Without "rest" and "keepTabs" both are on, without "project" it is off.
  EXPECT_TRUE(form().rest);
  EXPECT_TRUE(form().keepTabs);
  EXPECT_FALSE(form().project);

  startToolpathOfKind(*app, fkPocket, "Pocket");
  EXPECT_EQ(form().toolIdx, 2);
  EXPECT_EQ(form().clearanceToolIdx, 2);
  EXPECT_TRUE(form().project);

  // A second Pocket in the run takes what it remembered, not the settings changed since.
  setLastForms({{"pocket", {{"toolIdx", 1}, {"project", false}}}});
  // The memory of the run and the settings now disagree, 2 against 1. Profile is opened in between
  // so that Pocket is left and then started anew.
  app->formCache.choices[fkPocket].toolIdx = 2;
  startToolpathOfKind(*app, fkProfile, "Profile");
  startToolpathOfKind(*app, fkPocket, "Pocket");
  EXPECT_EQ(form().toolIdx, 2);
  EXPECT_TRUE(form().project);
}

TEST_F(NewToolpathTest, StoredChoicesOfTheWrongTypeReadAsDefaults) {
  app->tools = {newTool("Flat 6", tkEndMill, 6), newTool("Flat 3", tkEndMill, 3)};
  // Text, a negative number, one past both tools, a fraction, null and a number too large for a
  // 64-bit integer. The value 3 is out of range for both indices, though one counts from 0 and the
  // other from 1.
  const nlohmann::ordered_json badIndices[] = {"1", -1, 3, 1.5, nullptr, 1e30};
  for (const nlohmann::ordered_json& bad : badIndices) {
    // The cache is emptied first, since a remembered choice would be used before the stored one.
    app->formCache = {};
    setLastForms({{"profile",
                   {{"toolIdx", bad},
                    {"clearanceToolIdx", bad},
                    {"keepTabs", false},
                    {"ratesCustom", true},
                    {"rates", "fast"},
                    {"p", "deep"}}}});
    // Starts at 1, so the 0 expected below has to come from the restore.
    app->toolpathForm.toolIdx = 1;
    // Bad fields do not spoil the whole entry: it is still an object, so the restore succeeds and
    // the valid keepTabs value is taken.
    EXPECT_TRUE(restoreFormState(*app, fkProfile)) << bad.dump();
    EXPECT_EQ(form().toolIdx, 0) << bad.dump();
    EXPECT_EQ(form().clearanceToolIdx, 0) << bad.dump();
    EXPECT_FALSE(form().keepTabs) << bad.dump();
    // Custom rates were asked for, but "fast" is not a set of rates, so the flag goes off with
    // them.
    EXPECT_FALSE(form().ratesCustom) << bad.dump();
  }
  // A lastForms or an entry that is not an object restores nothing.
  for (const nlohmann::ordered_json& forms :
       {nlohmann::ordered_json("x"), nlohmann::ordered_json{{"profile", 3}}}) {
    app->formCache = {};
    setLastForms(forms);
    EXPECT_FALSE(restoreFormState(*app, fkProfile));
  }
  // With stored choices switched off a new form reads nothing from lastForms.
  app->formCache = {};
  app->formCache.readStoredChoices = false;
  // This entry is well formed, so the switch alone accounts for the refusal.
  setLastForms({{"profile", {{"toolIdx", 1}}}});
  EXPECT_FALSE(restoreFormState(*app, fkProfile));
}

TEST_F(NewToolpathTest, StoredParametersReachTheForm) {
  app->tools = {newTool("Flat 6", tkEndMill, 6)};
  setLastForms({{"engrave", {{"toolIdx", 0}, {"p", {{"depth", 1.25}}}}}});
  startToolpathOfKind(*app, fkEngrave, "Engrave");
  EXPECT_EQ(form().engraveDepth, 1.25);
}

TEST_F(NewToolpathTest, ANewThreadMillEndsWithAThreadMill) {
  std::vector<ToolPtr> library = {newTool("Flat 6", tkEndMill, 6)};
  for (const ToolPtr& t : builtinThreadMills()) library.push_back(t);
  app->tools = library;
  // The stored index points at the end mill, which cannot cut a thread mill form. The tool kind is
  // therefore checked after the stored choice is applied, and the kind wins.
  setLastForms({{"threadmill", {{"toolIdx", 0}}}});
  startToolpathOfKind(*app, fkThreadMill, "Thread Mill");
  EXPECT_EQ(formTool()->kind, tkThreadMill);
}

}  // namespace
}  // namespace torlen
