#pragma once

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support/test_support.h"
#include "toolpaths/toolpath.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen::test {

inline std::string fullPrecision(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// "home x y z" then one line "kind x y z cx cy feed dwell" per move, at full precision.
inline std::string dumpMoves(const Toolpath& toolpath) {
  std::string out = "home " + fullPrecision(toolpath.homeX) + " " + fullPrecision(toolpath.homeY) +
                    " " + fullPrecision(toolpath.homeZ) + "\n";
  for (const Move& m : toolpath.moves) {
    out += std::to_string(m.kind);
    for (double v : {m.x, m.y, m.z, m.cx, m.cy, m.feed, m.dwell}) out += " " + fullPrecision(v);
    out += "\n";
  }
  return out;
}

// Runs the script with the system Python on a file holding the input; its standard output.
inline std::string runPythonOracle(const std::string& script, const std::string& input) {
  TempDir dir;
  std::ofstream(dir / "oracle.py") << script;
  std::ofstream(dir / "input.txt") << input;
  return runOrFail(std::string(kSystemPython) + " " + shellQuote((dir / "oracle.py").string()) +
                   " " + shellQuote((dir / "input.txt").string()));
}

inline ToolPtr endMill(double diameter) { return newTool("End mill", tkEndMill, diameter); }

// A seeded random move list: rapids, feeds, plunges, zero-length moves, arcs both ways with
// helices and full circles.
inline ToolpathPtr randomToolpath(std::mt19937& rng, int count) {
  ToolpathPtr tp = newToolpath("Random", "Profile", endMill(6));
  std::uniform_real_distribution<double> coord(-50, 50);
  std::uniform_real_distribution<double> depth(-6, 2);
  std::uniform_real_distribution<double> radius(0.5, 20);
  std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
  std::uniform_int_distribution<int> pick(0, 9);
  for (int i = 0; i < count; ++i) {
    Vec3 at = lastToolpathPoint(*tp);
    switch (pick(rng)) {
      case 0:
        addRapid(*tp, coord(rng), coord(rng), 5);
        break;
      case 1:
        addPlunge(*tp, at.x, at.y, depth(rng), 300);
        break;
      case 2:
        addFeed(*tp, at, 900);  // zero length
        break;
      case 3:
      case 4:
        addFeed(*tp, coord(rng), coord(rng), depth(rng), pick(rng) < 5 ? 0 : 1200);
        break;
      default: {
        double r = radius(rng);
        double a = std::atan2(0.0, 1.0) + angle(rng);
        Vec2 centre{at.x - r * std::cos(a), at.y - r * std::sin(a)};
        bool full = pick(rng) < 3;
        double b = full ? a : a + angle(rng);
        Vec3 end{centre.x + r * std::cos(b), centre.y + r * std::sin(b), full ? at.z : depth(rng)};
        if (full) end = {at.x, at.y, pick(rng) < 5 ? at.z : depth(rng)};
        addArc(*tp, end, centre, pick(rng) % 2, pick(rng) < 5 ? 0 : 700);
        break;
      }
    }
  }
  return tp;
}

}  // namespace torlen::test

namespace torlen::test {

// One closed shape cut as a chain: travel at safe height to its first point, plunge, feed round,
// rapid back up.
struct ShapeCut {
  Vec2 centre;
  double size = 4;  // side of a square, diameter of a circle
  bool circle = false;
  int points = 24;  // of a circle
};

inline Polyline shapeOutline(const ShapeCut& s) {
  Polyline out;
  double h = s.size / 2;
  if (s.circle) {
    for (int i = 0; i <= s.points; ++i) {
      double a = 2 * 3.14159265358979323846 * i / s.points;
      out.push_back({s.centre.x + h * std::cos(a), s.centre.y + h * std::sin(a)});
    }
    out.back() = out.front();
  } else {
    out = {s.centre + Vec2{-h, -h}, s.centre + Vec2{h, -h}, s.centre + Vec2{h, h},
           s.centre + Vec2{-h, h}, s.centre + Vec2{-h, -h}};
  }
  return out;
}

inline void addShapeCut(Toolpath& tp, const ShapeCut& s, double depth) {
  Polyline outline = shapeOutline(s);
  travelAtSafeZ(tp, outline[0].x, outline[0].y);
  addPlunge(tp, outline[0].x, outline[0].y, -depth, 0);
  for (std::size_t i = 1; i < outline.size(); ++i)
    addFeed(tp, outline[i].x, outline[i].y, -depth, 0);
  addRapid(tp, outline.back().x, outline.back().y, tp.safeZ);
}

}  // namespace torlen::test
