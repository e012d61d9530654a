// Real frames of Mesa's software OpenGL, off-screen: the node editing hint panel, probed at a
// few pixels.
#include <gtest/gtest.h>

#include "../frame_probes.h"
#include "commands/command_fixtures.h"
#include "commands/tools/nodes/nodes.h"
#include "document/object_edit.h"
#include "geometry/path/path.h"
#include "ui/widgets/text.h"

namespace torlen {
namespace {

class NodeHints : public test::UiGlTest {};

TEST_F(NodeHints, ThePanelSitsInTheLowerRightCornerAndLightsThePickedNodeKeys) {
  for (const double s : {1.0, 2.0}) {
    AppStateRef app = test::commandApp(300, 200);
    app->view.drawTool = dtNodeEdit;
    test::useProbeUi(*app, renderer_, s);
    DocObjectPtr object = addPathObject(*app->doc, rectPath(0, 0, 10, 10), "Square");
    object->selected = true;
    const int w = 800, h = 640;
    const auto unpicked = frame(w, h, [&](Renderer2D& r) { drawNodeHints(*app, r, {0, 0, w, h}); });
    app->interactiveTools.nodeEdit = {object->id, 2, {}};
    const auto picked = frame(w, h, [&](Renderer2D& r) { drawNodeHints(*app, r, {0, 0, w, h}); });
    // The panel's lower-right corner 12s inside the view's.
    const int right = static_cast<int>(w - 12 * s), bottom = static_cast<int>(h - 12 * s);
    EXPECT_GT(test::pixelAt(picked, w, right - 4, bottom - 4).b, 150) << s;
    EXPECT_EQ(test::pixelAt(picked, w, right + 2, bottom - 4).a, 0) << s;
    EXPECT_EQ(test::pixelAt(picked, w, right - 4, bottom + 2).a, 0) << s;
    // 14 rows and the title, 16s each, and 16s of margins: the top edge.
    const int top = static_cast<int>(bottom - (15 * 16 + 16) * s);
    EXPECT_GT(test::pixelAt(picked, w, right - 4, top + 3).b, 150) << s;
    EXPECT_EQ(test::pixelAt(picked, w, right - 4, top - 2).a, 0) << s;
    // The left edge, found half way up.
    const int middle = (top + bottom) / 2;
    int left = right - 4;
    while (left > 0 && test::pixelAt(picked, w, left - 1, middle).a != 0) --left;
    EXPECT_GT(left, 0) << s;
    EXPECT_EQ(test::pixelAt(picked, w, left - 2, bottom - 20).a, 0) << s;
    // The keys' column from 8s inside the left edge, as wide as "Double-click" at most. Row 1
    // ("Click") is always in the accent colour; row 6 ("Del") only while a node is picked.
    UiContext& ui = *app->ui;
    const double keys = textWidth(ui, "Double-click", smallTextPx(ui), false);
    const auto keyRow = [&](const std::vector<std::uint8_t>& px, int row) {
      const int y0 = static_cast<int>(top + (8 + 16 * row) * s);
      return test::countPixels(px, w, static_cast<int>(left + 8 * s), y0,
                               static_cast<int>(left + 8 * s + keys), static_cast<int>(y0 + 16 * s),
                               test::isGreen);
    };
    EXPECT_GT(keyRow(unpicked, 1), 5) << s;
    EXPECT_GT(keyRow(picked, 1), 5) << s;
    EXPECT_EQ(keyRow(unpicked, 6), 0) << s;
    EXPECT_GT(keyRow(picked, 6), 5) << s;
  }
}

TEST_F(NodeHints, NothingInAViewTooSmallOrOutsideNodeEditing) {
  AppStateRef app = test::commandApp(300, 200);
  test::useProbeUi(*app, renderer_, 1);
  const auto empty = [](const std::vector<std::uint8_t>& px) {
    for (std::size_t i = 3; i < px.size(); i += 4)
      if (px[i] != 0) return false;
    return true;
  };
  app->view.drawTool = dtNodeEdit;
  // Nothing selected: three rows and the title, 80 px high and 12 px from the bottom.
  EXPECT_TRUE(empty(frame(300, 91, [&](Renderer2D& r) {
    drawNodeHints(*app, r, {0, 0, 300, 91});
  })));
  EXPECT_FALSE(empty(frame(300, 92, [&](Renderer2D& r) {
    drawNodeHints(*app, r, {0, 0, 300, 92});
  })));
  app->settings.nodeHints = false;
  EXPECT_TRUE(empty(frame(300, 200, [&](Renderer2D& r) {
    drawNodeHints(*app, r, {0, 0, 300, 200});
  })));
  app->settings.nodeHints = true;
  app->view.drawTool = dtSelect;
  EXPECT_TRUE(empty(frame(300, 200, [&](Renderer2D& r) {
    drawNodeHints(*app, r, {0, 0, 300, 200});
  })));
}

}  // namespace
}  // namespace torlen
