// The Smooth Vectors form on real frames. Oracle: shapely's Hausdorff distance between the
// flattened originals and their smoothed paths.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "commands/drawing/drawing.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "document/object_edit.h"
#include "fonts/text/text_outlines.h"
#include "geometry/fit/curve_fit.h"
#include "geometry/path/flatten.h"
#include "panels/drawing/drawing.h"
#include "panels/drawing/font_folder.h"
#include "panels/panels_fixture.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::UiScript;

// The area handed to the form, inside the 600 by 700 window that SetUp makes. The tests call the
// form's drawing directly within it, and a click is aimed with the label rects of an earlier
// frame, so a frame has to be drawn before anything can be clicked.
constexpr UiRect kSmoothPanel{10, 10, 320, 680};

// A wobbly closed ring of n points round (cx, 0), radius 20.
Path wobblyRing(double cx, int n) {
  Path path;
  path.closed = true;
  // The path is marked closed, so i stops at n - 1: repeating the first point would add a node to
  // the counts that the tests compare.
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    // Thirty-seven small waves run round the ring and keep the radius between 19.98 and 20.02.
    // With n = 400 that is about 11 points to a wave.
    const double r = 20 + 0.02 * std::sin(37 * a);
    Vertex v;
    v.p = {cx + r * std::cos(a), r * std::sin(a)};
    path.verts.push_back(v);
  }
  return path;
}

class SmoothForm : public test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    useWindow(600, 700);
    openSmoothVectors(*app);
  }
  void TearDown() override {
    // Ends the form while the app is still there; the base teardown comes last.
    endTool(*app);
    PanelTest::TearDown();
  }
  void draw(const UiScript& script = UiScript().next()) {
    frames(script, [&] {
      beginArea(*app->ui, kSmoothPanel);
      drawDrawingForm(*app);
      endArea(*app->ui);
    });
  }
  // Aims at the middle of the label's rect. A label without width is reported by its text, but the
  // check is not fatal, so the script is still returned and played.
  UiScript clickOn(const std::string& text) const {
    const UiRect r = rectOf(text);
    EXPECT_GT(r.w, 0) << text;
    return UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next();
  }
  DocObjectPtr ring(double cx, int n) {
    DocObjectPtr o = addPathObject(*app->doc, wobblyRing(cx, n), "Ring");
    o->selected = true;
    return o;
  }
  // Matches by prefix, for lines that end in a node count the test cannot know beforehand.
  bool shownStarting(const std::string& start) const {
    for (const auto& [scope, text] : reported)
      if (text.starts_with(start)) return true;
    return false;
  }
};

// shapely's Hausdorff distance between the two paths flattened finely.
double hausdorff(const Path& a, const Path& b) {
  std::ostringstream in;
  // 17 significant digits carry a double through text without changing it.
  in.precision(17);
  for (const Path* p : {&a, &b}) {
    // Each path becomes one line of alternating x and y, which the script splits by even and odd
    // position: "20 0 0 20" gives (20, 0) and (0, 20).
    for (const Vec2 v : flattenPath(*p, 0.0005)) in << v.x << " " << v.y << " ";
    in << "\n";
  }
  test::TempDir dir;
  const std::string text = in.str();
  test::writeFile(dir / "paths.txt", Bytes(text.begin(), text.end()));
  // far goes one way, from the vertices of p to the nearest place on q. The larger of both
  // directions is needed, since a path that covers just part of the other would measure 0 one way.
  const std::string py =
      "import sys\n"
      "from shapely.geometry import LinearRing, Point\n"
      "rows = [list(map(float, l.split())) for l in open(sys.argv[1]).read().split('\\n')[:2]]\n"
      "a, b = [LinearRing(list(zip(r[0::2], r[1::2]))) for r in rows]\n"
      "far = lambda p, q: max(q.distance(Point(c)) for c in p.coords)\n"
      "print(repr(max(far(a, b), far(b, a))))\n";
  test::writeFile(dir / "h.py", Bytes(py.begin(), py.end()));
  return std::stod(test::runOrFail(std::string(test::kSystemPython) + " " +
                                   test::shellQuote((dir / "h.py").string()) + " " +
                                   test::shellQuote((dir / "paths.txt").string())));
}

TEST_F(SmoothForm, TheNoticeWithoutSelectionAndWorkingOutALargeOne) {
  draw();
  EXPECT_FALSE(shown("Apply"));
  EXPECT_TRUE(shown("Close"));
  // Centres 50 apart and radii of at most 20.02 keep neighbouring rings about 10 apart.
  for (int i = 0; i < 10; ++i) ring(50.0 * i, 500);  // 5000 vertices: the worker's
  draw();
  EXPECT_TRUE(shown("Working out the preview..."));
  EXPECT_FALSE(shown("Apply"));
  // Waiting is done by drawing frames until no key is pending. The limit of 120 seconds turns a
  // stuck worker into failed expectations below instead of an endless loop.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!app->curveFit.pendingKey.empty() && std::chrono::steady_clock::now() < until) draw();
  draw();
  EXPECT_EQ(app->curveFit.previewPaths.size(), 10u);
  EXPECT_TRUE(shownStarting("10 vectors: 5000 nodes become "));
  EXPECT_TRUE(shown("Apply"));
  draw(clickOn("Close"));
  EXPECT_EQ(app->dock.activeFeature, fkNone);
  EXPECT_TRUE(app->curveFit.previewPaths.empty());
}

TEST_F(SmoothForm, TextsAreLeftOutAndApplyStaysWithinTheTolerance) {
  test::useFontFolder();
  DocObjectPtr text =
      newTextObject(fontLibrary(), "Ab", 10, {0, 40}, "Torlen Family 01", false, false, taLeft);
  addObject(*app->doc, text);
  text->selected = true;
  const DocObjectPtr a = ring(0, 400), b = ring(60, 300);
  // Copies, because Apply changes the paths of these same objects and the distance check needs the
  // originals.
  const Path beforeA = a->path, beforeB = b->path;
  draw();
  // 400 + 300 nodes; the selected text adds nothing to either count and is reported through
  // textsSkipped.
  EXPECT_TRUE(shownStarting("2 vectors: 700 nodes become "));
  EXPECT_EQ(app->curveFit.textsSkipped, 1);
  draw(clickOn("Apply"));
  ASSERT_EQ(app->doc->undoSteps.size(), 1u);
  EXPECT_EQ(app->doc->undoSteps.back().label, "Smooth vectors");
  const std::int64_t after = vertexCount(a->path) + vertexCount(b->path);
  EXPECT_LT(after, 700);
  EXPECT_EQ(app->statusMessage, "Smoothed 2 vectors: 700 nodes became " + std::to_string(after));
  const double tolerance = app->curveFit.options.tolerance;
  // The extra 0.01 leaves room for flattening both curves to polylines before they are measured.
  EXPECT_LE(hausdorff(beforeA, a->path), tolerance + 0.01);
  EXPECT_LE(hausdorff(beforeB, b->path), tolerance + 0.01);
  // The form stays open with a new preview, and a second Apply smooths again.
  EXPECT_EQ(app->dock.activeFeature, fkSmoothVectors);
  draw();
  EXPECT_TRUE(shownStarting("2 vectors: " + std::to_string(after) + " nodes become "));
  draw(clickOn("Apply"));
  EXPECT_EQ(app->doc->undoSteps.size(), 2u);
}

}  // namespace
}  // namespace torlen
