/*
 * Runs the drawing commands on small scenes and checks the geometry, the status text, the undo
 * steps and the saved JSON they leave. A scene puts selected objects straight into a document. A
 * test then saves the JSON, calls one command and compares the result, often through a shared
 * helper that undoes the step and expects the first JSON back. The commands take their targets
 * from the selection, so what a scene adds as selected decides what is changed. Vectors record
 * their steps in the document and relief components in a separate model undo list, which the layer
 * test reads side by side.
 */
#include "commands/drawing/drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/edit/edit.h"
#include "commands/objects.h"
#include "document/object_query.h"
#include "document/projectjson/project_json.h"
#include "document/selection.h"
#include "document/undo.h"

namespace torlen {
namespace {

struct DrawingScene {
  AppStateRef app = test::commandApp(300, 200);
  // This is a reference into the app above it. Members are initialised in declaration order, so
  // app has to stay declared first.
  Document& doc = *app->doc;

  // Pushes the object directly, without going through a command, so the undo list stays empty
  // until the command under test runs. The object is left selected because the commands work on
  // the selection.
  DocObjectPtr add(Path path, ObjectKind kind = okPath) {
    auto o = std::make_shared<DocObject>();
    o->id = doc.nextId++;
    o->kind = kind;
    // A text keeps its shape as an outline and other kinds keep it in path, so the same points can
    // be tried as either one.
    if (kind == okText)
      o->outlines = {std::move(path)};
    else
      o->path = std::move(path);
    o->selected = true;
    doc.objects.push_back(o);
    return o;
  }
  std::string json() const { return documentToJson(doc).dump(); }
  // The command recorded one step, and undoing it gives the project back byte for byte.
  void expectOneUndoableStep(const std::string& before, std::size_t stepsBefore) {
    // Counts the steps before undoing. The helper leaves the scene as it was before the command,
    // so a test can go on with the original geometry afterwards.
    EXPECT_EQ(doc.undoSteps.size(), stepsBefore + 1);
    undo(doc);
    EXPECT_EQ(json(), before);
  }
};

Path open(const std::vector<Vec2>& points) { return test::commandPolygon(points, false); }

TEST(DrawingCommandsTest, CloseMessages) {
  struct Case {
    const char* what;
    std::vector<Path> paths;  // the last as a text when textLast
    bool textLast = false;
    const char* message;
  };
  // Four points without the last side: closing it adds the segment from (0, 10) back to (0, 0).
  const Path square = open({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const Path line = open({{0, 0}, {10, 0}});
  const Path closed = test::commandPolygon({{0, 0}, {10, 0}, {10, 10}}, true);
  const std::vector<Case> cases = {
      {"nothing selected", {}, false, "Close: select the open vectors to close first"},
      {"already closed", {closed}, false, "Close: the selected vectors are already closed"},
      {"a line and a text",
       {line, square},
       true,
       "Close: nothing to close (a single straight line or text cannot be closed)"},
      {"one", {square}, false, "Closed 1 vector with a straight line between the ends"},
      {"two of three",
       {square, square, line},
       false,
       "Closed 2 vectors with a straight line between the ends; 1 could not be closed"},
  };
  for (const Case& c : cases) {
    DrawingScene s;
    // Only the final path becomes a text, so one case can mix a line and a text.
    for (std::size_t i = 0; i < c.paths.size(); ++i)
      s.add(c.paths[i], c.textLast && i + 1 == c.paths.size() ? okText : okPath);
    const std::string before = s.json();
    closeVectorsCommand(*s.app);
    EXPECT_EQ(s.app->statusMessage, c.message) << c.what;
    // A prefix check: success messages start with "Closed" and refusals with "Close:", which
    // differ at the sixth character. A refusal must leave the undo list empty.
    if (std::string(c.message).rfind("Closed", 0) == 0)
      s.expectOneUndoableStep(before, 0);
    else
      EXPECT_TRUE(s.doc.undoSteps.empty()) << c.what;
  }
}

TEST(DrawingCommandsTest, ClosingShapes) {
  DrawingScene s;
  // The last point lies about 1.4e-8 from the first, near enough to count as the same point, so
  // four vertices become three.
  const DocObjectPtr ring = s.add(open({{0, 0}, {10, 0}, {10, 10}, {1e-8, -1e-8}}));
  Path arc = open({{0, 0}, {10, 0}});
  // The arc belongs to the segment leaving vertex 0. Two points are enough to close here, because
  // an arc and its chord enclose an area while a lone straight line does not.
  arc.verts[0].kind = skArc;
  arc.verts[0].bulge = 1;
  const DocObjectPtr half = s.add(arc);
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  group->id = s.doc.nextId++;
  group->selected = true;
  auto child = std::make_shared<DocObject>();
  child->path = open({{0, 0}, {5, 0}, {5, 5}});
  // On an open path the last vertex has no segment leaving it, so this bulge has no effect yet.
  // Closing would make it bend the new side, which is why the bulge must be reset to 0.
  child->path.verts[2].kind = skArc;
  child->path.verts[2].bulge = 0.5;
  group->children = {child};
  s.doc.objects.push_back(group);

  // The ring, the arc and the group's child make 3. The child is reached through its selected
  // group, and the group itself is not counted.
  EXPECT_EQ(countOpenVectors(*s.app).open, 3);
  EXPECT_EQ(closeSelectedVectors(*s.app), 3);
  // An end on the start: the vertex goes and no extra segment is added.
  EXPECT_TRUE(ring->path.closed);
  EXPECT_EQ(ring->path.verts.size(), 3u);
  EXPECT_TRUE(half->path.closed);
  EXPECT_EQ(half->path.verts.size(), 2u);
  EXPECT_EQ(half->path.verts[1].kind, skLine);
  EXPECT_TRUE(child->path.closed);
  EXPECT_EQ(child->path.verts[2].bulge, 0);
  EXPECT_EQ(countOpenVectors(*s.app).open, 0);
  // With nothing left to close the command returns 0 and adds no second undo step.
  EXPECT_EQ(closeSelectedVectors(*s.app), 0);
  EXPECT_EQ(s.doc.undoSteps.size(), 1u);
}

TEST(DrawingCommandsTest, ApplySize) {
  DrawingScene s;
  // The box is 100 by 50 with its centre at x = 60.
  s.add(test::commandPolygon({{10, 20}, {110, 20}, {110, 70}, {10, 70}}, true));
  const std::string before = s.json();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Equal, non-finite and non-positive fields do nothing and record no step.
  for (Vec2 size : {Vec2{100, 50}, Vec2{nan, 50}, Vec2{200, nan}, Vec2{0, 50},
                    Vec2{std::numeric_limits<double>::infinity(), 50}}) {
    // NaN compares unequal to everything, so a plain test for a changed value would let it through
    // to the scaling.
    applySize(*s.app, size, false);
    EXPECT_TRUE(s.doc.undoSteps.empty()) << size.x << " " << size.y;
    EXPECT_EQ(s.json(), before);
  }
  // With proportions kept, the width decides: 100 to 200 is a factor of 2, so the height becomes
  // 50 * 2 = 100 and the given 60 is not used.
  applySize(*s.app, {200, 60}, true);
  Rect r = selectionBounds(s.doc);
  EXPECT_NEAR(r.maxX - r.minX, 200, 1e-9);
  EXPECT_NEAR(r.maxY - r.minY, 100, 1e-9);
  EXPECT_NEAR((r.minX + r.maxX) / 2, 60, 1e-9);  // about the centre
  EXPECT_EQ(s.doc.undoSteps.back().label, "Scale");
  s.expectOneUndoableStep(before, 0);

  // Without kept proportions the axes scale separately, here by 0.5 and 2 from the restored 100 by
  // 50.
  applySize(*s.app, {50, 100}, false);
  r = selectionBounds(s.doc);
  EXPECT_NEAR(r.maxX - r.minX, 50, 1e-9);
  EXPECT_NEAR(r.maxY - r.minY, 100, 1e-9);
}

TEST(DrawingCommandsTest, ApplyPosition) {
  DrawingScene s;
  s.add(test::commandPolygon({{10, 20}, {110, 20}, {110, 70}}, true));
  const std::string before = s.json();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // (10, 20) is the lower corner of the box and so its present position. One non-finite coordinate
  // is enough to refuse the whole move.
  for (Vec2 at : {Vec2{10, 20}, Vec2{nan, 0}, Vec2{0, -std::numeric_limits<double>::infinity()}})
    applyPosition(*s.app, at);
  EXPECT_TRUE(s.doc.undoSteps.empty());
  EXPECT_EQ(s.json(), before);
  // The shift is -15 in x and -17 in y, which takes the corner from (10, 20) to (-5, 3).
  applyPosition(*s.app, {-5, 3});
  const Rect r = selectionBounds(s.doc);
  EXPECT_NEAR(r.minX, -5, 1e-9);
  EXPECT_NEAR(r.minY, 3, 1e-9);
  EXPECT_EQ(s.doc.undoSteps.back().label, "Move");
  s.expectOneUndoableStep(before, 0);
}

TEST(DrawingCommandsTest, MoveToLayer) {
  DrawingScene s;
  const DocObjectPtr a = s.add(test::commandPolygon({{0, 0}, {5, 0}, {5, 5}}, true));
  const std::string before = s.json();
  moveSelectionToLayer(*s.app, 42);
  EXPECT_EQ(a->layer, 42);
  EXPECT_EQ(s.doc.undoSteps.back().label, "Move to layer");
  s.expectOneUndoableStep(before, 0);

  // Only components selected: only the model step.
  DrawingScene c;
  // Creates the relief, which must exist before a component can be put in it.
  syncRelief(*c.app);
  ASSERT_TRUE(c.app->relief);
  const ComponentRef leaf = test::commandLeaf(*c.app->relief, 2, 2, 4, 4);
  c.app->componentSelection.ids = {leaf->id};
  const std::size_t modelSteps = c.app->reliefUndo.modelUndo.size();
  moveSelectionToLayer(*c.app, 7);
  EXPECT_EQ(leaf->layerId, 7);
  EXPECT_TRUE(c.doc.undoSteps.empty());
  EXPECT_EQ(c.app->reliefUndo.modelUndo.size(), modelSteps + 1);

  // Vectors and components together: one undo takes both back.
  const DocObjectPtr v = c.add(test::commandPolygon({{0, 0}, {5, 0}, {5, 5}}, true));
  const std::int64_t vectorLayer = v->layer;
  moveSelectionToLayer(*c.app, 9);
  ASSERT_EQ(findComponent(*c.app->relief, leaf->id)->layerId, 9);
  EXPECT_EQ(v->layer, 9);
  undoCommand(*c.app);
  // Both are looked up by id after the undo, so the checks read what the document and the relief
  // hold now. The component returns to 7, its layer after the earlier move, so only the last move
  // was undone.
  EXPECT_EQ(objectById(c.doc, v->id)->layer, vectorLayer);
  EXPECT_EQ(findComponent(*c.app->relief, leaf->id)->layerId, 7);
}

TEST(DrawingCommandsTest, SmoothVectorsKeepsTheLastSettings) {
  DrawingScene s;
  openSmoothVectors(*s.app);
  // A reference into the app, so it also shows what the second opening does to the same form.
  CurveFitState& form = s.app->curveFit;
  EXPECT_EQ(form.options.tolerance, 0.1);
  EXPECT_TRUE(form.options.keepCorners && form.replace);
  EXPECT_EQ(form.options.cornerAngle, 30);
  EXPECT_EQ(s.app->dock.activeFeature, fkSmoothVectors);
  form.options.tolerance = 0.4;
  form.message = "old";
  openSmoothVectors(*s.app);
  EXPECT_EQ(form.options.tolerance, 0.4);
  EXPECT_TRUE(form.message.empty());
}

}  // namespace
}  // namespace torlen
