/*
 * Checks how the choices made in a toolpath form are kept once the form is saved. A save goes two
 * ways: into an in-memory cache indexed by form kind, and into the lastForms setting, which is
 * written to settings.json under the text key of that kind. The fixture supplies an app with two
 * tools and a temporary settings directory; the tests that save set up the form first and then
 * read one or both places. The file is examined through Python and stat, so what is on disk is
 * judged apart from the C++ code that wrote it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "commands/command_fixtures.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "state/settings/settings.h"
#include "state/toolpathform/toolpath_params.h"
#include "toolpaths/params/params_json.h"
#include "tools/tool.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

struct FormStateTest : testing::Test {
  FormStateTest() : app(newAppState(nullptr)) {
    app->settingsDir = (dir / "Torlen").string();
    fs::create_directories(app->settingsDir);
    ToolPtr first = newTool("Flat 6", tkEndMill, 6);
    // The ids 7 and 9 differ from the positions 0 and 1, so a test can tell a stored id from a
    // stored index.
    first->id = 7;
    ToolPtr second = newTool("Ball 3", tkBallNose, 3);
    second->id = 9;
    app->tools = {first, second};
    app->toolpathForm = startingToolpathParams();
  }
  fs::path settingsFile() const { return fs::path(app->settingsDir) / "settings.json"; }

  // Members are destroyed in reverse order, so app goes first and the directory outlives it.
  test::TempDir dir;
  AppStateRef app;
};

// A number that is no form kind, here 65, gives an empty key, which differs from the real key
// "none" of fkNone.
TEST_F(FormStateTest, KeysOfTheKinds) {
  const std::pair<std::int64_t, const char*> cases[] = {{fkProfile, "profile"},
                                                        {fkRough3D, "rough3d"},
                                                        {fkFinish3D, "finish3d"},
                                                        {fkVCarve, "vcarve"},
                                                        {fkLaserPicture, "laserpicture"},
                                                        {fkPhotoVCarve, "photovcarve"},
                                                        {fkThreadMill, "threadmill"},
                                                        {fkNone, "none"},
                                                        {65, ""}};
  for (const auto& [kind, key] : cases) EXPECT_EQ(formKindKey(kind), key) << kind;
}

TEST_F(FormStateTest, StoredObjectAndItsKeyOrder) {
  app->toolpathForm.toolIdx = 5;  // beyond the library: the first tool is named
  // toolIdx counts from 0, but clearanceToolIdx counts from 1, with 0 for no clearance tool: the 2
  // set below names the second tool, Ball 3 with id 9.
  app->toolpathForm.clearanceToolIdx = 0;
  app->toolpathForm.rates.feedRate = 1200;
  app->toolpathForm.profile.cutDepth = 4.5;
  saveFormState(*app, fkProfile);
  app->toolpathForm.engraveDepth = 0.75;
  app->toolpathForm.clearanceToolIdx = 2;
  saveFormState(*app, fkEngrave);

  // The cache keeps the index as the form had it, 5, without moving it into the library's range.
  const ToolChoice& memory = app->formCache.choices[fkProfile];
  EXPECT_EQ(memory.set, 1);
  EXPECT_EQ(memory.toolIdx, 5);
  EXPECT_EQ(memory.rates.feedRate, 1200);
  EXPECT_EQ(app->formCache.choices[fkPocket].set, 0);

  // The file as Python reads it, keys in their written order.
  const nlohmann::json got = test::runCommandOracle(
      "import json, sys\n"
      "d = json.load(open(sys.argv[1]))\n"
      "f = json.load(open(d['file']), object_pairs_hook=lambda p: {'keys': [k for k, _ in p],"
      " 'values': dict(p)})\n"
      "forms = f['values']['lastForms']\n"
      "print(json.dumps(forms))\n",
      nlohmann::json{{"file", settingsFile().string()}});
  // The Python hook splits each object into its keys and its values, because plain nlohmann::json
  // sorts keys and would lose the written order. Profile was saved first and so comes first.
  EXPECT_EQ(got["keys"], (nlohmann::json{"profile", "engrave"}));
  const nlohmann::json& profile = got["values"]["profile"];
  EXPECT_EQ(profile["keys"], (nlohmann::json{"toolIdx", "toolId", "toolName", "clearanceToolIdx",
                                             "clearanceToolId", "clearanceToolName", "project",
                                             "rest", "keepTabs", "rates", "ratesCustom", "p"}));
  const nlohmann::json& values = profile["values"];
  EXPECT_EQ(values["toolIdx"], 5);
  EXPECT_EQ(values["toolId"], 7);
  EXPECT_EQ(values["toolName"], "Flat 6");
  EXPECT_EQ(values["clearanceToolId"], 0);
  EXPECT_EQ(values["clearanceToolName"], "");
  EXPECT_EQ(values["rates"]["keys"],
            (nlohmann::json{"material", "passDepth", "stepover", "spindleSpeed", "feedRate",
                            "plungeRate", "power"}));
  // The expected keys come from the serializer itself, so a new profile parameter needs no change
  // here.
  const nlohmann::ordered_json profileP = profileParamsToJson(app->toolpathForm.profile);
  nlohmann::json pKeys = nlohmann::json::array();
  for (const auto& item : profileP.items()) pKeys.push_back(item.key());
  EXPECT_EQ(values["p"]["keys"], pKeys);

  const nlohmann::json& engrave = got["values"]["engrave"]["values"];
  EXPECT_EQ(engrave["clearanceToolId"], 9);
  EXPECT_EQ(engrave["clearanceToolName"], "Ball 3");
  EXPECT_EQ(engrave["p"]["keys"], (nlohmann::json{"depth"}));
  EXPECT_EQ(engrave["p"]["values"]["depth"], 0.75);
}

TEST_F(FormStateTest, WritesOnlyWhenTheStoredObjectChanges) {
  saveFormState(*app, fkRect);  // a drawing form: nothing
  EXPECT_FALSE(fs::exists(settingsFile()));
  EXPECT_TRUE(app->settings.lastForms.get().is_null() || app->settings.lastForms.get().empty());
  EXPECT_EQ(app->formCache.choices[fkRect].set, 0);

  // A lastForms that is not an object, here the number 3, is replaced by a fresh object at the
  // next save.
  app->settings.lastForms.set(nlohmann::ordered_json(3));
  saveFormState(*app, fkPocket);
  const nlohmann::ordered_json& forms = app->settings.lastForms.get();
  ASSERT_TRUE(forms.is_object());
  EXPECT_EQ(forms.size(), 1U);
  EXPECT_TRUE(forms.contains("pocket"));

  // A later write would move the file to a new inode or a new time.
  fs::last_write_time(settingsFile(), fs::last_write_time(settingsFile()) - std::chrono::hours(1));
  // The file time was set back an hour because tv_sec counts whole seconds: a rewrite within the
  // same second would otherwise look like no write.
  struct stat before {};
  ASSERT_EQ(stat(settingsFile().c_str(), &before), 0);
  saveFormState(*app, fkPocket);
  struct stat after {};
  ASSERT_EQ(stat(settingsFile().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

  app->toolpathForm.pocket.cutDepth += 1;
  saveFormState(*app, fkPocket);
  ASSERT_EQ(stat(settingsFile().c_str(), &after), 0);
  // Either sign will do: a file replaced by a new one can show another inode, one rewritten in
  // place shows a new time.
  EXPECT_TRUE(after.st_ino != before.st_ino || after.st_mtim.tv_sec != before.st_mtim.tv_sec);
}

}  // namespace
}  // namespace torlen
