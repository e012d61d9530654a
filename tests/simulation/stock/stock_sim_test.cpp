// Oracle: the CPU's float64 reference (support/stock_reference.h) cuts the same segments with
// the tool library's own shapes; the heights read back from the simulation must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "simulation/simulation_gl_test.h"
#include "simulation/stock/stock.h"
#include "simulation/stock/stock_steps.h"
#include "support/stock_reference.h"
#include "support/test_support.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_fixtures.h"
#include "tools/tool_outline.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace torlen {
namespace {

class StockSimTest : public test::SimulationGlTest {
 protected:
  // Heights of every cell, mm, by the simulation's encoding.
  static std::vector<double> heights(const StockSimObject& sim) {
    std::vector<float> d(static_cast<std::size_t>(sim.cols * sim.rows));
    readFramebufferFloats(sim.simFramebuffer, 0, 0, sim.cols, sim.rows, d);
    std::vector<double> z(d.size());
    for (std::size_t i = 0; i < d.size(); ++i)
      z[i] = sim.zBottom + static_cast<double>(d[i]) * (sim.zTop - sim.zBottom);
    return z;
  }
  static std::vector<float> depths(const StockSimObject& sim) {
    std::vector<float> d(static_cast<std::size_t>(sim.cols * sim.rows));
    readFramebufferFloats(sim.simFramebuffer, 0, 0, sim.cols, sim.rows, d);
    return d;
  }
};

std::shared_ptr<Tool> makeTool(ToolKind kind, double diameter, double tip, double angle,
                               double corner) {
  auto t = std::make_shared<Tool>();
  t->kind = kind;
  t->diameter = diameter;
  t->tipDiameter = tip;
  t->includedAngle = angle;
  t->cornerRadius = corner;
  t->feedRate = 1200;
  t->plungeRate = 300;
  return t;
}

struct Seg {
  Vec3 a, b;
};

// One feed move per segment, each reached by a rapid (which queues nothing without travel).
Toolpath toolpathOf(const std::shared_ptr<Tool>& tool, const std::vector<Seg>& segments) {
  Toolpath tp;
  tp.tool = tool;
  tp.homeX = segments.empty() ? 0 : segments[0].a.x;
  tp.homeY = segments.empty() ? 0 : segments[0].a.y;
  tp.homeZ = segments.empty() ? 20 : segments[0].a.z;
  for (const Seg& s : segments) {
    addRapid(tp, s.a);
    addFeed(tp, s.b, 0);
  }
  return tp;
}

std::vector<test::ReferenceSegment> cuttingSegments(const StockSimObject& sim) {
  std::vector<test::ReferenceSegment> out;
  for (const SimSegment& s : sim.segments)
    if (s.a >= 0.5f) out.push_back({s.x0, s.y0, s.z0, s.x1, s.y1, s.z1});
  return out;
}

double distanceToPath(const test::ReferenceSegment& s, double px, double py) {
  double dx = s.x1 - s.x0, dy = s.y1 - s.y0, L2 = dx * dx + dy * dy;
  double t = L2 > 0 ? std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / L2, 0.0, 1.0) : 0;
  return std::hypot(px - s.x0 - t * dx, py - s.y0 - t * dy);
}

// The reference height of one cell with the tool's radius changed by delta.
double referenceAt(const StockSimObject& sim, const Tool& tool, double delta,
                   const std::vector<test::ReferenceSegment>& segs, double px, double py) {
  Tool t = tool;
  t.diameter += 2 * delta;
  double z = sim.zTop;
  for (const test::ReferenceSegment& s : segs)
    z = std::min(z, test::referenceLowest(t, toolRadius(t), s, px, py));
  return std::max(z, sim.zBottom);
}

// Every cell agrees with the reference within 1e-3 mm, or lies within 1e-3 mm of a tool's
// reach and agrees with the reference of a radius 1e-3 mm larger or smaller.
void expectMatchesReference(const StockSimObject& sim, const Tool& tool,
                            const std::vector<double>& got, const std::string& what,
                            double tolerance = 1e-3) {
  std::vector<test::ReferenceSegment> segs = cuttingSegments(sim);
  test::ReferenceGrid g{sim.cols,     sim.rows, sim.origin.x,
                        sim.origin.y, sim.cell, std::vector<double>(got.size(), sim.zTop)};
  double R = toolRadius(tool);
  test::referenceCut(g, tool, R, segs);
  int bad = 0, cut = 0;
  for (std::int64_t j = 0; j < sim.rows; ++j)
    for (std::int64_t i = 0; i < sim.cols; ++i) {
      auto k = static_cast<std::size_t>(j * sim.cols + i);
      double want = std::max(g.z[k], sim.zBottom);
      if (want < sim.zTop) ++cut;
      if (std::abs(got[k] - want) <= tolerance) continue;
      double px = sim.origin.x + (static_cast<double>(i) + 0.5) * sim.cell;
      double py = sim.origin.y + (static_cast<double>(j) + 0.5) * sim.cell;
      bool band = std::any_of(segs.begin(), segs.end(), [&](const test::ReferenceSegment& s) {
        return std::abs(distanceToPath(s, px, py) - R) <= 1e-3;
      });
      if (band && (std::abs(got[k] - referenceAt(sim, tool, 1e-3, segs, px, py)) <= tolerance ||
                   std::abs(got[k] - referenceAt(sim, tool, -1e-3, segs, px, py)) <= tolerance))
        continue;
      if (++bad <= 5)
        ADD_FAILURE() << what << ": cell " << i << ", " << j << " is " << got[k]
                      << ", the reference " << want;
    }
  EXPECT_EQ(bad, 0) << what;
  EXPECT_GT(cut, 200) << what << ": the fixture cuts almost nothing";
}

TEST(StockSimSources, GlslangAcceptsTheCutPass) {
  test::TempDir dir;
  // glslang knows no GL_ARB_conservative_depth; the form with the declaration is compiled by
  // Mesa in every case below.
  std::vector<std::pair<std::string, std::string>> stages = {{"cut.vert", cutVertexSource()},
                                                             {"plain.frag", cutFragmentSource("")}};
  for (int kind = 0; kind <= 5; ++kind)
    stages.emplace_back("kind" + std::to_string(kind) + ".frag", cutFragmentSource("", kind));
  for (const auto& [name, text] : stages) {
    std::string path = (dir / name).string();
    test::writeFile(path, Bytes(text.begin(), text.end()));
    test::CommandResult r = test::runCommand("glslangValidator " + test::shellQuote(path));
    EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.output;
  }
}

TEST_F(StockSimTest, DepthLayoutFollowsTheDriver) {
  const char* override = std::getenv("MESA_EXTENSION_OVERRIDE");
  bool off =
      override && std::string(override).find("-GL_ARB_conservative_depth") != std::string::npos;
  EXPECT_EQ(depthLayoutHeader().empty(), off);
  std::string fs = cutFragmentSource(depthLayoutHeader());
  EXPECT_EQ(fs.find("DEPTHLAYOUT"), std::string::npos);
  EXPECT_EQ(fs.find("depth_greater") != std::string::npos, !off);
}

TEST_F(StockSimTest, GridSizesAndRefusals) {
  struct Size {
    double w, h;
    std::int64_t resolution, cols, rows;
    double cell;
  };
  const Size sizes[] = {{300, 150, 1536, 1536, 768, 300.0 / 1536},
                        {300, 150, 10, 64, 32, 300.0 / 64},
                        {100, 2, 64, 64, 8, 100.0 / 64}};
  for (const Size& s : sizes) {
    StockSim sim = newStockSim({0, 0}, s.w, s.h, -10, 0, s.resolution);
    EXPECT_EQ(sim->cols, s.cols);
    EXPECT_EQ(sim->rows, s.rows);
    EXPECT_EQ(sim->cell, s.cell);
    EXPECT_EQ(sim->surface->cols, s.cols);
    EXPECT_EQ(sim->flipIndex, -1);
    EXPECT_TRUE(sim->showToolpathColours);
  }
  EXPECT_EQ(newStockSim({0, 0}, 512, 512, -1, 0, 512)->maxCheckpoints, 8);
  EXPECT_EQ(newStockSim({0, 0}, 2048, 2048, -1, 0, 2048)->maxCheckpoints, 3);
  struct Bad {
    double w, h, zb, zt;
    std::int64_t resolution;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Bad bad[] = {{0, 10, -1, 0, 100},
                     {10, -1, -1, 0, 100},
                     {kNaN, 10, -1, 0, 100},
                     {10, inf, -1, 0, 100},
                     {10, 10, kNaN, 0, 100},
                     {10, 10, -1, inf, 100},
                     {10, 10, -1, 0, gpuMaxTextureSize() + 1}};
  for (const Bad& b : bad)
    EXPECT_THROW(newStockSim({0, 0}, b.w, b.h, b.zb, b.zt, b.resolution), ValueError)
        << b.w << " " << b.h << " " << b.zb << " " << b.zt << " " << b.resolution;
  // A flat stock (zTop = zBottom) still simulates: the range counts as 1e-9.
  StockSim flat = newStockSim({0, 0}, 16, 16, 0, 0, 64);
  restartStockSim(*flat);
  queueToolpath(*flat, toolpathOf(makeTool(tkEndMill, 2, 0, 0, 0), {{{8, 8, 1}, {8, 8, -1}}}),
                {1, 0, 0});
  advanceStockSim(*flat, -1);
  for (float d : depths(*flat)) ASSERT_TRUE(d == 0.0f || d == 1.0f) << d;
}

TEST_F(StockSimTest, RandomSegmentsOfEveryToolMatchTheReference) {
  struct Kind {
    const char* name;
    std::shared_ptr<Tool> tool;
  };
  const Kind kinds[] = {
      {"flat", makeTool(tkEndMill, 6, 0, 0, 0)},
      {"ball", makeTool(tkBallNose, 6, 0, 0, 0)},
      {"vee 90", makeTool(tkVBit, 12, 0, 90, 0)},
      {"vee 60 with a flat tip", makeTool(tkVBit, 8, 0.6, 60, 0)},
      {"tapered ball", makeTool(tkTaperedBallNose, 6, 1, 20, 0)},
      {"radiused", makeTool(tkRadiusedEndMill, 6, 0, 0, 1.2)},
  };
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> xy(4, 60), z(-6, 1.5), step(-8, 8);
  for (const Kind& k : kinds) {
    StockSim sim = newStockSim({0, 0}, 64, 64, -8, 0, 256);
    ASSERT_EQ(sim->cols, 256);
    restartStockSim(*sim);
    std::vector<Seg> segs;
    for (int n = 0; n < 14; ++n) {
      Vec3 a{xy(rng), xy(rng), z(rng)};
      Vec3 b{a.x + step(rng), a.y + step(rng), z(rng)};
      if (n % 5 == 1) b = {a.x, a.y, b.z};  // plunge or lift
      if (n % 7 == 3) b = a;                // zero length
      if (n % 4 == 2) b.z = a.z;            // level
      segs.push_back({a, b});
    }
    queueToolpath(*sim, toolpathOf(k.tool, segs), {0.2f, 0.4f, 0.6f});
    EXPECT_EQ(advanceStockSim(*sim, -1), 14);
    expectMatchesReference(*sim, *k.tool, heights(*sim), k.name);
  }
}

TEST_F(StockSimTest, LongSlantedMovesMatchTheReference) {
  // Lines of 1, 10 and 100 m at three angles across a 24 x 24 mm stock of 0.1 mm cells, each
  // ramping down by 1 mm over its length: float32 reads the far ends' coordinates coarsely.
  const std::pair<const char*, std::shared_ptr<Tool>> tools[] = {
      {"flat", makeTool(tkEndMill, 6, 0, 0, 0)},
      {"ball", makeTool(tkBallNose, 6, 0, 0, 0)},
      {"vee 90", makeTool(tkVBit, 6, 0, 90, 0)},
  };
  struct Line {
    double angle, x, y, z;
  };
  const Line lines[] = {{0.41, 9, 10, -1}, {1.02, 15, 12, -2}, {2.46, 12, 16, -1.5}};
  for (const auto& [name, tool] : tools) {
    for (double length : {1e3, 1e4, 1e5}) {
      StockSim sim = newStockSim({0, 0}, 24, 24, -4, 0, 240);
      restartStockSim(*sim);
      // Short moves before and after: segments and the pieces of long ones are drawn in order.
      std::vector<Seg> segs = {{{3, 3, -0.5}, {6, 4, -0.5}}};
      for (const Line& l : lines) {
        Vec3 dir{std::cos(l.angle), std::sin(l.angle), 0};
        // The line passes its point two fifths of the way along, at depth z.
        segs.push_back({{l.x - 0.4 * length * dir.x, l.y - 0.4 * length * dir.y, l.z + 0.4},
                        {l.x + 0.6 * length * dir.x, l.y + 0.6 * length * dir.y, l.z - 0.6}});
      }
      segs.push_back({{20, 3, -0.5}, {21, 6, -0.5}});
      queueToolpath(*sim, toolpathOf(tool, segs), {0.2f, 0.4f, 0.6f});
      if (length == 1e4) {
        for (int k = 0; k < 5; ++k) EXPECT_EQ(advanceStockSim(*sim, 1), 1);
      } else {
        EXPECT_EQ(advanceStockSim(*sim, -1), 5);
      }
      expectMatchesReference(*sim, *tool, heights(*sim),
                             std::string(name) + " " + std::to_string(length) + " mm");
    }
  }
  // A line of 900 m that ends, and stays, half a millimetre beyond the tool's reach of the
  // stock cuts nothing.
  StockSim sim = newStockSim({0, 0}, 24, 24, -4, 0, 240);
  restartStockSim(*sim);
  const Vec3 end{12, 24 + 3 + 0.5, -1};
  queueToolpath(
      *sim, toolpathOf(makeTool(tkEndMill, 6, 0, 0, 0), {{{end.x - 9e5, end.y + 900, -1}, end}}),
      {1, 0, 0});
  advanceStockSim(*sim, -1);
  for (float d : depths(*sim)) ASSERT_EQ(d, 1.0f);
}

TEST_F(StockSimTest, FormProfileMatchesTheReferenceWithinItsSampling) {
  int tested = 0;
  for (const ToolPtr& tool : test::builtinFormTools()) {
    if (toolUndercuts(*tool) || !hasFormProfile(*tool)) continue;
    SCOPED_TRACE(tool->name);
    ++tested;
    EXPECT_EQ(simToolKind(*tool), 5);
    // The error of the 64 samples the cut pass interpolates, measured on the tool.
    double R = toolRadius(*tool), sampling = 0;
    auto h = [&](double r) {
      double v = toolHeightAt(*tool, r);
      return std::isfinite(v) ? v : std::max(profileHeight(*tool), 0.01);
    };
    for (int k = 0; k <= 63 * 64; ++k) {
      double x = k / 64.0, r = x * R / 63;
      int i = std::clamp(static_cast<int>(x), 0, 62);
      double lin = h(i * R / 63) + (h((i + 1) * R / 63) - h(i * R / 63)) * (x - i);
      sampling = std::max(sampling, std::abs(lin - h(r)));
    }
    StockSim sim = newStockSim({0, 0}, 64, 64, -30, 0, 256);
    restartStockSim(*sim);
    std::vector<Seg> segs = {
        {{20, 20, -4}, {44, 30, -4}}, {{15, 45, -2}, {50, 40, -7}}, {{32, 10, 3}, {32, 10, -5}}};
    queueToolpath(*sim, toolpathOf(tool, segs), {1, 0, 1});
    advanceStockSim(*sim, -1);
    expectMatchesReference(*sim, *tool, heights(*sim), tool->name, 1e-3 + sampling);
  }
  EXPECT_GT(tested, 0);
}

// Oracle: the reference for undercutting tools (support/stock_reference.h), with the tool
// library's own outline. The cut pass samples each profile at 64 radii: where a profile is smooth
// the heights agree within 1e-3 mm plus the error of that sampling, measured on the tool. Where
// a profile steps (a wall: two neighbouring samples more than 20 mm a mm apart) the samples put
// the step anywhere between them, and the reach of a lower part is sampled too: a cell whose
// height lies between the references cut with the lower and with the higher of the two samples
// on each wall, and with the most and the least reaching top of the two samples about each
// radius, is right as well. Cells at the edge of a reach follow expectMatchesReference's rule.
TEST_F(StockSimTest, UndercuttingToolsFindTheirLowestPointAlongEveryMove) {
  std::mt19937_64 rng(9);
  int tested = 0;
  for (const ToolPtr& tool : test::builtinProfileTools()) {
    if (!toolUndercuts(*tool)) continue;
    SCOPED_TRACE(tool->name);
    ++tested;
    EXPECT_EQ(simToolKind(*tool), 5);
    double R = toolRadius(*tool), width = 8 * R + 8;
    // Eight cells a radius: enough to show a missed dip, few enough for the reference.
    StockSim sim = newStockSim({0, 0}, width, width, -14, 0, std::llround(width / (R / 8)));
    restartStockSim(*sim);
    test::UndercutReference u = test::undercutReference(*tool, sim->cell, sim->zTop);

    // The samples of each profile, its walls and the error of the samples between them.
    double sampling = 0;
    auto measure = [&](double radius, auto&& height,
                       std::vector<std::pair<double, double>>& walls) {
      if (!(radius > 0)) return;
      double s = radius / 63;
      for (int i = 0; i < 63; ++i) {
        double p0 = height(i * s), p1 = height((i + 1) * s);
        if (std::abs(p1 - p0) > 20 * s) {
          walls.push_back({i * s, (i + 1) * s});
          continue;
        }
        // Fine enough to find the corner where a tooth's flank leaves the core's floor.
        for (int k = 0; k <= 64; ++k)
          sampling =
              std::max(sampling, std::abs(p0 + (p1 - p0) * k / 64 - height((i + k / 64.0) * s)));
      }
    };
    measure(
        u.coreR, [&](double r) { return test::undercutCore(u, r); }, u.coreWalls);
    measure(
        u.fullR, [&](double r) { return test::undercutFull(u, r); }, u.fullWalls);
    double tolerance = 1e-3 + sampling;

    // Ramps down and up, level moves where the lower parts reach the top and below it, a plunge
    // and a lift.
    double deepest = 3;
    for (double top : u.tops) deepest = std::max(deepest, top);
    std::uniform_real_distribution<double> xy(R + 1, width - R - 1), z(-deepest - 1, 0.5),
        step(-5 * R, 5 * R);
    std::vector<Seg> segs;
    for (int n = 0; n < 6; ++n) {
      Vec3 a{xy(rng), xy(rng), z(rng)};
      Vec3 b{std::clamp(a.x + step(rng), 1.0, width - 1),
             std::clamp(a.y + step(rng), 1.0, width - 1), z(rng)};
      if (n < 2 && (a.z < b.z) == (n == 0)) std::swap(a.z, b.z);
      if (n == 2 || n == 3) b.z = a.z;
      if (n >= 4) b = {a.x, a.y, b.z};
      if (n == 4 && a.z < b.z) std::swap(a.z, b.z);
      if (n == 5 && a.z > b.z) std::swap(a.z, b.z);
      segs.push_back({a, b});
    }
    queueToolpath(*sim, toolpathOf(tool, segs), {1, 0, 1});
    advanceStockSim(*sim, -1);
    std::vector<double> got = heights(*sim);

    std::vector<test::ReferenceSegment> refSegs = cuttingSegments(*sim);
    test::ReferenceGrid g{sim->cols,     sim->rows, sim->origin.x,
                          sim->origin.y, sim->cell, std::vector<double>(got.size(), sim->zTop)};
    auto lowest = [&](const test::UndercutReference& v, double px, double py) {
      double low = sim->zTop;
      for (const test::ReferenceSegment& s : refSegs)
        low = std::min(low, test::undercutLowest(v, s, px, py));
      return std::max(low, sim->zBottom);
    };
    for (const test::ReferenceSegment& s : refSegs)
      test::forCellsNear(g, s, std::max(u.coreR, u.fullR) + g.cell,
                         [&](std::int64_t i, std::int64_t j, double px, double py) {
                           double& cell = g.z[static_cast<std::size_t>(j * g.cols + i)];
                           cell = std::min(cell, test::undercutLowest(u, s, px, py));
                         });
    int bad = 0, cut = 0;
    for (std::int64_t j = 0; j < sim->rows; ++j)
      for (std::int64_t i = 0; i < sim->cols; ++i) {
        auto k = static_cast<std::size_t>(j * sim->cols + i);
        double want = std::max(g.z[k], sim->zBottom);
        if (want < sim->zTop) ++cut;
        if (std::abs(got[k] - want) <= tolerance) continue;
        double px = sim->origin.x + (static_cast<double>(i) + 0.5) * sim->cell;
        double py = sim->origin.y + (static_cast<double>(j) + 0.5) * sim->cell;
        bool band =
            std::any_of(refSegs.begin(), refSegs.end(), [&](const test::ReferenceSegment& s) {
              double d = distanceToPath(s, px, py);
              return std::abs(d - u.coreR) <= 1e-3 || std::abs(d - u.fullR) <= 1e-3;
            });
        bool banded = false;
        for (double delta : {1e-3, -1e-3}) {
          test::UndercutReference v = u;
          v.coreR += delta;
          if (v.fullR > 0) v.fullR += delta;
          banded = banded || (band && std::abs(got[k] - lowest(v, px, py)) <= tolerance);
        }
        if (banded) continue;
        test::UndercutReference lo = u, hi = u;
        lo.bias = -1;
        hi.bias = 1;
        if (got[k] >= lowest(lo, px, py) - tolerance && got[k] <= lowest(hi, px, py) + tolerance)
          continue;
        if (++bad <= 5)
          ADD_FAILURE() << "cell " << i << ", " << j << " is " << got[k] << ", the reference "
                        << want << " (sampling " << sampling << ")";
      }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(cut, 200) << "the fixture cuts almost nothing";
  }
  EXPECT_GT(tested, 0);
}

// A plunge cuts with the whole outline: the section of a thread mill's hole shows its lowest
// tooth's V between root and crest, as the outline's lowest solid (formHeightAt) has it, where a
// plain cylinder of the crest's width would leave a flat floor.
TEST_F(StockSimTest, ThreadMillPlungeLeavesItsLowestToothInTheSection) {
  for (const ToolPtr& tool : test::builtinThreadMills()) {
    SCOPED_TRACE(tool->name);
    double R = toolRadius(*tool), width = 2 * R + 4;
    StockSim sim = newStockSim({0, 0}, width, width, -20, 0, std::llround(width / (R / 16)));
    restartStockSim(*sim);
    const double bottom = -6, cx = width / 2, cy = width / 2;
    queueToolpath(*sim, toolpathOf(tool, {{{cx, cy, 2}, {cx, cy, bottom}}}), {1, 0, 1});
    advanceStockSim(*sim, -1);
    std::vector<double> z = heights(*sim);
    // The cut pass interpolates 64 samples of the outline: a tooth's flank 60° steep moves by
    // at most tan 60° times a sample's width.
    double tolerance = std::sqrt(3.0) * R / 63 + 1e-3;
    double lowest = kInf, highest = -kInf;
    std::int64_t row = sim->rows / 2;
    for (std::int64_t i = 0; i < sim->cols; ++i) {
      double px = sim->origin.x + (static_cast<double>(i) + 0.5) * sim->cell;
      double py = sim->origin.y + (static_cast<double>(row) + 0.5) * sim->cell;
      double r = std::hypot(px - cx, py - cy);
      if (r > R - sim->cell) continue;
      double want = std::min(bottom + formHeightAt(*tool, r), sim->zTop);
      EXPECT_NEAR(z[static_cast<std::size_t>(row * sim->cols + i)], want, tolerance) << r;
      lowest = std::min(lowest, want);
      highest = std::max(highest, want);
    }
    EXPECT_GT(highest - lowest, 0.3);  // the tooth stands out of the floor
  }
}

// What a Python script prints for a JSON input given as its one argument, parsed.
nlohmann::json pythonOracle(const char* script, const nlohmann::json& input) {
  test::TempDir dir;
  const std::string code = script, text = input.dump();
  test::writeFile(dir / "oracle.py", Bytes(code.begin(), code.end()));
  test::writeFile(dir / "input.json", Bytes(text.begin(), text.end()));
  return nlohmann::json::parse(
      test::runOrFail(std::string(test::kSystemPython) + " " +
                      test::shellQuote((dir / "oracle.py").string()) + " " +
                      test::shellQuote((dir / "input.json").string())));
}

// A thread mill's plunge cuts every radius up to its crest to its lowest tooth, against the
// outline's lowest solid at each radius worked out in numpy from the profile's corners; an end
// mill of the crest's width cuts the same whole circle to the floor.
TEST_F(StockSimTest, ThreadMillPlungeCutsOutToTheCrest) {
  const ToolPtr mill = test::builtinThreadMills().front();
  const ToolPtr endMill = makeTool(tkEndMill, mill->diameter, 0, 0, 0);
  const double R = toolRadius(*mill), width = 2 * R + 1, bottom = -6;
  const double c = width / 2;
  nlohmann::json points = nlohmann::json::array();
  for (Vec2 p : toolProfile(*mill)) points.push_back({p.x, p.y});
  std::vector<double> radii;
  struct Cell {
    std::size_t index;
    double r;
  };
  std::vector<Cell> cells;
  StockSim sim = newStockSim({0, 0}, width, width, -20, 0, 512);
  for (std::int64_t j = 0; j < sim->rows; ++j)
    for (std::int64_t i = 0; i < sim->cols; ++i) {
      const double px = sim->origin.x + (static_cast<double>(i) + 0.5) * sim->cell;
      const double py = sim->origin.y + (static_cast<double>(j) + 0.5) * sim->cell;
      const double r = std::hypot(px - c, py - c);
      // The middle row, and the crest's zone all round.
      if (r > R - sim->cell / 2 || (j != sim->rows / 2 && r < R - 0.2)) continue;
      cells.push_back({static_cast<std::size_t>(j * sim->cols + i), r});
      radii.push_back(r);
    }
  // The cut pass interpolates 64 samples of the outline, R / 63 apart: a cell may read any
  // height the outline has within one sample's width of it (a flank's slope, the step up at the
  // root); the outline itself is sampled at heights a 511th of its height apart.
  const double w = R / 63, tolerance = profileHeight(*mill) / 511 + 2e-3;
  const nlohmann::json bounds = pythonOracle(R"(
import json, sys
import numpy as np
data = json.load(open(sys.argv[1]))
p = np.array([[0.0, 0.0]] + data["points"])
R, w = data["R"], data["w"]
a, b = p[:-1], p[1:]
ax, ay, bx, by = a[:, 0], a[:, 1], b[:, 0], b[:, 1]
dx = np.where(bx == ax, 1.0, bx - ax)
def lowest(r):
    # On each edge of the outline the lowest height at which it is at least r wide.
    r = r[:, None]
    cross = ay + np.clip((r - ax) / dx, 0.0, 1.0) * (by - ay)
    low = np.full(cross.shape, np.inf)
    low = np.where(ax >= r, np.minimum(low, ay), low)
    low = np.where(bx >= r, np.minimum(low, by), low)
    low = np.where((ax - r) * (bx - r) < 0, np.minimum(low, cross), low)
    return low.min(axis=1)
out = []
for r in data["radii"]:
    window = lowest(np.clip(r + w * np.linspace(-1, 1, 41), 0, R))
    out.append([float(lowest(np.array([r]))[0]), float(window.min()), float(window.max())])
print(json.dumps(out))
)",
                                             {{"points", points}, {"radii", radii}, {"R", R}, {"w", w}});
  ASSERT_EQ(bounds.size(), radii.size());
  for (const ToolPtr& tool : {mill, endMill}) {
    SCOPED_TRACE(tool->name);
    restartStockSim(*sim);
    queueToolpath(*sim, toolpathOf(tool, {{{c, c, 2}, {c, c, bottom}}}), {1, 0, 1});
    advanceStockSim(*sim, -1);
    const std::vector<double> z = heights(*sim);
    int bad = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const double got = z[cells[k].index];
      const auto at = [&](int i) {
        return tool == mill ? std::min(bottom + bounds[k][i].get<double>(), sim->zTop) : bottom;
      };
      if (got >= at(1) - tolerance && got <= at(2) + tolerance) continue;
      if (++bad <= 5)
        ADD_FAILURE() << "at radius " << cells[k].r << " of " << R << " the cut is at " << got
                      << ", the outline's " << at(0);
    }
    EXPECT_EQ(bad, 0);
  }
}

TEST_F(StockSimTest, DepthDeclarationAndKindProgramsChangeNoHeight) {
  // The cut programs compiled with the driver's declaration and without it, side by side in one
  // context (where the driver lacks the extension both forms are the same); and the programs for
  // one kind against the general one in every slot.
  std::vector<ToolPtr> tools = {makeTool(tkEndMill, 6, 0, 0, 0), makeTool(tkBallNose, 5, 0, 0, 0),
                                makeTool(tkVBit, 10, 0.4, 60, 0),
                                makeTool(tkTaperedBallNose, 6, 1, 15, 0),
                                makeTool(tkRadiusedEndMill, 8, 0, 0, 1.5)};
  for (const ToolPtr& t : test::builtinProfileTools())
    if (t->name.starts_with("Thread Mill M6") || t->name.starts_with("Keyhole") ||
        t->name.starts_with("Round-Over"))
      tools.push_back(t);
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> xy(8, 56), z(-7, 1), step(-10, 10);
  std::vector<Toolpath> paths;
  for (const ToolPtr& tool : tools) {
    std::vector<Seg> segs;
    for (int n = 0; n < 30; ++n) {
      Vec3 a{xy(rng), xy(rng), z(rng)};
      Vec3 b{a.x + step(rng), a.y + step(rng), n % 6 == 1 ? a.z : z(rng)};
      if (n % 9 == 4) b = {a.x, a.y, b.z};
      segs.push_back({a, b});
    }
    paths.push_back(toolpathOf(tool, segs));
  }
  auto run = [&](const std::string& declaration, bool shank, bool general) {
    StockSim sim = newStockSim({0, 0}, 64, 64, -10, 0, 256);
    makeCutShaders(*sim, declaration);
    if (general)
      for (GpuShader& s : sim->kindCutShaders) s = sim->cutShader;
    sim->showShank = shank;
    restartStockSim(*sim);
    for (const Toolpath& tp : paths) queueToolpath(*sim, tp, {0.2f, 0.6f, 0.4f});
    // Small batches, so later segments meet cells already cut deeper.
    while (!isSimDone(*sim)) advanceStockSim(*sim, 7);
    // Without the shank every kind's own program cut (the round-over is a plain kind 5).
    if (!shank) {
      for (const GpuShader& s : sim->kindCutShaders) EXPECT_TRUE(s);
    }
    std::vector<float> d = depths(*sim);
    std::vector<std::uint8_t> c(d.size() * 4);
    readFramebufferPixels(sim->simFramebuffer, 0, 0, sim->cols, sim->rows, c);
    return std::pair(d, c);
  };
  for (bool shank : {false, true}) {
    auto with = run(depthLayoutHeader(), shank, false);
    const std::pair<std::string, decltype(with)> others[] = {
        {"without the declaration", run("", shank, false)},
        {"by the general program", run(depthLayoutHeader(), shank, true)}};
    int cut = 0;
    for (float v : with.first) cut += v < 1.0f;
    EXPECT_GT(cut, 10000);
    for (const auto& [what, other] : others) {
      ASSERT_EQ(with.first.size(), other.first.size());
      int differ = 0;
      for (std::size_t k = 0; k < with.first.size(); ++k) {
        float a = with.first[k], b = other.first[k];
        if (std::bit_cast<std::uint32_t>(a) != std::bit_cast<std::uint32_t>(b) && ++differ <= 5)
          ADD_FAILURE() << "cell " << k % 256 << ", " << k / 256 << ": " << a << ", " << b << " "
                        << what;
      }
      EXPECT_EQ(differ, 0) << what << ", shank " << shank;
      EXPECT_EQ(with.second, other.second) << "colours " << what << ", shank " << shank;
    }
  }
}

TEST_F(StockSimTest, HelicesFollowTheTrueArcWithinTheFlatteningTolerance) {
  // The reference follows the helix in chords 1e-4 mm from it. The sim's chords lie between
  // the arc and the arc 0.01 mm (its tolerance) nearer the centre, so its cut lies between the
  // cuts along those two.
  const double kFlatten = 0.01;
  for (auto tool : {makeTool(tkEndMill, 6, 0, 0, 0), makeTool(tkBallNose, 6, 0, 0, 0)}) {
    StockSim sim = newStockSim({0, 0}, 64, 64, -8, 0, 256);
    restartStockSim(*sim);
    Toolpath tp;
    tp.tool = tool;
    tp.homeX = 42;
    tp.homeY = 32;
    tp.homeZ = -1;
    addArc(tp, {22, 32, -2}, {32, 32}, 1, 0);  // half a turn anticlockwise, down 1 mm
    addArc(tp, {42, 32, -3}, {32, 32}, 1, 0);
    queueToolpath(*sim, tp, {1, 1, 1});
    advanceStockSim(*sim, -1);
    std::vector<double> got = heights(*sim);
    auto reference = [&](double radius) {
      std::vector<test::ReferenceSegment> fine;
      const int steps = static_cast<int>(std::ceil(M_PI / std::acos(1 - 1e-4 / radius)));
      for (int k = 0; k < steps; ++k) {
        double a0 = 2 * M_PI * k / steps, a1 = 2 * M_PI * (k + 1) / steps;
        fine.push_back({32 + radius * std::cos(a0), 32 + radius * std::sin(a0),
                        -1 - 2.0 * k / steps, 32 + radius * std::cos(a1),
                        32 + radius * std::sin(a1), -1 - 2.0 * (k + 1) / steps});
      }
      test::ReferenceGrid g{sim->cols, sim->rows, 0,
                            0,         sim->cell, std::vector<double>(got.size(), sim->zTop)};
      test::referenceCut(g, *tool, toolRadius(*tool), fine);
      for (double& v : g.z) v = std::max(v, sim->zBottom);
      return g.z;
    };
    std::vector<double> exact = reference(10), inner = reference(10 - kFlatten);
    int bad = 0, cut = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
      cut += exact[k] < 0;
      if (std::abs(got[k] - exact[k]) <= 1e-3) continue;
      double lo = std::min(exact[k], inner[k]), hi = std::max(exact[k], inner[k]);
      if (got[k] >= lo - 1e-3 && got[k] <= hi + 1e-3) continue;
      if (++bad <= 5)
        ADD_FAILURE() << "cell " << k % 256 << ", " << k / 256 << ": " << got[k] << ", between "
                      << lo << " and " << hi;
    }
    EXPECT_EQ(bad, 0) << "tool kind " << int{tool->kind};
    EXPECT_GT(cut, 5000);
  }
}

TEST_F(StockSimTest, MachinistsCases) {
  struct Case {
    const char* name;
    std::shared_ptr<Tool> tool;
    Seg seg;
    Vec2 at;
    double want;
  };
  // Cell centres lie on (i + 0.5) / 4 mm.
  const Case cases[] = {
      {"flat plunge, 3 mm from the axis",
       makeTool(tkEndMill, 6, 0, 0, 0),
       {{10.125, 10.125, 5}, {10.125, 10.125, -2}},
       {13.125, 10.125},
       -2},
      {"ball 2 mm beside the path",
       makeTool(tkBallNose, 6, 0, 0, 0),
       {{4, 20.125, 0}, {30, 20.125, 0}},
       {15.125, 22.125},
       3 - std::sqrt(5.0)},
      {"vee 0.4 mm beside the path",
       makeTool(tkVBit, 10, 0, 90, 0),
       {{4, 20.525, -1}, {30, 20.525, -1}},
       {15.125, 20.125},
       -0.6},
      {"above the top",
       makeTool(tkEndMill, 6, 0, 0, 0),
       {{4, 20, 1.5}, {30, 20, 1.2}},
       {15.125, 20.125},
       1},
  };
  for (const Case& c : cases) {
    StockSim sim = newStockSim({0, 0}, 40, 40, -5, 1, 160);
    restartStockSim(*sim);
    queueToolpath(*sim, toolpathOf(c.tool, {c.seg}), {1, 1, 1});
    advanceStockSim(*sim, -1);
    std::vector<double> z = heights(*sim);
    auto i = static_cast<std::int64_t>(c.at.x * 4), j = static_cast<std::int64_t>(c.at.y * 4);
    EXPECT_NEAR(z[static_cast<std::size_t>(j * sim->cols + i)], c.want, 1e-4) << c.name;
  }
  // A flat pocket in a raster leaves exactly its depth inside and 1.0 beyond every reach.
  StockSim sim = newStockSim({0, 0}, 40, 40, -5, 1, 160);
  restartStockSim(*sim);
  std::vector<Seg> raster;
  for (double y = 10; y <= 30; y += 2) raster.push_back({{10, y, -2.5}, {30, y, -2.5}});
  queueToolpath(*sim, toolpathOf(makeTool(tkEndMill, 6, 0, 0, 0), raster), {1, 0, 0});
  advanceStockSim(*sim, -1);
  std::vector<float> d = depths(*sim);
  int inside = 0;
  for (std::int64_t j = 0; j < sim->rows; ++j)
    for (std::int64_t i = 0; i < sim->cols; ++i) {
      double x = (i + 0.5) / 4, y = (j + 0.5) / 4;
      float v = d[static_cast<std::size_t>(j * sim->cols + i)];
      if (x >= 10 && x <= 30 && y >= 8 && y <= 32) {
        ++inside;
        EXPECT_NEAR(-5 + v * 6.0, -2.5, 2e-6) << i << ", " << j;
      }
      if (x < 6.9 || x > 33.1 || y < 6.9 || y > 33.1) {
        EXPECT_EQ(v, 1.0f) << i << ", " << j;
      }
    }
  EXPECT_GT(inside, 5000);
}

TEST_F(StockSimTest, HeightsDoNotDependOnOrderOrBatches) {
  auto tool = makeTool(tkBallNose, 5, 0, 0, 0);
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> xy(5, 45), z(-4, 0);
  std::vector<Seg> segs;
  for (int n = 0; n < 40; ++n)
    segs.push_back({{xy(rng), xy(rng), z(rng)}, {xy(rng), xy(rng), z(rng)}});
  std::vector<Seg> reversed(segs.rbegin(), segs.rend());
  auto run = [&](const std::vector<Seg>& s, std::int64_t perCall) {
    StockSim sim = newStockSim({0, 0}, 50, 50, -6, 0, 200);
    restartStockSim(*sim);
    queueToolpath(*sim, toolpathOf(tool, s), {0, 1, 0});
    std::int64_t total = 0;
    while (!isSimDone(*sim)) total += advanceStockSim(*sim, perCall);
    EXPECT_EQ(total, 40);
    EXPECT_EQ(simProgress(*sim), 1.0);
    return depths(*sim);
  };
  std::vector<float> all = run(segs, -1);
  EXPECT_EQ(run(segs, 1), all);
  EXPECT_EQ(run(segs, 7), all);
  EXPECT_EQ(run(reversed, 3), all);
}

TEST_F(StockSimTest, DamagedToolsAndMovesCutNothingWrong) {
  StockSim sim = newStockSim({0, 0}, 40, 40, -5, 0, 160);
  restartStockSim(*sim);
  // A tip that is not a number makes every height NaN: nothing may drop to the bottom.
  auto vee = makeTool(tkVBit, 6, kNaN, 90, 0);
  queueToolpath(*sim, toolpathOf(vee, {{{5, 5, -1}, {30, 30, -1}}}), {1, 0, 0});
  advanceStockSim(*sim, -1);
  for (float d : depths(*sim)) ASSERT_EQ(d, 1.0f);

  // A move to a point that is not a number queues nothing and leaves the tool where it was.
  Toolpath tp;
  tp.tool = makeTool(tkEndMill, 4, 0, 0, 0);
  tp.homeX = 10;
  tp.homeY = 10;
  tp.homeZ = 5;
  addFeed(tp, 10, 10, -1, 0);
  // Not a number; infinite as float32; beyond the largest coordinate the queue takes.
  addFeed(tp, kNaN, 12, -1, 0);
  addFeed(tp, 1e39, 12, -1, 0);
  addFeed(tp, 10, -2e6, -1, 0);
  addFeed(tp, 20, 10, -1, 0);
  std::vector<QueuedMove> q = queueToolpathMoves(*sim, tp, {0, 0, 1});
  ASSERT_EQ(q.size(), 5u);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(q[static_cast<std::size_t>(k)].segment, -1) << k;
  ASSERT_GE(q[4].segment, 0);
  EXPECT_EQ(segmentStart(*sim, q[4].segment).x, 10);
  EXPECT_EQ(segmentStart(*sim, q[4].segment).z, -1);
  advanceStockSim(*sim, -1);
  std::vector<double> z = heights(*sim);
  EXPECT_NEAR(z[static_cast<std::size_t>(40 * 160 + 60)], -1, 1e-5);  // (15.125, 10.125)
}

TEST_F(StockSimTest, ManySegmentsMarkTilesAndTheCheckpointInterval) {
  StockSim sim = newStockSim({0, 0}, 300, 40, -5, 0, 1200);  // 1200 x 160 cells
  sim->noCheckpoints = true;  // one batch: checkpoint boundaries would split it
  restartStockSim(*sim);
  std::vector<Seg> segs;
  for (int n = 0; n < 2000; ++n) {
    double x = 2 + (n % 100) * 0.5;
    segs.push_back({{x, 5, -1}, {x + 0.5, 5, -1}});
  }
  queueToolpath(*sim, toolpathOf(makeTool(tkEndMill, 2, 0, 0, 0), segs), {1, 1, 0});
  std::fill(sim->surface->dirtyTiles.begin(), sim->surface->dirtyTiles.end(), CellRect{});
  std::uint64_t before = sim->surface->generation;
  advanceStockSim(*sim, -1);
  // The segments span x 2 ... 52.5 mm, cells 0 ... about 215: tiles 0 and 1 of row 0.
  EXPECT_EQ(sim->surface->generation, before + 2);
  EXPECT_EQ(sim->surface->dirtyTiles[0], (CellRect{0, 0, 127, 127}));
  EXPECT_FALSE(sim->dirtyTilesPending);
  EXPECT_EQ(sim->checkpointInterval, 0);

  StockSim small = newStockSim({0, 0}, 40, 40, -5, 0, 160);
  restartStockSim(*small);
  small->maxCheckpoints = 2;
  std::vector<Seg> hundred(segs.begin(), segs.begin() + 100);
  queueToolpath(*small, toolpathOf(makeTool(tkEndMill, 2, 0, 0, 0), hundred), {1, 1, 0});
  EXPECT_EQ(advanceStockSim(*small, 50), 50);
  EXPECT_EQ(small->checkpointInterval, 34);
  EXPECT_EQ(advanceStockSim(*small, -1), 50);
  EXPECT_EQ(advanceStockSim(*small, -1), 0);
  EXPECT_EQ(advanceStockSim(*small, 0), 0);
}

// Bytes the process holds allocated: the address sanitizer's count when it runs (its freed
// memory waits in quarantine, so the resident size says little), else glibc's.
std::size_t heapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

TEST_F(StockSimTest, OneShotPlaybackBoundsTheDriversQueue) {
  // 100,000 moves of 0.15 mm drawn in one call. Unless the simulation waits for the GPU now and
  // then, llvmpipe holds all of their work, 65 MB here and about 1 GB for a million moves.
  StockSim sim = newStockSim({0, 0}, 40, 40, -5, 0, 160);
  sim->noCheckpoints = true;
  restartStockSim(*sim);
  Toolpath tp;
  tp.tool = makeTool(tkBallNose, 3, 0, 0, 0);
  tp.homeX = 2;
  tp.homeY = 2;
  tp.homeZ = -1;
  for (int k = 0; k < 100000; ++k) {
    int row = k / 200, step = row % 2 ? 199 - k % 200 : k % 200;
    addFeed(tp, 2 + 0.15 * step, 2 + 0.072 * row, -1 - 0.5 * std::sin(k * 0.01), 0);
  }
  queueToolpath(*sim, tp, {0.3f, 0.6f, 0.9f});
  advanceStockSim(*sim, 1);  // uploads the segments and makes the program
  restartStockSim(*sim);
  gpuFinish();
  const std::size_t before = heapBytesInUse();
  EXPECT_EQ(advanceStockSim(*sim, -1), 100000);
  const std::size_t after = heapBytesInUse();
  const std::size_t grown = after > before ? after - before : 0;
  EXPECT_LT(grown, std::size_t{20} << 20) << "the heap grew by " << (grown >> 20) << " MB";
}

TEST_F(StockSimTest, PatchMatchesItsWindowOfTheWholeStock) {
  StockSim sim = newStockSim({-10, -10}, 60, 60, -6, 0, 240);  // 0.25 mm cells
  restartStockSim(*sim);
  std::vector<Seg> segs = {{{0, 0, -2}, {30, 20, -3}}, {{5, 25, -1}, {40, 5, -4}}};
  queueToolpath(*sim, toolpathOf(makeTool(tkBallNose, 6, 0, 0, 0), segs), {1, 0, 0});
  StockSim patch = newStockSimPatch(*sim, {5, 2.5}, 80, 60, 0.25);
  advanceStockSim(*sim, -1);
  advanceStockSim(*patch, -1);
  std::vector<double> whole = heights(*sim), part = heights(*patch);
  for (std::int64_t j = 0; j < 60; ++j)
    for (std::int64_t i = 0; i < 80; ++i)
      ASSERT_NEAR(part[static_cast<std::size_t>(j * 80 + i)],
                  whole[static_cast<std::size_t>((j + 50) * 240 + i + 60)], 1e-4)
          << i << ", " << j;
}

}  // namespace
}  // namespace torlen
