// The Profile form's hand-placed tabs and the form's offer to close open vectors, in real
// frames, through the form commands.
#include <string>
#include <vector>

#include "panels/toolpathform/form_fixture.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiScript;

// Checks two parts of the form that act on the selected vectors: tabs switched from automatic to
// hand-placed and back, and the note and button for open vectors. Each test selects objects by id,
// presses the form's own buttons and then compares the form state with the texts drawn in the next
// frame. The order of the steps matters, as each press starts from the state the one before it
// left.
TEST_F(ToolpathFormTest, TabsPlacedByHandAndBackToAutomatic) {
  useWindow(520, 1200);
  const DocObjectPtr b = scene.addSquare({70, 20}, 10, 10);
  const DocObjectPtr c = scene.addSquare({20, 60}, 10, 10);
  const std::vector<std::int64_t> ids = {scene.square->id, b->id, c->id};
  selectByIds(*app->doc, ids);
  // A reference into the form state, so each check below reads what the last frame wrote.
  TabSettings& tabs = app->toolpathForm.profile.tabs;
  clickAfterLayout("Add tabs to toolpath");
  typeInRow("Tabs per vector", 0.5, "4");
  ASSERT_EQ(tabs.count, 4);
  clickAfterLayout("Set tab positions");
  ASSERT_EQ(tabs.positions.size(), 12u);
  // Three vectors of 4 tabs each give 12 positions, stored vector by vector. Each tab sits in the
  // middle of its quarter: 0.125, 0.375, 0.625, 0.875, then 0.125 again for the next vector.
  for (std::size_t i = 0; i < 12; ++i)
    EXPECT_DOUBLE_EQ(tabs.positions[i].t, 0.125 + 0.25 * static_cast<double>(i % 4)) << i;
  form(UiScript().next());
  EXPECT_TRUE(
      shown("Drag the orange tab handles along the vectors; click a vector to add a tab, "
            "right-click a handle to remove it."));
  clickAfterLayout("Done");
  form(UiScript().next());
  EXPECT_TRUE(shown("12 tab(s) placed by hand."));
  // A second press keeps the positions.
  tabs.positions[0].t = 0.3;
  clickAfterLayout("Edit tab positions");
  EXPECT_EQ(tabs.positions.size(), 12u);
  EXPECT_EQ(tabs.positions[0].t, 0.3);
  clickAfterLayout("Automatic tabs");
  EXPECT_FALSE(tabs.manual);
  EXPECT_TRUE(tabs.positions.empty());
  form(UiScript().next());
  EXPECT_TRUE(shown("Set tab positions"));
}

TEST_F(ToolpathFormTest, OpenVectorsAreReportedAndClosed) {
  window();
  app->dock.activeFeature = fkPocket;
  const auto addOpen = [&](std::vector<Vec2> points) {
    auto o = std::make_shared<DocObject>();
    o->id = app->doc->nextId++;
    o->path = test::commandPolygon(points, false);
    app->doc->objects.push_back(o);
    return o->id;
  };
  const std::int64_t hook = addOpen({{0, 0}, {10, 0}, {10, 10}});
  const std::int64_t line = addOpen({{0, 20}, {10, 20}});
  const std::int64_t cup = addOpen({{20, 0}, {30, 0}, {30, 10}});
  const std::int64_t vee = addOpen({{40, 0}, {45, 10}, {50, 0}});
  struct Case {
    std::vector<std::int64_t> ids;
    std::string note, button;
  };
  // An empty note means that no warning may be drawn; an empty button leaves the button unchecked.
  // The line has two points only, so it counts as open but not as closable.
  const std::vector<Case> cases = {
      {{scene.square->id}, "", ""},
      {{line},
       "1 selected vector is open and will be skipped. A single straight line cannot be "
       "closed.",
       ""},
      {{hook, line},
       "2 selected vectors are open and will be skipped. 1 of them can be closed.",
       "Close open vector"},
      {{hook, cup, vee},
       "3 selected vectors are open and will be skipped.",
       "Close 3 open vectors"},
  };
  for (const Case& c : cases) {
    selectByIds(*app->doc, c.ids);
    form(UiScript().next());
    EXPECT_EQ(shownContaining("will be skipped."), c.note);
    EXPECT_TRUE(c.button.empty() || shown(c.button)) << c.button;
  }
  // The selection of the last case still holds here: hook, cup and vee.
  clickAfterLayout("Close 3 open vectors");
  EXPECT_EQ(app->statusMessage, "Closed 3 vectors with a straight line between the ends");
  form(UiScript().next());
  EXPECT_EQ(shownContaining("will be skipped."), "");
}

}  // namespace
}  // namespace torlen
