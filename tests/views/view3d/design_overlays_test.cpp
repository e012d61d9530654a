// The vectors on the material in the 3D view: when the overlay is rebuilt, its colours, the
// avoid areas' dashes and hatching, and what the simulation view keeps.
#include "views/view3d/design_overlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "document/change_counters.h"
#include "document/document.h"
#include "geometry/path/shapes.h"
#include "simulation/scene/batches.h"
#include "simulation/scene/renderer.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "views/view3d/frame.h"
#include "views/view3d/scene_cache.h"
#include "views/view3d/line_detail.h"

namespace torlen {
namespace {

// Builds line overlays from a small document and checks their vertices, colours and rebuild
// counts, along with the thinning, hatch and dash helpers behind them. Each fixture test starts
// from a 150 x 100 x 10 job with one black layer, adds objects, and calls refreshVectorOverlay
// inside a driver frame through inContext. The result is read back from app_->view3D, whose
// vectorRebuilds counter tells a real rebuild from a refresh that found nothing new. The plain
// tests below need no app state and call the helpers directly.
class DesignOverlaysTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UiDriver& driver = test::UiDriver::get();
    driver.setUp(400, 300);
    app_ = newAppState(nullptr);
    app_->ui = driver.contextRef();
    DocumentPtr doc = newDocument();
    doc->job.width = doc->baseWidth = 150;
    doc->job.height = doc->baseHeight = 100;
    doc->job.thickness = doc->baseThickness = 10;
    doc->job.zZero = zzMachineBed;
    auto layer = std::make_shared<Layer>();
    layer->id = 100;
    layer->color = {0, 0, 0};
    doc->layers = {layer};
    app_->doc = doc;
  }
  // Runs inside a driver frame like the tests, and in this order: the stock's GPU side is released
  // while the stock still exists, then the stock is dropped, then the app state that held it.
  void TearDown() override {
    inContext([&] {
      if (app_->simulation.stock) releaseStockSimGpu(*app_->simulation.stock);
      app_->simulation.stock.reset();
      dropAppState(app_);
    });
  }
  // Plays an empty script, so f runs within a frame of the driver. The tests rely on f being
  // called just once: a second call would find vectorRebuilds already beyond the first build.
  static void inContext(const std::function<void()>& f) {
    test::UiDriver::get().run(test::UiScript{}, [&](UiContext&, int) { f(); });
  }
  DocObjectPtr addRect(std::int64_t id, double x, double y, double w, double h, bool avoid) {
    auto o = std::make_shared<DocObject>();
    o->id = id;
    o->layer = 100;
    o->path = rectPath(x, y, w, h);
    o->avoid = avoid;
    // A bare append, with no change mark on the document. The simulation test adds its second
    // rectangle this way between two refreshes and expects the refresh to see it.
    app_->doc->objects.push_back(o);
    return o;
  }
  AppStateRef app_;
};

TEST_F(DesignOverlaysTest, RebuiltOnlyWhenAnInputChanges) {
  DocObjectPtr a = addRect(1, 10, 10, 20, 20, false);
  inContext([&] {
    View3DState& v = app_->view3D;
    refreshVectorOverlay(*app_, false);
    const std::int64_t first = v.vectorRebuilds;
    EXPECT_EQ(first, 1);
    app_->renderer3d = newRenderer3D();
    for (int i = 0; i < 100; ++i) {
      app_->renderer3d->camera.distance += 1;  // camera moves change nothing of the overlay
      refreshVectorOverlay(*app_, false);
    }
    EXPECT_EQ(v.vectorRebuilds, first);
    // The changes pile up: each is applied on top of the ones before and none is undone, so every
    // entry must differ from the state its predecessors left.
    const std::function<void()> changes[] = {
        [&] { a->selected = true; },
        // Path edits, as every command marks them.
        [&] {
          a->path.verts[1].p.x += 1;
          app_->doc->changed = true;
        },
        [&] {
          a->path.verts[2].p.y += 1;
          noteObjectsChanged(*app_->doc);
        },
        [&] {
          app_->doc->layers[0]->color = {0.5f, 0, 0};
        },
        [&] { app_->settings.darkTheme = true; },
        [&] {
          // Two fields change here but the next refresh may rebuild only once.
          app_->doc->job.doubleSided = true;
          app_->doc->activeSide = 1;
        },
        [&] { app_->doc->activeSheet = 1; },
        [&] { app_->doc->job.thickness = 12; },
    };
    std::int64_t expected = first;
    for (const auto& change : changes) {
      change();
      refreshVectorOverlay(*app_, false);
      // The second refresh has no new input. It must leave the counter alone, so eight changes
      // take it from 1 to 9 and not to 17.
      refreshVectorOverlay(*app_, false);
      EXPECT_EQ(v.vectorRebuilds, ++expected);
    }
  });
}

TEST_F(DesignOverlaysTest, ABlackLayerIsLightGreyOnTheDarkTheme) {
  addRect(1, 10, 10, 20, 20, false);
  app_->settings.darkTheme = true;
  inContext([&] {
    refreshVectorOverlay(*app_, false);
    const LineBatchObject& b = *app_->view3D.vectorBatch;
    // The length counts vertices, two to a segment: 4 edges make 8, and a repeated closing edge
    // would make 10.
    ASSERT_EQ(lineBatchLen(b), 8) << "four edges, the closing one not doubled";
    for (const LineVertex& p : b.vertices) EXPECT_EQ(p.colour, 0xFFDDDDDDu);
  });
}

// The distance from p to the nearest segment of `lines` drawn in p's colour.
double distanceToLines(const LineVertex& p, const LineBatchObject& lines) {
  // If no segment has p's colour this huge value is returned, so a colour lost in thinning fails
  // the tolerance check instead of passing unseen.
  double best = 1e300;
  for (std::size_t k = 0; k + 1 < lines.vertices.size(); k += 2) {
    const LineVertex& a = lines.vertices[k];
    const LineVertex& b = lines.vertices[k + 1];
    if (a.colour != p.colour) continue;
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double l2 = ux * ux + uy * uy + uz * uz;
    // The position of p's foot along the segment, 0 at a and 1 at b. For a = (0, 0), b = (10, 0),
    // p = (12, 3) it is 120 / 100 = 1.2, clamped to 1, so the distance is taken to b: hypot(2, 3)
    // = 3.61. A segment of no length uses t = 0 and avoids dividing by zero.
    double t = l2 > 0 ? ((p.x - a.x) * ux + (p.y - a.y) * uy + (p.z - a.z) * uz) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(p.x - a.x - t * ux, p.y - a.y - t * uy, p.z - a.z - t * uz));
  }
  return best;
}

// A closed ring of 400 segments, three collinear segments of another colour and a lone
// segment: the ring keeps its ends and few points, every point left out within the tolerance;
// the straight chain becomes one segment, the lone one stays.
TEST(LineDetail, ThinnedChainsStayWithinTheTolerance) {
  LineBatch fine = newLineBatch();
  const std::uint32_t ring = 0xFF000000u, straight = 0xFF0000FFu, lone = 0xFF00FF00u;
  for (int k = 0; k < 400; ++k) {
    const double a = 2 * M_PI * k / 400, b = 2 * M_PI * (k + 1) / 400;
    addLine(*fine, {50 + 10 * std::cos(a), 50 + 10 * std::sin(a), 2},
            {50 + 10 * std::cos(b), 50 + 10 * std::sin(b), 2}, ring);
  }
  for (int k = 0; k < 3; ++k) addLine(*fine, {k * 5.0, 0, 2}, {k * 5.0 + 5, 0, 2}, straight);
  addLine(*fine, {0, 10, 2}, {1, 11, 2}, lone);
  LineBatch thin = newLineBatch();
  const double tolerance = 0.05;
  thinLineChains(*fine, tolerance, *thin);
  std::int64_t ringSegments = 0, straightSegments = 0, loneSegments = 0;
  for (std::size_t k = 0; k < thin->vertices.size(); k += 2) {
    const std::uint32_t c = thin->vertices[k].colour;
    ringSegments += c == ring;
    straightSegments += c == straight;
    loneSegments += c == lone;
  }
  // A chord of a radius 10 circle strays 0.05 from the arc when it spans about 0.2 rad, which is
  // some 32 chords for the ring. The bounds of 8 and 60 leave room for how the points are picked.
  EXPECT_GT(ringSegments, 8);
  EXPECT_LT(ringSegments, 60);
  EXPECT_EQ(straightSegments, 1);
  EXPECT_EQ(loneSegments, 1);
  // Each original vertex is measured against the thinned lines. The extra 1e-6 absorbs rounding in
  // the stored coordinates.
  for (const LineVertex& p : fine->vertices) EXPECT_LE(distanceToLines(p, *thin), tolerance + 1e-6);
  EXPECT_FLOAT_EQ(thin->vertices.front().x, fine->vertices.front().x)
      << "the ring starts where it did";
  EXPECT_TRUE(thin->dirty);
}

// The light path draws the overlay thinned to the camera's scale: the same thinned lines over a
// small turn of the camera, finer ones after a zoom and new ones after the overlay is rebuilt;
// the full path draws the overlay itself.
TEST_F(DesignOverlaysTest, TheLightPathThinsTheLinesToTheZoom) {
  auto circle = std::make_shared<DocObject>();
  circle->id = 1;
  circle->layer = 100;
  circle->path = circlePath({75, 50}, 40);
  app_->doc->objects.push_back(circle);
  inContext([&] {
    app_->renderer3d = newRenderer3D();
    OrbitCamera& camera = app_->renderer3d->camera;
    setViewByName(camera, "iso");
    Box3 box;
    box.maxX = 150;
    box.maxY = 100;
    box.minZ = -10;
    fitCameraToBox(camera, box, 400, 300, 40);
    setViewSize(*app_->renderer3d, 400, 300);
    SceneCache3D& cache = ensureViewTargets(*app_, 400, 300, false, true);
    refreshVectorOverlay(*app_, false);
    View3DState& v = app_->view3D;
    const LineBatch fine = v.vectorBatch;
    // Asks for the tolerance anew at each call, so the result follows whatever the camera and the
    // light path flag are at that moment.
    const auto drawn = [&]() -> LineBatchObject& {
      return thinnedLines(cache.thinVectors, v.vectorBatch, v.vectorRebuilds,
                          lineDetailTolerance(*app_));
    };
    // Addresses are compared, not contents: without the light path the overlay itself must come
    // back, with no copy made.
    EXPECT_EQ(&drawn(), fine.get()) << "the full path";
    setLightScenePath(*app_->renderer3d, true);
    LineBatchObject& thin = drawn();
    ASSERT_NE(&thin, fine.get());
    EXPECT_LT(lineBatchLen(thin), lineBatchLen(*fine) / 2);
    const double far = cache.detailTolerance;
    camera.yaw += 0.01;
    setViewSize(*app_->renderer3d, 400, 300);
    const std::int64_t farSegments = lineBatchLen(thin);
    EXPECT_EQ(&drawn(), &thin);
    // Exact equality is meant: the tolerance must be the stored one, not a nearly equal value
    // worked out again for the turned camera.
    EXPECT_EQ(cache.detailTolerance, far) << "a small turn keeps the lines";
    camera.distance /= 3;
    setViewSize(*app_->renderer3d, 400, 300);
    drawn();
    EXPECT_LE(cache.detailTolerance, far / 2);
    // `thin` is a reference to the cached batch, which drawn() refills in place, so its new length
    // shows here. That is why farSegments was saved before the zoom.
    EXPECT_GT(lineBatchLen(thin), farSegments);
    circle->selected = true;
    refreshVectorOverlay(*app_, false);
    drawn();
    // The camera has not moved since the last call, so only the overlay's rebuild count can tell
    // the cache that its lines are out of date.
    EXPECT_EQ(cache.thinVectors.version, v.vectorRebuilds);
    EXPECT_EQ(thin.vertices.front().colour, 0xFF9A30E0u) << "the selection's colour";
    releaseSceneCache3D(*app_);
  });
}

TEST(AvoidOverlay, HatchSpacingFollowsTheJobSize) {
  JobSetup job;
  job.width = 150;
  job.height = 100;
  // The expected values fit a hundredth of the larger side held between 2 and 10: 150 gives 1.5,
  // raised to 2; 2000 gives 20, cut to 10; 500 gives 5.
  EXPECT_EQ(avoidHatchSpacing(job), 2);
  job.width = 2000;
  EXPECT_EQ(avoidHatchSpacing(job), 10);
  job.width = 500;
  EXPECT_EQ(avoidHatchSpacing(job), 5);
}

// 3 mm on, 2 mm off along the polyline, across its corners.
TEST(AvoidOverlay, DashesRunOnAcrossCorners) {
  const std::vector<Vec2> path{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // Measured along the 12 mm path, dashes cover 0 to 3, 5 to 8 and 10 to 12. The first gap turns
  // the corner at 4 and ends at (4, 1), the second dash ends right on the corner at 8, and the
  // last is cut short by the path's end. No edge back to the start is added.
  const std::vector<DashPiece> want{{{0, 0}, {3, 0}}, {{4, 1}, {4, 4}}, {{2, 4}, {0, 4}}};
  const std::vector<DashPiece> got = dashPolyline(path, 3, 2);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].a.x, want[i].a.x, 1e-9) << i;
    EXPECT_NEAR(got[i].a.y, want[i].a.y, 1e-9) << i;
    EXPECT_NEAR(got[i].b.x, want[i].b.x, 1e-9) << i;
    EXPECT_NEAR(got[i].b.y, want[i].b.y, 1e-9) << i;
  }
}

TEST_F(DesignOverlaysTest, TheSimulationViewKeepsOnlyTheAvoidAreasLifted) {
  addRect(1, 10, 10, 20, 20, false);
  inContext([&] {
    app_->simulation.stock = newStockSim({0, 0}, 150, 100, 0, 10, 128);
    refreshVectorOverlay(*app_, true);
    // The batch must exist even when it is empty, since it is dereferenced here.
    EXPECT_EQ(lineBatchLen(*app_->view3D.simVectorBatch), 0) << "no avoid areas, no vectors";
    addRect(2, 50, 50, 20, 20, true);
    refreshVectorOverlay(*app_, true);
    const LineBatchObject& b = *app_->view3D.simVectorBatch;
    ASSERT_GT(lineBatchLen(b), 8) << "dashes and hatching";
    // The lines float above the stock's top at 10 by half a cell, but by no less than 0.05: a cell
    // of 0.08 would give 0.04 and so use 0.05.
    const double lift = 10 + std::max(0.05, app_->simulation.stock->cell / 2);
    for (const LineVertex& p : b.vertices) {
      EXPECT_NEAR(p.z, lift, 1e-5);
      EXPECT_EQ(p.colour, 0xFF1E1EE0u);
      // Holds the hatching inside the avoid area's 50 to 70 and also shows that nothing of the
      // ordinary rectangle, at x 10 to 30, got in.
      EXPECT_GE(p.x, 50 - 1e-4);
      EXPECT_LE(p.x, 70 + 1e-4);
    }
  });
}

}  // namespace
}  // namespace torlen
