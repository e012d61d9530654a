/*
 * Checks the record that writeToolpathParams leaves on freshly calculated toolpaths, from which a
 * form can later be filled again. The function takes the app's tool library, a list of toolpaths,
 * the form kind and the form's values; it replaces each toolpath's params and sets its projected,
 * rested and spoilBoard fields. The fixture holds a two-tool library and a form, and its toolpaths
 * start with old group keys, so the tests also show that nothing of an earlier record survives.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "state/toolpathform/toolpath_params.h"
#include "toolpaths/params/params_json.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"

namespace torlen {
namespace {

struct ParamsRecordTest : testing::Test {
  ParamsRecordTest() : app(newAppState(nullptr)) {
    ToolPtr flat = newTool("Flat 6", tkEndMill, 6);
    flat->id = 4;
    ToolPtr big = newTool("Flat 12", tkEndMill, 12);
    big->id = 8;
    app->tools = {flat, big};
    form = startingToolpathParams();
    form.name = "Pocket 1";
  }
  // Without moves the toolpath stands for a calculation that cut nothing. The tool given here is
  // the toolpath's own and is not in the app's library, so names in the record cannot come from it
  // by accident.
  ToolpathPtr cutToolpath(bool withMoves, ToolKind toolKind = tkEndMill) const {
    ToolpathPtr t = newToolpath("T", "Pocket", newTool("t", toolKind, 3));
    if (withMoves) t->moves.push_back(Move{mkFeed, 1, 2, -1});
    t->params.set(nlohmann::ordered_json{{"calcGroup", 3}, {"editGroup", 5}});
    return t;
  }
  // An ordered_json object walks its keys in the order they were added, so comparing these lists
  // checks the layout as well as the presence of keys.
  static std::vector<std::string> keysOf(const nlohmann::ordered_json& node) {
    std::vector<std::string> keys;
    for (const auto& item : node.items()) keys.push_back(item.key());
    return keys;
  }

  AppStateRef app;
  ToolpathParams form;
};

using Keys = std::vector<std::string>;

TEST_F(ParamsRecordTest, LayoutAndCalcIndex) {
  const std::vector<ToolpathPtr> one = {cutToolpath(true)};
  writeToolpathParams(*app, one, fkPocket, form);
  const nlohmann::ordered_json& single = one[0]->params.get();
  EXPECT_EQ(keysOf(single), (Keys{"op", "p", "form", "name"}));
  EXPECT_EQ(single["op"], "pocket");
  EXPECT_EQ(single["name"], "Pocket 1");
  // No clearance tool: "p" is the form's block as it stands.
  EXPECT_EQ(single["p"], pocketParamsToJson(form.pocket));
  EXPECT_EQ(keysOf(single["form"]),
            (Keys{"toolIdx", "clearanceToolIdx", "kind", "toolId", "toolName", "clearanceToolId",
                  "clearanceToolName", "project", "rest", "keepTabs", "rates", "ratesCustom"}));
  // The plain number is checked, not fkPocket, because the number is what ends up in the stored
  // record.
  EXPECT_EQ(single["form"]["kind"], 22);
  EXPECT_EQ(single["form"]["toolId"], 4);
  EXPECT_EQ(single["form"]["clearanceToolId"], 0);
  EXPECT_EQ(single["form"]["clearanceToolName"], "");

  // Clearance indices count from 1, so 2 is Flat 12. A list of three also brings in calcIndex,
  // running 0, 1, 2, which the single toolpath above does without.
  form.clearanceToolIdx = 2;
  const std::vector<ToolpathPtr> three = {cutToolpath(true), cutToolpath(true), cutToolpath(true)};
  writeToolpathParams(*app, three, fkPocket, form);
  for (std::size_t i = 0; i < three.size(); ++i) {
    const nlohmann::ordered_json& p = three[i]->params.get();
    EXPECT_EQ(keysOf(p), (Keys{"op", "p", "form", "name", "calcIndex"}));
    EXPECT_EQ(p["calcIndex"], static_cast<std::int64_t>(i));
    EXPECT_EQ(p["form"]["clearanceToolName"], "Flat 12");
    EXPECT_NE(p["p"], pocketParamsToJson(form.pocket));  // the clearance tool is in the copy
  }
  EXPECT_EQ(form.pocket.clearanceTool, nullptr);  // the form's own block is left alone

  form.engraveDepth = 0.8;
  const std::vector<ToolpathPtr> engrave = {cutToolpath(true)};
  writeToolpathParams(*app, engrave, fkEngrave, form);
  // Engrave has one parameter, written as a plain "depth" where the other forms have a "p" block.
  EXPECT_EQ(keysOf(engrave[0]->params.get()), (Keys{"op", "depth", "form", "name"}));
  EXPECT_EQ(engrave[0]->params.get()["depth"], 0.8);

  const std::vector<ToolpathPtr> other = {cutToolpath(true)};
  // A drawing form has no operation and no parameters, which leaves the two common keys.
  writeToolpathParams(*app, other, fkRect, form);
  EXPECT_EQ(keysOf(other[0]->params.get()), (Keys{"form", "name"}));
}

TEST_F(ParamsRecordTest, ProjectedAndRestedFlags) {
  // The first fields are the input, and projected and rested are the expected flags. Both need the
  // form to ask for them. Projected also needs moves, while rested accepts either moves or
  // restEmptied, so a toolpath that rest machining emptied still counts as rested. A thread mill
  // gets neither flag, and a laser cut can be projected but not rested.
  struct Case {
    const char* what;
    std::int64_t kind;
    bool moves, restEmptied;
    ToolKind tool;
    bool project, rest;
    bool projected, rested;
  };
  const Case cases[] = {
      {"pocket with moves", fkPocket, true, false, tkEndMill, true, true, true, true},
      {"emptied by rest", fkPocket, false, true, tkEndMill, true, true, false, true},
      {"no moves", fkPocket, false, false, tkEndMill, true, true, false, false},
      {"form asks nothing", fkPocket, true, false, tkEndMill, false, false, false, false},
      {"thread mill", fkThreadMill, true, false, tkEndMill, true, true, false, false},
      {"laser", fkLaserCut, true, false, tkLaser, true, true, true, false},
  };
  for (const Case& c : cases) {
    form.project = c.project;
    form.rest = c.rest;
    // The same in each case, because the cut stop is copied whatever the kind, moves or flags are.
    form.askCutStop = sbStop;
    const std::vector<ToolpathPtr> list = {cutToolpath(c.moves, c.tool)};
    list[0]->restEmptied = c.restEmptied;
    writeToolpathParams(*app, list, c.kind, form);
    EXPECT_EQ(list[0]->projected, c.projected) << c.what;
    EXPECT_EQ(list[0]->rested, c.rested) << c.what;
    EXPECT_EQ(list[0]->spoilBoard, sbStop) << c.what;
    EXPECT_FALSE(list[0]->params.get().contains("calcGroup")) << c.what;
    EXPECT_FALSE(list[0]->params.get().contains("editGroup")) << c.what;
  }
}

TEST_F(ParamsRecordTest, EmptyLibraryNamesTheDefaultTool) {
  app->tools.clear();
  // With no library at all, the name of a default tool is recorded, while the index is kept as the
  // form had it.
  form.toolIdx = 3;
  const std::vector<ToolpathPtr> list = {cutToolpath(true)};
  writeToolpathParams(*app, list, fkProfile, form);
  EXPECT_EQ(list[0]->params.get()["form"]["toolName"], "End Mill 6mm");
  EXPECT_EQ(list[0]->params.get()["form"]["toolIdx"], 3);
}

}  // namespace
}  // namespace torlen
