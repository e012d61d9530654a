// Preview Toolpaths on real frames: the lists by side, and the stock's look as an undo step.
#include <memory>
#include <string>

#include "document/projectjson/project_json.h"
#include "document/undo.h"
#include "panels/panels_fixture.h"
#include "panels/toolpaths/toolpaths.h"
#include "simulation/stock/stock_sim.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::UiScript;

class PreviewPanel : public test::PanelTest {
 protected:
  void form(const UiScript& script) {
    frames(script, [&] {
      beginArea(*app->ui, UiRect{10, 10, 480, 980});
      previewToolpathsPanel(*app);
      endArea(*app->ui);
    });
  }
};

TEST_F(PreviewPanel, ADoubleSidedJobListsTheOtherSideFirst) {
  useWindow(500, 1000);
  app->doc->job.doubleSided = true;
  app->doc->activeSide = 0;
  ToolpathPtr top = newToolpath("Top cut", "Profile", newTool("End Mill 6mm", tkEndMill, 6));
  top->id = 1;
  ToolpathPtr bottom = newToolpath("Bottom cut", "Pocket", newTool("End Mill 6mm", tkEndMill, 6));
  bottom->id = 2;
  bottom->side = 1;
  app->doc->toolpaths = {top, bottom};
  form(UiScript().moveTo(495, 995).next());
  const std::ptrdiff_t first = order("Bottom side (cut first, then the stock is turned over)");
  const std::ptrdiff_t second = order("Top side (the side being edited)");
  ASSERT_GE(first, 0);
  EXPECT_GT(second, first);
  EXPECT_TRUE(shown("Tick toolpaths to include them; click one to select it."));
  EXPECT_EQ(scopeOf("Top side (the side being edited)"), "preview");

  app->doc->toolpaths.clear();
  form(UiScript().next());
  EXPECT_TRUE(shown("No toolpaths to preview yet."));
  EXPECT_TRUE(shown("No toolpaths on this side."));
}

TEST_F(PreviewPanel, StockLooksLikeIsOneUndoStepThatGivesTheProjectBack) {
  useWindow(500, 1000);
  app->doc->job.skin = "Pine";
  const std::string before = documentToJson(*app->doc).dump();
  form(UiScript().moveTo(495, 995).next());
  const auto field = app->ui->fieldRects.find("Stock looks like");
  ASSERT_NE(field, app->ui->fieldRects.end());
  const UiRect r = field->second;
  form(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  // The list opens under the field at Pine; its fourth row is Walnut.
  const double walnutY = r.y + r.h + 6 + 3 * 22 + 11;
  form(UiScript().click(r.x + 40, walnutY).next());
  ASSERT_EQ(app->doc->job.skin, "Walnut");
  EXPECT_TRUE(app->doc->changed);
  EXPECT_EQ(undoLabel(*app->doc), "Sheet look");
  undo(*app->doc);
  EXPECT_EQ(documentToJson(*app->doc).dump(), before);
}

TEST_F(PreviewPanel, PreviousTwiceWithinTwoSecondsGoesOnToTheToolpathBefore) {
  useWindow(500, 1000);
  // Three queued toolpaths of 10 segments each, drawn to the middle of the second.
  auto stock = std::make_shared<StockSimObject>();
  stock->segments.resize(30);
  stock->groups = {{nullptr, 0, 10, {}}, {nullptr, 10, 10, {}}, {nullptr, 20, 10, {}}};
  stock->drawnCount = 15;
  app->simulation.stock = stock;
  app->simulation.loaded = true;
  app->ui->time = 100;
  stepPreviewToolpath(*app, -1);
  EXPECT_TRUE(app->view3D.simSeekRequest);
  EXPECT_EQ(app->view3D.simSeekIndex, 10);
  // The 3D view got there and drew on; a second press 1.5 s later goes to the first toolpath.
  app->view3D.simSeekRequest = false;
  stock->drawnCount = 12;
  app->ui->time = 101.5;
  stepPreviewToolpath(*app, -1);
  EXPECT_EQ(app->view3D.simSeekIndex, 0);
  // Later than 2 s after a press, Previous goes back to the start of the toolpath it is in.
  app->view3D.simSeekRequest = false;
  stock->drawnCount = 13;
  app->ui->time = 110;
  stepPreviewToolpath(*app, -1);
  EXPECT_EQ(app->view3D.simSeekIndex, 10);
  stepPreviewToolpath(*app, 1);
  EXPECT_EQ(app->view3D.simSeekIndex, 20);
  app->view3D.simSeekRequest = false;
  stock->drawnCount = 25;
  stepPreviewToolpath(*app, 1);
  EXPECT_EQ(app->view3D.simSeekIndex, 30);
  app->simulation.stock.reset();
}

}  // namespace
}  // namespace torlen
