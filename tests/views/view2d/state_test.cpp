// Oracles: numpy models steps 1 to 5 of the fit in float64 and Python the step rule
// (view2d_oracle.py); the transforms are checked against each other on random views.
#include "views/view2d/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/document.h"
#include "document/object_edit.h"
#include "geometry/path/path.h"
#include "geometry/path/shapes.h"
#include "ui/core/core.h"
#include "views/view2d/view2d_oracle.h"

namespace torlen {
namespace {

constexpr double kStateInf = std::numeric_limits<double>::infinity();
constexpr double kStateNaN = std::numeric_limits<double>::quiet_NaN();

// A state with no window or renderer, enough for the view arithmetic. The view gets a rectangle
// with area, without which a fit would be put off, and a UiContext, which carries the scale for
// the ruler band and margins.
AppStateRef stateWithStock(double width, double height, double uiScale = 1) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->doc->job.width = width;
  app->doc->job.height = height;
  app->ui = std::make_shared<UiContext>();
  app->ui->scale = uiScale;
  app->view.view2D.rect = {10, 20, 800, 600};
  return app;
}

// The error relative to the wanted value, or to scale where that is larger, so a wanted value near
// zero does not blow it up: got 0.001 for 0 at scale 1000 is 1e-6. The 1e-300 avoids 0 / 0, and a
// NaN result fails the callers' upper bounds.
double relativeGap(double got, double want, double scale) {
  return std::abs(got - want) / std::max({std::abs(want), scale, 1e-300});
}

TEST(View2DTransforms, ScreenToWorldUndoesWorldToScreenOnRandomViews) {
  std::mt19937_64 rng(2201);
  std::uniform_real_distribution<double> unit(0, 1), signedUnit(-1, 1);
  for (int n = 0; n < 10000; ++n) {
    View2D view;
    // Uniform in the logarithm, so each power of ten from 1e-6 to 5000 gets its share; drawn
    // uniformly, about one zoom in 5000 would fall below 1.
    view.zoom = std::exp(std::log(1e-6) + unit(rng) * (std::log(5000.0) - std::log(1e-6)));
    view.center = {signedUnit(rng) * 1e6, signedUnit(rng) * 1e6};
    const double band = n % 2 ? 18 * (1 + unit(rng)) : 0;
    view.rect = {band + unit(rng) * 300, band + unit(rng) * 300, 50 + unit(rng) * 2000,
                 50 + unit(rng) * 1500};
    // The longer side of the view in world units. Points lie up to one extent from the centre, so
    // many of them are off the screen.
    const double extent = std::max(view.rect.w, view.rect.h) / view.zoom;
    const Vec2 p{view.center.x + signedUnit(rng) * extent,
                 view.center.y + signedUnit(rng) * extent};
    const Vec2 back = screenToWorld2D(view, worldToScreen2D(view, p));
    // The coordinates pass through the centre, which can be near 1e6 while the view spans a
    // fraction of a unit. Rounding is in proportion to the centre then, not to a p.x that may be
    // close to 0.
    const double scale = std::max(std::abs(view.center.x) + std::abs(view.center.y), extent);
    ASSERT_LE(relativeGap(back.x, p.x, scale), 1e-9) << n;
    ASSERT_LE(relativeGap(back.y, p.y, scale), 1e-9) << n;
  }
}

TEST(View2DTransforms, ProjectionCopiesTheViewOrFollowsTheLiveOne) {
  AppStateRef app = stateWithStock(100, 50);
  app->view.view2D.center = {5, 5};
  app->view.view2D.zoom = 3;
  const auto copied = projectView2D(app->view.view2D);
  const auto live = projectLiveView2D(*app);
  // Away from the centre (5, 5) on purpose: the centre stays put on screen at any zoom, so it
  // could not tell the copy from the live view.
  const Vec2 p{7, -2};
  const Vec2 before = worldToScreen2D(app->view.view2D, p);
  // Only the live projection may follow this; the copied one keeps zoom 3.
  app->view.view2D.zoom = 4;
  EXPECT_TRUE(copied(p) == before);
  EXPECT_TRUE(live(p) == worldToScreen2D(app->view.view2D, p));
  EXPECT_FALSE(live(p) == before);
}

// The model checks the numbers, then the box is mapped to the screen to check the outcome itself:
// margins of exactly the right size along the limiting axis and at least that along the other.
TEST(View2DFit, CentreAndZoomMatchTheModelAndTheBoxSitsInTheFreeArea) {
  std::mt19937_64 rng(2202);
  std::uniform_real_distribution<double> unit(0, 1), signedUnit(-1, 1);
  struct FitCase {
    UiRect rect;
    Rect box;
    bool rulers;
    double scale;
  };
  std::vector<FitCase> cases;
  for (int n = 0; n < 300; ++n) {
    FitCase c;
    // The smallest views, 20 pixels, are less than the two margins of 16, so some cases have no
    // free area and end at the least zoom.
    c.rect = {unit(rng) * 200, unit(rng) * 200, 20 + unit(rng) * 1800, 20 + unit(rng) * 1200};
    const double size = std::pow(10.0, -4 + unit(rng) * 10);
    const Vec2 centre{signedUnit(rng) * 1e5, signedUnit(rng) * 1e5};
    // Now and then a degenerate box: a point or a horizontal line.
    const double w = n % 17 == 0 ? 0 : size * (0.05 + unit(rng));
    // The width is zero at multiples of 17 and the height at multiples of 13, so cases 0 and 221
    // are points.
    const double h = n % 13 == 0 ? 0 : size * (0.05 + unit(rng));
    c.box = {centre.x - w / 2, centre.y - h / 2, centre.x + w / 2, centre.y + h / 2};
    c.rulers = n % 3 != 0;
    c.scale = n % 4 == 0 ? 1.5 : 1;
    cases.push_back(c);
  }
  nlohmann::json input = nlohmann::json::array();
  for (const FitCase& c : cases)
    input.push_back({{"rect", {c.rect.x, c.rect.y, c.rect.w, c.rect.h}},
                     {"box", {c.box.minX, c.box.minY, c.box.maxX, c.box.maxY}},
                     {"band", c.rulers ? 18 * c.scale : 0},
                     {"margin", 16 * c.scale}});
  // One call for the whole batch; the answers come back in the order of the cases as centre x,
  // centre y and zoom.
  const nlohmann::json want = test::runView2dOracle("fit", input);
  ASSERT_EQ(want.size(), cases.size());
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(n);
    const FitCase& c = cases[n];
    AppStateRef app = stateWithStock(100, 50, c.scale);
    app->settings.showRulers = c.rulers;
    app->view.view2D.rect = c.rect;
    fitView2D(*app, c.box);
    const View2D& v = app->view.view2D;
    const double wantZoom = want[n][2].get<double>();
    EXPECT_LE(relativeGap(v.zoom, wantZoom, 0), 1e-12);
    // The band in world units, used as the least scale for the centre's error. At zoom 1e-6 it is
    // 18 million, far beyond the box centres of up to 1e5, so the error is measured against the
    // shift the fit adds.
    const double shift = 18 * c.scale / v.zoom;
    EXPECT_LE(relativeGap(v.center.x, want[n][0].get<double>(), shift), 1e-12);
    EXPECT_LE(relativeGap(v.center.y, want[n][1].get<double>(), shift), 1e-12);
    // At the least zoom the box was not fitted to the free area, so the gaps mean nothing.
    if (wantZoom <= 1e-6) continue;
    // In screen pixels: the box against the free area right of and below the ruler band.
    const double band = c.rulers ? 18 * c.scale : 0, margin = 16 * c.scale;
    // World y points up and screen y down, so the box's upper left corner on screen has minX and
    // maxY.
    const Vec2 lo = worldToScreen2D(v, {c.box.minX, c.box.maxY});
    const Vec2 hi = worldToScreen2D(v, {c.box.maxX, c.box.minY});
    // In the order left, right, top, bottom; side < 2 below relies on it to pick the horizontal
    // pair.
    const double gaps[4] = {lo.x - (c.rect.x + band), c.rect.x + c.rect.w - hi.x,
                            lo.y - (c.rect.y + band), c.rect.y + c.rect.h - hi.y};
    // The axis that allows the smaller zoom limits the fit. A box of 100 x 50 in a view of 800 x
    // 600 with rulers at scale 1 allows 750 / 100 = 7.5 across and 550 / 50 = 11 up, so x limits:
    // left and right gaps are 16, top and bottom 103.5.
    const bool limitedByX =
        (c.rect.w - band - 2 * margin) / std::max(c.box.maxX - c.box.minX, 0.001) <=
        (c.rect.h - band - 2 * margin) / std::max(c.box.maxY - c.box.minY, 0.001);
    const double tolerance = 1e-6 * margin;
    // A side below 0.001 is fitted as if it were 0.001 long, so the real box leaves more than the
    // margin even along the limiting axis.
    const bool degenerate =
        (limitedByX ? c.box.maxX - c.box.minX : c.box.maxY - c.box.minY) < 0.001;
    for (int side = 0; side < 4; ++side) {
      const bool limiting = (side < 2) == limitedByX && !degenerate;
      if (limiting)
        EXPECT_NEAR(gaps[side], margin, tolerance) << side;
      else
        EXPECT_GE(gaps[side], margin - tolerance) << side;
    }
  }
}

TEST(View2DFit, TheThreeCommandsAndBoxesThatChangeNothing) {
  AppStateRef app = stateWithStock(300, 200);
  // An empty job: extents and material agree.
  zoomToMaterial2D(*app);
  const View2D material = app->view.view2D;
  // Moves the view away first, so that doing nothing cannot pass for agreeing with the material.
  app->view.view2D = {{1, 1}, 1, material.rect};
  zoomExtents2D(*app);
  EXPECT_TRUE(app->view.view2D.center == material.center);
  EXPECT_EQ(app->view.view2D.zoom, material.zoom);

  // Nothing selected: the view stays; boxes that are empty or not finite change nothing.
  const View2D before = app->view.view2D;
  zoomToSelection2D(*app);
  // In turn: empty, not a number, infinite to the left, infinite upwards, and with its left edge
  // beyond its right.
  for (const Rect& box : {Rect{}, Rect{0, 0, kStateNaN, 5}, Rect{-kStateInf, 0, 5, 5},
                          Rect{0, 0, 5, kStateInf}, Rect{3, 0, 1, 5}})
    fitView2D(*app, box);
  EXPECT_TRUE(app->view.view2D.center == before.center);
  EXPECT_EQ(app->view.view2D.zoom, before.zoom);

  // An object at infinity is left out of the extents; one selected gives its grown box.
  addPathObject(*app->doc, rectPath(0, 0, kStateInf, 10), "far");
  DocObjectPtr square = addPathObject(*app->doc, rectPath(400, 0, 100, 50), "square");
  zoomExtents2D(*app);
  // A second state with the same view rectangle is fitted to a box worked out by hand. The stock,
  // 300 x 200, joined with the square from 400 to 500 gives 0, 0, 500, 200.
  AppStateRef direct = stateWithStock(300, 200);
  fitView2D(*direct, Rect{0, 0, 500, 200});
  EXPECT_TRUE(app->view.view2D.center == direct->view.view2D.center);
  EXPECT_EQ(app->view.view2D.zoom, direct->view.view2D.zoom);
  square->selected = true;
  zoomToSelection2D(*app);
  // The selection's box grows by 11 on all four sides, although the square is 100 wide and only 50
  // high.
  fitView2D(*direct, Rect{400 - 11, -11, 500 + 11, 50 + 11});
  EXPECT_TRUE(app->view.view2D.center == direct->view.view2D.center);
  EXPECT_EQ(app->view.view2D.zoom, direct->view.view2D.zoom);

  // A view too small for the band and the margins.
  app->view.view2D.rect = {0, 0, 40, 300};
  // 40 pixels less the band of 18 and two margins of 16 is -10, so the zoom drops to its lower
  // limit instead of turning negative.
  zoomToMaterial2D(*app);
  EXPECT_EQ(app->view.view2D.zoom, 1e-6);
  EXPECT_TRUE(isFinitePoint(app->view.view2D.center));

  // A view at the least zoom still counts as fitted; only one that has had no fit yet, as in a new
  // state, does not.
  EXPECT_TRUE(view2DNeverFitted(newAppState(nullptr)->view.view2D));
  EXPECT_FALSE(view2DNeverFitted(app->view.view2D));
}

// A job set up while the welcome page stands in for the views is fitted when the view is first
// drawn, not at the least zoom of a view without pixels.
TEST(View2DFit, AViewWithoutAreaWaitsForItsFirstFrame) {
  AppStateRef app = stateWithStock(300, 200);
  // No area at all, no height, and a width that is not a number: each must count as a view without
  // pixels, whatever centre and zoom it had before.
  for (const UiRect rect : {UiRect{}, UiRect{0, 0, 600, 0}, UiRect{0, 0, kStateNaN, 400}}) {
    app->view.view2D = {{5, 5}, 3, rect};
    zoomExtents2D(*app);
    EXPECT_TRUE(view2DNeverFitted(app->view.view2D));
  }
}

TEST(View2DSteps, NiceStepMatchesTheModelInMmAndInchJobs) {
  struct TableCase {
    Units units;
    double length, units_;
    int mantissa;
  };
  // The step is the smallest 1, 2 or 5 times a power of ten, in the job's units, that is not below
  // the length in mm. In inches 10 mm is 0.394, so 0.5, and 21 mm is 0.827, so 1. Steps stay
  // within 1e-4 and 1e10, and NaN gets the largest.
  const TableCase table[] = {
      {unMm, 10, 10, 1},      {unMm, 10.1, 20, 2},      {unMm, 21, 50, 5},
      {unInches, 10, 0.5, 5}, {unInches, 10.1, 0.5, 5}, {unInches, 21, 1, 1},
      {unMm, 1e-9, 1e-4, 1},  {unMm, 1e12, 1e10, 1},    {unMm, kStateNaN, 1e10, 1}};
  DocumentPtr doc = newDocument();
  for (const TableCase& c : table) {
    doc->job.units = c.units;
    const NiceStep s = niceStep(*doc, c.length);
    EXPECT_DOUBLE_EQ(s.stepUnits, c.units_) << c.length;
    EXPECT_EQ(s.mantissa, c.mantissa) << c.length;
  }

  std::vector<double> lengths;
  // Evenly spaced in the logarithm from 1e-5 to 1e11, so in mm jobs both ends run past the limits
  // of the step.
  for (int n = 0; n < 2000; ++n) lengths.push_back(1e-5 * std::pow(1e16, n / 1999.0));
  for (const Units units : {unMm, unInches}) {
    SCOPED_TRACE(static_cast<int>(units));
    doc->job.units = units;
    const nlohmann::json want =
        test::runView2dOracle("nice", {{"lengths", lengths}, {"inch", units == unInches}});
    ASSERT_EQ(want.size(), lengths.size());
    for (std::size_t n = 0; n < lengths.size(); ++n) {
      const NiceStep s = niceStep(*doc, lengths[n]);
      // Compared without tolerance, so even a reordering of the arithmetic in niceStep that
      // changes the last bit fails here.
      ASSERT_EQ(s.stepMm, want[n][0].get<double>()) << lengths[n];
      ASSERT_EQ(s.stepUnits, want[n][1].get<double>()) << lengths[n];
      ASSERT_EQ(s.mantissa, want[n][2].get<int>()) << lengths[n];
    }
  }
}

TEST(View2DSteps, IncludeRectAndScreenPixels) {
  struct IncludeCase {
    Rect other;
    Rect want;
  };
  const Rect start{0, 0, 10, 10};
  // Only the first rectangle widens the start. The empty one, the one with its edges swapped and
  // those with a coordinate that is not finite are ignored whole, not edge by edge, and the last
  // lies inside already.
  const IncludeCase includes[] = {
      {{5, -5, 20, 5}, {0, -5, 20, 10}},
      {{}, start},
      {{3, 3, 1, 8}, start},
      {{kStateNaN, 0, 30, 30}, start},
      {{0, 0, kStateInf, 30}, start},
      {{2, 2, 3, 3}, start},
  };
  for (const IncludeCase& c : includes) {
    Rect r = start;
    includeRect(r, c.other);
    EXPECT_TRUE(r.minX == c.want.minX && r.minY == c.want.minY && r.maxX == c.want.maxX &&
                r.maxY == c.want.maxY)
        << c.other.minX << " " << c.other.maxX;
  }
  Rect empty;
  // An empty target takes over the rectangle it is given, which lets callers gather bounds
  // starting from Rect{}.
  includeRect(empty, start);
  EXPECT_EQ(empty.maxX, 10);

  struct PixelCase {
    double v;
    std::optional<std::int64_t> want;
  };
  // Halves round away from zero, on both sides. The limits, 2147483648 either way, are still
  // accepted; one more, or a value that is not finite, gives no pixel rather than an overflowing
  // conversion.
  const PixelCase pixels[] = {{2.5, 3},
                              {-2.5, -3},
                              {2.4999, 2},
                              {2147483648.0, 2147483648},
                              {-2147483648.0, -2147483648},
                              {2147483649.0, std::nullopt},
                              {-1e300, std::nullopt},
                              {kStateNaN, std::nullopt},
                              {kStateInf, std::nullopt}};
  for (const PixelCase& c : pixels) EXPECT_EQ(screenPixel(c.v), c.want) << c.v;
}

TEST(View2DDrags, EachViewContinuesAndEndsOnlyItsOwnDrags) {
  struct DragCase {
    DragView startedBy;
    std::uint8_t value;
    View2DDrag seenBy2D;
  };
  // Both views keep their drag in the same pointer field, so a value started by the 3D view must
  // read as dsNone here, whatever its number.
  const DragCase cases[] = {{dv2D, dsPan, dsPan}, {dv2D, dsMoveTab, dsMoveTab},
                            {dv3D, 10, dsNone},   {dv3D, 19, dsNone},
                            {dv3D, 20, dsNone},   {dv2D, dsFadeHandle, dsFadeHandle}};
  for (const DragCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.value));
    AppStateRef app = stateWithStock(10, 10);
    EXPECT_FALSE(viewDragActive(*app));
    beginViewDrag(app->pointer, c.startedBy, c.value);
    EXPECT_TRUE(viewDragActive(*app));
    EXPECT_EQ(drag2D(*app), c.seenBy2D);
    const bool own = c.startedBy == dv2D;
    // For a drag of the 3D view this returns false and must leave the value as it is, which the
    // next checks confirm.
    EXPECT_EQ(endDrag2D(*app), own);
    EXPECT_EQ(app->pointer.viewDrag, own ? 0 : c.value);
    EXPECT_EQ(viewDragActive(*app), !own);
    // Ends what is left: the 3D view's own drag is still running, while a 2D one is already over
    // and gives false.
    EXPECT_EQ(endViewDrag(app->pointer, dv3D), !own);
    EXPECT_FALSE(viewDragActive(*app));
  }
  AppStateRef app = stateWithStock(10, 10);
  beginDrag2D(*app, dsGuide);
  EXPECT_EQ(app->pointer.dragView, dv2D);
  // The same rule seen from the other side: the 3D view reads 0 while a guide is dragged in 2D.
  EXPECT_EQ(viewDragOf(app->pointer, dv3D), 0);
}

}  // namespace
}  // namespace torlen
