// The tool chooser's rows (the Tool Database tree's own search is the oracle for the filter), and
// the form's tool choice and cutting data in real frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/toolpathform/form_fixture.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "tools/toolsearch/toolsearch.h"

namespace torlen {
namespace {

ToolPtr chooserTool(std::string name, std::string folder, double diameter) {
  ToolPtr tool = newTool(std::move(name), tkEndMill, diameter);
  tool->folder = std::move(folder);
  return tool;
}

std::vector<std::string> chooserTexts(const std::vector<ComboRow>& rows) {
  std::vector<std::string> texts;
  for (const ComboRow& row : rows)
    texts.push_back((row.kind == kRowHeading ? "# " : "") + row.text + (row.current ? " *" : ""));
  return texts;
}

TEST(ToolChooser, FoldersHeadTheirToolsAndRootToolsFollowNoFolder) {
  const std::vector<ToolPtr> tools{chooserTool("Flat 6", "Wood/Flat", 6),
                                   chooserTool("Root 3", "", 3),
                                   chooserTool("Flat 3", "Wood/Flat", 3)};
  ToolChooserEnv env;
  env.offerNone = true;
  env.noneText = "(none)";
  env.current = 2;
  env.tools = tools;
  const std::vector<ComboRow> rows = toolChooserItems("", env);
  EXPECT_EQ(chooserTexts(rows),
            (std::vector<std::string>{"(none)", "# Wood", "# Wood / Flat", "Flat 6", "Flat 3 *",
                                      "# No folder", "Root 3"}));
  EXPECT_EQ(rows[0].kind, kChooserNone);
  EXPECT_EQ(rows[0].index, -1);
  EXPECT_EQ(rows[4].kind, kChooserTool);
  EXPECT_EQ(rows[4].index, 2);
  EXPECT_EQ(rows[1].index, -1);

  // No tool chosen: the none entry is; blanks count as no search text.
  env.current = -1;
  EXPECT_TRUE(toolChooserItems(" \t", env).front().current);
  EXPECT_EQ(toolChooserItems(" \t", env).front().kind, kChooserNone);
  // Any other search text leaves it out, and filters as the tree does.
  const std::vector<ComboRow> found = toolChooserItems("root", env);
  const std::vector<ToolTreeRow> tree = buildToolTreeForSearch(tools, {}, "root", {});
  std::vector<std::int64_t> wantTools, gotTools;
  for (const ToolTreeRow& row : tree)
    if (row.isTool) wantTools.push_back(row.toolIndex);
  for (const ComboRow& row : found) {
    EXPECT_NE(row.kind, kChooserNone);
    if (row.kind == kChooserTool) gotTools.push_back(row.index);
  }
  EXPECT_EQ(gotTools, wantTools);
  EXPECT_EQ(gotTools, (std::vector<std::int64_t>{1}));
}

TEST(ToolChooser, ALibraryWithoutFoldersHasNoHeadings) {
  const std::vector<ToolPtr> tools{chooserTool("A", "", 3), chooserTool("B", "", 6)};
  ToolChooserEnv env;
  env.tools = tools;
  env.current = 0;
  EXPECT_EQ(chooserTexts(toolChooserItems("", env)), (std::vector<std::string>{"A *", "B"}));
}

TEST(ToolChooser, LengthTextsInTheDisplayUnits) {
  AppStateRef state = newAppState(nullptr);
  EXPECT_EQ(lengthText(12.5, *state), "12.5 mm");
  state->settings.inches = true;
  EXPECT_EQ(lengthText(25.4, *state), "1 in");
}

using test::ToolpathFormTest;
using test::UiScript;

constexpr std::string_view kGone =
    "The chosen tool is no longer in the Tool Database: pick a tool.";

TEST_F(ToolpathFormTest, TheChosenToolIsFollowedByItsIdThroughTheLibrary) {
  window();
  ToolPtr vee = newTool("Vee", tkVBit, 6);
  vee->id = 9;
  app->tools.push_back(vee);
  app->toolpathForm.toolIdx = 1;  // the End mill
  form(UiScript().next());
  EXPECT_EQ(app->toolpathForm.toolIdx, 1);

  // A tool deleted below it: the index moves with the End mill, which is calculated.
  app->tools.erase(app->tools.begin());
  form(UiScript().next());
  ASSERT_EQ(app->toolpathForm.toolIdx, 0);
  EXPECT_FALSE(shown(kGone));
  selectSquare();
  ASSERT_TRUE(calculateFromForm(*app, fkProfile)) << app->statusMessage;
  ASSERT_TRUE(scene.runCalcFrames());
  ASSERT_EQ(app->doc->toolpaths.size(), 1u);
  EXPECT_EQ(app->doc->toolpaths[0]->tool->id, 1);
  app->dock.activeFeature = fkProfile;  // the result closed the form

  // The chosen tool itself deleted: the combo empties, the form warns and Calculate refuses.
  app->tools.erase(app->tools.begin());
  form(UiScript().next());
  EXPECT_TRUE(shown(kGone));
  EXPECT_FALSE(calculateFromForm(*app, fkProfile));
  EXPECT_EQ(app->statusMessage,
            "Toolpath failed: the chosen tool is no longer in the Tool Database");
  // A pick (the Tool Database sets the index) is a new choice.
  app->toolpathForm.toolIdx = 0;
  form(UiScript().next());
  EXPECT_EQ(app->toolpathForm.toolIdx, 0);
  EXPECT_FALSE(shown(kGone));
  app->tools.clear();
  form(UiScript().next());
  EXPECT_TRUE(shown("The Tool Database is empty: add a tool (Tool Database...)."));
}

TEST_F(ToolpathFormTest, AFormStartedAgainTakesItsIndexAsTheChoice) {
  window();
  ToolPtr vee = newTool("Vee", tkVBit, 6);
  vee->id = 9;
  app->tools.push_back(vee);
  app->toolpathForm.toolIdx = 1;  // the End mill
  form(UiScript().next());
  // Closed, the library changes, and a new form starts on the index that is now the Vee.
  frames(UiScript().next(2), [] {});
  app->tools.erase(app->tools.begin());
  form(UiScript().next());
  EXPECT_EQ(app->toolpathForm.toolIdx, 1);
  EXPECT_FALSE(shown(kGone));
}

TEST_F(ToolpathFormTest, CutDataEditsMarkThemCustomUntilReset) {
  window();
  app->toolpathForm.toolIdx = 1;  // 6 mm
  applyToolRates(*app);
  const ToolRate tools = app->toolpathForm.rates;
  ASSERT_NEAR(tools.stepover, 2.4, 1e-9);
  // The percentage field stands at the right of the Stepover row.
  typeInRow("Stepover", 0.95, "50");
  EXPECT_NEAR(app->toolpathForm.rates.stepover, 3, 1e-9);
  EXPECT_TRUE(app->toolpathForm.ratesCustom);
  form(UiScript().next());
  EXPECT_TRUE(shown("Changed for this toolpath only"));
  clickAfterLayout("Reset to defaults");
  EXPECT_EQ(app->toolpathForm.rates.stepover, tools.stepover);
  EXPECT_FALSE(app->toolpathForm.ratesCustom);
  // The same value typed back is no change.
  typeInRow("Stepover", 0.5, "2.4");
  EXPECT_FALSE(app->toolpathForm.ratesCustom);
  // Closed, the section sums the data up, marked custom.
  app->toolpathForm.ratesCustom = true;
  clickAfterLayout("Tool Settings");
  form(UiScript().next());
  EXPECT_FALSE(shown("Pass depth"));
  const std::string summary = shownStarting("  pass ");
  EXPECT_TRUE(summary.ends_with(" (custom)")) << summary;
}

TEST_F(ToolpathFormTest, EditingARateMovesNoFieldBelowIt) {
  window();
  form(UiScript().next());
  const double below = rectOf("Outside / Right").y;
  ASSERT_GT(below, 0);
  typeInRow("Spindle speed", 0.5, "17000");
  ASSERT_TRUE(app->toolpathForm.ratesCustom);
  form(UiScript().next());
  EXPECT_TRUE(shown("Changed for this toolpath only"));
  EXPECT_EQ(rectOf("Outside / Right").y, below);
  clickAfterLayout("Reset to defaults");
  form(UiScript().next());
  EXPECT_FALSE(app->toolpathForm.ratesCustom);
  EXPECT_EQ(rectOf("Outside / Right").y, below);
}

TEST_F(ToolpathFormTest, TheToolListIsWideEnoughForWholeNames) {
  // Two tools whose names differ only past what the narrow field shows.
  const std::string first = "End Mill 6 mm two flute spiral for hardwood, long reach, upcut",
                    second = "End Mill 6 mm two flute spiral for hardwood, long reach, downcut";
  app->tools[0]->name = first;
  app->tools[1]->name = second;
  window();
  form(UiScript().next());
  // The combo stands between the row's "Tool" label (60 px) and its "Select..." button.
  const UiRect row = rectOf("Tool");
  ASSERT_GT(row.w, 0);
  UiScript open;
  open.click(row.x + 120, row.y + row.h / 2).next().next();
  form(open);
  const double widest = std::max(textWidth(*app->ui, first, 0, false),
                                 textWidth(*app->ui, second, 0, false));
  EXPECT_GT(app->ui->popupRect.w, widest);
}

TEST_F(ToolpathFormTest, AToolWithoutADiameterKeepsItsStepover) {
  window();
  app->tools[0]->diameter = 0;
  app->toolpathForm.rates.stepover = 1.5;
  typeInRow("Stepover", 0.95, "50");
  EXPECT_EQ(app->toolpathForm.rates.stepover, 1.5);
  EXPECT_FALSE(app->toolpathForm.ratesCustom);
}

}  // namespace
}  // namespace torlen
