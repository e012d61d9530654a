// The Drawing page on real frames, drawn whole: the tiles choose the 2D view's tool and form and
// show which is on, Node Edit and Fillet press twice, Save of a new project offers a name, and
// Vector Properties keeps the proportions of the selection and is drawn only for one.
#include <string>
#include <vector>

#include "commands/tools/draw/draw.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "geometry/path/path_build.h"
#include "panels/drawing/drawing.h"
#include "panels/panels_fixture.h"
#include "state/dock/section_registry.h"
#include "state/units/units.h"

namespace torlen {
namespace {

using test::UiScript;

constexpr UiRect kDrawingPanel{10, 10, 360, 1500};

class DrawingPage : public test::PanelTest {
 protected:
  void SetUp() override {
    test::PanelTest::SetUp();
    useWindow(600, 1520);
  }
  void draw(const UiScript& script = UiScript()) {
    frames(script, [&] {
      beginArea(*app->ui, kDrawingPanel);
      // Section by section, as the shell draws a dock panel: the page drawn whole would show
      // the active tool's form in place of its tiles.
      for (const SectionInfo& section : sectionRegistry()) {
        if (section.defaultPanel != kDrawingPanelId) continue;
        app->dock.soloSection = section.key;
        drawingPage(*app);
      }
      app->dock.soloSection.clear();
      endArea(*app->ui);
    });
  }
  void press(const std::string& label) {
    const UiRect r = rectOf(label);
    ASSERT_GT(r.w, 0) << label;
    draw(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
};

TEST_F(DrawingPage, TilesChooseTheToolAndItsFormAndShowWhichIsOn) {
  struct Case {
    const char* tile;
    DrawTool tool;
    FeatureKey form;
  };
  const Case cases[] = {
      {"Rectangle", dtRectangle, fkRect},   {"Circle", dtCircle, fkCircle},
      {"Bezier", dtBezier, fkPolyline},     {"Arc", dtArc, fkNone},
      {"Measure", dtMeasure, fkMeasure},    {"Dimension", dtDimension, fkDimension},
      {"Freehand", dtFreehand, fkFreehand}, {"Text", dtText, fkText}};
  draw();
  const test::UiPicture& idle = test::UiDriver::get().picture();
  const UiRect rect = rectOf("Rectangle");
  const test::Rgba fill = idle.at(rect.x + 3, rect.y + 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile);
    app->hover.drawPoints = {{1, 2}};
    press(c.tile);
    EXPECT_EQ(app->view.drawTool, c.tool);
    EXPECT_EQ(app->dock.activeFeature, c.form);
    EXPECT_TRUE(app->hover.drawPoints.empty());
  }
  press("Rectangle");
  draw(UiScript().moveTo(590, 1510).next());
  // The chosen tool's tile is filled.
  const test::Rgba on = test::UiDriver::get().picture().at(rect.x + 3, rect.y + 3);
  EXPECT_TRUE(on.r != fill.r || on.g != fill.g || on.b != fill.b);
  EXPECT_EQ(app->drawingForms.textHeight, 20);
  press("Select");
  EXPECT_EQ(app->view.drawTool, dtSelect);
  EXPECT_EQ(app->dock.activeFeature, fkNone);
}

TEST_F(DrawingPage, NodeEditTwiceSelectsAgainAndFilletOnStaysAsItIs) {
  draw();
  press("Node\nEdit");
  EXPECT_EQ(app->view.drawTool, dtNodeEdit);
  press("Node\nEdit");
  EXPECT_EQ(app->view.drawTool, dtSelect);
  press("Fillet");
  EXPECT_EQ(app->view.drawTool, dtFillet);
  EXPECT_EQ(app->dock.activeFeature, fkFillet);
  app->interactiveTools.fillet.filletCount = 3;
  press("Fillet");
  EXPECT_EQ(app->interactiveTools.fillet.filletCount, 3);
  EXPECT_EQ(app->dock.activeFeature, fkFillet);
}

// The tiles start Fillet and Smart Cut as the menu does: the first Fillet of an inch job rounds
// by 1/8 in, and a new Smart Cut's counters start at zero.
TEST_F(DrawingPage, FilletAndSmartCutTilesTakeTheFirstUseDefaults) {
  setInches(*app, 1);
  draw();
  press("Fillet");
  EXPECT_EQ(app->interactiveTools.fillet.filletRadius, 3.175);
  EXPECT_EQ(app->interactiveTools.fillet.cutterDiameter, 6.35);
  app->interactiveTools.smartCutSectionsRemoved = 4;
  app->interactiveTools.smartCut.smartCutBy = 2;
  press("Smart\nCut");
  EXPECT_EQ(app->view.drawTool, dtSmartCut);
  EXPECT_EQ(app->dock.activeFeature, fkSmartCut);
  EXPECT_EQ(app->interactiveTools.smartCutSectionsRemoved, 0);
  EXPECT_EQ(app->interactiveTools.smartCut.smartCutBy, 0);
}

TEST_F(DrawingPage, SaveOfANewProjectOffersUntitled) {
  draw();
  press("Save");
  EXPECT_EQ(app->fileChooser.fileName, "untitled.torlen");
}

TEST_F(DrawingPage, VectorPropertiesKeepTheSelectionsProportions) {
  draw();
  EXPECT_EQ(rectOf("Apply size").w, 0);
  const std::vector<Vec2> box = {{0, 0}, {100, 0}, {100, 40}, {0, 40}};
  createVectorObject(*app, pathFromPoints(box, true), "Box", true);
  draw();
  const UiRect width = rectOf("Width");
  ASSERT_GT(width.w, 0);
  const double fieldX = kDrawingPanel.x + 90 + 40, fieldY = width.y + width.h / 2;
  draw(UiScript()
           .click(fieldX, fieldY)
           .next()
           .keyPress(keyA, keyModCtrl)
           .type("50")
           .keyPress(keyEnter)
           .next(2));
  EXPECT_DOUBLE_EQ(app->sidePages.vecPropsSize.x, 50);
  EXPECT_DOUBLE_EQ(app->sidePages.vecPropsSize.y, 20);
  press("Apply size");
  const Rect bounds = selectionBounds(*app->doc);
  EXPECT_NEAR(bounds.maxX - bounds.minX, 50, 1e-6);
  EXPECT_NEAR(bounds.maxY - bounds.minY, 20, 1e-6);
}

TEST_F(DrawingPage, CircularArrayCentresOnTheStockTheFirstTimeOnly) {
  draw();
  press("Circular");
  const CircularArraySettings& circular = app->sidePages.circularArray;
  EXPECT_EQ(circular.count, 6);
  EXPECT_EQ(circular.centreX, 150);
  EXPECT_EQ(circular.centreY, 100);
  app->sidePages.circularArray.centreX = 10;
  press("Circular");
  EXPECT_EQ(circular.centreX, 10);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// The tiles of "Edit Objects" that rework the selection run their command.
TEST_F(DrawingPage, WeldJoinAndTextToVectorsTilesReworkTheSelection) {
  Document& doc = *app->doc;
  auto square = [&](double x) {
    return addPathObject(
        doc, pathFromPoints(std::vector<Vec2>{{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}}, true),
        "S");
  };
  square(0)->selected = true;
  square(5)->selected = true;
  draw();
  press("Weld");
  ASSERT_EQ(doc.objects.size(), 1u);
  EXPECT_EQ(doc.objects.front()->name, "Weld");

  doc.objects.front()->selected = false;
  addPathObject(doc, pathFromPoints(std::vector<Vec2>{{0, 20}, {10, 20}}, false), "A")->selected =
      true;
  addPathObject(doc, pathFromPoints(std::vector<Vec2>{{10, 20}, {10, 30}}, false), "B")->selected =
      true;
  press("Join");
  ASSERT_EQ(doc.objects.size(), 2u);
  EXPECT_EQ(doc.objects.back()->name, "Joined");

  auto text = std::make_shared<DocObject>();
  text->kind = okText;
  text->outlines = {pathFromPoints(std::vector<Vec2>{{0, 40}, {5, 40}, {5, 45}}, true)};
  text->selected = true;
  deselectAll(doc);
  addObject(doc, text);
  press("Text to\nVectors");
  ASSERT_EQ(doc.objects.size(), 3u);
  EXPECT_EQ(doc.objects.back()->name, "Text outline");
}

// "Reverse" turns the selected open vector end for end under one "Reverse direction" step.
TEST_F(DrawingPage, ReverseTurnsTheSelectedVectorsRound) {
  Document& doc = *app->doc;
  const DocObjectPtr line =
      addPathObject(doc, pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 5}}, false), "L");
  line->selected = true;
  draw();
  press("Reverse");
  const DocObject& now = *doc.objects.front();
  ASSERT_EQ(now.path.verts.size(), 3u);
  EXPECT_EQ(now.path.verts.front().p, (Vec2{10, 5}));
  EXPECT_EQ(now.path.verts.back().p, (Vec2{0, 0}));
  ASSERT_FALSE(doc.undoSteps.empty());
  EXPECT_EQ(doc.undoSteps.back().label, "Reverse direction");
}

}  // namespace
}  // namespace torlen
