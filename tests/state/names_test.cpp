/*
 * Checks the lookups that turn toolpath kinds, panel numbers, drawing tools and preference
 * sections into icons and display names. Each lookup is fed known values together with some just
 * outside its range, to pin down what it falls back to.
 */
#include "state/names.h"

#include <gtest/gtest.h>

#include "toolpaths/toolpath.h"

namespace torlen {
namespace {

TEST(Names, ToolpathKindsPanelsToolsAndSections) {
  // The match respects case: "pocket" is not "Pocket" and gets the profile icon, as other unknown
  // kinds do.
  const std::pair<const char*, Icon> kinds[] = {
      {"pocket", icProfile}, {"Profile", icProfile},           {"Pocket", icPocket},
      {"", icProfile},       {"Photo V-Carve", icPhotoVCarve}, {"3D Roughing", icRough3D}};
  for (const auto& [kind, icon] : kinds) {
    Toolpath tp;
    tp.opKind = kind;
    EXPECT_EQ(toolpathTypeIcon(tp), icon) << kind;
  }
  // Numbers without an icon of their own, such as -1, 8 and 1000000, get the folder.
  const std::pair<std::int64_t, Icon> panels[] = {{-1, icFolder},      {0, icSelect},
                                                  {7, icConsole},      {8, icFolder},
                                                  {1000000, icFolder}, {1000001, icHelp}};
  for (const auto& [id, icon] : panels) EXPECT_EQ(panelIcon(id), icon) << id;
  const char* const tools[] = {"Select",    "Node Edit", "Rectangle", "Circle", "Ellipse",
                               "Polygon",   "Star",      "Polyline",  "Text",   "Measure",
                               "Pan",       "Arc",       "Dimension", "Bezier", "Freehand",
                               "Smart Cut", "Fillet"};
  // The position in the list is the enum's value, so reordering DrawTool breaks this test. 17 is
  // one past the last tool and has no name.
  for (int tool = 0; tool <= 16; ++tool)
    EXPECT_EQ(drawToolName(static_cast<DrawTool>(tool)), tools[tool]) << tool;
  EXPECT_EQ(drawToolName(DrawTool{17}), "");
  EXPECT_EQ(prefsSectionName(8), "Quotes and invoices");
  EXPECT_EQ(prefsSectionName(9), "");
}

}  // namespace
}  // namespace torlen
