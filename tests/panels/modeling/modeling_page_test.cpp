// The Modeling page on real frames, drawn whole: the component tiles open their forms, and the
// organising commands say when nothing is selected.
#include <string>

#include "clipart/clipart.h"
#include "clipart/panel/panel.h"
#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/components/fit_model.h"
#include "commands/end_tool.h"
#include "commands/tools/relief3d/model_measures.h"
#include "panels/modeling/modeling.h"
#include "panels/panels_fixture.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::UiScript;

constexpr UiRect kModelingPanel{10, 10, 360, 1100};

class ModelingPage : public test::PanelTest {
 protected:
  void SetUp() override {
    app = test::commandApp(300, 200, rsLow);
    useWindow(600, 1120);
  }
  void draw(const UiScript& script = UiScript()) {
    frames(script, [&] {
      beginArea(*app->ui, kModelingPanel);
      modelingPage(*app);
      endArea(*app->ui);
    });
  }
  void press(const std::string& label) {
    const UiRect r = rectOf(label);
    ASSERT_GT(r.w, 0) << label;
    draw(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
};

TEST_F(ModelingPage, TilesOpenTheirFormsAndDeleteNeedsASelection) {
  // The closed sections open first.
  sectionOpenRef(*app, "comptransform", false) = true;
  sectionOpenRef(*app, "comporganise", false) = true;
  draw();
  press("Create\nShape");
  EXPECT_EQ(app->dock.activeFeature, fkCreateShape);
  app->dock.activeFeature = fkNone;
  draw();
  press("Sculpt");
  EXPECT_EQ(app->dock.activeFeature, fkSculpt);
  EXPECT_EQ(app->view.activeView, 1);
  app->dock.activeFeature = fkNone;
  draw();
  press("Delete");
  EXPECT_EQ(app->statusMessage, "Nothing selected");
  // The live tools open through their commands, with their first-use settings.
  press("Smooth");
  EXPECT_EQ(app->dock.activeFeature, fkSmoothComponents);
  EXPECT_EQ(app->toolForms.smoothStrength, 50);
  app->dock.activeFeature = fkNone;
  draw(UiScript().moveTo(590, 1100).next());  // the Smooth tile's tooltip goes
  press("Tilt");
  EXPECT_EQ(app->dock.activeFeature, fkTiltFade);
  EXPECT_EQ(app->toolForms.fadeTiltMode, 1);
}

TEST_F(ModelingPage, OrganiseTilesRunTheirCommandsAndTheLiveToolsOpen) {
  sectionOpenRef(*app, "comptransform", false) = true;
  sectionOpenRef(*app, "comporganise", false) = true;
  syncRelief(*app);
  const ComponentRef a = test::commandLeaf(*app->relief, 10, 10, 20, 20);
  const ComponentRef b = test::commandLeaf(*app->relief, 40, 10, 20, 20);
  app->componentSelection.ids = {a->id, b->id};
  app->componentSelection.primary = b->id;
  const std::int64_t next = app->relief->nextId;
  draw();
  press("Bake");
  EXPECT_EQ(app->statusMessage, "Baked 2 components into Baked " + std::to_string(next));
  draw();
  press("Boundary\nVectors");
  EXPECT_EQ(app->statusMessage, "Boundary: 2 vector(s)");  // the baked component has two islands
  draw();
  press("Tilt");
  EXPECT_EQ(app->dock.activeFeature, fkTiltFade);
  EXPECT_EQ(app->toolForms.fadeTiltMode, 1);
  EXPECT_TRUE(app->fadeLine.exists);
}

// The Export Clipart tile opens the clip export dialog with the selected component proposed,
// its library read from the user's own folder.
TEST_F(ModelingPage, ExportClipartOpensTheClipExportDialog) {
  const test::TempDir dir;
  const test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  app->settingsDir = (dir / "settings").string();
  sectionOpenRef(*app, "comporganise", false) = true;
  draw();
  press("Export\nClipart");
  EXPECT_EQ(app->statusMessage, "Select the component to export");
  syncRelief(*app);
  const ComponentRef part = test::commandLeaf(*app->relief, 10, 10, 20, 20);
  part->name = "Rosette";
  app->componentSelection.ids = {part->id};
  app->componentSelection.primary = part->id;
  draw();
  press("Export\nClipart");
  const ClipExportState& state = clipartOf(*app).exportState;
  ASSERT_TRUE(state.window && state.window->open);
  EXPECT_EQ(state.mode, cemComponent);
  EXPECT_EQ(state.name, "Rosette");
  frames(UiScript(), [&] { clipExportDialog(*app); }, 3);
  EXPECT_TRUE(shown("Name"));
  EXPECT_TRUE(shown("Save"));
  stopClipartWorkers(*app);
}

// A page with one flat component of the given height over a material of the given thickness.
class ModelSection : public ModelingPage {
 protected:
  void withModel(double thickness, float height) {
    app = test::commandApp(300, 200, rsLow, thickness);
    useWindow(600, 1120);
    syncRelief(*app);
    part = test::commandLeaf(*app->relief, 10, 10, 20, 12);
    std::ranges::fill(part->field->data, height);
    markReliefChanged(*app);
  }
  // Paragraphs record their text in the label table, not through the hook.
  bool shownPart(std::string_view words) const {
    return std::ranges::any_of(app->ui->labelTexts, [&](const auto& entry) {
      return entry.first.find(words) != std::string::npos;
    });
  }
  void drawWithDialog(const UiScript& script = UiScript()) {
    frames(script, [&] {
      beginArea(*app->ui, kModelingPanel);
      modelingPage(*app);
      endArea(*app->ui);
      fitModelDialog(*app);
    });
  }
  void pressInDialog(const std::string& label) {
    const UiRect r = rectOf(label);
    ASSERT_GT(r.w, 0) << label;
    drawWithDialog(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  ComponentRef part;
};

// "Centre Z" on 10 mm material with a 4 mm model puts its top 3 mm down, and the paragraph
// says where the model stands.
TEST_F(ModelSection, ThePlacementButtonsPlaceTheModelInTheMaterial) {
  withModel(10, 4);
  draw();
  EXPECT_TRUE(shownPart("The model's top is 0 mm below the surface, its bottom 6 mm above"));
  press("Centre Z");
  EXPECT_NEAR(modelTopGap(*app), 3, 1e-6);
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  draw();
  EXPECT_TRUE(shownPart("The model's top is 3 mm below the surface, its bottom 3 mm above"))
      << "the paragraph follows";
  press("Centre Z");
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 1u) << "nothing to move: no step";
  press("At bottom");
  EXPECT_NEAR(modelTopGap(*app), 6, 1e-6);
  press("At top");
  EXPECT_NEAR(modelTopGap(*app), 0, 1e-6);

  // A typed zero plane is one model step; the model stands on it.
  const std::size_t steps = app->reliefUndo.modelUndo.size();
  const UiRect field = rectOf("Zero plane");
  ASSERT_GT(field.w, 0);
  draw(UiScript()
           .click(kModelingPanel.x + 110 + 40, field.y + field.h / 2)
           .next()
           .keyPress(keyA, keyModCtrl)
           .type("6")
           .keyPress(keyEnter)
           .next(2));
  EXPECT_NEAR(currentPlaneHeight(*app), 6, 1e-9);
  EXPECT_NEAR(modelTopGap(*app), 2, 1e-6);
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), steps + 1);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Zero plane");
}

// The dialog the "Fit the model" link opens: "Fit to the material" sets the share that fits,
// Apply makes it one step, Close after moving the share without Apply puts the model back.
TEST_F(ModelSection, TheFitModelDialogFitsTheModelAndCloseWithoutApplyPutsItBack) {
  withModel(10, 16);
  draw();
  EXPECT_TRUE(shownPart("The model is 16 mm deep but the material is only 10 mm thick"));
  beginFitModel(*app);
  app->fitModel.fitPlane = 10;  // the zero plane on the material's bottom
  drawWithDialog();
  ASSERT_TRUE(shown("Share of its height"));
  pressInDialog("Fit to the material");
  EXPECT_NEAR(app->fitModel.fitPercent, 62.5, 0.05);
  drawWithDialog();
  EXPECT_LE(*std::ranges::max_element(part->field->data), 16 * 0.626);
  pressInDialog("Apply");
  EXPECT_EQ(app->statusMessage, "The model was fitted to the material");
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  pressInDialog("Close");
  drawWithDialog();
  EXPECT_FALSE(app->fitModel.active);
  EXPECT_FALSE(shown("Share of its height"));
  EXPECT_LE(*std::ranges::max_element(findComponent(*app->relief, part->id)->field->data),
            16 * 0.626);

  beginFitModel(*app);
  app->fitModel.fitPercent = 50;
  drawWithDialog();
  const float lowered =
      *std::ranges::max_element(findComponent(*app->relief, part->id)->field->data);
  pressInDialog("Close");
  EXPECT_GT(*std::ranges::max_element(findComponent(*app->relief, part->id)->field->data),
            lowered + 1);
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 1u);
}

// A model imported deeper than the material stands on a zero plane below the material's bottom:
// "Fit to the material" and Apply leave it inside the material and the warning goes.
TEST_F(ModelSection, FittingAModelDeeperThanTheMaterialLeavesItInside) {
  withModel(18, 26.7f);
  draw();
  EXPECT_TRUE(shownPart("The model is 26.7 mm deep but the material is only 18 mm thick"));
  beginFitModel(*app);
  drawWithDialog();
  pressInDialog("Fit to the material");
  EXPECT_NEAR(app->fitModel.fitPlane, 18, 1e-9);
  drawWithDialog();
  pressInDialog("Apply");
  EXPECT_EQ(app->statusMessage, "The model was fitted to the material");
  pressInDialog("Close");
  drawWithDialog();
  EXPECT_LE(*std::ranges::max_element(findComponent(*app->relief, part->id)->field->data),
            18 + 1e-4);
  EXPECT_NEAR(currentPlaneHeight(*app), 18, 1e-9);
  draw();
  EXPECT_FALSE(shownPart("deep but the material is only"));
}

// Tab in the Fit Model dialog goes round its own fields: typing after a Tab from its last field
// lands in its first ("New height"), never in the side panel's fields.
TEST_F(ModelSection, TabGoesRoundTheFitModelDialogsOwnFields) {
  withModel(10, 16);
  part->name = "Relief";
  beginFitModel(*app);
  drawWithDialog();
  drawWithDialog();
  const auto it = app->ui->fieldRects.find("Zero plane");
  ASSERT_NE(it, app->ui->fieldRects.end());
  const UiRect f = it->second;
  UiScript s;
  s.press(f.x + f.w / 2, f.y + f.h / 2).release(f.x + f.w / 2, f.y + f.h / 2);
  s.keyPress(keyA, keyModCtrl).type("2").keyPress(keyTab).type("8").keyPress(keyTab).next();
  drawWithDialog(s);
  EXPECT_NEAR(app->fitModel.fitPlane, 2, 1e-9);
  EXPECT_EQ(findComponent(*app->relief, part->id)->name, "Relief");
  EXPECT_NEAR(app->fitModel.fitPercent, 50, 0.01);  // "New height" 8 of the model's 16 mm
}

}  // namespace
}  // namespace torlen
