/*
 * Drives the tool library, thread mill form, folder list and material skins through the state
 * functions the UI calls. Each test starts from a fixture with a fresh document and a library of
 * two tools, calls a function on the shared app state, then reads back the library, the form, the
 * status message or the stored tools.json. Tool references are checked as positions in app.tools,
 * which differ from tool ids, and the tests that add to the library also check that it receives
 * copies and not the project's own objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/json_parse.h"
#include "document/document.h"
#include "state/stores/store_test_folder.h"
#include "state/stores/stores.h"

namespace torlen {
namespace {

ToolPtr libraryTool(std::string name, std::int64_t id, double diameter, ToolKind kind = tkEndMill) {
  ToolPtr tool = newTool(std::move(name), kind, diameter);
  tool->id = id;
  return tool;
}

// The app is owned by the folder, so folder must stay declared before the reference. Position 0
// holds id 1 and position 1 holds id 2, which makes 3 the first free id.
struct ToolDbTest : testing::Test {
  test::StoreTestFolder folder;
  AppState& app = *folder.app;

  ToolDbTest() {
    app.doc = newDocument();
    app.tools = {libraryTool("End Mill 6mm", 1, 6), libraryTool("V-Bit 90", 2, 12.7, tkVBit)};
  }
};

TEST_F(ToolDbTest, AProjectToolIsFoundByIdThenNameAndOtherwiseAdded) {
  // The second argument is the fallback: id 0 with an empty name finds nothing, and without a tool
  // there is nothing to add, so 7 comes back.
  EXPECT_EQ(toolIndexFor(app, 7, 0, "", nullptr), 7);
  EXPECT_EQ(toolIndexFor(app, 7, 2, "", nullptr), 1);
  EXPECT_EQ(toolIndexFor(app, 7, 9, "V-Bit 90", nullptr), 1);
  // The name matches no library tool, but id, kind and diameter agree with position 1, so the id
  // match stands and nothing is added.
  const ToolPtr sameShape = libraryTool("Renamed", 2, 12.7, tkVBit);
  EXPECT_EQ(toolIndexFor(app, 7, 2, "Renamed", sameShape.get()), 1);
  // Id 40 is unknown here, so the search goes on to the name and finds position 0.
  const ToolPtr byName = libraryTool("End Mill 6mm", 40, 6);
  EXPECT_EQ(toolIndexFor(app, 7, 40, "End Mill 6mm", byName.get()), 0);
  EXPECT_TRUE(app.statusMessage.empty());

  // Id 1 names a 6 mm tool, and no 6.01 mm tool goes by that name: a copy joins the library.
  const ToolPtr project = libraryTool("End Mill 6mm", 1, 6.01);
  project->notes = "from the job";
  EXPECT_EQ(toolIndexFor(app, 7, 1, "End Mill 6mm", project.get()), 2);
  ASSERT_EQ(app.tools.size(), 3u);
  // The library must own a separate object; otherwise a later edit in the library would also
  // change the project's tool.
  EXPECT_NE(app.tools[2], project);
  EXPECT_EQ(app.tools[2]->id, 3);
  EXPECT_EQ(app.tools[2]->diameter, 6.01);
  EXPECT_EQ(app.tools[2]->notes, "from the job");
  EXPECT_EQ(app.statusMessage, "Added End Mill 6mm from the project to the Tool Database");
  EXPECT_EQ(parseJson(folder.storeText("tools.json")).size(), 3u);
  // The same request now finds the copy at position 2 by name and shape, so repeating it does not
  // grow the library.
  EXPECT_EQ(toolIndexFor(app, 7, 1, "End Mill 6mm", project.get()), 2);
}

TEST_F(ToolDbTest, EqualProjectToolsAreMissingOnce) {
  auto toolpathWith = [&](ToolPtr tool) {
    app.doc->toolpaths.push_back(newToolpath("tp", "Profile", std::move(tool)));
  };
  const ToolPtr ball = libraryTool("Ball 3", 7, 3, tkBallNose);
  toolpathWith(ball);
  // Only the id differs from the first ball nose, and ids do not count when project tools are
  // compared.
  toolpathWith(libraryTool("Ball 3", 8, 3, tkBallNose));
  toolpathWith(libraryTool("End Mill 6mm", 9, 6));  // the library holds it
  toolpathWith(nullptr);
  const std::vector<ToolPtr> missing = missingProjectTools(app);
  ASSERT_EQ(missing.size(), 1u);
  // The result is the document's own pointer, taken from the first of the equal tools.
  EXPECT_EQ(missing[0], ball);

  // Without a library the 6 mm end mill is missing too: four toolpaths, one without a tool and two
  // with equal tools, leave 2.
  app.tools.clear();
  EXPECT_EQ(missingProjectTools(app).size(), 2u);
  EXPECT_EQ(addMissingProjectTools(app), 2);
  ASSERT_EQ(app.tools.size(), 2u);
  EXPECT_EQ(app.tools[0]->id, 1);  // an empty library starts at 1
  EXPECT_EQ(app.tools[1]->id, 2);
  EXPECT_NE(app.tools[0], ball);
  EXPECT_EQ(parseJson(folder.storeText("tools.json")).size(), 2u);
  EXPECT_EQ(addMissingProjectTools(app), 0);
}

TEST_F(ToolDbTest, TheThreadMillFormTakesItsPitchFromTheTool) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    ToolKind kind;
    double pitch;
    bool takes, tpi;
  };
  // 1.27 is 25.4 / 20, a whole number of threads per inch, so the form switches to TPI; 0.5 gives
  // 50.8 and stays metric. 6.35 is 25.4 / 4 and is still expected as metric. Zero, negative and
  // non-finite pitches, and other kinds of tool, leave the form alone.
  const Case cases[] = {
      {tkThreadMill, 1.27, true, true},  {tkThreadMill, 25.4 / 20, true, true},
      {tkThreadMill, 0.5, true, false},  {tkThreadMill, 1, true, false},
      {tkThreadMill, 1.5, true, false},  {tkThreadMill, 6.35, true, false},
      {tkThreadMill, 0, false, false},   {tkThreadMill, -1.27, false, false},
      {tkThreadMill, nan, false, false}, {tkThreadMill, inf, false, false},
      {tkEndMill, 1.27, false, false},
  };
  for (const Case& c : cases) {
    ToolPtr tool = libraryTool("Mill", 5, 6, c.kind);
    tool->threadPitch = c.pitch;
    app.tools = {tool};
    app.toolpathForm.toolIdx = 0;
    // No row uses a pitch of 2, so finding it afterwards shows that the form was not touched.
    app.toolpathForm.threadMill.pitch = 2;
    app.toolpathForm.threadMill.tpi = true;
    applyThreadMillPitch(app);
    EXPECT_EQ(app.toolpathForm.threadMill.pitch, c.takes ? c.pitch : 2) << c.pitch;
    EXPECT_EQ(app.toolpathForm.threadMill.tpi, c.takes ? c.tpi : true) << c.pitch;
  }
}

TEST_F(ToolDbTest, PickingAThreadMillChoosesTheLibrarysFirst) {
  ToolPtr mill = libraryTool("M8", 3, 6, tkThreadMill);
  mill->threadPitch = 1.25;
  ToolPtr other = libraryTool("1/4-20", 4, 5, tkThreadMill);
  other->threadPitch = 1.27;
  app.tools.push_back(mill);
  app.tools.push_back(other);
  // The thread mills sit at positions 2 and 3. Position 0 is an end mill and 9 and -1 lie outside
  // the library, so these go to 2, while 3 is already a thread mill and is kept.
  for (std::int64_t start : {0, 3, 9, -1}) {
    app.toolpathForm.toolIdx = start;
    pickThreadMill(app);
    EXPECT_EQ(app.toolpathForm.toolIdx, start == 3 ? 3 : 2) << start;
    EXPECT_EQ(app.toolpathForm.threadMill.pitch, start == 3 ? 1.27 : 1.25) << start;
  }
  // With both thread mills gone there is nothing to pick, and the chosen tool and the typed pitch
  // must survive.
  app.tools.resize(2);
  app.toolpathForm.toolIdx = 1;
  app.toolpathForm.threadMill.pitch = 3;
  pickThreadMill(app);
  EXPECT_EQ(app.toolpathForm.toolIdx, 1);
  EXPECT_EQ(app.toolpathForm.threadMill.pitch, 3);
}

TEST_F(ToolDbTest, FolderPathsJoinTheSettingsAndTheTools) {
  // Each part of a path is trimmed, the line break included, and parents are listed as well:
  // "Wood/Ash" also brings "Wood". "Metal" arises twice but is listed once, and the result is
  // sorted.
  app.settings.toolFolders = {" Wood / oak ", "Metal"};
  app.tools[0]->folder = "Wood/Ash";
  app.tools[1]->folder = "Metal/ brass\n";
  EXPECT_EQ(toolFolderPaths(app),
            (std::vector<std::string>{"Metal", "Metal/brass", "Wood", "Wood/Ash", "Wood/oak"}));
}

TEST_F(ToolDbTest, SkinsComeFromTheSheetTheJobAndTheLibrary) {
  auto material = [](std::string name, std::uint8_t skin) {
    auto m = std::make_shared<Material>();
    m->name = std::move(name);
    m->skin = skin;
    return m;
  };
  app.materials = {material("Oak board", 1), material("Walnut board", 3)};
  EXPECT_EQ(materialNames(app), (std::vector<std::string>{"Oak board", "Walnut board"}));
  JobSetup& job = app.doc->job;
  EXPECT_EQ(jobSkin(app), 0);
  job.material = "Walnut board";
  EXPECT_EQ(jobMaterial(app), app.materials[1]);
  EXPECT_EQ(jobSkin(app), 3);
  // A skin named by the job itself goes before the one of its material, so 3 from the walnut
  // becomes 4.
  job.skin = "Cherry";
  EXPECT_EQ(jobSkin(app), 4);

  app.doc->sheetNames = {"Sheet 1", "Sheet 2", "Sheet 3", "Sheet 4"};
  app.doc->sheets.resize(4);
  // The four sheets cover one case each: a skin of its own, a material from the library, an
  // unknown material, and nothing set.
  app.doc->sheets[0].skin = "Maple";
  app.doc->sheets[1].material = "Oak board";
  app.doc->sheets[2].material = "Not in the library";
  EXPECT_EQ(sheetMaterialSkin(app, 0), 2);
  EXPECT_EQ(sheetMaterialSkin(app, 1), 1);
  EXPECT_EQ(sheetMaterialSkin(app, 2), 4);  // the job's skin
  EXPECT_EQ(sheetMaterialSkin(app, 3), 4);
  // A sheet number past the end falls back to the job's skin instead of failing.
  EXPECT_EQ(sheetMaterialSkin(app, 99), 4);
  app.doc->activeSheet = 1;
  EXPECT_EQ(currentSheetSkin(app), 1);
}

}  // namespace
}  // namespace torlen
