// The modeling forms on real frames through the tool-form dispatcher: the pick lists and their
// notes, Create Shape, Two Rail Sweep, Extrude, Component from Image, Tabs, Rope and Sculpting,
// with the real building commands behind their buttons.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "geometry/path/shapes.h"
#include "imaging/bitmap.h"
#include "panels/modeling/modeling_forms.h"
#include "panels/panels.h"
#include "panels/panels_fixture.h"
#include "relief/relief.h"

namespace torlen {
namespace {

using test::UiScript;

constexpr UiRect kModelingFormPanel{10, 10, 360, 900};

class ModelingForms : public test::PanelTest {
 protected:
  void SetUp() override {
    app = test::commandApp(120, 80, rsLow);
    syncRelief(*app);
    useWindow(600, 940);
  }
  void draw(const UiScript& script = UiScript().next()) {
    frames(script, [&] {
      beginArea(*app->ui, kModelingFormPanel);
      EXPECT_TRUE(drawToolForm(*app));
      endArea(*app->ui);
    });
  }
  void open(FeatureKey key) {
    openModelingForm(*app, key);
    draw();
  }
  void press(const std::string& text) {
    const UiRect r = rectOf(text);
    ASSERT_GT(r.w, 0) << text;
    draw(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  // Types the text into the labelled field and commits it with Enter.
  void type(const std::string& field, std::string_view text) {
    const auto it = app->ui->fieldRects.find(field);
    ASSERT_NE(it, app->ui->fieldRects.end()) << field;
    const UiRect f = it->second;
    UiScript s;
    s.click(f.x + f.w / 2, f.y + f.h / 2).next();
    s.keyPress(keyA, keyModCtrl).type(text).next().keyPress(keyEnter).next();
    draw(s);
  }
  std::int64_t addPath(const Path& path, std::string name, bool selected = false) {
    DocObjectPtr o = addPathObject(*app->doc, path, std::move(name));
    if (selected) o->selected = true;
    return o->id;
  }
  std::int64_t line(double y, std::string name) {
    return addPath(test::commandPolygon({{10, y}, {100, y}}, false), std::move(name));
  }
  // Where the "Sharp corners" tick box lies: the note lines above it push it down.
  double sharpCornersTop() const { return rectOf("Sharp corners").y; }
  std::size_t modelSteps() const { return app->reliefUndo.modelUndo.size(); }
};

TEST_F(ModelingForms, PickListsShowTheirIdsByNameCountAndPosition) {
  SweepPicks& picks = app->sweepPicks;
  const std::int64_t a = line(10, "Alpha"), b = line(20, "Beta");
  open(fkSweep);
  // Empty lists: "(none)" and no remove button; the pick buttons are named after the list.
  EXPECT_TRUE(shown("(none)"));
  EXPECT_GT(rectOf("Pick Rail 1").w, 0);
  EXPECT_EQ(rectOf("Remove Rail 1").w, 0);
  picks.rail1 = a;
  picks.crossSections = {b};
  draw();
  EXPECT_TRUE(shown("Alpha"));
  EXPECT_GT(rectOf("Remove Rail 1").w, 0);
  EXPECT_TRUE(shown("1 vector"));
  EXPECT_TRUE(shown("Beta"));
  picks.crossSections = {b, a};
  picks.rail1 = 0;
  draw();
  EXPECT_TRUE(shown("2 vectors"));
  EXPECT_TRUE(shown("1. Beta"));
  EXPECT_TRUE(shown("2. Alpha"));
  EXPECT_GT(rectOf("Remove Cross sections 2").w, 0);
  // A deleted object keeps its place and says so.
  removeObject(*app->doc, b);
  draw();
  EXPECT_TRUE(shown("1. (deleted)"));
  // Of two remove clicks in one frame only the last acts.
  const UiRect r1 = rectOf("Remove Cross sections 1"), r2 = rectOf("Remove Cross sections 2");
  draw(UiScript()
           .click(r1.x + r1.w / 2, r1.y + r1.h / 2)
           .click(r2.x + r2.w / 2, r2.y + r2.h / 2)
           .next());
  EXPECT_EQ(picks.crossSections, std::vector<std::int64_t>{b});
}

TEST_F(ModelingForms, DriveCurvesAndNotesFollowTheirForms) {
  SweepPicks& picks = app->sweepPicks;
  const std::int64_t curve = line(10, "Curve");
  picks.driveCurves = {curve};
  open(fkExtrude);
  press("Remove Drive curves 1");
  EXPECT_TRUE(picks.driveCurves.empty());
  open(fkRope);
  EXPECT_FALSE(shown("Curve"));
  // Refusals written under Two Rail Sweep, one per line, shown only there: a group of two
  // paths and a single point.
  DocObjectPtr two = std::make_shared<DocObject>();
  two->kind = okGroup;
  two->name = "Twins";
  for (double y : {0.0, 10.0}) {
    auto child = std::make_shared<DocObject>();
    child->kind = okPath;
    child->path = test::commandPolygon({{0, y}, {5, y}, {5, y + 5}});
    two->children.push_back(child);
  }
  addObject(*app->doc, two);
  const std::int64_t dot = addPath(test::commandPolygon({{50, 50}}, false), "Dot");
  open(fkSweep);
  const double bare = sharpCornersTop();
  open(fkExtrude);
  const double bareExtrude = sharpCornersTop();
  const std::vector<std::int64_t> chosen{two->id, dot};
  selectByIds(*app->doc, chosen);
  open(fkSweep);
  press("Pick Cross sections");
  EXPECT_EQ(picks.message,
            "Twins is made of 2 vectors. Pick a single vector for a cross section (ungroup it, or "
            "select just one part).\nDot is a single point, so it can't be a cross section.");
  draw();
  const double noted = sharpCornersTop();
  EXPECT_GT(noted, bare + 2 * rowPx(*app->ui));  // two warning lines at least
  open(fkExtrude);
  EXPECT_EQ(sharpCornersTop(), bareExtrude);
  open(fkSweep);
  EXPECT_EQ(sharpCornersTop(), noted);
}

TEST_F(ModelingForms, CreateShapeRowsFollowTheProfileAndApplyBuildsTheShape) {
  open(fkCreateShape);
  ShapeParams& shape = app->modelingForms.shape;
  EXPECT_EQ(shape.height, 5);
  EXPECT_TRUE(shown("Angle"));
  EXPECT_EQ(app->ui->fieldRects.count("Height"), 1u);  // the limit drop-down
  // Flat: no angle, no limit, and the height goes down to -1000.
  shape.profile = 0;
  draw();
  EXPECT_FALSE(shown("Angle"));
  EXPECT_TRUE(shown("Height"));
  type("Height", "-5000");
  EXPECT_EQ(shape.height, -1000);
  type("Height", "7");
  shape.profile = 1;
  draw();
  shape.profile = 0;
  draw();
  EXPECT_EQ(shape.height, 7);
  // Inches in the display, millimetres stored.
  app->settings.inches = true;
  draw();
  type("Base height", "1");
  EXPECT_EQ(shape.baseHeight, 25.4);
  app->settings.inches = false;
  shape.baseHeight = 0;
  shape.profile = 2;
  shape.angle = 30;
  addPath(circlePath({60, 40}, 20), "Circle", true);
  draw();
  const std::size_t before = modelSteps();
  press("Apply");
  ASSERT_EQ(modelSteps(), before + 1);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Create shape");
  EXPECT_EQ(app->statusMessage, "Created component Shape 1");
  const std::vector<ComponentRef> all = allComponents(*app->relief);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]->name, "Shape 1");
  EXPECT_EQ(all[0]->params.get().value("profile", -1), 2);
  EXPECT_EQ(all[0]->params.get().value("angle", 0.0), 30);
}

TEST_F(ModelingForms, SweepInOrderNeedsThreeVectorsAndImageFormWaitsForAnImage) {
  SweepPicks& picks = app->sweepPicks;
  const std::int64_t r1 = line(10, "R1"), r2 = line(30, "R2");
  picks.rail1 = r2;
  const std::vector<std::int64_t> both{r1, r2};
  selectByIds(*app->doc, both);
  open(fkSweep);
  press("Use selection in order");
  EXPECT_EQ(picks.rail1, r2);
  EXPECT_EQ(picks.message,
            "Select at least three vectors in order: Rail 1, Rail 2, then the cross sections.");
  open(fkBitmapComponent);
  EXPECT_TRUE(shown("Smoothing"));
  EXPECT_TRUE(shown("Close"));
  EXPECT_FALSE(shown("Apply"));
  EXPECT_EQ(app->modelingForms.image.height, 3);
}

}  // namespace
}  // namespace torlen
