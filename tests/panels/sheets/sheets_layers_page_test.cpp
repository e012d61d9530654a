// The Sheets and Layers page on real frames, each section drawn alone as the shell draws it:
// deleting a sheet with one Undo for the design and the 3D components, and adding and deleting
// layers.
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/sheets.h"
#include "document/undo.h"
#include "panels/panels_fixture.h"
#include "panels/sheets/sheets.h"
#include "relief/relief.h"
#include "toolpaths/toolpath.h"

namespace torlen {
namespace {

using test::UiScript;

// Drives the Sheets and Layers page with scripted clicks and typing, then checks the document and
// the relief behind it. Each test sets up sheets, layers or objects, picks the selected one in the
// page state and draws the section once, so that its buttons and fields have known places; only
// then can it press them. Where a step can be undone, a single Undo has to bring back the document
// and the components together.
constexpr UiRect kSheetsPanel{10, 10, 360, 1200};

class SheetsLayersPage : public test::PanelTest {
 protected:
  void SetUp() override {
    app = test::commandApp(300, 200, rsLow);
    useWindow(600, 900);
  }
  // Draws one section over all frames of the script. soloSection is cleared after each page call
  // so that the choice does not reach code that runs later.
  void drawSection(std::string_view key, const UiScript& script = UiScript()) {
    frames(script, [&] {
      beginArea(*app->ui, kSheetsPanel);
      app->dock.soloSection = key;
      sheetsLayersPage(*app);
      app->dock.soloSection.clear();
      endArea(*app->ui);
    });
  }
  // Needs an earlier frame that showed the button, since its place is read from there. A failed
  // assertion leaves only this helper, and the test itself goes on.
  void press(std::string_view key, const std::string& button) {
    const UiRect r = rectOf(button);
    ASSERT_GT(r.w, 0) << button;
    drawSection(key, UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  std::vector<std::int64_t> componentSheets() const {
    std::vector<std::int64_t> sheets;
    for (const ComponentRef& c : allComponents(*app->relief)) sheets.push_back(c->sheet);
    return sheets;
  }
};

TEST_F(SheetsLayersPage, DeletingASheetIsUndoneWithItsComponentsInOneStep) {
  Document& doc = *app->doc;
  // With the sheet the document starts with, there are now three.
  addSheet(doc, "");
  addSheet(doc, "");
  syncRelief(*app);
  ASSERT_TRUE(app->relief);
  // Component sheets count from 1: one on sheet 2, one on sheet 3.
  test::commandLeaf(*app->relief, 0, 0, 2, 2)->sheet = 2;
  test::commandLeaf(*app->relief, 4, 4, 2, 2)->sheet = 3;
  // Toolpaths and the document count sheets from 0, so sheet 1 here is the second sheet, the one
  // that component sheet 2 also means.
  ToolpathPtr tp = newToolpath("Profile 1", "Profile", nullptr);
  tp->id = newObjectId(doc);
  tp->sheet = 1;
  doc.toolpaths.push_back(tp);
  // The active sheet is the third and the deleted one the second, so the active index has to move
  // down by one to stay on the same sheet.
  setActiveSheet(*app, 2);
  app->sidePages.selectedSheet = 1;
  drawSection("sheets");
  press("sheets", "Delete sheet");

  ASSERT_EQ(doc.sheetNames.size(), 2u);
  EXPECT_EQ(doc.activeSheet, 1);
  // What was on the deleted sheet goes to the one before it: the toolpath from 1 to 0, the first
  // component from 2 to 1. The component on sheet 3 only follows its own sheet down to 2.
  EXPECT_EQ(tp->sheet, 0);
  EXPECT_EQ(componentSheets(), (std::vector<std::int64_t>{1, 2}));

  undoCommand(*app);
  EXPECT_EQ(doc.sheetNames.size(), 3u);
  EXPECT_EQ(componentSheets(), (std::vector<std::int64_t>{2, 3}));
}

TEST_F(SheetsLayersPage, TheJobsOwnThicknessAndSizeAreStoredAsTheJobs) {
  Document& doc = *app->doc;
  addSheet(doc, "");
  // The sheet starts with a stock of its own that differs from the job's, so each zero found later
  // must come from the typing.
  Sheet own = sheetAt(doc, 1);
  own.thickness = 25;
  own.width = 100;
  own.height = 50;
  setSheetStock(doc, 1, own);
  app->sidePages.selectedSheet = 1;
  drawSection("sheets");
  // Finds the row by its label and clicks in the value beside it. Ctrl+A makes the new text
  // replace the old one, Enter commits it, and the extra frames let the change reach the document.
  const auto type = [&](const std::string& field, const char* text) {
    const UiRect r = rectOf(field);
    ASSERT_GT(r.w, 0) << field;
    drawSection("sheets", UiScript()
                              .click(kSheetsPanel.x + 60 + 40, r.y + r.h / 2)
                              .next()
                              .keyPress(keyA, keyModCtrl)
                              .type(text)
                              .keyPress(keyEnter)
                              .next(2));
  };
  type("Thickness", "18");
  // Typing the job's own thickness stores 0, which means that the sheet follows the job.
  EXPECT_EQ(sheetAt(doc, 1).thickness, 0);
  type("Width", "300");
  // Width and height are judged as a pair. 300 matches the job but the height is still 50, so the
  // width is kept as typed; once the height is 200 too, both become 0.
  EXPECT_EQ(sheetAt(doc, 1).width, 300);
  type("Height", "200");
  EXPECT_EQ(sheetAt(doc, 1).width, 0);
  EXPECT_EQ(sheetAt(doc, 1).height, 0);
}

// A datum change from Bottom Left to Center on the 300 x 200 sheet moves its design by
// (-150, -100), so it stays where it was on the stock, under one "Sheet datum" step.
TEST_F(SheetsLayersPage, ASheetDatumChangeKeepsTheDesignOnTheStock) {
  Document& doc = *app->doc;
  DocObjectPtr square = std::make_shared<DocObject>();
  square->path = test::commandPolygon({{10, 10}, {30, 10}, {30, 20}, {10, 20}});
  addObject(doc, square);
  app->sidePages.selectedSheet = 0;
  drawSection("sheets");
  const UiRect f = app->ui->fieldRects.at("XY datum");
  const double rowH = boxPx(*app->ui);
  // The first click opens the list under the field. The second lands five and a half rows down, in
  // the middle of the sixth entry, which is Center; a change in the order of the entries would
  // break it.
  drawSection("sheets", UiScript()
                            .click(f.x + f.w / 2, f.y + f.h / 2)
                            .next()
                            .click(f.x + 40, f.y + f.h + 6 * app->ui->scale + 5.5 * rowH)
                            .next(2));
  ASSERT_TRUE(sheetAt(doc, 0).hasOrigin);
  EXPECT_EQ(sheetAt(doc, 0).origin, soCenter);
  // The square's corner at (10, 10) moves by (-150, -100) to (-140, -90).
  const Rect moved = objectBounds(*square);
  EXPECT_NEAR(moved.minX, -140, 1e-9);
  EXPECT_NEAR(moved.minY, -90, 1e-9);
  ASSERT_FALSE(doc.undoSteps.empty());
  EXPECT_EQ(doc.undoSteps.back().label, "Sheet datum");
  undoCommand(*app);
  EXPECT_FALSE(sheetAt(doc, 0).hasOrigin);
  // Reads the object from the document again, so the check also holds if Undo puts a different
  // object in its place.
  EXPECT_NEAR(objectBounds(*doc.objects.at(0)).minX, 10, 1e-9) << "the objects come back";
}

TEST_F(SheetsLayersPage, LayersAreAddedAndDeletedWithTheirComponents) {
  Document& doc = *app->doc;
  addLayer(doc, "Layer 2");
  addLayer(doc, "Layer 3");
  drawSection("layers");
  press("layers", "Add");
  ASSERT_EQ(doc.layers.size(), 4u);
  // The new name follows the number of layers, three before the click, and the new layer becomes
  // active.
  EXPECT_EQ(doc.layers[3]->name, "Layer 4");
  EXPECT_EQ(doc.activeLayer, doc.layers[3]->id);

  // Deleting the first of two layers: what it holds goes to the second, which becomes active.
  doc.layers.resize(2);
  // The active layer was the fourth, which has just been dropped, so it must be set to one that
  // still exists.
  doc.activeLayer = doc.layers[0]->id;
  syncRelief(*app);
  const ComponentRef c = test::commandLeaf(*app->relief, 0, 0, 2, 2);
  c->layerId = doc.layers[0]->id;
  app->sidePages.selectedLayerId = doc.layers[0]->id;
  // Kept now, because the deletion shifts the layers and index 1 will no longer exist.
  const std::int64_t second = doc.layers[1]->id;
  drawSection("layerprops");
  press("layerprops", "Delete layer");
  ASSERT_EQ(doc.layers.size(), 1u);
  EXPECT_EQ(doc.activeLayer, second);
  EXPECT_EQ(c->layerId, second);
  undoCommand(*app);
  EXPECT_EQ(doc.layers.size(), 2u);
}

}  // namespace
}  // namespace torlen
