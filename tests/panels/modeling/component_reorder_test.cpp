// The Component Tree's drag-and-drop on real frames, over rows laid out as the tree draws them:
// the 6 px rule, a drop on the component's own place, a drop after a group's last sibling, and
// Escape.
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "panels/modeling/modeling.h"
#include "panels/panels_fixture.h"
#include "relief/relief.h"

namespace torlen {
namespace {

using test::UiScript;

constexpr double kRowH = 24;

class ComponentReorder : public test::PanelTest {
 protected:
  void SetUp() override {
    app = test::commandApp(300, 200, rsLow);
    useWindow(400, 300);
    syncRelief(*app);
    for (int i = 0; i < 3; ++i) leaves.push_back(test::commandLeaf(*app->relief, i, i, 1, 1));
  }
  // The rows of the top level, one below the other from y 20.
  std::vector<ComponentTreeRow> rows() const {
    std::vector<ComponentTreeRow> out;
    for (std::size_t i = 0; i < app->relief->components.size(); ++i)
      out.push_back({app->relief->components[i]->id, 0, static_cast<std::int64_t>(i), 0,
                     UiRect{10, 20 + kRowH * static_cast<double>(i), 200, kRowH}});
    return out;
  }
  // Presses the row of the index and moves the pointer by dy before the script's rest.
  void drag(std::size_t index, double dy, bool escape = false) {
    const std::vector<ComponentTreeRow> r = rows();
    const Vec2 at{60, r[index].rect.y + kRowH / 2};
    app->sidePages.treeDrag = {r[index].component, at, false};
    UiScript script;
    script.press(at.x, at.y)
        .next()
        .moveTo(at.x, at.y + dy / 2)
        .next()
        .moveTo(at.x, at.y + dy)
        .next();
    if (escape) script.keyPress(keyEscape).next();
    script.release(at.x, at.y + dy).next();
    escapeSeen = false;
    frames(script, [&] {
      componentReorderDrag(*app, rows());
      escapeSeen = escapeSeen || keyPressed(*app->ui, keyEscape, 0, false);
    });
  }
  std::vector<std::int64_t> order() const {
    std::vector<std::int64_t> ids;
    for (const ComponentRef& c : app->relief->components) ids.push_back(c->id);
    return ids;
  }

  std::vector<ComponentRef> leaves;
  bool escapeSeen = false;
};

TEST_F(ComponentReorder, ADragOfMoreThanSixPixelsReordersUnderOneStep) {
  const std::vector<std::int64_t> before = order();
  drag(0, 5);
  EXPECT_EQ(order(), before);
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
  // Past the middle of the last row: after it, at the end.
  drag(0, 2 * kRowH + 4);
  EXPECT_EQ(order(), (std::vector<std::int64_t>{before[1], before[2], before[0]}));
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Reorder components");
  EXPECT_EQ(app->sidePages.treeDrag.componentId, 0);
}

TEST_F(ComponentReorder, ADropOnItsOwnPlaceRecordsNothing) {
  const std::vector<std::int64_t> before = order();
  drag(1, 8);  // just below itself
  EXPECT_EQ(order(), before);
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
}

TEST_F(ComponentReorder, EscapeCancelsTheDragAndDoesNotReachTheTool) {
  const std::vector<std::int64_t> before = order();
  drag(0, 2 * kRowH + 4, true);
  EXPECT_EQ(order(), before);
  EXPECT_FALSE(escapeSeen);
  EXPECT_EQ(app->sidePages.treeDrag.componentId, 0);
}

}  // namespace
}  // namespace torlen
