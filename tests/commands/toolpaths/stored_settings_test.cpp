/*
 * Tests how a stored toolpath is turned back into settings that can be calculated again.
 * toolpathOpParams reads the "form" object in its params, fills gaps with defaults, drops sources
 * that are gone and finds the tool in the library, adding it from the project when only the
 * project has it. Such a tool stays out of tools.json until the user agrees to keep it. The last
 * tests cover what recalculation builds on: which toolpaths of a batch must wait for others, and
 * the hash of a toolpath's sources.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/toolpaths/calc_scene.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "state/stores/stores.h"
#include "support/test_support.h"
#include "toolpaths/toolpath.h"

namespace torlen {
namespace {

using test::CalcScene;
using test::readFile;
using test::TempDir;

std::string storedFileText(const std::filesystem::path& path) {
  const Bytes bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The toolpath carries a tool of its own; tests about finding the form's tool set it to null
// afterwards.
ToolpathPtr storedToolpath(const std::string& name, nlohmann::ordered_json params) {
  ToolpathPtr t = newToolpath(name, "Pocket", newTool("Mill", tkEndMill, 6));
  t->params.set(std::move(params));
  return t;
}

TEST(StoredSettings, RoundTripGivesTheFormsBlocksAndMoves) {
  // writer(read(writer(x))) == writer(x), and the rebuilt form calculates the same moves.
  struct Case {
    FormKind kind;
    const char* name;
  };
  for (const Case c :
       {Case{fmProfile, "Profile 1"}, Case{fmPocket, "Pocket 1"}, Case{fmEngrave, "Engrave 1"}}) {
    SCOPED_TRACE(c.name);
    CalcScene scene;
    scene.app->toolpathForm.profile.cutDepth = 2.5;
    scene.app->toolpathForm.engraveDepth = 1.25;
    const ToolpathPtr made = scene.calculateFrom(scene.square, c.kind, c.name);
    ASSERT_NE(made, nullptr);
    const ToolpathParams original = scene.app->toolpathForm;
    // Without this reset the form would still hold the original values, and one lost in storing
    // could go unnoticed.
    scene.app->toolpathForm = startingToolpathParams();  // fields not stored come from here
    const OpSettings back = toolpathOpParams(*scene.app, *made);
    ASSERT_TRUE(back.valid);
    EXPECT_EQ(back.kind, c.kind);
    EXPECT_EQ(back.params.name, c.name);
    EXPECT_EQ(back.sourceIds, std::vector<std::int64_t>{scene.square->id});
    // Compares just what the writer stores for this kind; other fields of the two forms may
    // differ.
    EXPECT_EQ(formParamsToJson(back.params, c.kind), formParamsToJson(original, c.kind));
    // Calculates from the rebuilt settings alone, so equal moves show that nothing the calculation
    // depends on was lost.
    const std::vector<ToolpathPtr> again =
        computeToolpathsNow(*scene.app, back.kind, back.params, back.sourceIds);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->moves, made->moves);
  }
}

TEST(StoredSettings, UnreadableSettingsAreNotValid) {
  CalcScene scene;
  // The smallest form used here that is accepted. The last check reads it through the same helper,
  // so the refusals above are due to the params and not to the helper.
  const nlohmann::ordered_json goodForm = {{"kind", 22}, {"toolId", 1}, {"toolName", "End mill"}};
  const std::vector<nlohmann::ordered_json> cases = {
      nlohmann::ordered_json::object(),                        // an older version: no "form"
      {{"form", 7}, {"p", nlohmann::ordered_json::object()}},  // "form" no object
      {{"form", {{"kind", 99}}}},                              // a kind outside the forms
      {{"form", {{"kind", 2}}}},                               // a form without a parameter block
      {{"form", {{"kind", "22"}}}},                            // a kind that is no integer
      {{"form", {{"kind", 22.0}}}},
      nlohmann::ordered_json::array(),
  };
  for (const nlohmann::ordered_json& params : cases) {
    SCOPED_TRACE(params.dump());
    EXPECT_FALSE(toolpathOpParams(*scene.app, *storedToolpath("P", params)).valid);
  }
  EXPECT_TRUE(toolpathOpParams(*scene.app, *storedToolpath("P", {{"form", goodForm}})).valid);
}

TEST(StoredSettings, EngraveWithoutDepthAndDefaults) {
  CalcScene scene;
  // The form holds its kind and nothing else, so the values checked below come from defaults or
  // from the toolpath itself.
  const ToolpathPtr t = storedToolpath("Old engrave", {{"form", {{"kind", 25}}}});
  // Kept on the toolpath rather than in the form, and expected back as askCutStop.
  t->spoilBoard = sbStop;
  // No object has the id 999, so it must drop out of the source list.
  t->sourceIds = {scene.square->id, 999};
  const OpSettings s = toolpathOpParams(*scene.app, *t);
  ASSERT_TRUE(s.valid);
  EXPECT_EQ(s.params.engraveDepth, 0.5);
  EXPECT_EQ(s.params.name, "Old engrave");
  EXPECT_TRUE(s.params.rest);
  EXPECT_TRUE(s.params.keepTabs);
  EXPECT_FALSE(s.params.project);
  EXPECT_EQ(s.params.askCutStop, sbStop);
  EXPECT_EQ(s.params.clearanceToolIdx, 0);
  EXPECT_EQ(s.sourceIds, std::vector<std::int64_t>{scene.square->id});  // 999 is gone
}

TEST(StoredSettings, ToolsFoundInTheLibraryOrTheProject) {
  CalcScene scene;
  ToolPtr second = newTool("Vee", tkVBit, 12);
  // Ids and indexes differ on purpose: this tool has id 5 but stands at index 1 of the library.
  second->id = 5;
  scene.app->tools.push_back(second);
  struct Case {
    std::int64_t id;
    const char* name;
    // The index written in the form, which may be out of date, and below it the index the lookup
    // must give. Id 5 stored with index 0 gives 1, and id 1 stored with index 1 gives 0.
    std::int64_t stored;
    std::int64_t want;
  };
  // By id, by name with id 0, and a tool nobody has keeps the stored index.
  for (const Case c : {Case{5, "Vee", 0, 1}, Case{0, "Vee", 0, 1}, Case{1, "End mill", 1, 0},
                       Case{77, "Nobody", 1, 1}}) {
    SCOPED_TRACE(c.name);
    const ToolpathPtr t = storedToolpath(
        "P",
        {{"form", {{"kind", 22}, {"toolIdx", c.stored}, {"toolId", c.id}, {"toolName", c.name}}}});
    // Leaves the id and name in the form as the only trace of the tool.
    t->tool = nullptr;
    EXPECT_EQ(toolpathOpParams(*scene.app, *t).params.toolIdx, c.want);
  }
  // Still the two tools from the start: the lookups added nothing, not even for the unknown id 77.
  EXPECT_EQ(scene.app->tools.size(), 2u);
}

TEST(StoredSettings, AdoptedToolIsNotSavedUntilKept) {
  CalcScene scene;
  TempDir dir;
  // Sends tools.json to the temporary folder, so the test leaves the user's own settings alone.
  scene.app->settingsDir = dir.path().string();
  // Another toolpath of the project still carries the tool the library no longer has.
  ToolPtr carried = newTool("Planted", tkEndMill, 3);
  carried->id = 40;
  ToolpathPtr other = newToolpath("Other", "Profile", carried);
  // Being in the document is what makes this toolpath's tool count as the project's.
  scene.app->doc->toolpaths.push_back(other);
  const ToolpathPtr t = storedToolpath(
      "P", {{"form", {{"kind", 22}, {"toolIdx", 0}, {"toolId", 40}, {"toolName", "Planted"}}}});
  t->tool = nullptr;
  const OpSettings s = toolpathOpParams(*scene.app, *t);
  // Reading the settings has changed the library: the tool was appended, and the stored index 0
  // became 1.
  ASSERT_EQ(scene.app->tools.size(), 2u);
  EXPECT_EQ(s.params.toolIdx, 1);
  EXPECT_EQ(scene.app->tools[1]->name, "Planted");
  EXPECT_EQ(scene.app->statusMessage, "Added Planted from the project to the Tool Database");
  const std::filesystem::path file = dir.path() / "tools.json";
  // Adopting the tool writes nothing to disk.
  EXPECT_FALSE(std::filesystem::exists(file));
  saveTools(*scene.app);  // another save leaves the adopted tool out
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(storedFileText(file).find("Planted"), std::string::npos);

  askKeepProjectTools(*scene.app, "job.torlen");
  EXPECT_EQ(scene.app->confirmPrompt.message,
            "Keep the 1 tools from job.torlen in the Tool Database?");
  EXPECT_EQ(scene.app->confirmPrompt.confirmAction, "keep-project-tools");
  EXPECT_EQ(scene.app->confirmPrompt.confirmLabel, "Keep");
  EXPECT_EQ(scene.app->confirmPrompt.cancelLabel, "Don't keep");
  // Emptied so that a second question would show up as a new message.
  scene.app->confirmPrompt.message.clear();
  askKeepProjectTools(*scene.app, "job.torlen");  // once per project
  EXPECT_TRUE(scene.app->confirmPrompt.message.empty());
  // Writes the file itself; no saveTools call is needed after it.
  keepProjectTools(*scene.app);
  EXPECT_NE(storedFileText(file).find("Planted"), std::string::npos);
}

TEST(StoredSettings, ClearanceToolIndex) {
  CalcScene scene;
  ToolPtr big = newTool("Big", tkEndMill, 20);
  big->id = 9;
  scene.app->tools.push_back(big);
  const ToolpathPtr t = storedToolpath("P", nlohmann::ordered_json::object());
  // With neither id nor name stored, an index of 0 stays 0 and a negative one is raised to 0.
  EXPECT_EQ(formClearanceToolIndex(*scene.app, *t, {{"clearanceToolIdx", 0}}), 0);
  EXPECT_EQ(formClearanceToolIndex(*scene.app, *t, {{"clearanceToolIdx", -3}}), 0);
  // Clearance tools count from 1, leaving 0 for no tool: Big stands at library index 1 and gives
  // 2. The stored 1 is overruled by the id and name.
  EXPECT_EQ(formClearanceToolIndex(
                *scene.app, *t,
                {{"clearanceToolIdx", 1}, {"clearanceToolId", 9}, {"clearanceToolName", "Big"}}),
            2);
}

TEST(StoredSettings, SplitDefersRestToolpathsAfterOthersOfTheBatch) {
  CalcScene scene;
  // Also appends to the document, so the order of the calls is the document order.
  auto make = [&](const char* name, bool rest, std::int64_t side, std::int64_t sheet) {
    ToolpathPtr t = newToolpath(name, "Pocket", nullptr);
    t->id = scene.app->doc->nextId++;
    t->rested = rest;
    t->side = side;
    t->sheet = sheet;
    scene.app->doc->toolpaths.push_back(t);
    return t;
  };
  const ToolpathPtr profile = make("Profile", false, 0, 0);
  const ToolpathPtr rest = make("Rest", true, 0, 0);
  const ToolpathPtr elsewhere = make("Elsewhere", true, 0, 1);
  // Rest must wait because Profile, earlier on the same sheet, is calculated in the same batch.
  // Elsewhere is also a rest toolpath but lies on sheet 1, where nothing in the batch comes before
  // it.
  CalcSplit both = splitCalcList(*scene.app, std::vector<ToolpathPtr>{profile, rest, elsewhere});
  EXPECT_EQ(both.now, (std::vector<ToolpathPtr>{profile, elsewhere}));
  EXPECT_EQ(both.deferredIds, std::vector<std::int64_t>{rest->id});
  // Profile is still in the document, but it is not being calculated here, so there is nothing to
  // wait for.
  CalcSplit alone = splitCalcList(*scene.app, std::vector<ToolpathPtr>{rest});
  EXPECT_EQ(alone.now, std::vector<ToolpathPtr>{rest});
  EXPECT_TRUE(alone.deferredIds.empty());

  // Two-sided: a bottom rest toolpath waits for a top one of its sheet that comes after it.
  JobSetup job = scene.app->doc->job;
  job.doubleSided = true;
  test::setCommandJob(*scene.app, job);
  scene.app->doc->toolpaths.clear();
  // Placed before the top toolpath in both document and batch, so it is the side and not the
  // position that makes it wait.
  const ToolpathPtr bottom = make("Bottom", true, 1, 0);
  const ToolpathPtr top = make("Top", false, 0, 0);
  CalcSplit sides = splitCalcList(*scene.app, std::vector<ToolpathPtr>{bottom, top});
  EXPECT_EQ(sides.now, std::vector<ToolpathPtr>{top});
  EXPECT_EQ(sides.deferredIds, std::vector<std::int64_t>{bottom->id});
}

TEST(StoredSettings, OpSourceHash) {
  CalcScene scene;
  const ToolpathPtr made = scene.calculateFrom(scene.square, fmProfile, "Profile 1");
  ASSERT_NE(made, nullptr);
  CalcOp op;
  op.kind = fmProfile;
  // No source ids are given: for a stored toolpath they are found through its id.
  op.toolpathId = made->id;
  EXPECT_EQ(opSourceHash(*scene.app, op), made->sourceHash);
  // Rules out that the comparison above held only because both hashes were zero.
  EXPECT_NE(made->sourceHash, 0);
  // A new toolpath hashes its sources like the stored one.
  CalcOp fresh = op;
  fresh.toolpathId = 0;
  fresh.sourceIds = made->sourceIds;
  // An op without a stored toolpath gets one built from its kind and sources.
  EXPECT_EQ(opToolpath(*scene.app, fresh)->opKind, "Profile");
  EXPECT_EQ(opSourceHash(*scene.app, fresh), made->sourceHash);

  CalcOp model;
  model.kind = fmFinishing3d;
  model.sheet = 1;
  // This op names neither a toolpath nor any sources, and its hash is 0.
  EXPECT_EQ(opSourceHash(*scene.app, model), 0);
  scene.app->doc->toolpaths.clear();
  // The op still holds the id of a toolpath that has just left the document, and kNoSourceHash
  // reports that.
  EXPECT_EQ(opSourceHash(*scene.app, op), kNoSourceHash);
}

}  // namespace
}  // namespace torlen
