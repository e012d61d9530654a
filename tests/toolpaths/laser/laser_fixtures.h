#pragma once

// Shared by the laser tests: chains of lines and arcs, the stretches of a chain that a predicate
// picks, the laser move convention, and a shapely runner.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_support.h"
#include "toolpaths/laser/laser.h"

namespace torlen::test {

inline LaserChain polyChain(std::vector<Vec2> points, double power = 50) {
  LaserChain c{points.front(), {}};
  for (std::size_t i = 1; i < points.size(); ++i) c.segs.push_back({mkFeed, points[i], {}, power});
  return c;
}

inline LaserChain squareChain(double x, double y, double side) {
  return polyChain({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}});
}

// A circle of radius r about the centre from its rightmost point, as four anticlockwise arcs.
inline LaserChain circleChain(Vec2 centre, double r, double power = 50) {
  LaserChain c{{centre.x + r, centre.y}, {}};
  for (Vec2 p : {Vec2{0, r}, Vec2{-r, 0}, Vec2{0, -r}, Vec2{r, 0}})
    c.segs.push_back({mkArcCCW, centre + p, centre, power});
  return c;
}

// The runs of consecutive segments that pick selects, as (from, to) distances along the chain.
template <typename Pick>
std::vector<std::pair<double, double>> stretches(const LaserChain& chain, Pick pick) {
  std::vector<std::pair<double, double>> out;
  double at = 0;
  bool in = false;
  Vec2 from = chain.start;
  for (const LaserSeg& seg : chain.segs) {
    double len = segLength(from, seg);
    if (pick(seg)) {
      if (!in) out.push_back({at, at});
      out.back().second = at + len;
      in = true;
    } else {
      in = false;
    }
    at += len;
    from = seg.end;
  }
  return out;
}

// Runs the Python script with the input text in the file named by its first argument; returns
// standard output.
inline std::string runPython(const std::string& script, const std::string& input) {
  TempDir dir;
  std::ofstream(dir / "oracle.py") << script;
  std::ofstream(dir / "input.txt") << input;
  return runOrFail(std::string(kSystemPython) + " " + shellQuote((dir / "oracle.py").string()) +
                   " " + shellQuote((dir / "input.txt").string()));
}

// The chain's polygon points on one line: "x y x y ...".
inline std::string pointsText(const std::vector<Vec2>& points) {
  std::ostringstream out;
  out.precision(17);
  for (Vec2 p : points) out << ' ' << p.x << ' ' << p.y;
  return out.str();
}

// The laser move convention: every move at height z, burns feed moves (or arcs) with feed 0 and
// a power in [0, 100] (whole numbers with wholePowers), no plunges, no two rapids in a row.
inline void expectLaserMoveConvention(const Toolpath& tp, double z, bool wholePowers) {
  int faults = 0;
  for (std::size_t i = 0; i < tp.moves.size() && faults < 5; ++i) {
    const Move& m = tp.moves[i];
    bool ok = m.z == z && m.kind != mkPlunge && m.feed == 0;
    if (m.kind == mkRapid) {
      ok = ok && m.power == 0 && (i == 0 || tp.moves[i - 1].kind != mkRapid);
    } else {
      ok = ok && m.power >= 0 && m.power <= 100 && (!wholePowers || m.power == std::round(m.power));
    }
    faults += !ok;
    EXPECT_TRUE(ok) << "move " << i << " kind " << int(m.kind) << " z " << m.z << " power "
                    << m.power;
  }
}

}  // namespace torlen::test
