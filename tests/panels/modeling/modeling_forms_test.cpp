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

class TabsForm : public ModelingForms {
 protected:
  void SetUp() override {
    ModelingForms::SetUp();
    a = test::commandLeaf(*app->relief, 100, 100, 50, 50);
    a->name = "Left";
    a->part = 1;
    b = test::commandLeaf(*app->relief, 500, 100, 50, 50);
    b->name = "Right";
    b->part = 2;
    app->doc->modelTabs = {tab(1, 0, 0), tab(1, 0, 5), tab(2, 0, 0), tab(1, 1, 0)};
  }
  static ModelTab tab(std::int64_t part, std::int64_t sheet, double thickness) {
    ModelTab t;
    t.part = part;
    t.sheet = sheet;
    t.width = 8;
    t.length = 20;
    t.thickness = thickness;
    return t;
  }
  std::size_t docSteps() const { return app->doc->undoSteps.size(); }
  ComponentRef a, b;
};

TEST_F(TabsForm, SizeEditsReachTheTabsInScopeOnly) {
  selectComponent(*app, a->id, false);
  open(fkModelTabs);
  EXPECT_TRUE(shown("Number of tabs"));
  const std::size_t before = docSteps();
  type("Tab width", "12");
  EXPECT_EQ(docSteps(), before + 1);
  EXPECT_EQ(app->doc->undoSteps.back().label, "Tab size");
  EXPECT_EQ(app->doc->tabWidth, 12);
  const std::vector<ModelTab>& tabs = app->doc->modelTabs;
  EXPECT_EQ(tabs[0].width, 12);
  EXPECT_EQ(tabs[1].width, 12);
  EXPECT_EQ(tabs[2].width, 8);  // another part
  EXPECT_EQ(tabs[3].width, 8);  // another sheet
  type("Tab thickness", "4");
  EXPECT_EQ(tabs[0].thickness, 0);  // keeps the default
  EXPECT_EQ(tabs[1].thickness, 4);
  EXPECT_EQ(app->doc->tabThickness, 4);
  // A typed length below the least is held to it; the edge tick gives 0 and back 20.
  type("Tab length", "0.2");
  EXPECT_EQ(app->doc->tabLength, 0.5);
  press("To the material's edge");
  EXPECT_EQ(app->doc->tabLength, 0);
  press("To the material's edge");
  EXPECT_EQ(app->doc->tabLength, 20);
  // "Remove all" takes the tabs in scope and nothing else.
  press("Remove all");
  EXPECT_EQ(app->doc->undoSteps.back().label, "Remove tabs");
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].part, 2);
  EXPECT_EQ(tabs[1].sheet, 1);
}

TEST_F(TabsForm, APickOutsideTheScopeIsDropped) {
  app->componentSelection.selectedModelTab = 0;
  open(fkModelTabs);
  EXPECT_TRUE(shown("Tab 1 (picked)"));
  EXPECT_TRUE(shown("Tab angle"));
  selectComponent(*app, b->id, false);
  draw();
  EXPECT_EQ(app->componentSelection.selectedModelTab, -1);
  EXPECT_FALSE(shown("Tab angle"));
}

TEST_F(ModelingForms, RopeRowsFollowTheLinkStyle) {
  open(fkRope);
  RopeParams& rope = app->sweepPicks.rope;
  EXPECT_EQ(rope.width, 12);
  EXPECT_TRUE(shown("Twist"));
  EXPECT_TRUE(shown("  0 crossings"));
  const UiRect pick = rectOf("Pick Crossings");
  draw(UiScript().click(pick.x + pick.w / 2, pick.y + pick.h / 2).next());
  EXPECT_FALSE(app->pointer.ropeCrossingPick);  // nothing to pick
  rope.strands = 5;
  rope.link = rlBraided;
  draw();
  EXPECT_EQ(rope.strands, 3);
  EXPECT_FALSE(shown("Twist"));
  rope.strands = 2;
  draw();
  EXPECT_TRUE(shown("Twist"));
  rope.link = rlComponent;
  draw();
  EXPECT_TRUE(shown("Link component"));
  EXPECT_TRUE(shown("Link spacing"));
  EXPECT_FALSE(shown("Rope height"));
  EXPECT_FALSE(shown("Strands"));
  rope.picks = {{1, 2, true}};
  draw();
  press("Reset Crossings");
  EXPECT_TRUE(rope.picks.empty());
}

TEST_F(ModelingForms, SculptingOffersAWayToASingleComponent) {
  open(fkSculpt);
  EXPECT_EQ(app->modelingForms.brush.diameter, 10);
  EXPECT_EQ(app->view.activeView, 1);
  // An empty relief: only the flat planes; open vectors do not make one.
  EXPECT_FALSE(shown("Component from visible model"));
  EXPECT_TRUE(shown("Flat plane from material"));
  addPath(test::commandPolygon({{0, 0}, {20, 20}}, false), "Open", true);
  app->statusMessage.clear();
  press("Flat plane from selected vectors");
  EXPECT_EQ(app->statusMessage, "");
  ComponentRef parts[3];
  for (int i = 0; i < 3; ++i) {
    parts[i] = test::commandLeaf(*app->relief, 50 + 100 * i, 50, 40, 40);
    selectComponent(*app, parts[i]->id, i > 0);
  }
  draw();
  EXPECT_TRUE(shown("Bake into one component"));
  selectComponent(*app, parts[1]->id, false);
  draw();
  EXPECT_TRUE(shown("Sculpting: " + parts[1]->name));
  press("Smudge");
  EXPECT_EQ(app->modelingForms.brush.kind, brushSmudge);
}

}  // namespace
}  // namespace torlen
