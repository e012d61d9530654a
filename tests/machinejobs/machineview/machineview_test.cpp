/*
 * Tests of what the machine view draws and of the position logic behind it, with the controller
 * state written by hand instead of coming from a connected peer. Tests that build vertex batches
 * run in the GPU fixture, while the path search and marker tests are plain ones. The batch tests
 * call the builders repeatedly on one app state and read its build counters, so the order of calls
 * matters: each expected count includes the builds before it. The nearest-segment search is
 * compared both with fixed cases and with a slow search written here, on the same inputs.
 */
#include "machinejobs/machineview/machineview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "document/stock.h"
#include "gpu/gl/gl_fixture.h"
#include "machinejobs/machinejobs_rig.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::MachineRig;
using test::settleJogs;
using test::standIdleAt;

// The batches are made on the GPU.
class MachineViewGl : public test::GlTest {};

// Grows an empty box over the vertices, so an empty list gives back the empty box. The explicit
// double converts each coordinate to the box's type, because std::min and std::max need both
// arguments to be of one type.
Box3 vertexBox(const std::vector<LineVertex>& vertices) {
  Box3 b = emptyBox3();
  for (const LineVertex& v : vertices) {
    b.minX = std::min<double>(b.minX, v.x), b.maxX = std::max<double>(b.maxX, v.x);
    b.minY = std::min<double>(b.minY, v.y), b.maxY = std::max<double>(b.maxY, v.y);
    b.minZ = std::min<double>(b.minZ, v.z), b.maxZ = std::max<double>(b.maxZ, v.z);
  }
  return b;
}
Box3 vertexBox(const std::vector<MeshVertex>& vertices) {
  Box3 b = emptyBox3();
  for (const MeshVertex& v : vertices) {
    b.minX = std::min<double>(b.minX, v.x), b.maxX = std::max<double>(b.maxX, v.x);
    b.minY = std::min<double>(b.minY, v.y), b.maxY = std::max<double>(b.maxY, v.y);
    b.minZ = std::min<double>(b.minZ, v.z), b.maxZ = std::max<double>(b.maxZ, v.z);
  }
  return b;
}

TEST_F(MachineViewGl, EnvelopeAndBedFollowTheWorkOffsetOnly) {
  MachineRig rig;
  AppState& app = rig.app;
  // The expected box is machine travel minus work offset. With axes running downward from 0, X
  // covers -800 to 0, and taking away -700 gives -100 to 700. Y gives -760 + 700 = -60 up to 700,
  // and Z gives -100 + 50 = -50 up to 50.
  standIdleAt(app, {-10, -10, -10}, {-700, -700, -50});
  const LineBatch envelope = envelopeLines(app);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->vertices.size(), 24u);  // twelve edges
  const Box3 e = vertexBox(envelope->vertices);
  EXPECT_EQ(e.minX, -100);
  EXPECT_EQ(e.maxX, 700);
  EXPECT_EQ(e.minY, -60);
  EXPECT_EQ(e.maxY, 700);
  EXPECT_EQ(e.minZ, -50);
  EXPECT_EQ(e.maxZ, 50);
  const MeshBatch bed = bedMesh(app);
  ASSERT_TRUE(bed);
  const Box3 b = vertexBox(bed->vertices);
  // The bed's top lies 0.05 below the underside of the stock, so the two faces do not coincide,
  // and the slab reaches 18 further down. In X and Y it covers the same area as the envelope.
  const double top = stockBottomZ(app.doc->job) - 0.05;
  EXPECT_EQ(b.minX, -100);
  EXPECT_EQ(b.maxX, 700);
  EXPECT_EQ(b.minY, -60);
  EXPECT_EQ(b.maxY, 700);
  EXPECT_NEAR(b.maxZ, top, 1e-5);
  EXPECT_NEAR(b.minZ, top - 18, 1e-5);
  EXPECT_EQ(bed->indices.size(), 36u);  // one box: six quads

  // Moving the machine rebuilds nothing; a new work offset rebuilds each batch once.
  for (double x : {-20.0, -30.0, -40.0}) {
    // Only the machine X changes here. The work position changes with it, so a cache keyed on
    // either position would rebuild and push the counters past 1.
    standIdleAt(app, {x, -10, -10}, {-700, -700, -50});
    envelopeLines(app);
    bedMesh(app);
  }
  EXPECT_EQ(app.machine.envelopeBuilds, 1);
  EXPECT_EQ(app.machine.bedBuilds, 1);
  for (int frame = 0; frame < 3; ++frame) {
    // The offset differs from the one before only in the first of these three frames, so each
    // counter rises by one and not by three. The new left edge is -800 + 600 = -200.
    standIdleAt(app, {-40, -10, -10}, {-600, -600, -80});
    envelopeLines(app);
    bedMesh(app);
  }
  EXPECT_EQ(app.machine.envelopeBuilds, 2);
  EXPECT_EQ(app.machine.bedBuilds, 2);
  EXPECT_EQ(vertexBox(app.machine.envelopeBatch->vertices).minX, -200);

  // No travel: neither is drawn.
  app.machine.controllerSettings = {{22, "1"}};
  // Replacing the settings drops the axis lengths 130 to 132. Both calls must then return an empty
  // batch, even though earlier calls have already built one for this state.
  EXPECT_FALSE(envelopeLines(app));
  EXPECT_FALSE(bedMesh(app));
}

// Three moves give six vertices, two for each line, with the first line starting at the toolpath's
// home point. Vertices 0 and 1 therefore belong to the rapid, and vertex 2 opens the first feed
// move, which takes the toolpath's own colour.
TEST_F(MachineViewGl, JobPathLinesColourRapidsRed) {
  MachineRig rig;
  AppState& app = rig.app;
  ToolpathPtr toolpath = newToolpath("Cut", "Profile", newTool("Six", tkEndMill, 6));
  toolpath->color = {1, 0, 0.5f};
  toolpath->homeX = 0, toolpath->homeY = 0, toolpath->homeZ = 5;
  toolpath->moves = {{mkRapid, 10, 0, 5}, {mkFeed, 10, 0, -1}, {mkFeed, 20, 0, -1}};
  app.machine.machineJob.toolpaths = {toolpath};
  app.machine.machineJob.program = {"G0 X10", "G1 Z-1", "G1 X20"};
  const LineBatch lines = jobPathLines(app);
  ASSERT_EQ(lines->vertices.size(), 6u);
  // Red sits in the lowest byte and alpha in the highest. The shifts bind tighter than the bitwise
  // or, so no brackets are needed.
  EXPECT_EQ(lines->vertices[0].colour, 230u | 60u << 8 | 60u << 16 | 120u << 24);
  EXPECT_EQ(lines->vertices[2].colour, packColor(1, 0, 0.5, 1));
  EXPECT_EQ(lines->vertices[5].x, 20);
  // Nothing has changed since the first call, so this one must reuse the batch and leave the
  // counter at 1.
  jobPathLines(app);
  EXPECT_EQ(app.machine.jobPathBuilds, 1);
}

// The distance is the path length up to the segment's start, which the caller has to add up
// itself.
PathSegment seg(std::array<double, 3> a, std::array<double, 3> b, double distance = 0) {
  PathSegment s;
  s.from = a;
  s.to = b;
  s.distance = distance;
  return s;
}

// Every segment by its own distance: the first of from .. last within its tolerance, else the
// nearest within 5 mm.
PathCursor bruteNearest(const std::vector<PathSegment>& segments, PathCursor from,
                        std::int64_t last, const std::array<double, 3>& p) {
  // Each pair holds the distance to the segment and the fraction along it. For the segment of the
  // last match, the old fraction is passed as a lower bound, so the match cannot slide backwards;
  // other segments start from 0.
  std::vector<std::pair<double, double>> found;
  for (std::size_t j = 0; j < segments.size(); ++j)
    found.push_back(
        pointToSegment(p, segments[j], static_cast<std::int64_t>(j) == from.index ? from.t : 0));
  const std::int64_t end = std::min<std::int64_t>(last, std::ssize(segments) - 1);
  for (std::int64_t j = std::max<std::int64_t>(from.index, 0); j <= end; ++j) {
    const PathSegment& s = segments[static_cast<std::size_t>(j)];
    const double length = std::hypot(s.to[0] - s.from[0], s.to[1] - s.from[1], s.to[2] - s.from[2]);
    // The tolerance grows with length, 0.5 mm for a 10 mm segment, and stops at 2 mm from 160 mm
    // on. The first segment within it wins even if a later one is nearer, which keeps the cursor
    // from jumping ahead where the path crosses or retraces itself.
    if (found[static_cast<std::size_t>(j)].first <= std::min(0.4 + 0.01 * length, 2.0))
      return {j, found[static_cast<std::size_t>(j)].second};
  }
  PathCursor best{-1, 0};
  double bestD = 1e300;
  for (std::int64_t j = std::max<std::int64_t>(from.index, 0); j <= end; ++j)
    if (found[static_cast<std::size_t>(j)].first < bestD) {
      // The strict comparison above keeps the earliest segment when two are equally near.
      bestD = found[static_cast<std::size_t>(j)].first;
      best = {j, found[static_cast<std::size_t>(j)].second};
    }
  return bestD <= 5 ? best : PathCursor{-1, 0};
}

TEST(LiveCut, NearestSegmentAgainstABruteForceSearch) {
  // Segments of 10 mm along X, then up Y, then a zero-length one, then back along X.
  const std::vector<PathSegment> path = {
      seg({0, 0, 0}, {10, 0, 0}, 0),     seg({10, 0, 0}, {20, 0, 0}, 10),
      seg({20, 0, 0}, {20, 10, 0}, 20),  seg({20, 10, 0}, {20, 10, 0}, 30),
      seg({20, 10, 0}, {10, 10, 0}, 30),
  };
  struct Case {
    const char* name;
    PathCursor from;
    std::int64_t last;
    std::array<double, 3> p;
    std::int64_t index;
    double t;
  };
  // Some cases sit right on a limit. At (10, 0, 0) segments 0 and 1 both touch the point, and the
  // earlier one wins with t = 1. For the point (20, 5, 0), segment 2 is beyond the last allowed
  // index, so the end of segment 1 is taken, exactly 5 mm away and still accepted. Behind the last
  // match, x = 12 would be t = 0.2, but the bound holds it at 0.5.
  const Case cases[] = {
      {"on a segment", {0, 0}, 4, {5, 0.1, 0}, 0, 0.5},
      {"between two", {0, 0}, 4, {10, 0, 0}, 0, 1},
      {"behind the last match", {1, 0.5}, 4, {12, 0, 0}, 1, 0.5},
      {"past the end", {0, 0}, 4, {5, 10, 0}, 4, 1},
      {"past the acknowledged", {0, 0}, 1, {20, 5, 0}, 1, 1},
      {"the zero-length segment", {3, 0}, 4, {20.1, 10, 0}, 3, 0},
      {"3 mm beside: nearest", {0, 0}, 1, {5, 3, 0}, 0, 0.5},
      {"6 mm beside: none", {0, 0}, 1, {5, -6, 0}, -1, 0},
  };
  for (const Case& c : cases) {
    const PathCursor got = nearestSegment(path, c.from, c.last, c.p);
    const PathCursor brute = bruteNearest(path, c.from, c.last, c.p);
    EXPECT_EQ(got.index, c.index) << c.name;
    EXPECT_NEAR(got.t, c.t, 1e-9) << c.name;
    EXPECT_EQ(got.index, brute.index) << c.name;
    EXPECT_NEAR(got.t, brute.t, 1e-12) << c.name;
  }
  // Segment 1 starts at 10 mm and is 10 mm long, so a quarter of the way along it is 10 + 2.5.
  EXPECT_DOUBLE_EQ(pathLengthAt(path, {1, 0.25}), 12.5);

  // Seeded random paths: a point within 0.35 mm of the path ahead of the last match.
  std::mt19937 random(109);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int run = 0; run < 10000; ++run) {
    std::vector<PathSegment> segments;
    std::array<double, 3> at{0, 0, 0};
    double distance = 0;
    const int n = 2 + static_cast<int>(unit(random) * 12);
    for (int i = 0; i < n; ++i) {
      // About one segment in ten has no length, so the search also meets the case where a
      // projection would divide by zero.
      const double length = unit(random) < 0.1 ? 0 : 0.5 + unit(random) * 20;
      const double a = unit(random) * 6.283185307179586;
      const std::array<double, 3> to{at[0] + length * std::cos(a), at[1] + length * std::sin(a),
                                     at[2] + (unit(random) - 0.5) * length};
      segments.push_back(seg(at, to, distance));
      distance += std::hypot(to[0] - at[0], to[1] - at[1], to[2] - at[2]);
      at = to;
    }
    const auto k = static_cast<std::int64_t>(unit(random) * n);
    // The start index is drawn from 0 to k, so the segment the point is made from is never behind
    // the cursor.
    const PathCursor from{static_cast<std::int64_t>(unit(random) * static_cast<double>(k + 1)), 0};
    const PathSegment& s = segments[static_cast<std::size_t>(k)];
    const double u = unit(random);
    std::array<double, 3> p{};
    // Each axis is moved by at most 0.2 mm, at most 0.2 * sqrt(3) = 0.346 mm together. That is
    // below the smallest tolerance of 0.4 mm, so segment k itself always qualifies and the first
    // match can't come after it.
    for (int i = 0; i < 3; ++i)
      p[i] = s.from[i] + (s.to[i] - s.from[i]) * u + (unit(random) - 0.5) * 0.4;
    const PathCursor got = nearestSegment(segments, from, n - 1, p);
    const PathCursor brute = bruteNearest(segments, from, n - 1, p);
    ASSERT_EQ(got.index, brute.index) << run;
    ASSERT_NEAR(got.t, brute.t, 1e-12) << run;
    ASSERT_LE(got.index, k) << run;
  }
}

TEST(LiveCut, LastAcknowledgedSegmentSkipsLinesWithoutOne) {
  MachineRig rig;
  AppState& app = rig.app;
  MachineJob& job = app.machine.machineJob;
  job.programLines = {0, 1, 2, 4};
  app.machine.lineLastSegment = {3, -1, -1, -1, 7};
  struct Case {
    std::int64_t acked, segment;
  };
  for (const Case c : {Case{0, -1}, Case{1, 3}, Case{3, 3}, Case{4, 7}, Case{99, 7}}) {
    app.machine.controller.jobAcked = c.acked;
    EXPECT_EQ(lastAckedSegment(app), c.segment) << c.acked;
  }
}

TEST(MachineViewTool, MarkerPositionsAndSamples) {
  MachineRig rig;
  AppState& app = rig.app;
  standIdleAt(app, {-100, -100, -10}, {-200, -200, -20});
  MachineSideState& m = app.machine;
  const double now = linkClock(rig.link);
  // Two samples 0.2 s apart, now 0.25 s after the first: half way between them.
  m.positionSamples[0] = {now - 0.25, {0, 0, 0}, {-200, -200, -20}};
  // Half way is 0.1 s after the first sample, so the position shown trails the link's clock by
  // 0.15 s. That clock keeps running between the reading above and the call, which is why the
  // checks have slack: 0.2 mm in X and 0.4 mm in Y both stand for 4 ms of it.
  m.positionSamples[1] = {now - 0.05, {10, 20, 4}, {-190, -180, -16}};
  m.positionSampleCount = 2;
  const SampledPosition s = sampledPosition(app);
  ASSERT_TRUE(s.valid);
  EXPECT_NEAR(s.work[0], 5, 0.2);
  EXPECT_NEAR(s.work[1], 10, 0.4);

  struct Case {
    const char* name;
    std::function<void()> setUp;
    bool valid;
    std::array<double, 3> pos;
  };
  const Case cases[] = {
      {"reported", [] {}, true, {}},
      {"probing",
       [&] {
         // The draw offset differs from the work offset in Z, so using the wrong one shows: a
         // machine Z of -20 gives 10 with -30, but 0 with -20.
         m.probing.running = true;
         m.probing.drawOffsetValid = true;
         m.probing.drawOffset = {-200, -200, -30};
         m.probing.steps = {0};
       },
       true,
       {}},
      {"live cut",
       [&] {
         m.jobPreviewReady = m.cutStarted = true;
         m.controller.job = jsRunning;
         m.liveCutPos = {1, 2, 3};
       },
       true,
       {1, 2, 3}},
      {"paused at rest: reported",
       [&] {
         // The live cut position still holds 1, 2, 3 from the case before, as the loop does not
         // reset it. A marker that wrongly followed it while paused would be caught.
         m.jobPreviewReady = m.cutStarted = true;
         m.controller.job = jsPaused;
       },
       true,
       {}},
      {"not connected", [&] { m.controller.conn = csDisconnected; }, false, {}},
  };
  for (const Case& c : cases) {
    // All cases share one app state, so everything an earlier setUp switched on is put back before
    // the next one runs.
    standIdleAt(app, {-100, -100, -10}, {-200, -200, -20});
    m.probing = {};
    m.jobPreviewReady = m.cutStarted = false;
    m.controller.job = jsIdle;
    m.positionSampleCount = 1;  // one sample: no drift with the clock between the calls
    c.setUp();
    const SampledPosition sample = sampledPosition(app);
    const ToolMarker marker = toolMarker(app);
    EXPECT_EQ(marker.valid, c.valid) << c.name;
    if (!marker.valid) continue;
    std::array<double, 3> want = c.pos;
    // The case's name selects the expected position: names ending in "reported" expect the sampled
    // work position, "probing" is worked out below, and the others use their pos field. Renaming a
    // case can change what it checks.
    if (std::string(c.name) == "reported" || std::string(c.name).ends_with("reported"))
      want = sample.work;
    if (std::string(c.name) == "probing")
      for (int i = 0; i < 3; ++i) want[i] = sample.machine[i] - m.probing.drawOffset[i];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(marker.pos[i], want[i], 1e-9) << c.name << i;
  }
}

TEST_F(MachineViewGl, MeshKeysLaserBeamAndPlate) {
  ToolPtr mill = newTool("Mill", tkEndMill, 6);
  const std::string key = toolMeshKey(mill.get(), false);
  EXPECT_EQ(toolMeshKey(nullptr, false), "none");
  EXPECT_EQ(toolMeshKey(nullptr, true), "none|outside");
  EXPECT_NE(toolMeshKey(mill.get(), true), key);
  ToolPtr renamed = cloneTool(*mill);
  renamed->name = "Other name";
  renamed->numFlutes = 4;
  EXPECT_EQ(toolMeshKey(renamed.get(), false), key);  // neither is part of the shape's key
  const std::vector<std::function<void(Tool&)>> changes = {
      [](Tool& t) { t.kind = tkBallNose; },
      [](Tool& t) { t.diameter = 7; },
      [](Tool& t) { t.tipDiameter = 1; },
      [](Tool& t) { t.includedAngle = 60; },
      [](Tool& t) { t.cornerRadius = 0.5; },
      [](Tool& t) { t.fluteLength = 30; },
      [](Tool& t) {
        t.profile = {{0, 0}, {3, 5}};
      },
      [](Tool& t) { t.neckLength = 4; },
      [](Tool& t) { t.shankDiameter = 8; },
      [](Tool& t) { t.overallLength = 60; },
      [](Tool& t) { t.focalLength = 2; },
  };
  // Each change touches one field of a fresh clone, so a field left out of the key fails under its
  // own index. Such a field would let a mesh of the old shape be reused.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    ToolPtr changed = cloneTool(*mill);
    changes[i](*changed);
    EXPECT_NE(toolMeshKey(changed.get(), false), key) << i;
  }

  ToolPtr laser = newTool("Laser", tkLaser, 0.2);
  EXPECT_EQ(laserBeamLength(*laser), 25);
  laser->focalLength = 50;
  EXPECT_EQ(laserBeamLength(*laser), 0);

  MachineRig rig;
  AppState& app = rig.app;
  standIdleAt(app, {-1, -1, -1}, {});
  const MeshBatch a = toolMesh(app, mill.get(), false);
  const std::size_t vertices = a->vertices.size();
  EXPECT_GT(vertices, 0u);
  toolMesh(app, mill.get(), true);
  for (const MeshVertex& v : app.machine.toolMeshBatch->vertices) {
    // The shift is done before the mask, so this takes the second byte, green. A tool marked as
    // outside must be clearly red at every vertex.
    const std::uint32_t r = v.colour & 0xff, g = v.colour >> 8 & 0xff;
    EXPECT_GE(r, 150u);
    EXPECT_LT(g, r);
  }

  // The plate: laid flat with its lips up, over the corner for a routine, or flat on the stock.
  MachineProfile& profile = app.machines[0];
  profile.probePlateSize = 50;
  profile.probeLipDrop = 10;
  ProbingState& probing = app.machine.probing;
  probing.startPos = {100, 50, 0};
  struct Plate {
    bool lipUp, routine;
    std::size_t boxes;
  };
  for (const Plate p : {Plate{true, false, 3}, Plate{false, true, 3}, Plate{false, false, 1}}) {
    probing.plateLipUp = p.lipUp;
    probing.routineRun = p.routine;
    const MeshBatch plate = plateMesh(app);
    ASSERT_TRUE(plate);
    const Box3 b = vertexBox(plate->vertices);
    // The plate is centred on the start position: 100 ± 25 gives 75 and 125 in X, and 50 - 25
    // gives 25 in Y. Upturned lips stay within these edges.
    if (p.lipUp || !p.routine) {
      EXPECT_NEAR(b.minX, 75, 1e-5) << p.lipUp;
      EXPECT_NEAR(b.maxX, 125, 1e-5) << p.lipUp;
      EXPECT_NEAR(b.minY, 25, 1e-5) << p.lipUp;
    }
    if (!p.routine && !p.lipUp) {
      EXPECT_EQ(plate->indices.size(), 36u);
    }
  }
}

}  // namespace
}  // namespace torlen
