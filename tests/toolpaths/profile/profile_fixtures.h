#pragma once

// Shared by the Profile tests: tools, set-ups, vectors, the cuts read back from a toolpath's
// moves, and the Python oracles.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "support/test_support.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen::test {

// An end mill taking 3 mm passes. Named apart from toolpath_fixtures.h's endMill, which links
// into the same program: two inline functions of one name are one to the linker.
inline ToolPtr profileEndMill(double diameter) {
  ToolPtr t = newTool("End mill", tkEndMill, diameter);
  t->passDepth = 3;
  return t;
}

inline CutSetup plainSetup() {
  CutSetup s;
  s.safeZ = 5;
  s.homeX = -50;
  s.homeY = -50;
  s.topZ = 0;
  s.tolerance = 0.01;
  return s;
}

// One stretch of cutting: the tool positions from the end of a rapid until the next rapid.
struct CutRun {
  std::vector<Vec3> points;
};

// The runs of a toolpath, its arcs linearised at 0.005 mm.
inline std::vector<CutRun> cutRuns(const Toolpath& tp) {
  std::vector<CutRun> runs;
  Vec3 at = toolpathHome(tp);
  bool inRun = false;
  for (const Move& m : linearizedMoves(tp, 0.005)) {
    Vec3 end = moveEnd(m);
    if (m.kind == mkRapid) {
      inRun = false;
    } else {
      if (!inRun) runs.push_back({{at}});
      inRun = true;
      runs.back().points.push_back(end);
    }
    at = end;
  }
  return runs;
}

// The points of a run at height z, each segment between them sampled every 0.05 mm.
inline Polyline runAtZ(const CutRun& run, double z) {
  Polyline out;
  for (std::size_t i = 1; i < run.points.size(); ++i) {
    Vec3 a = run.points[i - 1], b = run.points[i];
    if (std::abs(a.z - z) > 1e-9 || std::abs(b.z - z) > 1e-9) continue;
    double len = std::hypot(b.x - a.x, b.y - a.y);
    int n = std::max(1, static_cast<int>(std::ceil(len / 0.05)));
    for (int k = 0; k <= n; ++k)
      out.push_back({a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n});
  }
  return out;
}

inline std::string pointsLine(const Polyline& ring) {
  std::ostringstream out;
  out.precision(17);
  for (Vec2 p : ring) out << ' ' << p.x << ' ' << p.y;
  return out.str();
}

// Runs a Python script on a text file written by the caller; the script's standard output.
inline std::string runPython(const TempDir& dir, const std::string& script,
                             const std::string& input) {
  std::ofstream(dir / "oracle.py") << script;
  std::ofstream(dir / "input.txt") << input;
  return runOrFail(std::string(kSystemPython) + " " + shellQuote((dir / "oracle.py").string()) +
                   " " + shellQuote((dir / "input.txt").string()));
}

}  // namespace torlen::test
