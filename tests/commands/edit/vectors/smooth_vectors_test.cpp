// Smoothing the selected vectors with its live preview and worker. Oracle: shapely measures the
// largest change (point-to-outline distances both ways on the flattened pair).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "commands/command_fixtures.h"
#include "commands/edit/vectors/vectors.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "geometry/fit/curve_fit.h"
#include "geometry/path/flatten.h"

namespace torlen {
namespace {

// A closed ring of n points round (cx, 0) whose radius wobbles by 0.05 mm.
Path smoothTestRing(double cx, int n) {
  // The n points do not repeat the first one; the polygon closes itself.
  std::vector<Vec2> points;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    // Twenty-three small waves, each lower than the tolerances most tests fit with, let a curve
    // pass through them and need far fewer nodes.
    const double r = 20 + 0.05 * std::sin(23 * a);
    points.push_back({cx + r * std::cos(a), r * std::sin(a)});
  }
  return test::commandPolygon(points);
}

// Starts with replace on, so smoothing changes the selected paths themselves; a test that wants
// copies turns it off.
AppStateRef smoothApp() {
  AppStateRef app = test::commandApp(600, 400);
  app->curveFit.options = {fkCurves, 0.1, 0, true, 30};
  app->curveFit.replace = true;
  return app;
}

// The returned pointer is the document's own object, so a test can read what a command did to it.
DocObjectPtr addRing(AppState& app, double cx, int n, const std::string& name) {
  DocObjectPtr o = addPathObject(*app.doc, smoothTestRing(cx, n), name);
  o->selected = true;
  return o;
}

// Frames of the preview until no answer is awaited.
void previewUntilAnswered(AppState& app) {
  // The deadline turns a worker that never answers into a failed check instead of an endless loop.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The first call sends the request; the calls in the loop collect the answer, and the pending
  // key empties once it is in.
  updateSmoothVectorsPreview(app);
  while (!app.curveFit.pendingKey.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    updateSmoothVectorsPreview(app);
  }
  EXPECT_TRUE(app.curveFit.pendingKey.empty());
}

TEST(SmoothVectors, CopiesAreNamedAndGroupsSmoothedInPlace) {
  AppStateRef app = smoothApp();
  DocObjectPtr leaf = addRing(*app, 0, 300, "Leaf");
  DocObjectPtr plain = addRing(*app, 60, 300, "");
  // A copy of the path, as the object itself could be changed by the command being tested.
  const Path leafBefore = leaf->path;
  app->curveFit.replace = false;
  ASSERT_TRUE(smoothVectors(*app));
  ASSERT_EQ(app->doc->objects.size(), 4u);
  EXPECT_EQ(app->doc->objects[2]->name, "Leaf (smoothed)");
  EXPECT_EQ(app->doc->objects[3]->name, "Smoothed");
  EXPECT_TRUE(app->doc->objects[2]->selected && app->doc->objects[3]->selected);
  EXPECT_FALSE(leaf->selected || plain->selected);
  EXPECT_EQ(leaf->path.verts.size(), leafBefore.verts.size());
  // The message must agree with the nodes really present in the two copies; the 600 before are two
  // rings of 300.
  const std::int64_t after =
      vertexCount(app->doc->objects[2]->path) + vertexCount(app->doc->objects[3]->path);
  EXPECT_EQ(app->statusMessage, "Smoothed 2 vectors: 600 nodes became " + std::to_string(after));

  // Inside a group, with replace: the member takes the smoothed path.
  AppStateRef grouped = smoothApp();
  DocObjectPtr member = addRing(*grouped, 0, 300, "m");
  const DocObjectPtr group = groupObjects(*grouped->doc, std::vector<DocObjectPtr>{member});
  ASSERT_TRUE(group);
  // Selects by the group's id, so the command has to reach the member through its group.
  selectByIds(*grouped->doc, std::vector<std::int64_t>{group->id});
  ASSERT_TRUE(smoothVectors(*grouped));
  EXPECT_EQ(grouped->doc->objects.size(), 1u);
  EXPECT_LT(member->path.verts.size(), 300u);
  EXPECT_TRUE(grouped->statusMessage.starts_with("Smoothed 1 vector: 300 nodes became "));

  AppStateRef texts = smoothApp();
  deselectAll(*texts->doc);
  EXPECT_FALSE(smoothVectors(*texts));
  EXPECT_EQ(texts->statusMessage, "Select the vectors to smooth");
}

TEST(SmoothVectors, TheLargestChangeIsShapelysDistance) {
  AppStateRef app = smoothApp();
  const DocObjectPtr ring = addRing(*app, 0, 400, "r");
  app->curveFit.options.tolerance = 0.2;
  // One call, with no polling, must deliver the preview: a ring of 400 vertices is small enough to
  // be fitted within the frame.
  updateSmoothVectorsPreview(*app);
  ASSERT_EQ(app->curveFit.previewPaths.size(), 1u);
  // Starts as a JSON null, which the first push_back turns into an array.
  nlohmann::json input;
  for (const Path* p : {&ring->path, &app->curveFit.previewPaths[0]}) {
    nlohmann::json points = nlohmann::json::array();
    // Flattened far more finely than the 0.01 allowed below, so chord error does not decide the
    // result.
    for (const Vec2 v : flattenPath(*p, 0.0005)) points.push_back({v.x, v.y});
    input.push_back(points);
  }
  // Takes the farthest point of each outline from the other and keeps the larger. One direction
  // alone could miss a stretch where only the other outline strays.
  const nlohmann::json out = test::runCommandOracle(
      "import json, sys\n"
      "from shapely.geometry import LinearRing, Point\n"
      "a, b = [LinearRing(p) for p in json.load(open(sys.argv[1]))]\n"
      "far = lambda p, q: max(q.distance(Point(c)) for c in p.coords)\n"
      "print(json.dumps(max(far(a, b), far(b, a))))\n",
      input);
  EXPECT_NEAR(app->curveFit.largestChange, out.get<double>(), 0.01);
  EXPECT_LE(app->curveFit.largestChange, 0.2 + 0.01);
}

TEST(SmoothVectors, TheWorkerAnswersTheNewestRequestAndApplyDoesNotWait) {
  AppStateRef app = smoothApp();
  for (int i = 0; i < 5; ++i) addRing(*app, 50.0 * i, 2000, "r");  // 10,000 vertices
  // A slider dragged: one request per change, each superseding the last.
  for (const double tolerance : {0.05, 0.1, 0.15, 0.2}) {
    app->curveFit.options.tolerance = tolerance;
    // Each change must raise the generation, which marks the earlier requests as out of date. The
    // pending key left after the call shows that it returned without waiting for the fit.
    const std::int64_t before = app->curveFit.generation;
    updateSmoothVectorsPreview(*app);
    EXPECT_GT(app->curveFit.generation, before);
    EXPECT_FALSE(app->curveFit.pendingKey.empty());
  }
  previewUntilAnswered(*app);
  std::vector<Path> targets;
  for (const DocObjectPtr& o : app->doc->objects) targets.push_back(o->path);
  // The same fit run directly, with the last tolerance of 0.2. Equal node counts show that the
  // answer shown belongs to the newest request.
  const SmoothVectorsResult newest = smoothVectorPaths(targets, app->curveFit.options, 0);
  EXPECT_EQ(app->curveFit.nodesAfter, newest.nodesAfter);
  EXPECT_EQ(app->curveFit.previewPaths.size(), 5u);

  // Apply while a job runs refits at once; the late answer is thrown away.
  app->curveFit.options.tolerance = 0.3;
  updateSmoothVectorsPreview(*app);
  ASSERT_FALSE(app->curveFit.pendingKey.empty());
  // Worked out from the path copies taken earlier, since applying will replace the paths in the
  // document.
  const SmoothVectorsResult expected = smoothVectorPaths(targets, app->curveFit.options, 0);
  ASSERT_TRUE(smoothVectors(*app));
  std::int64_t nodes = 0;
  for (const DocObjectPtr& o : app->doc->objects) nodes += vertexCount(o->path);
  EXPECT_EQ(nodes, expected.nodesAfter);
  EXPECT_EQ(app->doc->undoSteps.size(), 1u);
  // Gives the overtaken job time to finish, so that wrongly accepting its answer would show in the
  // checks below.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  previewUntilAnswered(*app);  // a new preview of the smoothed vectors, in the frame
  // The preview must count the nodes left after applying, not the 10,000 of the original rings.
  EXPECT_EQ(app->curveFit.nodesBefore, expected.nodesAfter);
  // Ends the worker while the app it belongs to still exists.
  stopSmoothVectorsWorker(*app);
}

}  // namespace
}  // namespace torlen
