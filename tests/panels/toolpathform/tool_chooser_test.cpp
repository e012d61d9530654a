// The tool chooser's rows: the Tool Database tree's own search is the oracle for the filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace torlen
