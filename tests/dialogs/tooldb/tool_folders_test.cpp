// The folder operations and the library edits of the Tool Database, checked in the library, in
// settings.json and tools.json as jq reads them, and the opening of the window.
#include <string>
#include <vector>

#include "../common/dialog_fixture.h"
#include "dialogs/tooldb/tooldb.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// Runs the Tool Database's folder and library operations without drawing the window, and checks
// the result in memory and on disk. A folder is a path with slashes, empty for the top level, and
// may exist through a tool's folder, through settings.toolFolders, or both; closed folders and the
// selected one are further lists of the same paths, so a rename or removal has to change them all.
// addTool() fills the library in memory only, and the operation under test writes the files that
// jq() reads back.
class ToolFolders : public test::DialogTest {
 protected:
  ToolPtr addTool(const std::string& name, const std::string& folder, double diameter = 6) {
    ToolPtr tool = newTool(name, tkEndMill, diameter);
    tool->folder = folder;
    // Ids run from 1 in the order of adding, which is why a copy in a library of three is expected
    // to get id 4.
    tool->id = static_cast<std::int64_t>(app->tools.size()) + 1;
    app->tools.push_back(tool);
    return tool;
  }
  // The -c option puts the result on one line, and jq ends it with a line break, hence the \n in
  // the expected texts.
  std::string jq(const std::string& filter, const std::string& file) {
    return test::runOrFail("jq -c " + test::shellQuote(filter) + " " +
                           test::shellQuote(app->settingsDir + "/" + file));
  }
  // The fallback makes a missing or null folder read as an empty one, so a top-level tool gives ""
  // in either form.
  std::string toolFolders() { return jq("[.[] | .folder // \"\"]", "tools.json"); }
  std::string keptFolders() { return jq(".toolFolders", "settings.json"); }
  std::string closedFolders() { return jq(".toolFoldersClosed", "settings.json"); }
  // A top-level tool shows as a bare semicolon.
  std::string libraryFolders() {
    std::string out;
    for (const ToolPtr& tool : app->tools) out += tool->folder + ";";
    return out;
  }
};

TEST_F(ToolFolders, NewFoldersCountUpInsideTheirParent) {
  addTool("T1", "A");
  EXPECT_EQ(newToolFolder(*app, ""), "New Folder");
  EXPECT_EQ(newToolFolder(*app, ""), "New Folder 2");
  // A is closed so that the test can see it opened again: a new folder inside a closed one would
  // be hidden.
  app->settings.toolFoldersClosed = {"A"};
  EXPECT_EQ(newToolFolder(*app, "A"), "A/New Folder");
  EXPECT_EQ(app->toolDbWindow.selectedFolder, "A/New Folder");
  // A is not in the list, as it exists through T1 alone.
  EXPECT_EQ(keptFolders(), "[\"New Folder\",\"New Folder 2\",\"A/New Folder\"]\n");
  EXPECT_TRUE(app->settings.toolFoldersClosed.empty());
}

TEST_F(ToolFolders, RenamesAndTheirRefusals) {
  struct Case {
    std::string old, typed;
    FolderRenameResult result;
    std::string message, folders;
  };
  // Refused and unchanged names leave the four folders as they were. Renaming A/B to X/Y moves
  // that folder out of A, while renaming A to Z takes A/B along as Z/B.
  const std::vector<Case> cases = {
      {"A", "B", FolderRenameResult::exists, "There is already a folder called B", "A;A/B;B;;"},
      {"A", "A/X", FolderRenameResult::intoItself, "A folder cannot go inside itself", "A;A/B;B;;"},
      {"A/B", "A/B", FolderRenameResult::unchanged, "", "A;A/B;B;;"},
      {"A", "  ", FolderRenameResult::emptyName, "A folder needs a name", "A;A/B;B;;"},
      {"A/B", "C", FolderRenameResult::renamed, "", "A;A/C;B;;"},
      {"A/B", "X/Y", FolderRenameResult::renamed, "", "A;X/Y;B;;"},
      {"A", "Z", FolderRenameResult::renamed, "", "Z;Z/B;B;;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old + " -> " + c.typed);
    // Each case starts from the same library and settings, since a rename changes both.
    app->tools.clear();
    addTool("T1", "A");
    addTool("T2", "A/B");
    addTool("T3", "B");
    addTool("T4", "");
    // A folder with no tools, known from the settings alone: it has to follow a rename of its
    // parents as well.
    app->settings.toolFolders = {"A/B/Empty"};
    app->settings.toolFoldersClosed = {"A", "A/B"};
    app->toolDbWindow.selectedFolder = "A/B";
    const FolderRenameResult got = renameToolFolder(*app, c.old, c.typed);
    EXPECT_EQ(got, c.result);
    // The message names the folder as normalized, not as typed.
    EXPECT_EQ(folderRenameMessage(got, normalizeFolderPath(c.typed)), c.message);
    EXPECT_EQ(libraryFolders(), c.folders);
  }
  // The last rename carried A/B along everywhere.
  EXPECT_EQ(toolFolders(), "[\"Z\",\"Z/B\",\"B\",\"\"]\n");
  EXPECT_EQ(keptFolders(), "[\"Z/B/Empty\"]\n");
  EXPECT_EQ(closedFolders(), "[\"Z\",\"Z/B\"]\n");
  EXPECT_EQ(app->toolDbWindow.selectedFolder, "Z/B");
}

TEST_F(ToolFolders, RemovingAFolderMovesItsContentUpOrDeletesIt) {
  addTool("T1", "A");
  addTool("T2", "A/B");
  addTool("T3", "C");
  app->settings.toolFolders = {"A", "A/B", "A/B/E"};
  app->settings.toolFoldersClosed = {"A"};
  // With false the content moves up one level: T1 goes to the top, A/B becomes B and A/B/E becomes
  // B/E.
  removeToolFolder(*app, "A", false);
  EXPECT_EQ(libraryFolders(), ";B;C;");
  EXPECT_EQ(keptFolders(), "[\"B\",\"B/E\"]\n");
  EXPECT_EQ(closedFolders(), "[]\n");

  // With true the tools go too: T2 is deleted, and the empty B/E disappears with its parent.
  removeToolFolder(*app, "B", true);
  EXPECT_EQ(libraryFolders(), ";C;");
  EXPECT_EQ(jq("[.[].name]", "tools.json"), "[\"T1\",\"T3\"]\n");
  EXPECT_EQ(keptFolders(), "[]\n");

  // Every tool in the folder: only the folder goes.
  removeToolFolder(*app, "C", false);
  for (const ToolPtr& tool : app->tools) tool->folder = "D";
  // Deleting here would empty the library, so even with true the two tools stay and move to the
  // top level.
  removeToolFolder(*app, "D", true);
  EXPECT_EQ(app->tools.size(), 2u);
  EXPECT_EQ(libraryFolders(), ";;");
}

TEST_F(ToolFolders, CopyAndNewTool) {
  addTool("Ball", "");
  addTool("End Mill 6mm", "A");
  addTool("V", "");
  copyLibraryTool(*app, 1);
  ASSERT_EQ(app->tools.size(), 4u);
  // The copy goes in right after its source, at index 2, and V moves on to index 3.
  EXPECT_EQ(app->tools[2]->name, "End Mill 6mm (copy)");
  EXPECT_EQ(app->tools[2]->id, 4);
  EXPECT_EQ(app->tools[2]->folder, "A");
  EXPECT_EQ(app->toolDbWindow.editTool, app->tools[2]);
  EXPECT_EQ(jq("[.[].name]", "tools.json"),
            "[\"Ball\",\"End Mill 6mm\",\"End Mill 6mm (copy)\",\"V\"]\n");

  app->settings.inches = true;
  const ToolPtr inch = newLibraryTool(*app);
  EXPECT_EQ(inch->name, "New Tool");
  // A quarter inch: the diameter is held in millimetres even for an inch tool.
  EXPECT_DOUBLE_EQ(inch->diameter, 6.35);
  EXPECT_TRUE(inch->inchUnits);
  EXPECT_EQ(inch->feedUnits, fuInchPerMin);
  app->settings.inches = false;
  EXPECT_DOUBLE_EQ(newLibraryTool(*app)->diameter, 6);
}

// The form holds its tools as library indexes: edits before and after them keep the tools.
TEST_F(ToolFolders, EditsKeepTheFormsTools) {
  for (const char* name : {"T0", "T1", "T2", "T3", "T4"}) addTool(name, "");
  const auto formTool = [&] { return app->tools[app->toolpathForm.toolIdx]->name; };
  // The two indexes count differently: toolIdx starts at 0, while clearanceToolIdx starts at 1 and
  // keeps 0 for none.
  const auto clearance = [&] {
    const std::int64_t i = app->toolpathForm.clearanceToolIdx;
    return i == 0 ? std::string("none") : app->tools[i - 1]->name;
  };
  app->toolpathForm.toolIdx = 3;
  app->toolpathForm.clearanceToolIdx = 2;  // T1
  // The copy lands at index 1, so both stored indexes must go up by one: toolIdx from 3 to 4,
  // clearanceToolIdx from 2 to 3.
  copyLibraryTool(*app, 0);                // before both
  EXPECT_EQ(formTool(), "T3");
  EXPECT_EQ(clearance(), "T1");
  // Index 4 is now T3 itself. Its copy lands behind it, so neither index may change.
  copyLibraryTool(*app, 4);  // after both
  EXPECT_EQ(formTool(), "T3");
  EXPECT_EQ(clearance(), "T1");

  std::vector<bool> which(app->tools.size(), false);
  which[0] = true;  // T0, before both
  which[2] = true;  // T1, the clearance tool
  // Two tools before T3 go, so toolIdx falls from 4 to 2. The clearance tool itself is deleted,
  // which must give none and not the tool that takes its place.
  removeLibraryTools(*app, which);
  EXPECT_EQ(formTool(), "T3");
  EXPECT_EQ(clearance(), "none");

  app->toolDbWindow.selected = app->toolpathForm.toolIdx;
  // The flags go by library index, so they are sized anew for the five tools left.
  which.assign(app->tools.size(), false);
  which[static_cast<std::size_t>(app->toolpathForm.toolIdx)] = true;
  removeLibraryTools(*app, which);
  // The tool that followed T3 has moved into its index, and the form takes that one.
  EXPECT_EQ(formTool(), "T3 (copy)");
  EXPECT_EQ(app->statusMessage,
            "Deleted T3, the toolpath form's tool: the form now uses T3 (copy)");
}

TEST_F(ToolFolders, ConfirmedDeleteTakesTheFolderAndItsTools) {
  addTool("T1", "A");
  addTool("T2", "A/B");
  // A tool outside the folder, so that deleting A does not empty the library.
  addTool("T3", "");
  removeToolFolder(*app, "A", true);
  EXPECT_EQ(jq("[.[].name]", "tools.json"), "[\"T3\"]\n");
}

TEST_F(ToolFolders, OpeningSelectsAndRevealsTheFormsTool) {
  addTool("T0", "");
  addTool("Hidden", "A/B/C");
  ToolDbWindowState& db = app->toolDbWindow;
  app->toolpathForm.toolIdx = 1;
  // The text, the kind and the limit could each hide the form's tool, so opening has to clear all
  // three.
  db.searchText = "xyz";
  db.search.kinds = 1;
  db.rangeTexts[0][0] = "3";
  // Only the folders on the way to the tool, A, A/B and A/B/C, are to be opened; the sibling A/X
  // stays closed.
  app->settings.toolFoldersClosed = {"A", "A/X", "A/B", "A/B/C"};
  // The folders closed during a search are a separate list and get the same treatment.
  db.searchClosed = {"A", "Q"};
  openToolDatabase(*app, 1);
  EXPECT_EQ(db.selected, 1);
  EXPECT_EQ(db.editTool, app->tools[1]);
  EXPECT_EQ(db.searchText, "");
  EXPECT_EQ(db.search.kinds, 0);
  EXPECT_EQ(db.rangeTexts[0][0], "");
  EXPECT_TRUE(db.revealSelection);
  EXPECT_EQ(closedFolders(), "[\"A/X\"]\n");
  EXPECT_EQ(db.searchClosed, std::vector<std::string>{"Q"});

  // No clearance tool: the selection stays, or is 0 past the end.
  app->toolpathForm.clearanceToolIdx = 0;
  openToolDatabase(*app, 2);
  EXPECT_EQ(db.selected, 1);
  // Past the end of a library of two tools.
  db.selected = 7;
  openToolDatabase(*app, 2);
  EXPECT_EQ(db.selected, 0);

  app->tools.clear();
  openToolDatabase(*app, 0);
  // With an empty library there is no tool to edit, so the pointer must not keep the earlier one.
  EXPECT_EQ(db.editTool, nullptr);
}

}  // namespace
}  // namespace torlen
