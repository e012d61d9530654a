// The modeling forms on real frames through the tool-form dispatcher: the pick lists and their
// notes, Create Shape, Two Rail Sweep, Extrude, Component from Image, Tabs, Rope and Sculpting,
// with the real building commands behind their buttons.
#include <array>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/files/files.h"
#include "commands/workers_phase.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/units.h"
#include "geometry/path/shapes.h"
#include "imaging/bitmap.h"
#include "panels/modeling/modeling_forms.h"
#include "panels/modeling/modeling_steps.h"
#include "panels/panels.h"
#include "panels/panels_fixture.h"
#include "relief/relief.h"

namespace torlen {
namespace {

using test::describe;
using test::Rgba;
using test::UiPicture;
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
      drawToolForm(*app);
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
  // Two remove clicks queued for one slow frame act one after the other, each on the rows it
  // saw: the first removes the deleted Beta, and the second row is no longer there to remove.
  const UiRect r1 = rectOf("Remove Cross sections 1"), r2 = rectOf("Remove Cross sections 2");
  draw(UiScript()
           .click(r1.x + r1.w / 2, r1.y + r1.h / 2)
           .click(r2.x + r2.w / 2, r2.y + r2.h / 2)
           .next());
  EXPECT_EQ(picks.crossSections, std::vector<std::int64_t>{a});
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

// A slow frame holding a click on "Tab width", 1, 2, Tab, 3, 4, Tab: each figure lands in the
// field that had the focus when it was typed.
TEST_F(TabsForm, TypingAndTabsQueuedInOneFrameLandWhereTheyWereTyped) {
  selectComponent(*app, a->id, false);
  open(fkModelTabs);
  const auto it = app->ui->fieldRects.find("Tab width");
  ASSERT_NE(it, app->ui->fieldRects.end());
  const UiRect f = it->second;
  UiScript s;
  s.press(f.x + f.w / 2, f.y + f.h / 2).release(f.x + f.w / 2, f.y + f.h / 2);
  s.keyPress(keyA, keyModCtrl).type("12").keyPress(keyTab).type("34").keyPress(keyTab).next();
  draw(s);
  EXPECT_EQ(app->doc->tabWidth, 12);
  EXPECT_EQ(app->doc->tabLength, 34);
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

// Oracle: numpy-stl writes the model, admesh measures its bounding box.
class ImportForm : public ModelingForms {
 protected:
  void SetUp() override {
    ModelingForms::SetUp();
    JobSetup job = app->doc->job;
    job.thickness = 30;
    test::setCommandJob(*app, job);
    path = (dir / "Box.stl").string();
    const nlohmann::json out = test::runCommandOracle(R"(import sys, json, numpy
from stl import mesh
a = json.load(open(sys.argv[1]))
v = numpy.array([[0,0,0],[40,0,0],[40,30,0],[0,30,0],[0,0,20],[40,0,20],[40,30,20],[0,30,20]],
                dtype=float)
f = [[0,3,1],[1,3,2],[4,5,7],[5,6,7],[0,1,4],[1,5,4],[1,2,5],[2,6,5],[2,3,6],[3,7,6],[3,0,7],[0,4,7]]
m = mesh.Mesh(numpy.zeros(len(f), dtype=mesh.Mesh.dtype))
for i, t in enumerate(f):
    for j in range(3):
        m.vectors[i][j] = v[t[j]]
m.save(a["path"])
print(json.dumps({"triangles": len(f)}))
)",
                                                      {{"path", path}});
    ASSERT_EQ(out["triangles"], 12);
    const std::string report = test::runOrFail("admesh " + test::shellQuote(path));
    double box[6] = {};
    const std::size_t at = report.find("Min X");
    ASSERT_NE(at, std::string::npos) << report;
    ASSERT_EQ(std::sscanf(report.c_str() + at,
                          "Min X = %lf, Max X = %lf\nMin Y = %lf, Max Y = %lf\nMin Z = %lf, Max "
                          "Z = %lf",
                          &box[0], &box[1], &box[2], &box[3], &box[4], &box[5]),
              6)
        << report;
    size = {box[1] - box[0], box[3] - box[2], box[5] - box[4]};
  }
  // Frames of the form with the import commands' frame steps, until the condition holds.
  void until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    do {
      frames(UiScript().next(), [&] {
        takeModelImports(*app);
        pollWorkers(*app, 1);
        beginArea(*app->ui, kModelingFormPanel);
        drawToolForm(*app);
        endArea(*app->ui);
      });
      if (done()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    FAIL() << "the import did not catch up";
  }
  test::TempDir dir;
  std::string path;
  std::array<double, 3> size{};
};

TEST_F(ImportForm, TheChosenFileIsMeasuredSlicedAndImported) {
  ModelImportSettings& s = app->files.modelImport;
  open(fkImportMesh);
  EXPECT_TRUE(shown("File: (none)"));
  EXPECT_FALSE(shown("Import"));
  s.path = path;
  s.fitWidth = size[0];  // its own size
  draw();
  EXPECT_TRUE(shown("File: Box.stl"));
  EXPECT_TRUE(shown("Reading the model..."));
  until([&] { return shown("Import"); });
  const JobSetup& job = app->doc->job;
  EXPECT_TRUE(shown("Size: " + formatLength(job, size[0], 2) + " x " +
                    formatLength(job, size[1], 2) + " x " + formatLength(job, size[2], 2)));
  EXPECT_NEAR(s.naturalHeight, size[2], 1e-6);
  // A new facing is measured again: the size buttons wait for it.
  s.upAxis = ViewSide::vsFront;
  draw();
  const double width = s.fitWidth;
  press("Fit inside stock");
  EXPECT_EQ(s.fitWidth, width);
  until([&] { return shown("Import"); });
  s.upAxis = ViewSide::vsTop;
  until([&] { return shown("Import"); });
  // On a one-sided job with the plane in the middle only the upper half must fit the thickness.
  s.slice = 50;
  draw();
  press("Fit inside stock");
  EXPECT_NEAR(s.fitWidth,
              size[0] * std::min({job.width / size[0], job.height / size[1],
                                  job.thickness / (size[2] / 2)}),
              1e-9);
  until([&] { return shown("Import"); });
  type("Slice at", "0");
  EXPECT_EQ(s.slice, 100);
  type("Slice at", "1000");  // held to the model's height
  EXPECT_EQ(s.slice, 0);
  until([&] { return shown("Import"); });
  press("Place the plane myself");
  EXPECT_NEAR(s.planeDepth, s.modelHeight, 1e-9);  // the automatic depth, plane at the bottom
  until([&] { return shown("Import"); });
  const std::size_t before = modelSteps();
  press("Import");
  EXPECT_EQ(modelSteps(), before + 1);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Import model");
  EXPECT_EQ(app->dock.activeFeature, fkNone);
}

TEST_F(ImportForm, ADamagedFileSaysWhyAndOffersNoImport) {
  const std::string broken = (dir / "broken.stl").string();
  const std::string text = "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0\n";
  test::writeFile(broken, Bytes(text.begin(), text.end()));
  ModelImportSettings& s = app->files.modelImport;
  s.path = broken;
  open(fkImportMesh);
  until([&] { return !s.placementError.empty(); });
  draw();
  EXPECT_FALSE(shown("Reading the model..."));
  EXPECT_FALSE(shown("Original size"));
  EXPECT_FALSE(shown("Import"));
}

TEST_F(ModelingForms, SliceDiagramColoursWhatHappensToEachPart) {
  // A 100 mm wide model, 40 high, cut 10 above its bottom, its plane placed 10 below the surface
  // of 30 mm material: 30 mm of it stand above the surface.
  JobSetup job = app->doc->job;
  job.thickness = 30;
  test::setCommandJob(*app, job);
  ModelImportSettings& s = app->files.modelImport;
  s.scaledWidth = 100;
  s.modelHeight = 40;
  s.lowerHeight = 10;
  s.placePlane = true;
  s.planeDepth = 10;
  s.columnTops.assign(10, 40);
  s.columnBottoms.assign(10, 0);
  s.columnTops[2] = std::nanf("");
  const UiRect rect{10, 10, 360, 130};
  const auto diagram = [&] { sliceDiagram(*app, rect); };
  // Plot: x from 80, 280 wide; depths 30 (top) to -30 (bottom) over y 20 to 130.
  const auto y = [](double z) { return 20 + 110 - (z + 30) / 60 * 110; };
  const double modelLeft = 80 + (280 - 100.0 / 120 * 280) / 2, column = 100.0 / 120 * 280 / 10;
  const UiPicture& p = frames(UiScript().next(), diagram);
  const double x = modelLeft + 5.5 * column;
  EXPECT_TRUE(p.near(x, y(20), kSliceOutside)) << describe(p.at(x, y(20)));
  EXPECT_TRUE(p.near(x, y(-5), kSliceCarved)) << describe(p.at(x, y(-5)));
  // Under the plane and left out: translucent grey over the material.
  const Rgba under = p.at(x, y(-15));
  EXPECT_LT(std::abs(under.r - under.b), 6) << describe(under);
  EXPECT_LT(under.r, 235);
  // The empty column leaves a gap where its neighbours are red.
  const Rgba gap = p.at(modelLeft + 2.5 * column, y(20));
  EXPECT_FALSE(p.near(modelLeft + 2.5 * column, y(20), kSliceOutside)) << describe(gap);
  // Two-sided and for both sides, the part under the plane is cut from the other side.
  job.doubleSided = true;
  test::setCommandJob(*app, job);
  const UiPicture& both = frames(UiScript().next(), diagram);
  EXPECT_TRUE(both.near(x, y(-15), kSliceOtherSide)) << describe(both.at(x, y(-15)));
  // A model wider than the material: the material is drawn narrower and centred.
  s.scaledWidth = 240;
  const UiPicture& wide = frames(UiScript().next(), diagram);
  const double edge = 80 + (280 - 120.0 / 240 * 280) / 2;
  const UiRect outline = wide.differing(whiteColor, 10, {80, y(-25), 280, 1});
  EXPECT_NEAR(outline.x, edge, 1.5);
  EXPECT_NEAR(outline.x + outline.w, edge + 140, 1.5);
}

TEST(SliceLabels, NoTwoLabelsOverlap) {
  struct Case {
    double top, plane, bottom;
    SliceLabels want;
  };
  const double gap = 10;
  for (const Case& c : {
           Case{0, 50, 100, {0, 50, 100}},     // far apart: each at its line
           Case{0, 100, 100, {0, 90, 100}},    // the plane at the bottom: just above it
           Case{0, -2, 100, {0, 10, 100}},     // the plane at the top: just below it
           Case{0, 12, 15, {0, 25, 15}},       // no room between: below the nearer bottom
           Case{0, 1, 15, {0, -10, 15}},       // nearer the top: above it
       }) {
    const SliceLabels at = sliceLabelPlaces(c.top, c.plane, c.bottom, gap);
    EXPECT_EQ(at.top, c.want.top) << c.plane;
    EXPECT_EQ(at.plane, c.want.plane) << c.plane;
    EXPECT_EQ(at.bottom, c.want.bottom) << c.plane;
    EXPECT_GE(std::abs(at.plane - at.top), gap);
    EXPECT_GE(std::abs(at.plane - at.bottom), gap);
  }
}

}  // namespace
}  // namespace torlen
