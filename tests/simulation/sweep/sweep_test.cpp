// Oracles: numpy matches every directed edge of the mesh with its reverse (sweep_oracle.py),
// admesh reads the exported STL, finds nothing to mend and measures its volume, and shapely
// measures the swept volume slice by slice as the union of the outline's revolutions along the
// path.
#include "simulation/sweep/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/constants.h"
#include "base/errors.h"
#include "simulation/sweep/sweep_steps.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"
#include "tools/toolfile/toolfile.h"

namespace torlen {
namespace {

// Radius 5 from the tip to height 3 and 2 above it, open only from 3 up: a T-slot's blade.
ProfileSamples tSlotSamples() {
  // Sample 300 lies on the boundary: z = 3 gets outer 5 from the first test and inner 2 from the
  // second, so it still undercuts and the blade's top lands at 3. The 1e-9 margins keep that
  // choice independent of how i * 0.01 rounds.
  ProfileSamples p;
  p.height = 5.11;  // samples 0.01 apart
  for (int i = 0; i < 512; ++i) {
    double z = i * 0.01;
    p.outer.push_back(z <= 3 + 1e-9 ? 5 : 2);
    p.inner.push_back(z < 3 - 1e-9 ? 0 : 2);
  }
  p.maxDepth = 5;
  return p;
}

// Open everywhere but at the given samples.
ProfileSamples samplesUndercutAt(std::vector<int> at) {
  // Equal radii mean open, so an inner radius of 1 under an outer of 3 is an undercut 2 deep. The
  // entries of at index the samples directly and must lie in 0 to 511.
  ProfileSamples p;
  p.height = 5.11;
  p.outer.assign(512, 3);
  p.inner.assign(512, 3);
  for (int i : at) p.inner[static_cast<std::size_t>(i)] = 1;
  p.maxDepth = at.empty() ? 0 : 2;
  return p;
}

std::vector<ToolSegment> polylineSegments(const std::vector<Vec3>& points) {
  // Each segment is a move of its own, numbered from 0, so n points give n - 1 moves. Fewer than
  // two points give an empty path.
  std::vector<ToolSegment> out;
  for (std::size_t i = 1; i < points.size(); ++i)
    out.push_back({points[i - 1], points[i], static_cast<std::int64_t>(i - 1)});
  return out;
}

// Two segments of the given lengths meeting at the origin, the second turned left by turn.
std::vector<ToolSegment> turnSegments(double turnDegrees, double length) {
  double a = turnDegrees * kPi / 180;
  return polylineSegments(
      {{-length, 0, 0}, {0, 0, 0}, {length * std::cos(a), length * std::sin(a), 0}});
}

bool zeroNormal(const SweepVertex& v) {
  // Exact zeros mark a wall's vertices; the joint test counts them to tell walls from a mitre.
  return v.normal[0] == 0 && v.normal[1] == 0 && v.normal[2] == 0;
}

TEST(SweepOutline, CasesOfTheUndercutRange) {
  // Each edge owns both its end vertices, so three edges give six, and (5, 0) appears twice: once
  // with the floor's normal, once with the outer edge's.
  SweepOutline slot = undercutOutline(tSlotSamples());
  ASSERT_EQ(slot.edges.size(), 3u);
  std::vector<std::pair<double, double>> corners;
  for (const SweepOutlineVertex& v : slot.vertices) corners.push_back({v.r, v.z});
  EXPECT_EQ(corners, (std::vector<std::pair<double, double>>{
                         {0, 0}, {5, 0}, {5, 0}, {5, 3}, {5, 3}, {0, 3}}));
  EXPECT_EQ(slot.vertices[0].nz, -1);  // floor down, outer edge out, roof up
  EXPECT_EQ(slot.vertices[2].nr, 1);
  EXPECT_EQ(slot.vertices[5].nz, 1);
  EXPECT_EQ(slot.bottomZ, 0);
  EXPECT_EQ(slot.topZ, 3);
  EXPECT_EQ(slot.maxRadius, 5);

  // The range runs from the first undercut sample to the last, so {100, 200} spans 1.00 to 2.00
  // although the samples between are open. A lone sample has no height and takes in a neighbour;
  // 511 has none above it.
  struct Case {
    std::vector<int> at;
    std::size_t edges;
    double bottomZ, topZ;
  } cases[] = {
      {{}, 0, 0, 0},           // nothing undercuts
      {{100}, 3, 1.00, 1.01},  // one sample widens upwards
      {{511}, 3, 5.10, 5.11},  // ... or downwards at the top
      {{100, 200}, 3, 1.00, 2.00},
  };
  for (const Case& c : cases) {
    SweepOutline o = undercutOutline(samplesUndercutAt(c.at));
    ASSERT_EQ(o.edges.size(), c.edges) << c.at.size();
    if (c.edges == 0) continue;
    EXPECT_NEAR(o.bottomZ, c.bottomZ, 1e-12);
    EXPECT_NEAR(o.topZ, c.topZ, 1e-12);
  }
}

TEST(UndercutSweep, CapsJointsAndBreaks) {
  ProfileSamples slot = tSlotSamples();
  UndercutSweep one = buildUndercutSweep(slot, polylineSegments({{0, 0, 0}, {10, 0, 0}}), 1);
  EXPECT_EQ(one.hasEndCap, std::vector<bool>{true});
  // A segment's body indices come before its cap's, and the cutter's own triangles follow the last
  // cap, so a prefix of the index buffer is the sweep up to some point.
  EXPECT_LT(one.bodyEnd[0], one.capEnd[0]);
  EXPECT_EQ(one.cutterFirst, one.capEnd[0]);
  EXPECT_GT(one.cutterCount, 0);
  std::size_t ring = one.outline.vertices.size();

  // Nearly straight: the rings are shared, two rings more than one segment.
  UndercutSweep straight = buildUndercutSweep(slot, turnSegments(0.0005 * 180 / kPi, 10), 2);
  // The second segment adds only the two rings at its far end, since those at the joint serve both
  // segments.
  EXPECT_EQ(straight.vertices.size(), one.vertices.size() + 2 * ring);

  // 10°: one ring a side at E, stretched by 1 / cos 5°.
  UndercutSweep ten = buildUndercutSweep(slot, turnSegments(10, 10), 2);
  double farthest = 0;
  for (const SweepVertex& v : ten.vertices)
    if (v.seg == 0) farthest = std::max(farthest, std::hypot(double{v.pos[0]}, double{v.pos[1]}));
  // The mitre lies on the bisector, 5° from each segment's normal, so a point 5 out moves to 5 /
  // cos 5° = 5.019.
  EXPECT_NEAR(farthest, 5 / std::cos(5 * kPi / 180), 1e-5);
  EXPECT_EQ(ten.vertices.size(), straight.vertices.size());

  // 30°: a fan of two steps outside (one ring between the two end rings), a mitre inside when
  // it fits, else walls closed against the axis; 90° always closes.
  struct Case {
    double turn, length;
    // Of the 3 + 4 rings at 30°, two belong to the fan and five to the closed inner side. At 90°
    // six steps of 15° need four fan rings more, which gives 3 + 4 + 4.
    std::size_t extraRings;  // past the nearly straight path
    bool walls;
  } cases[] = {{30, 10, 2, false}, {30, 2, 3 + 4, true}, {90, 10, 3 + 4 + 4, true}};
  for (const Case& c : cases) {
    UndercutSweep s = buildUndercutSweep(slot, turnSegments(c.turn, c.length), 2);
    std::size_t walls = 0;
    for (const SweepVertex& v : s.vertices) walls += zeroNormal(v);
    EXPECT_EQ(walls > 0, c.walls) << c.turn << " " << c.length;
    EXPECT_EQ(s.vertices.size(), straight.vertices.size() + c.extraRings * ring)
        << c.turn << " " << c.length;
  }

  // The gaps lie on either side of 1e-6: 0.001 is a break and gives segment 0 its own cap, while
  // 0.0000005 is joined as if the ends met. The last segment is capped either way.
  for (double gap : {0.001, 0.0000005}) {
    std::vector<ToolSegment> broken = polylineSegments({{0, 0, 0}, {10, 0, 0}});
    broken.push_back({{10 + gap, 0, 0}, {20, 0, 0}, 1});
    UndercutSweep s = buildUndercutSweep(slot, broken, 2);
    EXPECT_EQ(s.hasEndCap, (std::vector<bool>{gap > 1e-6, true})) << gap;
  }
}

TEST(UndercutSweep, NothingToSweepAndNegativeMoveCounts) {
  std::vector<ToolSegment> path = polylineSegments({{0, 0, 0}, {10, 0, 0}});
  // One profile has samples but no undercut, the other is default-constructed. The mesh is empty
  // for both, yet segmentsThroughMove still holds one entry a move.
  for (const ProfileSamples& p : {samplesUndercutAt({}), ProfileSamples{}}) {
    UndercutSweep s = buildUndercutSweep(p, path, 3);
    EXPECT_TRUE(s.vertices.empty() && s.indices.empty() && s.segments.empty());
    EXPECT_EQ(s.segmentsThroughMove, (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_FALSE(s.tooLarge);
  }
  EXPECT_TRUE(buildUndercutSweep(tSlotSamples(), {}, 2).indices.empty());
  EXPECT_THROW(buildUndercutSweep(tSlotSamples(), path, -1), ValueError);
}

TEST(UndercutSweep, RefusesASweepPastTheBufferLimit) {
  std::vector<Vec3> zigzag;
  // x grows by 4 while y alternates between 0 and 4, so the path turns 90° at each inner point and
  // the mesh holds many joints.
  for (int i = 0; i < 40; ++i) zigzag.push_back({i * 4.0, (i % 2) * 4.0, 0});
  std::vector<ToolSegment> path = polylineSegments(zigzag);
  UndercutSweep whole = buildUndercutSweep(tSlotSamples(), path, 39);
  // The limit is in bytes and applies to each buffer, so the larger buffer is the smallest limit
  // the whole mesh meets. One byte less must refuse it, which pins the comparison as inclusive.
  auto limit = static_cast<std::int64_t>(
      std::max(whole.vertices.size() * sizeof(SweepVertex), whole.indices.size() * 4));
  EXPECT_FALSE(buildUndercutSweep(tSlotSamples(), path, 39, limit).tooLarge);

  UndercutSweep refused = buildUndercutSweep(tSlotSamples(), path, 39, limit - 1);
  EXPECT_TRUE(refused.tooLarge);
  EXPECT_TRUE(refused.vertices.empty() && refused.indices.empty() && refused.segments.empty());
  EXPECT_EQ(refused.segmentsThroughMove, std::vector<std::int64_t>(39, 0));
  EXPECT_EQ(sweepCutAt(refused, 10, true, {0, 0, 0}).indexLimit, 0);
}

TEST(UndercutSweep, StepsOrientTrianglesAndDropDegenerateOnes) {
  UndercutSweep s;
  s.outline = undercutOutline(tSlotSamples());
  // Vertex 3 repeats vertex 0's position under another index, so triangle 0, 1, 3 has no area
  // although its indices differ.
  for (Vec3 p : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 0}}) {
    SweepVertex v{};
    v.pos[0] = static_cast<float>(p.x), v.pos[1] = static_cast<float>(p.y);
    s.vertices.push_back(v);
  }
  // The last argument is the side to face. 0, 1, 2 runs anticlockwise seen from +z, so (0, 0, 1)
  // keeps the order and (0, 0, -1) swaps the last two. A zero direction decides nothing and the
  // order stays as given.
  addOrientedTriangle(s, 0, 1, 2, {0, 0, 1});
  addOrientedTriangle(s, 0, 1, 2, {0, 0, -1});
  addOrientedTriangle(s, 0, 1, 2, {0, 0, 0});
  addOrientedTriangle(s, 0, 1, 3, {0, 0, 1});  // 0 and 3 are one point
  EXPECT_EQ(s.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 1, 0, 1, 2}));

  // A ring on the right of a cutter heading along +x, pushed out by 2.
  std::int64_t ring = addOutlineRing(s, {1, 2, 3}, {0, -1}, 2, -1, 7);
  const SweepVertex& corner = s.vertices[static_cast<std::size_t>(ring + 3)];  // (5, 3)
  EXPECT_EQ(std::vector<float>(corner.pos, corner.pos + 3), (std::vector<float>{1, -8, 6}));
  EXPECT_EQ(std::vector<float>(corner.normal, corner.normal + 3), (std::vector<float>{0, -1, 0}));
  EXPECT_EQ(std::vector<float>(corner.local, corner.local + 3), (std::vector<float>{-5, 0, 3}));
  EXPECT_EQ(corner.seg, 7);
}

struct CutCase {
  const char* name;
  std::int64_t movesDone;
  bool underWay;
  Vec3 cutter;
  std::int64_t indexLimit;  // -1: bodyEnd[step], -2: capEnd[step]
  double cutStep;
  bool showCutter;
  int step;
};

TEST(SweepCutAt, PlaybackPositions) {
  // Move 0 a straight piece, move 1 two pieces round a corner, move 2 a rapid, move 3 a piece
  // that starts away from move 1's end.
  std::vector<ToolSegment> path = {{{0, 0, 0}, {10, 0, 0}, 0},
                                   {{10, 0, 0}, {10, 10, 0}, 1},
                                   {{10, 10, 0}, {0, 10, 0}, 1},
                                   {{0, 20, 0}, {10, 20, 0}, 3}};
  UndercutSweep s = buildUndercutSweep(tSlotSamples(), path, 4);
  // The counts are cumulative, so the rapid repeats 3, and move 1 owns the pieces from 1 up to but
  // not including 3. Piece 2 is capped because piece 3 starts 10 away from its end.
  EXPECT_EQ(s.segmentsThroughMove, (std::vector<std::int64_t>{1, 3, 3, 4}));
  EXPECT_EQ(s.hasEndCap, (std::vector<bool>{false, false, true, true}));
  // movesDone includes the move under way, so 2 with underWay set means somewhere on move 1. (9,
  // 1) is 1 away from pieces 0 and 1 alike; piece 1 is the answer because piece 0 belongs to move
  // 0.
  CutCase cases[] = {
      {"nothing started", 0, true, {0, 0, 0}, 0, 1e12, false, 0},
      {"halfway along the first", 1, true, {5, 0, 0}, -1, 0, true, 0},
      {"first done, no cap", 1, false, {0, 0, 0}, -1, 0, true, 0},
      {"at its end while under way", 1, true, {10, 0, 0}, -1, 0, true, 0},
      {"equidistant: the earlier", 2, true, {9, 1, 0}, -1, 1, true, 1},
      {"the second piece", 2, true, {6, 10.5, 0}, -1, 2, true, 2},
      {"its end, capped", 2, true, {0, 10, 0}, -2, 1e12, false, 2},
      {"during the rapid", 3, true, {0, 15, 0}, -2, 1e12, false, 2},
      {"past the move count", 9, false, {0, 0, 0}, -2, 1e12, false, 3},
  };
  for (const CutCase& c : cases) {
    SweepCut cut = sweepCutAt(s, c.movesDone, c.underWay, c.cutter);
    auto at = static_cast<std::size_t>(c.step);
    // The offsets depend on how many triangles the joints take, so the table only names which end
    // it wants and the number comes from the built sweep.
    std::int64_t want = c.indexLimit == -1   ? s.bodyEnd[at]
                        : c.indexLimit == -2 ? s.capEnd[at]
                                             : c.indexLimit;
    EXPECT_EQ(cut.indexLimit, want) << c.name;
    EXPECT_EQ(cut.cutStep, c.cutStep) << c.name;
    EXPECT_EQ(cut.showCutter, c.showCutter) << c.name;
  }
  // The cutter is projected onto the nearest piece: x = 10.2 falls back to 10 and y stays 5. Left
  // is the heading turned 90° anticlockwise.
  SweepCut half = sweepCutAt(s, 2, true, {10.2, 5, 0});
  EXPECT_EQ(half.cutPos, (Vec3{10, 5, 0}));
  EXPECT_EQ(half.cutFwd, (Vec3{0, 1, 0}));
  EXPECT_EQ(half.cutLeft, (Vec3{-1, 0, 0}));
}

// Oracle: sweep_cut_oracle.py walks the same rules in numpy for seeded cutter positions along
// a path of several pieces a move, with breaks, a rapid and equidistant pieces.
TEST(SweepCutAt, SeededPositionsAgainstNumpy) {
  // The draws may differ between standard libraries without harm, because the script gets the path
  // and the positions as text and works from those.
  std::mt19937 random(14);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<ToolSegment> path;
  Vec3 at{0, 0, -3};
  for (std::int64_t move = 0; move < 30; ++move) {
    if (move % 7 == 3) continue;                   // a rapid: no pieces
    // The jump is far wider than the joining gap, so the piece before it gets an end cap. Move 24
    // fits both tests, but the continue comes first and it makes no jump.
    if (move % 5 == 4) at = at + Vec3{0.5, 2, 0};  // a break
    int pieces = 1 + static_cast<int>(move % 3);
    for (int k = 0; k < pieces; ++k) {
      Vec3 next = at + Vec3{unit(random) * 6 - 3, unit(random) * 6 - 3, unit(random) - 0.5};
      path.push_back({at, next, move});
      at = next;
    }
  }
  // Out and back along one line: the cutter is equally near both pieces.
  path.push_back({at, at + Vec3{4, 0, 0}, 30});
  path.push_back({at + Vec3{4, 0, 0}, at, 30});
  UndercutSweep s = buildUndercutSweep(tSlotSamples(), path, 32);

  std::string text;
  char line[512];
  for (std::size_t j = 0; j < s.segments.size(); ++j) {
    const ToolSegment& g = s.segments[j];
    // 17 significant digits bring a double back exactly. Limits and steps are compared for
    // equality, so a tie between two pieces has to be a tie in the script too.
    std::snprintf(line, sizeof line, "seg %.17g %.17g %.17g %.17g %.17g %.17g %lld %lld %d\n",
                  g.start.x, g.start.y, g.start.z, g.end.x, g.end.y, g.end.z,
                  static_cast<long long>(s.bodyEnd[j]), static_cast<long long>(s.capEnd[j]),
                  s.hasEndCap[j] ? 1 : 0);
    text += line;
  }
  text += "through";
  for (std::int64_t n : s.segmentsThroughMove) text += " " + std::to_string(n);
  text += "\n";
  struct Query {
    std::int64_t movesDone;
    bool underWay;
    Vec3 cutter;
  };
  // The first query is 0.5 from both the outward and the return piece, the second comes before the
  // first move is done, and the third counts past the sweep's 32 moves.
  std::vector<Query> queries = {{31, true, at + Vec3{1, 0.5, 0}}, {0, true, at}, {40, false, at}};
  for (int k = 0; k < 200; ++k) {
    const ToolSegment& g = path[static_cast<std::size_t>(random() % path.size())];
    // Every fourth query aims at a piece's end, where the answer can change from body to cap; the
    // shift of up to 0.5 in x and y then puts it beside or beyond that end.
    double t = k % 4 == 0 ? 1 : unit(random);
    Vec3 near = g.start + (g.end - g.start) * t + Vec3{unit(random) - 0.5, unit(random) - 0.5, 0};
    queries.push_back({g.move + 1, k % 5 != 0, near});
  }
  for (const Query& q : queries) {
    std::snprintf(line, sizeof line, "query %lld %d %.17g %.17g %.17g\n",
                  static_cast<long long>(q.movesDone), q.underWay ? 1 : 0, q.cutter.x, q.cutter.y,
                  q.cutter.z);
    text += line;
  }
  test::TempDir dir;
  test::writeFile(dir / "cuts.txt", test::bytesOf(text));
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  std::string script =
      std::string(source ? source : ".") + "/tests/simulation/sweep/sweep_cut_oracle.py";
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote(script) + " " +
                                         test::shellQuote((dir / "cuts.txt").string())));
  for (const Query& q : queries) {
    SweepCut got = sweepCutAt(s, q.movesDone, q.underWay, q.cutter);
    std::int64_t limit = -1;
    double step = 0;
    int show = 0;
    // Position, left and heading, three numbers each, in the order of have below.
    double v[9] = {};
    ASSERT_TRUE(out >> limit >> step >> show);
    for (double& x : v) out >> x;
    std::string what = "moves " + std::to_string(q.movesDone);
    EXPECT_EQ(got.indexLimit, limit) << what;
    EXPECT_EQ(got.cutStep, step) << what;
    EXPECT_EQ(got.showCutter, show == 1) << what;
    Vec3 want[3] = {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}};
    Vec3 have[3] = {got.cutPos, got.cutLeft, got.cutFwd};
    for (int k = 0; k < 3; ++k) EXPECT_LT(length(have[k] - want[k]), 1e-12) << what << " " << k;
  }
}

// Oracle cases: one mesh each, with the outline and the path when the path lies in one plane
// and nothing in it overlaps (the swept volume is then the mesh's volume).
struct SweepOracleCase {
  std::string name;
  UndercutSweep sweep;
  bool planar;
};

void writeSweepMesh(const std::filesystem::path& file, const UndercutSweep& s) {
  std::ofstream out(file, std::ios::binary);
  // Two 64-bit counts, then both arrays as raw memory, so the script depends on SweepVertex's
  // layout. Stopping at cutterFirst leaves out the cutter's triangles.
  std::int64_t counts[2] = {static_cast<std::int64_t>(s.vertices.size()), s.cutterFirst};
  out.write(reinterpret_cast<const char*>(counts), sizeof counts);
  out.write(reinterpret_cast<const char*>(s.vertices.data()),
            static_cast<std::streamsize>(s.vertices.size() * sizeof(SweepVertex)));
  out.write(reinterpret_cast<const char*>(s.indices.data()),
            static_cast<std::streamsize>(s.cutterFirst * 4));
}

void writeSweepPath(const std::filesystem::path& file, const UndercutSweep& s) {
  std::ofstream out(file);
  out.precision(17);
  // Vertices come in pairs, one pair an edge, so every second one is an edge's start: (0, 0), (5,
  // 0), (5, 3) for the slot. The last vertex, (0, 3), ends the chain.
  for (std::size_t k = 0; k < s.outline.vertices.size(); k += 2)
    out << s.outline.vertices[k].r << " " << s.outline.vertices[k].z << "\n";
  out << s.outline.vertices.back().r << " " << s.outline.vertices.back().z << "\n";
  for (std::size_t j = 0; j < s.segments.size(); ++j) {
    // A capped predecessor means the path breaks here, so a new piece begins with its start point.
    // Otherwise the start is the end already written.
    if (j == 0 || s.hasEndCap[j - 1])
      out << "piece\n" << s.segments[j].start.x << " " << s.segments[j].start.y << "\n";
    out << s.segments[j].end.x << " " << s.segments[j].end.y << "\n";
  }
}

// Binary STL of the mesh without the cutter's half.
void writeSweepStl(const std::filesystem::path& file, const UndercutSweep& s) {
  std::ofstream out(file, std::ios::binary);
  char header[80] = {};
  out.write(header, 80);
  auto facets = static_cast<std::uint32_t>(s.cutterFirst / 3);
  out.write(reinterpret_cast<const char*>(&facets), 4);
  for (std::int64_t t = 0; t < s.cutterFirst; t += 3) {
    // A facet is 50 bytes: a normal, left zero here, three corners from float 3 on, and a two-byte
    // attribute.
    float record[12] = {};
    for (int k = 0; k < 3; ++k)
      std::memcpy(record + 3 + 3 * k, s.vertices[s.indices[static_cast<std::size_t>(t + k)]].pos,
                  12);
    out.write(reinterpret_cast<const char*>(record), 48);
    out.write("\0\0", 2);
  }
}

// The number after "label :" in admesh's report.
double admeshNumber(const std::string& report, const std::string& label) {
  std::size_t at = report.find(label);
  // NaN equals nothing, not even itself, so a label missing from the report fails the comparison
  // with 0 instead of passing it.
  if (at == std::string::npos) return kNaN;
  at = report.find(':', at);
  if (at == std::string::npos) return kNaN;
  return std::strtod(report.c_str() + at + 1, nullptr);
}

TEST(UndercutSweep, ClosedAndOutwardAgainstNumpyAdmeshAndShapely) {
  std::vector<ToolPtr> forms = builtinFormTools();
  std::vector<ToolPtr> mills = builtinThreadMills();
  std::vector<ToolPtr> tools = {forms[0], forms[1], forms[2], mills[0], mills[3]};
  std::vector<SweepOracleCase> cases;
  for (const ToolPtr& tool : tools) {
    ProfileSamples p = profileSamples(tool.get());
    ASSERT_GT(p.maxDepth, 0) << tool->name;
    auto add = [&](const std::string& what, std::vector<ToolSegment> path, bool planar) {
      // The move count comes from the last segment, so the path must not be empty.
      cases.push_back(
          {tool->name + ", " + what, buildUndercutSweep(p, path, path.back().move + 1), planar});
    };
    add("one segment", polylineSegments({{0, 0, -5}, {30, 10, -5}}), true);
    for (double turn : {0.0005 * 180 / kPi, 10.0, 30.0})
      add(std::to_string(turn) + "°", turnSegments(turn, 60), true);
    add("90°", turnSegments(90, 60), false);  // the inner halves overlap in the corner
    for (double gap : {0.001, 0.0000005}) {
      std::vector<ToolSegment> broken = polylineSegments({{0, 0, 0}, {40, 0, 0}});
      broken.push_back({{40 + gap, 0, 0}, {40 + gap, 40, 0}, 1});
      add("gap " + std::to_string(gap), broken, false);
    }
    // A helix of eight pieces a turn, climbing one pitch.
    std::vector<Vec3> helix;
    // 16 pieces make two turns, and z climbs from -10 to -8.4, which is 0.8 a turn.
    for (int k = 0; k <= 16; ++k)
      helix.push_back({10 * std::cos(k * kPi / 8), 10 * std::sin(k * kPi / 8), -10 + k * 0.1});
    add("helix", polylineSegments(helix), false);
  }
  std::mt19937 random(60);
  std::uniform_real_distribution<double> coordinate(-30, 30);
  for (int k = 0; k < 100; ++k) {
    std::vector<Vec3> points;
    int count = 2 + k % 5;
    // Such a path may cross itself, so its volume is not compared, only its closedness. z is
    // scaled down to within 1.5 of zero.
    for (int i = 0; i < count; ++i)
      points.push_back({coordinate(random), coordinate(random), coordinate(random) * 0.05});
    ProfileSamples p = profileSamples(tools[static_cast<std::size_t>(k) % tools.size()].get());
    std::vector<ToolSegment> path = polylineSegments(points);
    cases.push_back({"random " + std::to_string(k), buildUndercutSweep(p, path, count - 1), false});
  }

  test::TempDir dir;
  std::string list;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string stem = (dir / ("case" + std::to_string(i))).string();
    writeSweepMesh(stem + ".bin", cases[i].sweep);
    list += stem + ".bin";
    // A second name on the line gives the script an outline and path to measure; without it only
    // the mesh is checked.
    if (cases[i].planar) {
      writeSweepPath(stem + ".txt", cases[i].sweep);
      list += " " + stem + ".txt";
    }
    list += "\n";
  }
  test::writeFile(dir / "cases.txt", test::bytesOf(list));
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  std::string script =
      std::string(source ? source : ".") + "/tests/simulation/sweep/sweep_oracle.py";
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote(script) + " " +
                                         test::shellQuote((dir / "cases.txt").string())));
  for (const SweepOracleCase& c : cases) {
    long unmatched = -1, faces = 0;
    std::string volumeText;
    // The volume is read as text and converted only for planar cases, so the other lines need not
    // hold a number there.
    ASSERT_TRUE(out >> unmatched >> faces >> volumeText) << c.name;
    EXPECT_EQ(unmatched, 0) << c.name;
    EXPECT_EQ(faces * 3, c.sweep.cutterFirst) << c.name;
    if (!c.planar) continue;
    std::filesystem::path stl = dir / "sweep.stl";
    writeSweepStl(stl, c.sweep);
    std::string report = test::runOrFail("admesh " + test::shellQuote(stl.string()));
    double volume = admeshNumber(report, "Volume");
    double want = std::stod(volumeText);
    EXPECT_NEAR(volume, want, 0.01 * want) << c.name;
    EXPECT_EQ(admeshNumber(report, "Facets with 1 disconnected edge"), 0) << c.name;
    EXPECT_EQ(admeshNumber(report, "Facets with 2 disconnected edges"), 0) << c.name;
    EXPECT_EQ(admeshNumber(report, "Facets with 3 disconnected edges"), 0) << c.name;
    // What admesh would mend: nothing.
    for (const char* mend :
         {"Edges fixed", "Facets removed", "Facets added", "Facets reversed", "Backwards edges"})
      EXPECT_EQ(admeshNumber(report, mend), 0) << c.name << ": " << mend;
  }
}

}  // namespace
}  // namespace torlen
