// The Toolpaths page on real frames, each section drawn alone as the shell draws it: the height
// warning, Move up and Move down within the list the user sees, Delete asking first, and the cut
// bounds of the selected toolpath following every new set of moves.
#include <memory>
#include <string>
#include <vector>

#include "document/sheets.h"
#include "panels/panels_fixture.h"
#include "panels/toolpaths/toolpaths.h"
#include "toolpaths/toolpath.h"

namespace torlen {
namespace {

using test::UiScript;

constexpr UiRect kPanel{10, 10, 360, 1200};

class ToolpathsPage : public test::PanelTest {
 protected:
  // Frames of one section of the page in the panel.
  void drawSection(std::string_view key, const UiScript& script = UiScript()) {
    frames(script, [&] {
      beginArea(*app->ui, kPanel);
      app->dock.soloSection = key;
      toolpathsPage(*app);
      app->dock.soloSection.clear();
      endArea(*app->ui);
    });
  }
  // Presses the button of the label, drawn in the last frame.
  void press(std::string_view key, const std::string& button) {
    const UiRect r = rectOf(button);
    ASSERT_GT(r.w, 0) << button;
    drawSection(key, UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  ToolpathPtr addToolpath(std::string name, std::int64_t sheet) {
    ToolpathPtr tp = newToolpath(std::move(name), "Profile", nullptr);
    tp->id = newObjectId(*app->doc);
    tp->sheet = sheet;
    app->doc->toolpaths.push_back(tp);
    return tp;
  }
  std::vector<std::string> order() const {
    std::vector<std::string> names;
    for (const ToolpathPtr& tp : app->doc->toolpaths) names.push_back(tp->name);
    return names;
  }
};

// Paragraphs report no labels: the warning shows as the space it takes above "Job Setup...".
TEST_F(ToolpathsPage, TheHeightWarningShowsUnlessBothHeightsAreAboveTheMaterial) {
  useWindow(600, 700);
  const auto jobSetupTop = [&](double safeZ, double homeZ) {
    app->toolpathForm.safeZ = safeZ;
    app->toolpathForm.homeZ = homeZ;
    drawSection("material");
    return rectOf("Job Setup...").y;
  };
  const double clear = jobSetupTop(5, 20);
  ASSERT_GT(clear, 0);
  struct Case {
    double safeZ, homeZ;
  };
  for (const Case c : {Case{0, 5}, Case{0, 0}, Case{5, -1}, Case{-2, 20}}) {
    SCOPED_TRACE(testing::Message() << c.safeZ << " " << c.homeZ);
    EXPECT_GT(jobSetupTop(c.safeZ, c.homeZ), clear + 10);
  }
}

TEST_F(ToolpathsPage, HomeIsTypedInTheJobsUnitsAndStoredInMillimetres) {
  useWindow(600, 700);
  app->doc->job.units = unInches;
  app->toolpathForm.homeX = 25.4;
  drawSection("material");
  const UiRect row = rectOf("Home X Y Z");
  ASSERT_GT(row.w, 0);
  // The first of the three equal columns after the 90 px label column.
  const double x = kPanel.x + 90 + 30, y = row.y + row.h / 2;
  EXPECT_EQ(app->toolpathForm.homeX, 25.4);
  drawSection("material", UiScript()
                              .click(x, y)
                              .next()
                              .keyPress(keyA, keyModCtrl)
                              .type("2")
                              .keyPress(keyEnter)
                              .next(2));
  EXPECT_NEAR(app->toolpathForm.homeX, 50.8, 1e-9);
}

TEST_F(ToolpathsPage, TilesOpenTheirFormsInThePanelWhereTheyWerePressed) {
  useWindow(600, 900);
  resetDockLayout(*app);
  app->dock.currentPanelId = kToolpathsPanelId;
  struct Case {
    const char* tile;
    FeatureKey form;
  };
  for (const Case c :
       {Case{"Profile", fkProfile}, Case{"3D\nFinish", fkFinish3D}, Case{"Edge\nForm", fkEdgeForm},
        Case{"Preview", fkPreview}, Case{"Save\nToolpaths", fkSaveToolpaths}}) {
    SCOPED_TRACE(c.tile);
    app->dock.activeFeature = fkNone;
    showPanel(*app, kMachinePanelId);  // the Toolpaths panel's neighbour in its stack
    ASSERT_FALSE(panelShown(*app, kToolpathsPanelId));
    drawSection("tpops");
    press("tpops", c.tile);
    EXPECT_EQ(app->dock.activeFeature, c.form);
    EXPECT_TRUE(panelShown(*app, kToolpathsPanelId));
  }
}

TEST_F(ToolpathsPage, MoveUpAndDownSwapWithTheNeighbourTheListShows) {
  useWindow(600, 900);
  addSheet(*app->doc, "");
  const ToolpathPtr a = addToolpath("A", 0);
  addToolpath("B", 1);
  const ToolpathPtr c = addToolpath("C", 0);
  app->command.selectedToolpathId = c->id;
  drawSection("tplist");
  // C's neighbour in the list of sheet 1 is A; B, of the other sheet, keeps its place.
  press("tplist", "Move up");
  EXPECT_EQ(order(), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_TRUE(app->doc->changed);
  // The first row of the list does not move up, nor the last down.
  press("tplist", "Move up");
  EXPECT_EQ(order(), (std::vector<std::string>{"C", "B", "A"}));
  app->command.selectedToolpathId = a->id;
  drawSection("tplist");
  press("tplist", "Move down");
  EXPECT_EQ(order(), (std::vector<std::string>{"C", "B", "A"}));
  press("tplist", "Move up");
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ToolpathsPage, DeleteAsksFirstAndKeepsTheToolpathUntilAnswered) {
  useWindow(600, 900);
  const ToolpathPtr tp = addToolpath("Profile 1", 0);
  app->command.selectedToolpathId = tp->id;
  drawSection("tplist");
  press("tplist", "Delete");
  ASSERT_EQ(app->doc->toolpaths.size(), 1u);
  const ConfirmPromptState& prompt = app->confirmPrompt;
  EXPECT_EQ(prompt.title, "Delete toolpath");
  EXPECT_EQ(prompt.message, "Delete Profile 1? This cannot be undone.");
  EXPECT_EQ(prompt.confirmAction, "toolpath-delete:" + std::to_string(tp->id));
  EXPECT_EQ(prompt.confirmLabel, "Delete");
  EXPECT_EQ(prompt.cancelLabel, "Cancel");
  EXPECT_TRUE(prompt.cancelAction.empty());
}

TEST_F(ToolpathsPage, TheListsLastRowFitsThePanelAndIsLeftOutWithoutToolpaths) {
  useWindow(600, 900);
  drawSection("tplist");
  EXPECT_TRUE(shown("No toolpaths yet. Select vectors and choose an operation."));
  for (const char* absent : {"Recalculate all", "Show in 2D", "Show in 3D"})
    EXPECT_EQ(rectOf(absent).w, 0) << absent;

  addToolpath("Profile 1", 0);
  drawSection("tplist");
  EXPECT_GT(rectOf("Recalculate all").w, 0);
  EXPECT_NEAR(rectOf("Show in 2D").y, rectOf("Recalculate all").y, 2);
  EXPECT_NEAR(rectOf("Show in 3D").y, rectOf("Recalculate all").y, 2);
  // A narrow panel puts the button alone on its row, the ticks below it.
  frames(UiScript(), [&] {
    beginArea(*app->ui, UiRect{10, 10, 200, 1200});
    app->dock.soloSection = "tplist";
    toolpathsPage(*app);
    app->dock.soloSection.clear();
    endArea(*app->ui);
  });
  EXPECT_GT(rectOf("Show in 2D").y, rectOf("Recalculate all").y + 10);
  EXPECT_EQ(rectOf("Show in 2D").y, rectOf("Show in 3D").y);
}

TEST_F(ToolpathsPage, CutBoundsFollowNewMovesOfTheSameCountAndHoldNoToolpath) {
  ToolpathPtr tp = addToolpath("Profile 1", 0);
  const auto cut = [&](double z) {
    tp->moves = {{mkRapid, 0, 0, 5}, {mkPlunge, 0, 0, z}, {mkFeed, 10, 0, z}};
    touchToolpathMoves(*tp);
  };
  cut(-3);
  EXPECT_EQ(cachedCutBounds(*app, *tp).minZ, -3);
  // A recalculation that gives as many moves as before.
  cut(-6);
  EXPECT_EQ(cachedCutBounds(*app, *tp).minZ, -6);
  // The measured toolpath, once deleted, is freed.
  const std::weak_ptr<Toolpath> gone = tp;
  app->doc->toolpaths.clear();
  tp.reset();
  EXPECT_TRUE(gone.expired());
}

}  // namespace
}  // namespace torlen
