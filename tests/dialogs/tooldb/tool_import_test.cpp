// Merging an import into the library, against import_model.py, a Python model of the merge over
// fixed and seeded libraries and files; the report texts and the move of the duplicates.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "../common/dialog_fixture.h"
#include "dialogs/tooldb/tooldb.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// The fixture carries one import case between JSON and the app. `modelTool` builds tools from the
// case, `importFile` runs the merge on them, and `result` gathers the library and the report state
// in the same shape as the model's answer, so that the two can be compared as text.
class ToolImport : public test::DialogTest {
 protected:
  // Every tool is an end mill, so the cases differ only in name, diameter, folder and id. Without
  // an "id" in the JSON the tool keeps whatever id `newTool` gave it.
  static ToolPtr modelTool(const nlohmann::json& t) {
    ToolPtr tool = newTool(t["name"].get<std::string>(), tkEndMill, t["d"].get<double>());
    tool->folder = t["folder"].get<std::string>();
    if (t.contains("id")) tool->id = t["id"].get<std::int64_t>();
    return tool;
  }
  // The library is listed in its own order, so a tool merged into the wrong place fails the
  // comparison as a wrong folder or id does. Duplicates are compared by name alone.
  nlohmann::json result() const {
    nlohmann::json library = nlohmann::json::array();
    for (const ToolPtr& tool : app->tools) library.push_back({tool->name, tool->folder, tool->id});
    std::vector<std::string> dups;
    for (const ToolPtr& tool : app->toolDbWindow.importDuplicates) dups.push_back(tool->name);
    return {{"library", library},
            {"keptFolders", app->settings.toolFolders},
            {"message", app->toolDbWindow.message},
            {"lines", app->toolDbWindow.importReportLines},
            {"duplicates", dups},
            {"moveFolder", app->toolDbWindow.importMoveFolder}};
  }
  // New tools are built on each call, so importing the same case twice never hands the library a
  // pointer it already holds.
  void importFile(const nlohmann::json& c) {
    std::vector<ToolPtr> tools;
    for (const nlohmann::json& t : c["file"]) tools.push_back(modelTool(t));
    importTools(*app, std::move(tools), c["folder"].get<std::string>(), c["keep"].get<bool>(),
                c["fileName"].get<std::string>());
  }
};

TEST_F(ToolImport, MergesAsTheModelDoes) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const nlohmann::json cases = nlohmann::json::parse(test::runOrFail(
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source) + "/tests/dialogs/tooldb/import_model.py") + " 7"));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const nlohmann::json& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    // Each case starts from its own library and folder list. The rest of the app state carries
    // over, so the message and report of a case must come from its own import.
    app->tools.clear();
    app->settings.toolFolders.clear();
    for (const nlohmann::json& t : c["library"]) app->tools.push_back(modelTool(t));
    importFile(c);
    // The JSON objects keep their keys sorted, so equal values give equal text, and a failure
    // prints both states whole.
    EXPECT_EQ(result().dump(), c["want"].dump());
    // The second import runs on the library the first one left, which is where tools just added
    // have to be recognised.
    importFile(c);
    EXPECT_EQ(result().dump(), c["again"].dump());
  }
}

TEST_F(ToolImport, FoldersNestOnceAndStayWithinBounds) {
  struct Case {
    std::string fileFolder, target, want;
  };
  std::string deep, deepTarget;
  // The paths have 40 parts each, f0 to f39 and t0 to t39. Joined they would have 80, but 63
  // slashes mean 64 parts: the 40 of the target and the first 24 of the file's, f0 to f23.
  for (int i = 0; i < 40; ++i) deep += (i ? "/f" : "f") + std::to_string(i);
  for (int i = 0; i < 40; ++i) deepTarget += (i ? "/t" : "t") + std::to_string(i);
  // Where the target ends in the folder the file's path begins with, the two become one, whatever
  // their case, and the file's spelling stays. Blanks around a part and an empty last part are
  // dropped.
  const std::vector<Case> cases = {
      {"Cutters/Spiral", "Cutters", "Cutters/Spiral"},
      {"cutters/Spiral", "Shop/CUTTERS", "Shop/cutters/Spiral"},
      {" Spiral / ", "Cutters", "Cutters/Spiral"},
      {"", "Cutters", "Cutters"},
      {"A/B", "", "A/B"},
  };
  for (const Case& c : cases) EXPECT_EQ(importedToolFolder(c.fileFolder, c.target), c.want);
  const std::string joined = importedToolFolder(deep, deepTarget);
  EXPECT_EQ(std::count(joined.begin(), joined.end(), '/'), 63);
  EXPECT_TRUE(joined.ends_with("/f23"));
}

TEST_F(ToolImport, ReportListsAndTheMoveOfDuplicates) {
  std::vector<ToolPtr> file;
  // D0 to D2 lie in Old and the other 17 in Cutters, the folder of the import, so three duplicates
  // are left to move.
  for (int i = 0; i < 20; ++i) {
    ToolPtr tool = newTool("D" + std::to_string(i), tkEndMill, 3);
    tool->folder = i < 3 ? "Old" : "Cutters";
    app->tools.push_back(tool);
    file.push_back(cloneTool(*tool));
  }
  importTools(*app, file, "Cutters", false, "d.tools");
  const std::vector<std::string> lines = duplicateReportLines(*app);
  // One heading, twelve names and the closing line make 14; 20 less 12 gives the "8 more".
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0],
            "20 tools were not added again: the Tool Database already has them, with the same "
            "values.");
  EXPECT_EQ(lines[1], "  D0  (in Old)");
  EXPECT_EQ(lines[13], "  \u2026 and 8 more");
  EXPECT_EQ(duplicatesToMove(*app), 3);
  moveDuplicatesIntoFolder(*app);
  EXPECT_EQ(app->toolDbWindow.message, "Moved 3 tool(s) into Cutters");
  EXPECT_EQ(duplicatesToMove(*app), 0);

  // Singular texts, ten left-out names, and the shank notice shrinking as tools are checked.
  app->toolDbWindow.leftOutTools = {"Saw"};
  EXPECT_EQ(leftOutNoticeLines(*app).front(),
            "1 tool in the file is left out, as Torlen cannot cut with it:");
  app->toolDbWindow.leftOutTools.assign(10, "Saw");
  // This list stops sooner: a heading, eight names and the closing line make 10, with two of the
  // ten names left over.
  EXPECT_EQ(leftOutNoticeLines(*app).size(), 10u);
  EXPECT_EQ(leftOutNoticeLines(*app).back(), "  \u2026 and 2 more");
  std::vector<ToolPtr> guessed;
  for (const char* name : {"G1", "G2"}) {
    guessed.push_back(newTool(name, tkEndMill, 20));
    guessed.back()->shankGuessed = true;
  }
  importTools(*app, guessed, "", false, "g.tools");
  EXPECT_TRUE(shankNoticeLines(*app).front().starts_with("2 tools have no shank size"));
  // The notice is counted from the library's tools at the time of the call. Clearing the flag on
  // the last one, G2, leaves G1 alone and turns the text singular.
  app->tools.back()->shankGuessed = false;
  const std::vector<std::string> one = shankNoticeLines(*app);
  EXPECT_EQ(one.front(),
            "1 tool has no shank size in the library, in its name, in its folder or in the file's "
            "name. Wider than 1/2\" cutters were given a 1/2\" shank (12 mm when metric), the rest "
            "one as wide as the cut. Check it: the Tool Database marks it until you do.");
  EXPECT_EQ(one.back(), "  G1");
  app->tools[app->tools.size() - 2]->shankGuessed = false;
  EXPECT_TRUE(shankNoticeLines(*app).empty());
}

}  // namespace
}  // namespace torlen
