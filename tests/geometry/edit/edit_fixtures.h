#pragma once

// Measures for the editing tests: distances to the true curves of a path,
// Hausdorff distances and lengths by quadrature, and a runner for shapely
// scripts on the polyline text form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/edit/edit.h"
#include "geometry/fit/fit_fixtures.h"
#include "geometry/path/path.h"
#include "support/test_support.h"

namespace torlen::test {

// Points of every segment at `per` equal parameter steps.
inline Polyline densePoints(const Path& path, int per) {
  Polyline out;
  const int m = segmentCount(path);
  for (int i = 0; i < m; ++i) {
    for (int k = 0; k <= per; ++k) out.push_back(segmentPoint(path, i, double(k) / per));
  }
  if (m == 0 && !path.verts.empty()) out.push_back(path.verts[0].p);
  return out;
}

// Distance from p to the true curve of segment i: the best of 64 samples,
// refined (exact on lines and arcs, Newton's method on Beziers).
inline double distanceToSegment(const Path& path, int i, Vec2 p) {
  double best = std::numeric_limits<double>::infinity(), bestT = 0;
  for (int k = 0; k <= 64; ++k) {
    double d = length(segmentPoint(path, i, k / 64.0) - p);
    if (d < best) best = d, bestT = k / 64.0;
  }
  double t = segmentParamNear(path, i, p, bestT);
  best = std::min(best, length(segmentPoint(path, i, t) - p));
  for (double end : {0.0, 1.0}) best = std::min(best, length(segmentPoint(path, i, end) - p));
  return best;
}

inline double distanceToPath(const Path& path, Vec2 p) {
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < segmentCount(path); ++i) best = std::min(best, distanceToSegment(path, i, p));
  return best;
}

// The larger of the two directed distances between the sampled curves of the
// paths, each measured to the other's true curves.
inline double hausdorff(const std::vector<Path>& a, const std::vector<Path>& b, int per = 40) {
  auto directed = [per](const std::vector<Path>& from, const std::vector<Path>& to) {
    double worst = 0;
    for (const Path& p : from) {
      for (Vec2 q : densePoints(p, per)) {
        double best = std::numeric_limits<double>::infinity();
        for (const Path& t : to) best = std::min(best, distanceToPath(t, q));
        worst = std::max(worst, best);
      }
    }
    return worst;
  };
  return std::max(directed(a, b), directed(b, a));
}

// Length of segment i: exact on lines and arcs, by 5-point Gauss-Legendre
// quadrature on 64 pieces on Beziers.
inline double segmentTrueLength(const Path& path, int i) {
  const Vertex& a = path.verts[i];
  Vec2 b = nextVertexPoint(path, i);
  if (a.kind == skArc && std::abs(a.bulge) >= 1e-12) {
    ArcInfo arc = arcFromBulge(a.p, b, a.bulge);
    return arc.radius * std::abs(arc.sweep);
  }
  if (a.kind != skBezier) return length(b - a.p);
  static constexpr double x[5] = {0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                  0.9061798459386640};
  static constexpr double w[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                  0.2369268850561891, 0.2369268850561891};
  double sum = 0;
  for (int piece = 0; piece < 64; ++piece) {
    for (int k = 0; k < 5; ++k) {
      double t = (piece + 0.5 + 0.5 * x[k]) / 64;
      sum += w[k] * 0.5 / 64 * length(bezierDerivative(a.p, a.c1, a.c2, b, t));
    }
  }
  return sum;
}

inline double trueLength(const Path& path) {
  double sum = 0;
  for (int i = 0; i < segmentCount(path); ++i) sum += segmentTrueLength(path, i);
  return sum;
}

// Runs a shapely script on polylines written in writePolyline's form; the
// script finds them with read_polylines(sys.argv[1]) and prints numbers.
inline std::vector<double> runShapely(const std::string& script,
                                      const std::vector<HausdorffSide>& lines) {
  TempDir dir;
  std::ofstream data(dir / "lines.txt");
  data.precision(17);
  for (const HausdorffSide& l : lines) writePolyline(data, l.points, l.closed);
  data.close();
  std::ofstream code(dir / "oracle.py");
  code << kReadPolylinePy << "\nimport sys\n" << script;
  code.close();
  std::istringstream out(runOrFail(std::string(kSystemPython) + " " +
                                   shellQuote((dir / "oracle.py").string()) + " " +
                                   shellQuote((dir / "lines.txt").string())));
  std::vector<double> values;
  for (double v; out >> v;) values.push_back(v);
  return values;
}

// shapely's area of each closed polyline.
inline std::vector<double> shapelyAreas(const std::vector<Polyline>& rings) {
  std::vector<HausdorffSide> lines;
  for (const Polyline& r : rings) lines.push_back({r, true});
  return runShapely(R"(
from shapely.geometry import Polygon
for closed, pts in read_polylines(sys.argv[1]):
    print(repr(Polygon(pts).area))
)",
                    lines);
}

// A mixed path: lines, an arc and a Bezier.
inline Path mixedPath(bool closed) {
  Path p = newPath(closed);
  addVertex(p, {0, 0});
  lineTo(p, {10, 0});
  arcTo(p, {10, 10}, 0.6);
  bezierTo(p, {6, 14}, {2, 6}, {0, 10});
  lineTo(p, {-3, 5});
  return p;
}

}  // namespace torlen::test
