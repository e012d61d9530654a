// The Tool Database list on real frames: folding, selecting, inline rename, dragging tools onto
// folders (scripted and through xdotool), the context menu's entries and the reveal scroll.
#include <string>
#include <vector>

#include "../common/dialog_fixture.h"
#include "dialogs/tooldb/tooldb.h"
#include "dialogs/tooldb/tooldb_steps.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::Rgba;
using test::UiDriver;
using test::UiPicture;
using test::UiScript;

// It leaves a margin inside the 420 x 600 window. The point (300, 540), used below for clicks
// beside the rows, is near its bottom edge.
constexpr UiRect kToolListRect{0, 0, 400, 560};

// The tests draw the list by itself, without the window around it. They draw a frame, look up
// where a row landed by its text, and aim the next script at that place. A rectangle is therefore
// good only until something moves the rows.
class ToolList : public test::DialogTest {
 protected:
  // Four tools cover the cases: T1 in A, T2 in a folder inside A, T3 in B and T4 in no folder. The
  // count on A's row includes the folder inside it, hence "A  (2)".
  void SetUp() override {
    DialogTest::SetUp();
    add("T1", "A");
    add("T2", "A/B");
    add("T3", "B");
    add("T4", "");
  }
  // Ids follow the position, the tool at index 0 having id 1, so they stay distinct as long as
  // nothing is removed.
  ToolPtr add(const std::string& name, const std::string& folder) {
    ToolPtr tool = newTool(name, tkEndMill, 6);
    tool->folder = folder;
    tool->id = static_cast<std::int64_t>(app->tools.size()) + 1;
    app->tools.push_back(tool);
    return tool;
  }
  // Labels must be collected from the first frame on, or `row` would find nothing. Calling it
  // again within a test sets the window up anew, at another scale if wanted.
  UiContext& start(double scale = 1) {
    UiContext& ctx = useWindow(420, 600, scale);
    ctx.collectLabels = true;
    return ctx;
  }
  // Runs the script with the list as the whole content of each frame; `picked` holds the answer of
  // the last one.
  const UiPicture& list(const UiScript& script, int count = 0) {
    return frames(
        script, [&] { picked = toolDbList(*app, kToolListRect); }, count);
  }
  // The row of this text in the last frame.
  UiRect row(const std::string& text) {
    // The list's labels carry the prefix "list:", which keeps them apart from the same text
    // elsewhere. A row that was not drawn gives an empty rectangle, so the tests read a height of
    // 0 as "not shown".
    const auto& labels = UiDriver::get().ctx().labelTexts;
    const auto at = labels.find("list:" + text);
    return at == labels.end() ? UiRect{} : at->second;
  }
  std::vector<std::string> menuLabels() {
    std::vector<std::string> out;
    for (const auto& item : UiDriver::get().ctx().menuItems) out.push_back(item.label);
    return out;
  }
  std::int64_t picked = -1;
};

TEST(ToolListTexts, EmptyList) {
  struct Case {
    const char* words;
    std::uint16_t kinds;
    const char* want;
  };
  // A nonzero `kinds` is enough to count as an advanced search. The words are quoted without the
  // blanks around them, and blank words are left out of the sentence.
  const std::vector<Case> cases = {
      {"", 0, "No tools."},
      {" xyz ", 0, "No tool matches \"xyz\"."},
      {"xyz", 1, "No tool matches \"xyz\" with the advanced search."},
      {"", 1, "No tool matches the advanced search."},
  };
  for (const Case& c : cases) {
    ToolFilter filter;
    filter.search = c.words;
    filter.kinds = c.kinds;
    EXPECT_EQ(emptyToolListText(filter), c.want);
  }
}

TEST_F(ToolList, ChevronFoldsLabelSelectsDoubleClickToggles) {
  start();
  list(UiScript().next());
  const UiRect a = row("A  (2)");
  ASSERT_GT(a.h, 0);
  EXPECT_GT(row("B  (1)").h, 0);
  // The chevron is 8 px into the row, the label about 80 px. The rectangle of A serves for all
  // clicks on it, as folding A moves only the rows below it.
  list(UiScript().click(a.x + 8, a.y + a.h / 2).next());
  EXPECT_EQ(app->settings.toolFoldersClosed, std::vector<std::string>{"A"});
  EXPECT_EQ(app->toolDbWindow.selectedFolder, "");
  EXPECT_EQ(row("T1").h, 0);  // folded away
  // The fold is read back from the file, which shows that it is saved with the click and not at
  // some later time.
  EXPECT_EQ(test::runOrFail("jq -c .toolFoldersClosed " +
                            test::shellQuote(app->settingsDir + "/settings.json")),
            "[\"A\"]\n");

  // A click on the label selects the folder and leaves its fold as it was.
  list(UiScript().click(a.x + 80, a.y + a.h / 2).next());
  EXPECT_EQ(app->toolDbWindow.selectedFolder, "A");
  EXPECT_EQ(app->settings.toolFoldersClosed, std::vector<std::string>{"A"});

  // The wait of a second keeps the click before from joining this one as half of a double-click. A
  // was closed, so the toggle opens it.
  list(UiScript().wait(1).next().doubleClick(a.x + 80, a.y + a.h / 2).next());
  EXPECT_TRUE(app->settings.toolFoldersClosed.empty());
  // On the chevron a double-click has to count as one toggle: A starts open and ends closed, where
  // two toggles would leave it open again.
  list(UiScript().wait(1).next().doubleClick(a.x + 8, a.y + a.h / 2).next());
  EXPECT_EQ(app->settings.toolFoldersClosed, std::vector<std::string>{"A"});

  // Folded during a search, open again in the next search.
  app->toolDbWindow.searchText = "T";
  list(UiScript().next());
  const UiRect b = row("B  (1)");
  list(UiScript().click(b.x + 8, b.y + b.h / 2).next());
  // Folds made during a search are kept in `searchClosed`, apart from the saved
  // `toolFoldersClosed`.
  EXPECT_EQ(app->toolDbWindow.searchClosed, std::vector<std::string>{"B"});
  EXPECT_EQ(row("T3").h, 0);
  app->toolDbWindow.searchText.clear();
  // This frame without words is what ends the search. Without it the list would never see the text
  // empty, and the next "T" would look like the same search going on.
  list(UiScript().next());
  app->toolDbWindow.searchText = "T";
  list(UiScript().next());
  EXPECT_GT(row("T3").h, 0);
}

TEST_F(ToolList, DragMovesOnlyPastSixPixels) {
  for (const double scale : {1.0, 1.5}) {
    // The distance is in unscaled pixels: at scale 1.5 the two are 9 and 10.5 px on screen.
    // Exactly six must still be a click, and seven a drag.
    for (const double dy : {6.0, 7.0}) {
      SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(dy));
      // An earlier pass moved T4 into B, so it is put back before its row is looked up.
      app->tools[3]->folder = "";
      start(scale);
      list(UiScript().next());
      const UiRect t4 = row("T4");
      ASSERT_GT(t4.h, 0);
      // From the top of T4 up into the row of T3, in folder B.
      const double x = t4.x + 60, y = t4.y + 1;
      list(UiScript()
               .press(x, y)
               .next()
               .moveTo(x, y - dy * scale)
               .next()
               .release(x, y - dy * scale)
               .next());
      EXPECT_EQ(app->tools[3]->folder, dy > 6 ? "B" : "");
    }
  }
}

TEST_F(ToolList, DropOnAToolRowAndEscape) {
  start();
  list(UiScript().next());
  const UiRect t1 = row("T1"), t3 = row("T3"), t4 = row("T4");
  // T1 onto the row of T3 (in B), then onto T4 (in no folder).
  list(UiScript()
           .press(t1.x + 60, t1.y + 5)
           .next()
           .moveTo(t3.x + 60, t3.y + t3.h / 2)
           .next()
           .release(t3.x + 60, t3.y + t3.h / 2)
           .next());
  // A drop on a tool's row means the folder of that tool, so T1 joins T3 in B.
  EXPECT_EQ(app->tools[0]->folder, "B");
  // T1 has a new place in the list, so its row is looked up again after a fresh frame.
  list(UiScript().next());
  const UiRect moved = row("T1"), last = row("T4");
  // The Escape that drops the drag goes no further: the window around the list keeps it open.
  bool escapeLeft = false;
  // The button is released over T4 after the Escape. Had the drag survived, the release would take
  // T1 out of B.
  frames(UiScript()
             .press(moved.x + 60, moved.y + 5)
             .next()
             .moveTo(last.x + 60, last.y + last.h / 2)
             .next()
             .keyPress(keyEscape)
             .next()
             .release(last.x + 60, last.y + last.h / 2)
             .next(),
         [&] {
           UiContext& ctx = UiDriver::get().ctx();
           // The key is looked for before and after the list draws in the same frame. `escapeLeft`
           // turns true only if the list leaves the press for whatever comes after it.
           const bool pressed = keyPressed(ctx, keyEscape, 0, false);
           picked = toolDbList(*app, kToolListRect);
           if (pressed) escapeLeft = keyPressed(ctx, keyEscape, 0, false);
         });
  EXPECT_EQ(app->tools[0]->folder, "B");
  EXPECT_EQ(app->toolDbWindow.dragTool, nullptr);
  EXPECT_FALSE(escapeLeft);
  (void)t4;
}

// The same drag with real pointer events. These arrive in their own time, so after the press and
// the move the test draws frames until the state shows that the list has taken the event, and only
// then sends the next one.
TEST_F(ToolList, XdotoolDragOntoAFolder) {
  start();
  list(UiScript().next());
  const UiRect t4 = row("T4"), a = row("A  (2)");
  ASSERT_GT(t4.h, 0);
  const auto frame = [&] { toolDbList(*app, kToolListRect); };
  windowFrames(frame, 2);
  xdotoolMove(t4.x + 60, t4.y + t4.h / 2);
  windowFrames(frame, 2);
  test::runOrFail("xdotool mousedown --window " + windowId() + " 1");
  ASSERT_TRUE(windowFramesUntil(frame, [&] { return app->toolDbWindow.dragTool != nullptr; }));
  xdotoolMove(a.x + 100, a.y + a.h / 2);
  ASSERT_TRUE(windowFramesUntil(frame, [&] { return app->toolDbWindow.dragMoving; }));
  test::runOrFail("xdotool mouseup --window " + windowId() + " 1");
  EXPECT_TRUE(windowFramesUntil(frame, [&] { return app->tools[3]->folder == "A"; }));
}

TEST_F(ToolList, InlineRenameCommitsAndCancels) {
  start();
  beginToolDbRename(*app, "", app->tools[3]);
  // The typed text replaces the old name with no Ctrl+A before it, and the blanks around it are
  // dropped.
  list(UiScript().next().type(" Bit 9 ").keyPress(keyEnter).next());
  EXPECT_EQ(app->tools[3]->name, "Bit 9");
  EXPECT_FALSE(app->toolDbWindow.renaming);

  beginToolDbRename(*app, "", app->tools[3]);
  list(UiScript().next().type("Other").keyPress(keyEscape).next());
  EXPECT_EQ(app->tools[3]->name, "Bit 9");

  beginToolDbRename(*app, "", app->tools[3]);
  // Enter on an empty field keeps the old name: a tool is never left without one by this road.
  list(UiScript()
           .next()
           .keyPress(keyA, keyModCtrl)
           .keyPress(keyBackspace)
           .keyPress(keyEnter)
           .next());
  EXPECT_EQ(app->tools[3]->name, "Bit 9");

  // A folder named like another is refused with the message; a click elsewhere commits.
  beginToolDbRename(*app, "A", nullptr);
  list(UiScript().next().keyPress(keyA, keyModCtrl).type("B").keyPress(keyEnter).next());
  EXPECT_EQ(app->toolDbWindow.message, "There is already a folder called B");
  beginToolDbRename(*app, "A", nullptr);
  list(UiScript().next().keyPress(keyA, keyModCtrl).type("Shop").next().click(300, 540).next(2));
  // Renaming a folder takes the folders inside it along: T2 goes from A/B to Shop/B.
  EXPECT_EQ(app->tools[0]->folder, "Shop");
  EXPECT_EQ(app->tools[1]->folder, "Shop/B");
}

TEST_F(ToolList, ContextMenuForms) {
  start();
  // With F10 to F23 there are more folders than the menu offers. It stops at 12 entries, and A is
  // not among them because T1 is already in it.
  for (int i = 0; i < 14; ++i) app->settings.toolFolders.push_back("F" + std::to_string(10 + i));
  list(UiScript().next());
  const UiRect t1 = row("T1");
  // Button 3 is the right button, which opens the menu.
  list(UiScript().click(t1.x + 60, t1.y + t1.h / 2, 3).next());
  const std::vector<std::string> items = menuLabels();
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[0], "Rename");
  EXPECT_EQ(items[1], "Copy");
  std::int64_t moves = 0;
  for (const std::string& item : items) {
    if (item.starts_with("Move to: ")) ++moves;
    EXPECT_NE(item, "Move to: A");
  }
  EXPECT_EQ(moves, 12);
  EXPECT_EQ(items.back(), "Delete");

  start();
  list(UiScript().next());
  const UiRect a = row("A  (2)");
  list(UiScript().click(a.x + 80, a.y + a.h / 2, 3).next());
  EXPECT_EQ(menuLabels(), (std::vector<std::string>{"Rename", "New Tool Here", "New Folder Inside",
                                                    "Export Folder...", "Remove Folder",
                                                    "Delete Folder and Tools..."}));
  EXPECT_EQ(deleteFolderQuestion("A", 1),
            "Delete the folder A and its 1 tool from the Tool Database? Toolpaths already "
            "calculated keep their own copy of their tool.");
  EXPECT_EQ(deleteFolderQuestion("A/B", 3),
            "Delete the folder A/B and its 3 tools from the Tool Database? Toolpaths already "
            "calculated keep their own copy of their tool.");

  // The extra folders go first, as their rows could reach down to (300, 540), and this click needs
  // blank space there to get the short menu.
  app->settings.toolFolders.clear();
  start();
  list(UiScript().next());
  list(UiScript().click(300, 540, 3).next());
  EXPECT_EQ(menuLabels(), (std::vector<std::string>{"New Tool", "New Folder"}));
}

TEST_F(ToolList, RevealScrollsTheSelectionIntoViewAndDrawsIt) {
  for (int i = 0; i < 60; ++i) add("Z" + std::to_string(i), "");
  start();
  list(UiScript().next());
  // Index 60 is Z56: T1 to T4 take 0 to 3, and Z0 starts at 4.
  selectLibraryTool(*app, 60);
  app->toolDbWindow.revealSelection = true;
  const UiPicture& pic = list(UiScript().next(2));
  const UiRect r = row("Z56");
  ASSERT_GT(r.h, 0);
  EXPECT_GE(r.y, kToolListRect.y);
  EXPECT_LE(r.y + r.h, kToolListRect.y + kToolListRect.h);
  // The selected row is filled with the selection colour.
  const Rgba want = test::bytesOf(UiDriver::get().ctx().theme.selectionFill);
  // The pixel is taken 6 px from the right end of the row, away from the name's text; the
  // tolerance of 3 allows for rounding of the colour.
  const Rgba got = pic.at(static_cast<int>(r.x + r.w - 6), static_cast<int>(r.y + r.h / 2));
  EXPECT_NEAR(got.r, want.r, 3);
  EXPECT_NEAR(got.g, want.g, 3);
  EXPECT_NEAR(got.b, want.b, 3);
}

}  // namespace
}  // namespace torlen
