// Oracle: a Python model of the three dash walks (overlay_oracle.py) gives the dash end points,
// compared with the line primitives queued on the renderer; shapely checks the side of each
// cut-side mark and moulding tick. The primitives hold float32 coordinates, so points agree to 1e-3
// px.
#include "views/view2d/overlay_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/document.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "geometry/path/path_build.h"
#include "geometry/path/shapes.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "toolpaths/moulding/moulding_profile.h"
#include "ui/render/primitives.h"
#include "ui/render/vertex2d.h"
#include "views/view2d/form_overlays.h"
#include "views/view2d/view2d.h"
#include "views/view2d/view2d_oracle.h"

namespace torlen {
namespace {

constexpr int kWindowW = 400, kWindowH = 300;

struct Dash {
  double x0, y0, x1, y1;
};

// The segment primitives queued from vertex index first on.
std::vector<Dash> queuedSegments(const Renderer2D& r, std::size_t first) {
  std::vector<Dash> out;
  for (std::size_t i = first; i + 3 < r.vertices.size(); i += 4) {
    const Vertex2D& v = r.vertices[i];
    if (v.mode == dmSegment) out.push_back({v.p[0], v.p[1], v.p[2], v.p[3]});
  }
  return out;
}

// The segments queued by draw, in one frame of the window.
std::vector<Dash> segmentsOf(const std::function<void(Renderer2D&)>& draw) {
  test::UiDriver& driver = test::UiDriver::get();
  if (driver.picture().width != kWindowW || driver.picture().height != kWindowH)
    driver.setUp(kWindowW, kWindowH);
  std::vector<Dash> out;
  driver.run(test::UiScript{}, [&](UiContext& ui, int) {
    const std::size_t first = ui.renderer->vertices.size();
    draw(*ui.renderer);
    out = queuedSegments(*ui.renderer, first);
  });
  return out;
}

std::vector<Dash> modelDashes(const nlohmann::json& dashes) {
  std::vector<Dash> out;
  for (const auto& d : dashes) out.push_back({d[0], d[1], d[2], d[3]});
  return out;
}

bool sameDash(const Dash& a, const Dash& b, double tolerance) {
  return std::abs(a.x0 - b.x0) <= tolerance && std::abs(a.y0 - b.y0) <= tolerance &&
         std::abs(a.x1 - b.x1) <= tolerance && std::abs(a.y1 - b.y1) <= tolerance;
}

bool meetsWindow(const Dash& d) {
  const double x0 = std::min(d.x0, d.x1), x1 = std::max(d.x0, d.x1);
  const double y0 = std::min(d.y0, d.y1), y1 = std::max(d.y0, d.y1);
  return x1 >= 1 && x0 <= kWindowW - 1 && y1 >= 1 && y0 <= kWindowH - 1;
}

// Every queued dash is one of the model's, and every model dash within the window was queued.
void expectDashesMatch(const std::vector<Dash>& ours, const std::vector<Dash>& model,
                       const std::string& label) {
  constexpr double kTolerance = 1e-3;
  for (const Dash& d : ours) {
    bool found = false;
    for (const Dash& m : model) found = found || sameDash(d, m, kTolerance);
    EXPECT_TRUE(found) << label << ": queued dash " << d.x0 << "," << d.y0 << " - " << d.x1 << ","
                       << d.y1 << " is not in the model";
  }
  for (const Dash& m : model) {
    if (!meetsWindow(m)) continue;
    bool found = false;
    for (const Dash& d : ours) found = found || sameDash(d, m, kTolerance);
    EXPECT_TRUE(found) << label << ": model dash " << m.x0 << "," << m.y0 << " - " << m.x1 << ","
                       << m.y1 << " was not queued";
  }
}

ViewMapping scaledMapping(double scale, Vec2 offset, std::optional<double> hideFrom) {
  ViewMapping m = newViewMapping(
      [=](Vec2 p) {
        return Vec2{offset.x + scale * p.x, offset.y - scale * p.y};
      },
      scale);
  if (hideFrom) m.isVisible = [h = *hideFrom](Vec2 p) { return p.x < h; };
  return m;
}

TEST(OverlayLines, DashWalksMatchTheModel) {
  struct ScreenCase {
    Vec2 from, to;
  };
  const ScreenCase screens[] = {
      {{10, 10}, {10 + 1e-7, 10}},  // below 1e-6: nothing
      {{10, 20}, {13, 24}},         // below 5 px: one solid dash
      {{20, 30}, {20 + 27, 30}},    // three whole periods
      {{20, 40}, {300, 160}},       // the last dash cut at the end
      {{-2e6, 100}, {2e6, 101}},    // far beyond the window: cut before the walk
  };
  struct MappedCase {
    Vec2 a, b;
    double scale;
    std::optional<double> hideFrom;
  };
  const MappedCase mappeds[] = {
      {{1, 1}, {30, 20}, 10, std::nullopt},  // the 2D view: one run of two points
      {{1, 1}, {30, 20}, 10, 15.0},          // hidden beyond x = 15: the walk stops there
      {{18, 1}, {-2, 10}, 10, 7.5},          // entering the visible side
      {{0, 5}, {0.2, 5}, 10, std::nullopt},  // 2 px: one short dash
      {{0, 5}, {3, 5}, 10, std::nullopt},    // 30 px: exact periods
  };
  const std::vector<std::vector<Vec2>> paths = {
      {{20, 20}, {60, 20}, {60, 47}, {20, 47}, {20, 20}},  // a closed outline, corners carried
      {{5, 250}, {5.5, 250}, {9, 251}, {395, 280}},        // pieces shorter than a dash
      {{-3e6, 150}, {200, 150}, {200, 3e6}},               // huge: cut, the phase kept
  };

  nlohmann::json input = nlohmann::json::array();
  std::vector<std::vector<Dash>> ours;
  for (const ScreenCase& c : screens) {
    input.push_back({{"walk", "screen"},
                     {"from", {c.from.x, c.from.y}},
                     {"to", {c.to.x, c.to.y}},
                     {"keep", {0, 0, kWindowW, kWindowH}}});
    ours.push_back(
        segmentsOf([&](Renderer2D& r) { drawDashedScreenLine(c.from, c.to, r, blackColor); }));
  }
  for (const MappedCase& c : mappeds) {
    const Vec2 offset{20, 280};
    nlohmann::json hide = c.hideFrom ? nlohmann::json(*c.hideFrom) : nlohmann::json();
    input.push_back({{"walk", "mapped"},
                     {"a", {c.a.x, c.a.y}},
                     {"b", {c.b.x, c.b.y}},
                     {"scale", c.scale},
                     {"offset", {offset.x, offset.y}},
                     {"hideFrom", hide}});
    ours.push_back(segmentsOf([&](Renderer2D& r) {
      const FadeTiltContext ctx{scaledMapping(c.scale, offset, c.hideFrom), &r, !c.hideFrom};
      drawDashedMappedSegment(c.a, c.b, 1.5, blackColor, ctx);
    }));
  }
  for (const std::vector<Vec2>& points : paths) {
    nlohmann::json pts = nlohmann::json::array();
    for (Vec2 p : points) pts.push_back({p.x, p.y});
    input.push_back({{"walk", "path"}, {"points", pts}, {"keep", {0, 0, kWindowW, kWindowH}}});
    ours.push_back(segmentsOf([&](Renderer2D& r) {
      DashWalk walk;
      for (std::size_t i = 0; i + 1 < points.size(); ++i)
        walkDashedSegment(r, points[i], points[i + 1], 1, blackColor, walk);
    }));
  }
  const nlohmann::json model = test::runViewOracle("overlay_oracle.py", "dashes", input);
  ASSERT_EQ(model.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    expectDashesMatch(ours[i], modelDashes(model[i]["dashes"]), "case " + std::to_string(i));
    // What is cut off before the walk is never queued.
    EXPECT_LE(ours[i].size(), 300u) << "case " << i;
  }
  EXPECT_TRUE(ours[0].empty());
  ASSERT_EQ(ours[1].size(), 1u);
}

// A 0.2 m rectangle at 5000 px/mm: its dashed outline is 4 million px long, but only what meets
// the view is queued, and those dashes lie where the whole walk puts them.
TEST(OverlayLines, AHugeDashedOutlineQueuesOnlyWhatTheViewShows) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  test::UiDriver& driver = test::UiDriver::get();
  driver.setUp(kWindowW, kWindowH);
  app->ui = driver.contextRef();
  app->renderer = driver.ctx().renderer;
  View2D& view = app->view.view2D;
  view.rect = {0, 0, kWindowW, kWindowH};
  view.zoom = 5000;
  view.center = {100.01, 0.013};  // the bottom edge, near its middle
  const Path square = rectPath(0, 0, 200, 200);
  std::vector<Dash> ours;
  driver.run(test::UiScript{}, [&](UiContext& ui, int) {
    const std::size_t first = ui.renderer->vertices.size();
    drawViewPath(*app, square, 1, blackColor, true, 0);
    ours = queuedSegments(*ui.renderer, first);
  });
  EXPECT_GT(ours.size(), 20u);
  EXPECT_LE(ours.size(), 300u);
  nlohmann::json pts = nlohmann::json::array();
  for (const Vec2 corner : {Vec2{0, 0}, Vec2{200, 0}, Vec2{200, 200}, Vec2{0, 200}, Vec2{0, 0}}) {
    const Vec2 s = worldToScreen2D(view, corner);
    pts.push_back({s.x, s.y});
  }
  const nlohmann::json input = {
      {{"walk", "path"}, {"points", pts}, {"keep", {0, 0, kWindowW, kWindowH}}}};
  const nlohmann::json model = test::runViewOracle("overlay_oracle.py", "dashes", input);
  expectDashesMatch(ours, modelDashes(model[0]["dashes"]), "outline");
}

// Case k of a random run: on even k a star-shaped outline of 5 + k points about the origin,
// anticlockwise when k % 4 is 0, else clockwise; on odd k an open wandering line of 30 points.
std::vector<Vec2> randomPolyline(std::mt19937& rng, int k) {
  std::uniform_real_distribution<double> radius(6, 12), step(0.4, 1.2), turn(-0.9, 0.9);
  std::vector<Vec2> polyline;
  if (k % 2 == 0) {
    const int n = 5 + k;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * i / n * (k % 4 == 0 ? 1 : -1);
      const double r = radius(rng);
      polyline.push_back({r * std::cos(a), r * std::sin(a)});
    }
  } else {
    Vec2 p{-12, -8};
    double heading = 0.4;
    for (int i = 0; i < 30; ++i) {
      polyline.push_back(p);
      heading += turn(rng);
      const double s = 2 * step(rng);
      p = {p.x + s * std::cos(heading), p.y + s * std::sin(heading)};
    }
  }
  return polyline;
}

// Random star-shaped outlines and open polylines, both sides: every tick leaves on the side the
// rule gives, never more than 300 along one polyline.
TEST(OverlayLines, CutSideMarksLieOnTheGivenSide) {
  std::mt19937 rng(104);
  nlohmann::json input = nlohmann::json::array();
  constexpr double kScale = 10;
  const Vec2 origin{200, 150};
  for (int k = 0; k < 16; ++k) {
    const bool closed = k % 2 == 0, right = (k / 2) % 2 == 0;
    const std::vector<Vec2> polyline = randomPolyline(rng, k);
    std::vector<Dash> ticks = segmentsOf([&](Renderer2D& r) {
      OverlayContext ctx;
      ctx.mapping = scaledMapping(kScale, origin, std::nullopt);
      ctx.offset = 0.25;  // 2.5 px on the screen: no arrowheads
      ctx.renderer = &r;
      ctx.color = blackColor;
      drawCutSideMarks(polyline, closed, right, ctx);
    });
    nlohmann::json pts = nlohmann::json::array(), worldTicks = nlohmann::json::array();
    for (Vec2 p : polyline) pts.push_back({p.x, p.y});
    for (const Dash& t : ticks)
      worldTicks.push_back({(t.x0 - origin.x) / kScale, (origin.y - t.y0) / kScale,
                            (t.x1 - origin.x) / kScale, (origin.y - t.y1) / kScale});
    EXPECT_FALSE(ticks.empty()) << k;
    input.push_back(
        {{"polyline", pts}, {"closed", closed}, {"right", right}, {"ticks", worldTicks}});
  }
  const nlohmann::json result = test::runViewOracle("overlay_oracle.py", "sides", input);
  for (std::size_t k = 0; k < result.size(); ++k) {
    EXPECT_EQ(result[k]["wrong"], 0) << "polyline " << k;
    EXPECT_GT(result[k]["checked"], 0) << "polyline " << k;
  }

  // At a large scale the 60 px spacing would put thousands of marks along the line.
  const std::vector<Vec2> longLine = {{-20, 0}, {20, 0}};
  for (const double ppu : {1e4, 1e9}) {
    const std::vector<Dash> marks = segmentsOf([&](Renderer2D& r) {
      OverlayContext ctx;
      ctx.mapping = scaledMapping(5, origin, std::nullopt);
      ctx.mapping.pixelsPerUnit = ppu;
      ctx.offset = 0.1;
      ctx.renderer = &r;
      ctx.color = blackColor;
      drawCutSideMarks(longLine, false, true, ctx);
    });
    EXPECT_LE(marks.size(), 300u) << ppu;
    EXPECT_GE(marks.size(), 299u) << ppu;
  }
}

// The Moulding form's red profile ticks on random rails, one rail at a time with an open profile
// picked last: a closed rail's ticks leave it outwards whichever way it winds, an open rail's on
// its right, each as long as the profile is wide.
TEST(OverlayLines, MouldingTicksLieOnTheGivenSide) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  const auto add = [&](const std::vector<Vec2>& points, bool closed) {
    auto object = std::make_shared<DocObject>();
    object->id = app->doc->nextId++;
    object->path = pathFromPoints(points, closed);
    app->doc->objects.push_back(object);
    return object;
  };
  const DocObjectPtr profile = add({{0, 0}, {0.3, -0.4}, {0.6, -0.1}}, false);
  const double width = mouldingProfileWidth(analyseMouldingProfile(profile->path, 0.01));
  ASSERT_GT(width, 0.3);
  const std::array<std::uint8_t, 4> red = colorBytes(hexColor(0xE03030, 1));
  std::mt19937 rng(119);
  nlohmann::json input = nlohmann::json::array();
  constexpr double kScale = 10;
  const Vec2 origin{200, 150};
  for (int k = 0; k < 16; ++k) {
    const bool closed = k % 2 == 0;
    const std::vector<Vec2> polyline = randomPolyline(rng, k);
    const DocObjectPtr rail = add(polyline, closed);
    const std::int64_t ids[] = {rail->id, profile->id};
    selectByIds(*app->doc, ids);
    std::vector<Dash> ticks;
    segmentsOf([&](Renderer2D& r) {
      const std::size_t first = r.vertices.size();
      drawMouldingOverlay(*app, r, scaledMapping(kScale, origin, std::nullopt));
      for (std::size_t i = first; i + 3 < r.vertices.size(); i += 4) {
        const Vertex2D& v = r.vertices[i];
        if (v.mode == dmSegment && v.rgba == red) ticks.push_back({v.p[0], v.p[1], v.p[2], v.p[3]});
      }
    });
    nlohmann::json pts = nlohmann::json::array(), worldTicks = nlohmann::json::array();
    for (Vec2 p : polyline) pts.push_back({p.x, p.y});
    for (const Dash& t : ticks) {
      const Vec2 p{(t.x0 - origin.x) / kScale, (origin.y - t.y0) / kScale};
      const Vec2 q{(t.x1 - origin.x) / kScale, (origin.y - t.y1) / kScale};
      EXPECT_NEAR(std::hypot(q.x - p.x, q.y - p.y), width, 1e-3) << k;
      worldTicks.push_back({p.x, p.y, q.x, q.y});
    }
    EXPECT_FALSE(ticks.empty()) << k;
    // Outwards is the right of an anticlockwise outline and the left of a clockwise one.
    const bool right = !closed || k % 4 == 0;
    input.push_back(
        {{"polyline", pts}, {"closed", closed}, {"right", right}, {"ticks", worldTicks}});
  }
  const nlohmann::json result = test::runViewOracle("overlay_oracle.py", "sides", input);
  for (std::size_t k = 0; k < result.size(); ++k) {
    EXPECT_EQ(result[k]["wrong"], 0) << "rail " << k;
    EXPECT_GT(result[k]["checked"], 0) << "rail " << k;
  }
}

// Two squares wound the same way, one inside the other: the Chamfer form's marks leave the outer
// one outwards and the inner one inwards, each tick as long as the chamfer is wide.
TEST(OverlayLines, ANestedOutlineGetsItsChamferMarksOnTheOtherSide) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  for (const double inset : {0.0, 5.0}) {
    auto object = std::make_shared<DocObject>();
    object->id = static_cast<std::int64_t>(inset) + 1;
    object->path = rectPath(inset, inset, 20 - 2 * inset, 20 - 2 * inset);
    object->selected = true;
    app->doc->objects.push_back(object);
  }
  app->toolpathForm.chamfer.width = 1;
  app->toolpathForm.chamfer.keep = ckWidth;
  app->toolpathForm.chamfer.side = csOutside;
  constexpr double kScale = 10;
  const Vec2 origin{100, 250};
  const std::vector<Dash> lines = segmentsOf([&](Renderer2D& r) {
    drawChamferOverlay(*app, r, scaledMapping(kScale, origin, std::nullopt));
  });
  // Each mark is its tick and the two strokes of its arrowhead.
  ASSERT_EQ(lines.size() % 3, 0u);
  int outer = 0, inner = 0;
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    const Vec2 p{(lines[i].x0 - origin.x) / kScale, (origin.y - lines[i].y0) / kScale};
    const Vec2 q{(lines[i].x1 - origin.x) / kScale, (origin.y - lines[i].y1) / kScale};
    EXPECT_NEAR(std::hypot(q.x - p.x, q.y - p.y), 1, 1e-3);
    const auto inside = [](Vec2 v, double lo, double hi) {
      return v.x > lo && v.x < hi && v.y > lo && v.y < hi;
    };
    if (!inside(p, 2, 18)) {
      ++outer;
      EXPECT_FALSE(inside(q, 0, 20)) << "outer mark at " << p.x << ", " << p.y;
    } else {
      ++inner;
      EXPECT_TRUE(inside(q, 5, 15)) << "inner mark at " << p.x << ", " << p.y;
    }
  }
  EXPECT_GT(outer, 0);
  EXPECT_GT(inner, 0);
}

}  // namespace
}  // namespace torlen
