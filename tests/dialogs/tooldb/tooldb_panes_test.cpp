// The Advanced Search, Import Tools and Import Finished panes on real frames, driven through
// the labels of their buttons and tick boxes.
#include <string>
#include <vector>

#include "../common/dialog_fixture.h"
#include "dialogs/tooldb/tooldb.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// One helper draws whichever pane a test names. The tests work on the labels of the frame drawn
// last, so a pane has to be drawn once before `clickOn` can aim at it, and again before a change
// made directly in the state can be seen.
class ToolDbPanes : public test::DialogTest {
 protected:
  void pane(const UiScript& script, void (*draw)(AppState&)) {
    UiContext& ctx = UiDriver::get().ctx();
    ctx.collectLabels = true;
    frames(script, [&] {
      beginArea(ctx, UiRect{10, 10, 420, 900});
      draw(*app);
      endArea(ctx);
    });
  }
  bool shown(const std::string& text) { return UiDriver::get().ctx().labelTexts.count(text) > 0; }
  // It only builds the script, which the caller passes to `pane`. A text missing from the last
  // frame throws here instead of clicking at a wrong place.
  UiScript clickOn(const std::string& text) {
    const UiRect r = UiDriver::get().ctx().labelTexts.at(text);
    return UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next();
  }
};

TEST_F(ToolDbPanes, AdvancedSearchTicksClearsAndCloses) {
  useWindow(460, 920);
  app->tools.push_back(newTool("Ball", tkBallNose, 3));
  app->tools.push_back(newTool("Flat", tkEndMill, 6));
  ToolDbWindowState& db = app->toolDbWindow;
  db.advancedOpen = true;
  pane(UiScript().next(), advancedSearchPane);
  ASSERT_TRUE(shown("Ball Nose"));
  ASSERT_TRUE(shown("Clear"));
  pane(clickOn("Ball Nose"), advancedSearchPane);
  // `kinds` is a set of bits, one for each tool kind, at the position of the enum value.
  EXPECT_EQ(db.search.kinds, 1u << tkBallNose);
  EXPECT_EQ(searchMatchText(*app), "1 tool matches.");
  // A text that is no number is named in the warning and sets no limit. The ball nose bit is still
  // on, so the check below rests on `useMin`.
  db.rangeTexts[0][0] = "abc";
  pane(UiScript().next(), advancedSearchPane);
  EXPECT_EQ(searchNumberWarning(*app), "Not a number: diameter.");
  EXPECT_FALSE(filterHasSettings(db.search) && db.search.ranges[0].useMin);
  pane(clickOn("Clear"), advancedSearchPane);
  EXPECT_EQ(db.search.kinds, 0);
  EXPECT_EQ(db.rangeTexts[0][0], "");
  // Nothing set: "Clear" is disabled and leaves the words alone.
  db.searchText = "flat";
  pane(clickOn("Clear"), advancedSearchPane);
  EXPECT_EQ(db.searchText, "flat");
  EXPECT_EQ(searchMatchText(*app), "1 tool matches.");
  pane(clickOn("Done"), advancedSearchPane);
  EXPECT_FALSE(db.advancedOpen);
}

TEST_F(ToolDbPanes, ImportThenMoveTheDuplicates) {
  useWindow(460, 920);
  ToolPtr old = newTool("Old", tkEndMill, 4);
  old->folder = "Elsewhere";
  app->tools.push_back(old);
  ToolDbWindowState& db = app->toolDbWindow;
  // The clone has the same values as Old and counts as a duplicate even though Old lies in another
  // folder. New is added, and its own folder is put inside the target: Brand/Spiral.
  db.pendingImport = {cloneTool(*old), newTool("New", tkVBit, 10)};
  db.pendingImport[1]->folder = "Spiral";
  db.pendingImportFile = "b.tools";
  db.importFolder = "Brand";
  db.keepImportFolders = true;
  pane(UiScript().next(), importToolsPane);
  EXPECT_TRUE(shown("Keep the folders saved in the file"));
  pane(clickOn("Import"), importToolsPane);
  ASSERT_EQ(app->tools.size(), 2u);
  EXPECT_EQ(app->tools[1]->folder, "Brand/Spiral");
  EXPECT_EQ(db.message, "Imported 1 tool(s) from b.tools into Brand (1 already in the database)");
  EXPECT_TRUE(db.importReportOpen);

  // The labels still belong to the import pane, so the next pane is drawn before its button is
  // looked for.
  pane(UiScript().next(), importFinishedPane);
  pane(clickOn("Move Them into the Folder"), importFinishedPane);
  EXPECT_EQ(db.message, "Moved 1 tool(s) into Brand");
  // The library's own tool is moved, the one `old` points to; the clone from the file is not
  // added.
  EXPECT_EQ(old->folder, "Brand");
  pane(UiScript().next(), importFinishedPane);
  // With no duplicate left outside Brand there is nothing to move, and the button goes.
  EXPECT_FALSE(shown("Move Them into the Folder"));
  pane(clickOn("Done"), importFinishedPane);
  EXPECT_FALSE(db.importReportOpen);

  db.pendingImport = {newTool("X", tkEndMill, 2)};
  pane(UiScript().next(), importToolsPane);
  pane(clickOn("Cancel"), importToolsPane);
  EXPECT_TRUE(db.pendingImport.empty());
  EXPECT_EQ(db.message, "Import cancelled");
}

}  // namespace
}  // namespace torlen
