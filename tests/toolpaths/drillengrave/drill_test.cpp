// Drill: holes read back through LinuxCNC's rs274 and checked against pecks worked out in
// Python from the parameters; hole places and order; the cut-order pass leaves the pecks alone.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/polygon/polygon.h"
#include "support/error_text.h"
#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "toolpaths/cutorder/cutorder.h"
#include "toolpaths/drillengrave/drillengrave.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

CutSetup drillSetup(double safeZ = 5) {
  CutSetup s;
  s.safeZ = safeZ;
  s.homeX = -20;
  s.homeY = -10;
  s.homeZ = 20;
  return s;
}

// A vertex starting a segment of the kind.
Vertex vert(Vec2 p, SegKind kind = skLine, double bulge = 0) {
  Vertex v;
  v.p = p;
  v.kind = kind;
  v.bulge = bulge;
  return v;
}

Path pointPath(Vec2 p) {
  Path path;
  path.verts.push_back(vert(p));
  return path;
}

// The motions of each hole from a hole's list of "kind z" pairs: F feed, T traverse, D dwell.
constexpr const char* kPeckScript = R"(
import sys, math
for line in open(sys.argv[1]):
    top, start, cut, peck, gap, dwell, safe = [float(v) for v in line.split()]
    zt, zb = top - start, top - cut
    g = gap if gap > 0 else 0.0
    out = ['T %.4f' % (zt + g)] if zt + g < safe - 1e-9 else []
    if peck > 0 and peck < cut - start:
        k = 1
        while True:
            b = max(zt - k * peck, zb)
            out.append('F %.4f' % b)
            if b <= zb + 1e-9: break
            out += ['T %.4f' % (zt + g), 'T %.4f' % (b + min(g, 0.5))]
            k += 1
    else:
        out.append('F %.4f' % zb)
    if dwell > 0: out.append('D %.4f' % dwell)
    out.append('T %.4f' % safe)
    print(' '.join(out))
)";

struct PeckCase {
  const char* what;
  DrillParams params;
};

// What rs274 reports for one hole, from the traverse to its place at safe Z to the traverse back
// up, in the oracle's form.
std::vector<std::string> holeMotions(const test::Rs274Result& rs) {
  std::vector<std::string> holes;
  std::string current;
  double x = kNaN, y = kNaN;
  // The first motion is the writer's own rapid to home.
  for (std::size_t i = 1; i < rs.moves.size(); ++i) {
    const test::CanonMove& m = rs.moves[i];
    char item[64];
    if (m.kind == test::CanonKind::dwell) {
      std::snprintf(item, sizeof item, "D %.4f", m.seconds);
    } else {
      if (m.x != x || m.y != y) {  // the rapid to the next hole
        if (!current.empty()) holes.push_back(current);
        current.clear();
        x = m.x;
        y = m.y;
        continue;
      }
      std::snprintf(item, sizeof item, "%c %.4f", m.kind == test::CanonKind::feed ? 'F' : 'T',
                    m.z + 0.0);
    }
    current += (current.empty() ? "" : " ") + std::string(item);
  }
  if (!current.empty()) holes.push_back(current);
  return holes;
}

TEST(Drill, PecksRetractsAndDwellMatchAnIndependentReading) {
  const std::vector<PeckCase> cases = {
      {"peck at least the hole's depth", {0, 10, 10, 1, 0}},
      {"peck deeper than the hole", {0, 10, 25, 1, 1}},
      {"retract gap 0.2", {0, 10, 3, 0.2, 0}},
      {"default retract gap", {0, 10, 3, 1, 2}},
      {"start depth and a peck that does not divide", {2, 9, 2.5, 1, 0.5}},
      {"retract gap 0", {0, 6, 2, 0, 0}},
      {"negative retract gap", {0, 6, 2, -3, 1}},
      {"retract gap not a number", {1, 6, 2, kNaN, 0}},
      {"no pecking", {0, 4, 0, 1, 0}},
      {"negative dwell", {0, 4, 1.5, 1, -2}},
  };
  const std::vector<Path> paths = {pointPath({10, 0}), pointPath({30, 5})};
  std::string input;
  std::vector<std::string> got;
  for (const PeckCase& c : cases) {
    ToolpathPtr tp = calcDrill(paths, test::endMill(3), c.params, drillSetup(), "D");
    test::Rs274Result rs = test::runRs274(test::movesToNgc(*tp, {}));
    ASSERT_EQ(rs.exitCode, 0) << c.what << ": " << rs.output.substr(0, 300);
    std::vector<std::string> holes = holeMotions(rs);
    ASSERT_EQ(holes.size(), 2u) << c.what;
    EXPECT_EQ(holes[0], holes[1]) << c.what;
    got.push_back(holes[0]);
    std::ostringstream line;
    line.precision(17);
    line << 0.0 << ' ' << c.params.startDepth << ' ' << c.params.cutDepth << ' '
         << c.params.peckDepth << ' ' << c.params.retractGap << ' ' << c.params.dwell << ' ' << 5.0
         << '\n';
    input += line.str();
  }
  std::istringstream expected(test::runPythonOracle(kPeckScript, input));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string want;
    std::getline(expected, want);
    EXPECT_EQ(got[i], want) << cases[i].what;
  }
}

TEST(Drill, HolesAtBoundsCentresAndFirstPointsNearestFirst) {
  // A C shape whose arc bulges past its end points: the centre of its bounds lies outside it.
  Path c;
  c.closed = true;
  c.verts = {vert({0, 0}),  vert({20, 0}, skArc, 1), vert({20, 4}),  vert({4, 4}),
             vert({4, 16}), vert({20, 16}),          vert({20, 20}), vert({0, 20}, skArc, 0.5)};
  Path open;
  open.verts = {vert({5, 5}), vert({25, 40})};
  Path arcRing;
  arcRing.closed = true;
  arcRing.verts = {vert({60, 0}, skArc, 1.0), vert({70, 0}, skArc, 0.4)};
  std::vector<Path> paths = {c, open, pointPath({-5, 3}), Path{}, arcRing, pointPath({5, 5})};
  ToolpathPtr tp = calcDrill(paths, test::endMill(3), defaultDrillParams(), drillSetup(), "D");
  // Places from a dense flattening, order by a greedy walk from home written here.
  std::vector<Vec2> want;
  for (const Path& p : paths) {
    if (p.verts.empty()) continue;
    if (!p.closed) {
      want.push_back(p.verts[0].p);
      continue;
    }
    Rect r = polylinesBounds(std::vector<Polyline>{flattenPath(p, 1e-6)});
    want.push_back({(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2});
  }
  std::vector<Vec2> order;
  std::vector<bool> used(want.size(), false);
  Vec2 at{-20, -10};
  for (std::size_t step = 0; step < want.size(); ++step) {
    int best = -1;
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (used[i]) continue;
      if (best < 0 || lengthSquared(want[i] - at) < lengthSquared(want[best] - at))
        best = static_cast<int>(i);
    }
    used[best] = true;
    order.push_back(at = want[best]);
  }
  std::vector<Vec2> got;
  for (const Move& m : tp->moves) {
    if (m.kind == mkPlunge) got.push_back({m.x, m.y});
  }
  ASSERT_EQ(got.size(), order.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, order[i].x, 1e-4) << i;
    EXPECT_NEAR(got[i].y, order[i].y, 1e-4) << i;
  }
  // The C's centre of bounds lies in its opening, outside it.
  EXPECT_NEAR(want[0].x, 8.5, 1e-6);
  EXPECT_NEAR(want[0].y, 10, 1e-6);
  EXPECT_FALSE(pointInPolygon(flattenPath(c, 0.01), want[0]));
  EXPECT_GT(tp->seconds, 0);
}

TEST(Drill, RefusedSettingsAndNothingToDrill) {
  const std::vector<Path> paths = {pointPath({1, 1})};
  struct Bad {
    DrillParams params;
    CutSetup setup;
    const char* message;
  };
  CutSetup low = drillSetup(0);
  const std::vector<Bad> bad = {
      {{0, kNaN, 1, 1, 0}, drillSetup(), "Cut depth is not a finite number"},
      {{0, kInf, 1, 1, 0}, drillSetup(), "Cut depth is not a finite number"},
      {{-kInf, 5, 1, 1, 0}, drillSetup(), "Start depth is not a finite number"},
      {{0, 10, 1e-9, 1, 0}, drillSetup(), "Peck depth: more than 10000 pecks in one hole"},
      {{0, 10, 1, 1, 0}, low, "Safe Z must lie above the material surface"},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(
        test::valueErrorOf([&] { calcDrill(paths, test::endMill(3), b.params, b.setup, "D"); }),
        b.message);
  }
  // Exactly 10000 pecks are allowed.
  ToolpathPtr many = calcDrill(paths, test::endMill(3), {0, 625, 0.0625, 1, 0}, drillSetup(), "D");
  std::size_t plunges = 0;
  for (const Move& m : many->moves) plunges += m.kind == mkPlunge;
  EXPECT_EQ(plunges, 10000u);

  ToolpathPtr none = calcDrill(std::vector<Path>{Path{}}, test::endMill(3), defaultDrillParams(),
                               drillSetup(), "D");
  EXPECT_TRUE(none->moves.empty());
  EXPECT_EQ(none->seconds, 0);
  EXPECT_EQ(none->opKind, "Drill");
}

// Per hole in machine order: its place, and its vertical moves below safe Z as "kind z dwell".
std::vector<std::string> holeSignature(const Toolpath& tp) {
  std::vector<std::string> out;
  Vec3 at = toolpathHome(tp);
  for (const Move& m : tp.moves) {
    char text[96];
    if (std::abs(m.x - at.x) > 1e-9 || std::abs(m.y - at.y) > 1e-9) {
      std::snprintf(text, sizeof text, "at %.6f %.6f", m.x, m.y);
      out.push_back(text);
    } else if (m.kind != mkRapid || m.z > at.z + 1e-9) {
      std::snprintf(text, sizeof text, "%d %.6f %.3f", m.kind, m.z, m.dwell);
      out.push_back(text);
    }
    at = moveEnd(m);
  }
  return out;
}

TEST(Drill, CutOrderPassKeepsOrderPecksRetractsAndDwell) {
  std::vector<Path> paths;
  for (int i = 0; i < 6; ++i) paths.push_back(pointPath({i * 7.0, (i % 2) * 9.0}));
  // The second retract reaches the safe height, where the pass would otherwise link at depth.
  for (double gap : {1.0, 5.0}) {
    ToolpathPtr tp = calcDrill(paths, test::endMill(3), {0, 8, 2, gap, 1.5}, drillSetup(), "D");
    EXPECT_TRUE(tp->keepReversals);
    std::vector<std::string> before = holeSignature(*tp);
    optimizeCutOrder(*tp, defaultCutOrderOptions(), 0);
    EXPECT_EQ(holeSignature(*tp), before) << "retract gap " << gap;
  }
}

// Every hole, the first included, is reached at safe Z and entered by a rapid down to the
// height its pecks retract to; the drilling feed starts there, before and after the cut-order
// pass.
TEST(Drill, EveryHoleIsEnteredFromTheRetractHeight) {
  std::vector<Path> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(pointPath({i * 9.0, (i % 2) * 5.0}));
  for (bool ordered : {false, true}) {
    ToolpathPtr tp = calcDrill(paths, test::endMill(3), {1, 8, 2, 0.5, 0}, drillSetup(), "D");
    if (ordered) optimizeCutOrder(*tp, defaultCutOrderOptions(), 0);
    int holes = 0;
    Vec3 at{-20, -10, 20};
    for (std::size_t i = 0; i < tp->moves.size(); ++i) {
      const Move& m = tp->moves[i];
      bool newHole = std::abs(m.x - at.x) > 1e-9 || std::abs(m.y - at.y) > 1e-9;
      if (newHole) {
        SCOPED_TRACE("hole " + std::to_string(holes) + (ordered ? " after the cut order" : ""));
        ++holes;
        EXPECT_EQ(m.kind, mkRapid);
        EXPECT_NEAR(m.z, 5, 1e-9);  // across at safe Z
        ASSERT_LT(i + 2, tp->moves.size());
        EXPECT_EQ(tp->moves[i + 1].kind, mkRapid);
        EXPECT_NEAR(tp->moves[i + 1].z, -1 + 0.5, 1e-9);  // top - start depth + retract gap
        EXPECT_EQ(tp->moves[i + 2].kind, mkPlunge);
      }
      at = moveEnd(m);
    }
    EXPECT_EQ(holes, 4);
  }
}

}  // namespace
}  // namespace torlen
