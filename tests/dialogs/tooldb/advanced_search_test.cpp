// The Advanced Search's typed limits and their results on the library.
#include <cmath>
#include <string>
#include <vector>

#include "../common/dialog_fixture.h"
#include "dialogs/tooldb/tooldb.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// Checks how typed search limits become numbers in millimetres and how those numbers narrow the
// tool library. The first test feeds single texts to the parser; the fixture's tests put texts
// into the window state and list the tools that pass. Texts take effect through
// updateSearchRanges(), so passing() calls it before it asks for the filter.
TEST(SearchNumbers, ReadWithTheirUnits) {
  struct Case {
    const char* text;
    bool inches, length;
    double want;  // NaN: unreadable or blank
  };
  // A unit in the text wins over the inches setting: 6.35mm stays 6.35, and 1/4" gives 0.25 * 25.4
  // = 6.35 either way. Values that are not lengths are never converted, so 90 stays 90.
  const std::vector<Case> cases = {
      {"1/4\"", false, true, 6.35}, {"0.25", true, true, 6.35},  {"6.35mm", true, true, 6.35},
      {" 6 ", false, true, 6},      {"2", true, false, 2},       {"  ", false, true, NAN},
      {"abc", false, false, NAN},   {"1/4\"", true, true, 6.35}, {"90", true, false, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double got = parseSearchNumber(c.text, c.inches, c.length);
    // NaN is not equal or near to anything, itself included, so it needs its own check.
    if (std::isnan(c.want))
      EXPECT_TRUE(std::isnan(got));
    else
      EXPECT_NEAR(got, c.want, 1e-9);
  }
}

class AdvancedSearch : public test::DialogTest {
 protected:
  ToolPtr addTool(const std::string& name, ToolKind kind, double diameter) {
    ToolPtr tool = newTool(name, kind, diameter);
    app->tools.push_back(tool);
    return tool;
  }
  // Names come in library order, each ended by a semicolon; an empty string means no tool passed.
  std::string passing() {
    updateSearchRanges(*app);
    const ToolFilter filter = effectiveToolSearch(*app);
    std::string out;
    for (const ToolPtr& tool : app->tools)
      if (matchesFilter(*tool, filter)) out += tool->name + ";";
    return out;
  }
};

TEST_F(AdvancedSearch, LimitsNarrowTheList) {
  addTool("Quarter", tkEndMill, 6.35)->overallLength = 50;
  // Just under the limit of 6.001 used below, which it must still pass: limits allow for a small
  // rounding difference.
  addTool("Near", tkEndMill, 6.0005);
  addTool("V", tkVBit, 3)->toolNumber = 4;
  ToolDbWindowState& db = app->toolDbWindow;
  struct Case {
    std::size_t field;
    const char *from, *to;
    bool inches;
    const char* want;
  };
  // An empty upper text leaves that side open, while 1/4" to 6 is an empty range, 6.35 to 6. The
  // unreadable abc sets no limit, so all three tools pass.
  const std::vector<Case> cases = {
      {0, "1/4\"", "", false, "Quarter;"},      {0, "1/4\"", "6", false, ""},
      {0, "0.25", "", true, "Quarter;"},        {0, "6.001", "", false, "Quarter;Near;"},
      {3, "1", "", false, "Quarter;"},          {4, "0", "", false, "V;"},
      {6, "abc", "", false, "Quarter;Near;V;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    // Without this the limits of one case would narrow the next.
    clearAdvancedSearch(*app);
    db.valuesInInches = c.inches;
    db.rangeTexts[c.field] = {c.from, c.to};
    EXPECT_EQ(passing(), c.want);
  }
  // The last case's abc is still in field 6.
  EXPECT_EQ(searchNumberWarning(*app), "Not a number: tool number.");
  db.rangeTexts[0][1] = "x";
  EXPECT_EQ(searchNumberWarning(*app), "Not a number: diameter, tool number.");
  // Both unreadable texts are ignored, so the count is the whole library.
  EXPECT_EQ(searchMatchText(*app), "3 tools match.");
  clearAdvancedSearch(*app);
  EXPECT_FALSE(filterHasSettings(db.search));
  db.rangeTexts[0] = {"6.2", ""};
  updateSearchRanges(*app);
  EXPECT_EQ(searchMatchText(*app), "1 tool matches.");
  db.searchText = "xyz";
  // The plain search text counts together with the limits and needs no new call to
  // updateSearchRanges().
  EXPECT_EQ(searchMatchText(*app), "0 tools match.");
}

}  // namespace
}  // namespace torlen
