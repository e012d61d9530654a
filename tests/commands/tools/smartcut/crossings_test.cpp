// Oracle: shapely's intersection of the paths flattened finely, on random scenes of lines, arcs
// and Bezier curves, with and without the vector's own crossings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "commands/command_fixtures.h"
#include "commands/tools/smartcut/smartcut.h"
#include "document/object_edit.h"
#include "geometry/edit/edit.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

// Flattens each curved segment into 3000 chords and intersects the polylines. An arc's sweep is 4
// atan(bulge), so a bulge of 1 is a half circle whose radius is half the chord. Own crossings are
// sought between pairs of different segments, leaving out the corner that neighbours share, and
// each is listed twice because the path passes it at two parameters. Points within 1e-6 of an open
// path's ends are dropped, as they would cut nothing off.
constexpr const char* kCrossingOracle = R"(
import sys, json, math
from shapely.geometry import LineString, MultiPoint, Point
def seg_points(a, b, s, n):
    if s['kind'] == 1 and abs(s['bulge']) >= 1e-12:
        sweep = 4 * math.atan(s['bulge'])
        chord = math.hypot(b[0] - a[0], b[1] - a[1])
        r = chord / (2 * abs(math.sin(sweep / 2)))
        mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
        d = r * math.cos(sweep / 2) * (1 if sweep > 0 else -1)
        ux, uy = (b[0] - a[0]) / chord, (b[1] - a[1]) / chord
        cx, cy = mx - uy * d, my + ux * d
        a0 = math.atan2(a[1] - cy, a[0] - cx)
        return [(cx + r * math.cos(a0 + sweep * k / n), cy + r * math.sin(a0 + sweep * k / n))
                for k in range(n + 1)]
    if s['kind'] == 2:
        c1, c2 = s['c1'], s['c2']
        out = []
        for k in range(n + 1):
            t = k / n
            w = ((1-t)**3, 3*(1-t)**2*t, 3*(1-t)*t**2, t**3)
            out.append(tuple(w[0]*a[i] + w[1]*c1[i] + w[2]*c2[i] + w[3]*b[i] for i in range(2)))
        return out
    return [tuple(a), tuple(b)]
def segments(path):
    v = path['v']
    m = len(v) if path['closed'] else len(v) - 1
    return [seg_points(v[i]['p'], v[(i + 1) % len(v)]['p'], v[i], 3000) for i in range(m)]
def points_of(g):
    if g.is_empty: return []
    if g.geom_type == 'Point': return [(g.x, g.y)]
    if g.geom_type == 'MultiPoint': return [(p.x, p.y) for p in g.geoms]
    if hasattr(g, 'geoms'): return sum((points_of(x) for x in g.geoms), [])
    return []
out = []
for scene in json.load(open(sys.argv[1])):
    own = segments(scene['target'])
    line = LineString([p for s in own for p in s[:-1]] + [own[-1][-1]])
    found = []
    for c in scene['cutters']:
        cs = segments(c)
        found += points_of(line.intersection(LineString([p for s in cs for p in s[:-1]] + [cs[-1][-1]])))
    if scene['self']:
        n = len(own)
        for i in range(n):
            for j in range(i + 1, n):
                shared = [own[i][-1]] if j == i + 1 else []
                if scene['target']['closed'] and i == 0 and j == n - 1: shared.append(own[i][0])
                for p in points_of(LineString(own[i]).intersection(LineString(own[j]))):
                    if all(math.hypot(p[0] - q[0], p[1] - q[1]) > 1e-6 for q in shared):
                        found += [p, p]
    v = scene['target']['v']
    ends = [] if scene['target']['closed'] else [v[0]['p'], v[-1]['p']]
    found = [p for p in found if all(math.hypot(p[0] - e[0], p[1] - e[1]) > 1e-6 for e in ends)]
    out.append(found)
print(json.dumps(out))
)";

// Each vertex describes the segment that starts at it. The kind goes out as its enum number, and
// the script tests for 1 (arc) and 2 (Bezier), so renumbering the enum would make it read the
// curves wrongly.
nlohmann::json pathJson(const Path& path) {
  nlohmann::json v = nlohmann::json::array();
  for (const Vertex& x : path.verts)
    v.push_back({{"p", {x.p.x, x.p.y}},
                 {"kind", static_cast<int>(x.kind)},
                 {"bulge", x.bulge},
                 {"c1", {x.c1.x, x.c1.y}},
                 {"c2", {x.c2.x, x.c2.y}}});
  return {{"closed", path.closed}, {"v", v}};
}

// A random path of a few lines, arcs and Bezier curves over a 60 mm square.
Path randomPath(std::mt19937_64& random, int segments, bool closed) {
  std::uniform_real_distribution<double> coord(0, 60), bulge(-1.2, 1.2);
  Path path;
  path.closed = closed;
  // An open path needs one vertex more than it has segments: 3 segments take 4 vertices when open
  // and 3 when closed. The kind drawn for an open path's last vertex starts no segment.
  for (int k = 0; k <= segments - (closed ? 1 : 0); ++k) {
    Vertex v;
    v.p = {coord(random), coord(random)};
    switch (random() % 3) {
      case 1:
        v.kind = skArc;
        // A bulge of 1.2 sweeps about 201 degrees, so arcs on both sides of a half circle occur.
        v.bulge = bulge(random);
        break;
      case 2:
        v.kind = skBezier;
        v.c1 = {coord(random), coord(random)};
        v.c2 = {coord(random), coord(random)};
        break;
      default:
        break;
    }
    path.verts.push_back(v);
  }
  return path;
}

// The distance from p to the nearest segment of the path, each measured on its true curve.
double distanceToPath(const Path& path, Vec2 p) {
  // The search for the nearest parameter starts from 33 places along each segment, since a curve
  // can have several local minima and a single start could settle on the wrong one. A path without
  // segments gives 1e300.
  double best = 1e300;
  for (std::int64_t i = 0; i < segmentCount(path); ++i)
    for (int k = 0; k <= 32; ++k)
      best =
          std::min(best, length(segmentPoint(path, i, segmentParamNear(path, i, p, k / 32.0)) - p));
  return best;
}

// Builds 300 scenes from a fixed seed, collects our cut points and checks the pieces on the way,
// then compares all the points with the oracle's in one run. Closed targets come every third scene
// and self crossings every second, so all four combinations occur.
TEST(SmartCutCrossings, AgreeWithShapelyOnRandomScenes) {
  std::mt19937_64 random(300);
  nlohmann::json scenes = nlohmann::json::array();
  std::vector<std::vector<Vec2>> ours;
  std::vector<std::vector<Path>> cutterSets;
  for (int k = 0; k < 300; ++k) {
    // A new document for each scene, so that paths of earlier scenes cannot act as cutters.
    AppStateRef app = test::commandApp(300, 200);
    const bool closed = k % 3 == 0;
    const Path target = randomPath(random, 3 + static_cast<int>(random() % 3), closed);
    const DocObjectPtr object = addPathObject(*app->doc, target, "");
    nlohmann::json cutters = nlohmann::json::array();
    // The target stays at index 0 with the cutters after it; the distance checks at the end rely
    // on that order.
    std::vector<Path> paths{target};
    for (int c = 0; c < 2; ++c) {
      paths.push_back(randomPath(random, 1 + static_cast<int>(random() % 3), false));
      addPathObject(*app->doc, paths.back(), "");
      cutters.push_back(pathJson(paths.back()));
    }
    app->interactiveTools.smartCut.smartCutSelfCross = k % 2;
    std::vector<Vec2> points;
    for (const double f : cutParameters(*app, *object)) {
      // A cut parameter is the segment's index plus the position within it: 2.25 is a quarter of
      // the way along segment 2. The clamp turns a parameter at the very end, such as 3.0 on three
      // segments, into segment 2 at 1.0 instead of a segment that does not exist.
      const auto i = std::min<std::int64_t>(segmentCount(target) - 1, static_cast<std::int64_t>(f));
      points.push_back(segmentPoint(target, i, f - static_cast<double>(i)));
    }
    // The pieces of both clicks cover the path: they meet end to end, and where the length is
    // exact (no Bezier curves) it adds up.
    const std::vector<double> params = cutParameters(*app, *object);
    const bool exactLength =
        std::ranges::none_of(target.verts, [](const Vertex& v) { return v.kind == skBezier; });
    const std::vector<Path> pieces = splitPathAt(target, params);
    double total = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      total += pathLength(pieces[p]);
      if (p > 0) {
        // Compared for equality, with no tolerance: neighbouring pieces must share the very same
        // point, so that cutting opens no gap.
        EXPECT_EQ(firstPoint(pieces[p]), pieces[p - 1].verts.back().p) << "scene " << k;
      }
    }
    if (!closed) {
      EXPECT_EQ(firstPoint(pieces.front()), firstPoint(target)) << "scene " << k;
      EXPECT_EQ(pieces.back().verts.back().p, target.verts.back().p) << "scene " << k;
    }
    // A take-out clicked halfway along the first segment; the removed section and the kept pieces
    // together must give back the whole length.
    const SmartCutResult takeOut = smartCut(target, params, segmentPoint(target, 0, 0.5));
    double left = pathLength(takeOut.removed);
    for (const Path& piece : takeOut.kept) left += pathLength(piece);
    if (exactLength) {
      EXPECT_NEAR(total, pathLength(target), 1e-9) << "scene " << k;
      EXPECT_NEAR(left, pathLength(target), 1e-9) << "scene " << k;
    }
    ours.push_back(points);
    cutterSets.push_back(paths);
    scenes.push_back({{"target", pathJson(target)}, {"cutters", cutters}, {"self", k % 2 == 1}});
  }
  // The script gets all the scenes in one call, so Python and shapely start once and not 300
  // times.
  const nlohmann::json want = test::runCommandOracle(kCrossingOracle, scenes);
  ASSERT_EQ(want.size(), ours.size());
  for (std::size_t k = 0; k < ours.size(); ++k) {
    // Each crossing of the flattened paths has one of ours beside it, and the other way round
    // (a self crossing counts twice); the flattening moves them by well under 1e-3.
    std::vector<Vec2> theirs;
    for (const auto& p : want[k]) theirs.push_back({p[0].get<double>(), p[1].get<double>()});
    // The count catches what the distance checks cannot: a crossing reported twice, or a self
    // crossing reported only once, would still lie beside one of the oracle's points.
    EXPECT_EQ(ours[k].size(), theirs.size()) << "scene " << k;
    for (const Vec2 q : theirs) {
      double best = 1e300;
      for (const Vec2 p : ours[k]) best = std::min(best, length(p - q));
      EXPECT_LT(best, 1e-3) << "scene " << k << " at " << q.x << "," << q.y;
    }
    // Ours lie on the true curves: on the path and on a cutter or the path twice.
    for (const Vec2 p : ours[k]) {
      // Far tighter than the 1e-3 above, because these distances are taken to the true curves and
      // not to flattened ones.
      EXPECT_LT(distanceToPath(cutterSets[k][0], p), 1e-7) << "scene " << k;
      double onCutter = 1e300;
      for (std::size_t c = 1; c < cutterSets[k].size(); ++c)
        onCutter = std::min(onCutter, distanceToPath(cutterSets[k][c], p));
      // With self crossings on, a point may lie on the target alone and far from both cutters, so
      // only the other scenes can require a cutter at each point.
      if (scenes[k]["self"] == false) {
        EXPECT_LT(onCutter, 1e-7) << "scene " << k;
      }
    }
  }
}

}  // namespace
}  // namespace torlen
