// The Modeling page on real frames, drawn whole: the component tiles open their forms, and the
// organising commands say when nothing is selected.
#include <string>

#include "commands/command_fixtures.h"
#include "panels/modeling/modeling.h"
#include "panels/panels_fixture.h"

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

}  // namespace
}  // namespace torlen
