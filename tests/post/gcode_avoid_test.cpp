// G-code output with avoid areas: approaches and the way home routed round them, read back by
// rs274 and every traverse tested by shapely against the grown areas; jobs that would still send
// a rapid through an area are refused.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "post/gcode_output.h"
#include "post/post_fixtures.h"
#include "support/error_text.h"
#include "support/rs274.h"
#include "toolpaths/avoid/avoid_fixtures.h"
#include "toolpaths/drillengrave/drillengrave.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

using test::builtInPost;
using test::makeTool;
using test::valueErrorOf;

OutputJob clampJob() {
  OutputJob job;
  job.fileName = "job.torlen";
  job.width = 300, job.height = 200, job.thickness = 18;
  job.homeX = 0, job.homeY = 0, job.homeZ = 20, job.safeZ = 5;
  // A tall clamp between home and the work, and a low screw to pass over.
  job.avoidAreas.push_back({{test::rectRing(20, -10, 30, 40)}, 2, false});
  job.avoidAreas.push_back({{test::circleRing({60, 5}, 3)}, 1, true});
  return job;
}

// A square cut at one depth, entered from safe Z as the operations do.
// A vertex starting a segment of the kind.
Vertex vert(Vec2 p, SegKind kind = skLine, double bulge = 0) {
  Vertex v;
  v.p = p;
  v.kind = kind;
  v.bulge = bulge;
  return v;
}

ToolpathPtr squareCut(std::string name, ToolPtr tool, double x, double y) {
  ToolpathPtr tp = newToolpath(std::move(name), "Profile", std::move(tool));
  tp->homeZ = 20;
  addRapid(*tp, 0, 0, 20);
  addRapid(*tp, x, y, 20);
  addRapid(*tp, x, y, 5);
  addPlunge(*tp, x, y, -2, 0);
  for (Vec2 d : {Vec2{8, 0}, Vec2{8, 8}, Vec2{0, 8}, Vec2{0, 0}})
    addFeed(*tp, x + d.x, y + d.y, -2, 0);
  addRapid(*tp, x, y, 5);
  return tp;
}

// Our go-around and pass-over rings, then "L x0 y0 z0 x1 y1 z1" per traverse; prints per leg
// 1 when it meets no go-around ring's interior shrunk by 1e-4, nor a pass-over one below Z 5.
constexpr const char* kLegScript = R"(
import sys
around, over, legs = [], [], []
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == 'G': around.append(ring_of(w[1:]))
    elif w[0] == 'O': over.append(ring_of(w[1:]))
    else: legs.append([float(v) for v in w[1:]])
ga = prep(region(around).buffer(-1e-4))
go = prep(region(over).buffer(-1e-4))
for l in legs:
    a, b = (l[0], l[1]), (l[3], l[4])
    g = Point(a) if a == b else LineString([a, b])
    bad = ga.intersects(g) or (min(l[2], l[5]) < 5 - 1e-9 and go.intersects(g))
    print(0 if bad else 1)
)";

TEST(GcodeAvoid, ApproachesAndTheWayHomeGoRoundTheAreas) {
  OutputJob job = clampJob();
  ToolPtr tool = makeTool(1, "6 mm", 6);
  // The first cut lies behind the clamp, the second past the screw, which the rapid to it crosses
  // at safe Z.
  std::vector<ToolpathPtr> tps = {squareCut("Behind", tool, 45, 10), squareCut("Far", tool, 80, 0)};
  GcodeOutput out = generateMapped(builtInPost("Grbl_mm.pp"), tps, job, "", {});
  test::Rs274Result rs = test::runRs274(out.text);
  ASSERT_EQ(rs.exitCode, 0) << rs.output.substr(0, 400);
  AvoidModel model = buildAvoidModel(job.avoidAreas, 3);
  std::string input;
  for (const Polyline& r : model.aroundSet.polygons) input += test::ringLine("G", r);
  for (const Polyline& r : model.overSet.polygons) input += test::ringLine("O", r);
  int legs = 0;
  Vec3 at{0, 0, 20};  // rs274 starts at the origin; the header rises to home Z first
  bool started = false;
  for (const test::CanonMove& m : rs.moves) {
    Vec3 end{m.x, m.y, m.z};
    if (m.kind == test::CanonKind::traverse && started) {
      std::ostringstream line;
      line.precision(17);
      line << "L " << at.x << ' ' << at.y << ' ' << at.z << ' ' << end.x << ' ' << end.y << ' '
           << end.z << '\n';
      input += line.str();
      ++legs;
    }
    if (m.kind != test::CanonKind::dwell) at = end, started = true;
  }
  std::istringstream verdicts(
      test::runPythonOracle(std::string(test::kRegionPython) + kLegScript, input));
  for (int i = 0; i < legs; ++i) {
    int ok = -1;
    verdicts >> ok;
    EXPECT_EQ(ok, 1) << "traverse " << i;
  }
  // The clamp makes the approach and the way home longer than straight lines.
  std::size_t rapids = 0;
  for (const test::CanonMove& m : rs.moves) rapids += m.kind == test::CanonKind::traverse;
  EXPECT_GT(rapids, 12u);
  // Routed rapids belong to their toolpath's segment; the way home to none.
  std::vector<std::string> lines = test::textLines(out.text);
  ASSERT_EQ(out.segments.size(), 2u);
  auto cornerLine = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i <= to; ++i) {
      if (lines[i].rfind("G0", 0) == 0 && lines[i].find("Y-") != std::string::npos) return true;
      if (lines[i].rfind("G0", 0) == 0 && lines[i].find("Y42") != std::string::npos) return true;
      if (lines[i].rfind("G0", 0) == 0 && lines[i].find("Y45") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(cornerLine(out.segments[0].firstLine, out.segments[0].lastLine));
  EXPECT_TRUE(
      cornerLine(out.segments[1].lastLine + 1, static_cast<std::int64_t>(lines.size()) - 1));
  // Without areas the straight program comes back.
  OutputJob plain = clampJob();
  plain.avoidAreas.clear();
  std::string straight = generateGcode(builtInPost("Grbl_mm.pp"), tps, plain, "", {});
  EXPECT_LT(test::textLines(straight).size(), lines.size());
}

TEST(GcodeAvoid, JobsThatWouldStillCrossAnAreaAreRefused) {
  ToolPtr tool = makeTool(1, "6 mm", 6);
  PostPtr grbl = builtInPost("Grbl_mm.pp");
  // The cut starts inside the clamp's reach.
  EXPECT_EQ(valueErrorOf([&] {
              generateMapped(grbl, {squareCut("Inside", tool, 24, 0)}, clampJob(), "", {});
            }),
            "toolpath 'Inside': the tool starts or ends inside an avoid area, so a rapid move "
            "can't go around it. Move the home position, or the area.");
  // Home inside the clamp.
  OutputJob homeInside = clampJob();
  homeInside.homeX = 25;
  homeInside.homeY = 0;
  ToolpathPtr cut = squareCut("Cut", tool, 45, 10);
  cut->moves.erase(cut->moves.begin());
  EXPECT_EQ(valueErrorOf([&] { generateMapped(grbl, {cut}, homeInside, "", {}); }),
            "toolpath 'Cut': the tool starts or ends inside an avoid area, so a rapid move can't "
            "go around it. Move the home position, or the area.");
  // A rapid after the first cut, made before the clamp was drawn, crosses it.
  ToolpathPtr old = squareCut("Old", tool, 0, 50);
  addRapid(*old, 45, 10, 5);
  addPlunge(*old, 45, 10, -1, 0);
  addRapid(*old, 45, 10, 5);
  EXPECT_EQ(valueErrorOf([&] { generateMapped(grbl, {old}, clampJob(), "", {}); }),
            "toolpath 'Old': a rapid move crosses an avoid area; calculate the toolpath again");
  // A low rapid over the pass-over screw.
  ToolpathPtr lowOver = squareCut("Low", tool, 45, 10);
  addRapid(*lowOver, 45, 5, 1);
  addRapid(*lowOver, 75, 5, 1);
  EXPECT_EQ(valueErrorOf([&] { generateMapped(grbl, {lowOver}, clampJob(), "", {}); }),
            "toolpath 'Low': a rapid move crosses an avoid area; calculate the toolpath again");
  // The way home has no way out: the last cut ends in a frame's hole.
  OutputJob frame = clampJob();
  Polyline hole = test::rectRing(100, 100, 140, 140);
  std::reverse(hole.begin(), hole.end());
  frame.avoidAreas = {{{test::rectRing(90, 90, 150, 150), hole}, 0, false}};
  ToolpathPtr inHole = newToolpath("Hole", "Profile", tool);
  addRapid(*inHole, 120, 120, 20);
  addPlunge(*inHole, 120, 120, -1, 0);
  addRapid(*inHole, 120, 120, 5);
  frame.homeX = 0;
  EXPECT_EQ(valueErrorOf([&] { generateMapped(grbl, {inHole}, frame, "", {}); }),
            "toolpath 'Hole': the tool starts or ends inside an avoid area, so a rapid move can't "
            "go around it. Move the home position, or the area.");
  // Work and home both in the hole: nothing to refuse.
  OutputJob homeInHole = frame;
  homeInHole.homeX = 120, homeInHole.homeY = 110;
  ToolpathPtr holeCut = squareCut("HoleCut", tool, 110, 110);
  holeCut->moves.erase(holeCut->moves.begin(), holeCut->moves.begin() + 2);
  EXPECT_EQ(valueErrorOf([&] { generateMapped(grbl, {holeCut}, homeInHole, "", {}); }), "no error");

  // The way home: a toolpath that leaves the tool in the hole while home lies outside, with the
  // approach allowed because the toolpath starts with a cut.
  ToolpathPtr startsCutting = newToolpath("Stays", "Profile", tool);
  addFeed(*startsCutting, 0, 0, -1, 0);
  addFeed(*startsCutting, 120, 120, -1, 0);
  addRapid(*startsCutting, 120, 120, 5);
  EXPECT_EQ(valueErrorOf([&] { generateMapped(grbl, {startsCutting}, frame, "", {}); }),
            "the move back home can't go around an avoid area: the tool or the home position is "
            "inside one. Move the home position, or the area.");
}

TEST(GcodeAvoid, ManualChangeParkAndProbeTrackTheTool) {
  PostPtr grbl = builtInPost("Grbl_mm.pp");
  ToolpathPtr a = squareCut("A", makeTool(1, "6 mm", 6), 45, 10);
  ToolpathPtr b = squareCut("B", makeTool(2, "3 mm", 3), 45, 20);
  OutputOptions park;
  park.toolChangeMode = tcmManualPause;
  park.toolChangePark = true;
  park.toolChangeX = 0, park.toolChangeY = 0, park.toolChangeZ = 30;
  // The park position lies across the clamp from the first cut.
  EXPECT_EQ(valueErrorOf([&] {
              generateMapped(grbl, {a, b}, clampJob(), "", park);
            }),
            "toolpath 'A': the MANUAL_TOOLCHANGE block moves the tool straight through an avoid "
            "area. Move the position it goes to, or the area.");
  park.toolChangeX = 45, park.toolChangeY = -30;
  GcodeOutput out = generateMapped(grbl, {a, b}, clampJob(), "", park);
  EXPECT_EQ(test::runRs274(out.text, {1, 2}).exitCode, 0);
  // After a probe at the change, the tool's Z is unknown: nothing writes the marker.
  OutputOptions probe;
  probe.toolChangeMode = tcmManualPause;
  probe.probe.probeAtChanges = true;
  probe.probe.probeX = probe.probe.probeY = probe.probe.probeZ = true;
  probe.probe.plateThickness = 10;
  OutputJob job = clampJob();
  job.avoidAreas.pop_back();
  std::string text = generateGcode(grbl, {a, b}, job, "", probe);
  EXPECT_EQ(text.find("-1000000000"), std::string::npos);
  EXPECT_EQ(text.find("e+"), std::string::npos);
}

// Drill and Engrave through the grbl post: rs274's motion equals the moves, dwells included.
TEST(GcodeAvoid, DrillAndEngraveReadBackAsTheirMoves) {
  CutSetup s;
  s.safeZ = 5, s.homeX = 0, s.homeY = 0, s.homeZ = 20;
  ToolPtr tool = makeTool(1, "3 mm", 3);
  std::vector<Path> holes = {pathFromPoints(std::vector<Vec2>{{10, 10}}, false),
                             pathFromPoints(std::vector<Vec2>{{30, 5}}, false)};
  DrillParams p = defaultDrillParams();
  p.peckDepth = 3;
  p.dwell = 0.5;
  Path circle;
  circle.closed = true;
  circle.verts = {vert({50, 0}, skArc, 1), vert({60, 0}, skArc, 1)};
  std::vector<Path> lines = {circle, pathFromPoints(std::vector<Vec2>{{70, 0}, {80, 10}}, false)};
  std::vector<ToolpathPtr> tps = {calcDrill(holes, tool, p, s, "D"),
                                  calcEngrave(lines, tool, 0.5, s, "E")};
  OutputJob job;
  job.homeZ = 20;
  GcodeOutput out = generateMapped(builtInPost("Grbl_mm.pp"), tps, job, "", {});
  test::Rs274Result rs = test::runRs274(out.text);
  ASSERT_EQ(rs.exitCode, 0) << rs.output.substr(0, 300);
  std::vector<Move> want;
  for (const ToolpathPtr& tp : tps) want.insert(want.end(), tp->moves.begin(), tp->moves.end());
  // The canonical lines of the toolpaths: from the first that reaches the first move's end.
  std::size_t k = 0;
  while (k < rs.moves.size() && !(std::abs(rs.moves[k].x - want[0].x) < 1e-4 &&
                                  std::abs(rs.moves[k].y - want[0].y) < 1e-4 &&
                                  std::abs(rs.moves[k].z - want[0].z) < 1e-4))
    ++k;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Move& m = want[i];
    // The approach from the header ends where the first rapid does, which then moves nowhere.
    if (i > 0 && m.kind == mkRapid && std::abs(m.x - want[i - 1].x) < 1e-9 &&
        std::abs(m.y - want[i - 1].y) < 1e-9 && std::abs(m.z - want[i - 1].z) < 1e-9)
      continue;
    ASSERT_LT(k, rs.moves.size());
    const test::CanonMove& c = rs.moves[k++];
    EXPECT_NEAR(c.x, m.x, 1e-3);
    EXPECT_NEAR(c.y, m.y, 1e-3);
    EXPECT_NEAR(c.z, m.z, 1e-3);
    test::CanonKind kind = m.kind == mkRapid                         ? test::CanonKind::traverse
                           : m.kind == mkArcCW || m.kind == mkArcCCW ? test::CanonKind::arc
                                                                     : test::CanonKind::feed;
    EXPECT_EQ(c.kind, kind);
    if (m.dwell > 0) {
      ASSERT_LT(k, rs.moves.size());
      EXPECT_EQ(rs.moves[k].kind, test::CanonKind::dwell);
      EXPECT_NEAR(rs.moves[k++].seconds, m.dwell, 1e-6);
    }
  }
}

}  // namespace
}  // namespace torlen
