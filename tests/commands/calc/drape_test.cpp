/*
 * Compares projectOntoSurface with a separate Python calculation of the same drape. Each case
 * builds a random height grid and a toolpath, records both as JSON and drapes the toolpath in
 * place; the script then works through the cases in one run, and the moves are compared one by
 * one. The JSON keys and the one-letter move kinds must agree between the C++ side and the script.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// The same drape worked out with scipy's linear interpolation between cell centres, the edge
// values continuing beyond the grid.
const char* const kDrapeOracle = R"PY(
import json, math, sys
import numpy as np
from scipy import ndimage
data = json.load(open(sys.argv[1]))
results = []
for case in data:
    g = case["grid"]
    arr = np.array(g["data"], dtype=np.float64).reshape(g["h"], g["w"])
    def sample(x, y):
        fx = (x - g["ox"]) / g["cell"] - 0.5
        fy = (y - g["oy"]) / g["cell"] - 0.5
        return float(ndimage.map_coordinates(arr, [[fy], [fx]], order=1, mode="nearest")[0])
    top = case["top"]
    step = max(2 * g["cell"], 0.25)
    cur = list(case["home"])
    last = list(cur)
    out = []
    for kind, x, y, z in case["moves"]:
        if kind == "r":
            out.append([kind, x, y, z])
        elif kind == "p":
            out.append([kind, x, y, z + sample(x, y) - top])
        else:
            if case["laser"] and (not out or out[-1][0] == "r"):
                s = [cur[0], cur[1], cur[2] + sample(cur[0], cur[1]) - top]
                if math.dist(s, last) > 1e-9:
                    out.append(["r"] + s)
            dx, dy = x - cur[0], y - cur[1]
            n = max(1, math.ceil(math.hypot(dx, dy) / step))
            for i in range(1, n + 1):
                t = i / n
                px, py = (x, y) if i == n else (cur[0] + dx * t, cur[1] + dy * t)
                out.append(["f", px, py, cur[2] + (z - cur[2]) * t + sample(px, py) - top])
        cur = [x, y, z]
        if out:
            last = out[-1][1:]
    results.append(out)
print(json.dumps(results))
)PY";

// Gives the letters by which the script tells moves apart; a kind other than rapid and plunge goes
// over as a feed.
const char* drapeKindName(MoveKind kind) {
  return kind == mkRapid ? "r" : kind == mkPlunge ? "p" : "f";
}

// ox and oy are the grid's lower corner, not its first cell centre. home is where the tool stands
// before the first move, and top is the surface height at which a move's z stays unchanged.
struct DrapeCase {
  std::int64_t w, h;
  double ox, oy, cell, top;
  bool laser;
  std::vector<Move> moves;
  Vec3 home;
};

// Fills the cells row by row, which the script's reshape to h by w relies on. Cell centres lie
// half a cell in: with ox = -1.25 and 0.5 mm cells, x = 0 is the centre of column 2. The cases
// share the generator, so adding or resizing one changes the heights of those after it.
HeightGrid drapeGrid(const DrapeCase& c, std::mt19937_64& rng) {
  HeightGrid g;
  g.w = c.w;
  g.h = c.h;
  g.ox = c.ox;
  g.oy = c.oy;
  g.cell = c.cell;
  std::uniform_real_distribution<float> height(-3.0f, 0.5f);
  for (std::int64_t i = 0; i < c.w * c.h; ++i) g.data.push_back(height(rng));
  return g;
}

// Feeds, plunges and rapids on random grids, inside, across the edges and far beyond them; the
// fine and coarse cases are a 1 mm feed over 0.05 mm cells (4 pieces) and over 1 mm cells (1).
TEST(Drape, MatchesLinearInterpolationBetweenCellCentres) {
  // The script cuts a feed into pieces no longer than two cells or 0.25 mm, whichever is more: 1
  // mm over 0.05 mm cells gives 1 / 0.25 = 4. The laser case has feeds straight after rapids,
  // where an extra rapid to the draped start point comes first.
  const std::vector<DrapeCase> cases = {
      {9,
       6,
       -1.25,
       2.0,
       0.5,
       0,
       false,
       {{mkRapid, 0, 3, 5},
        {mkPlunge, 0, 3, -1},
        {mkFeed, 3.3, 4.1, -1.5},
        {mkFeed, -4, 9, -0.5},  // leaves the grid past two edges
        {mkFeed, 40, -20, -2},  // far beyond the other corner
        {mkRapid, 1, 3, 5},
        {mkPlunge, 1.01, 3.02, -0.25}},
       {0, 3, 5}},
      {7,
       7,
       0,
       0,
       0.3,
       -0.5,
       true,
       {{mkRapid, 0.4, 0.4, 1},
        {mkFeed, 1.9, 0.7, 1},
        {mkFeed, 1.9, 2.0, 1},
        {mkRapid, 3, 3, 1},
        {mkFeed, 0.1, 2.5, 1}},
       {0, 0, 10}},
      {40, 40, 0, 0, 0.05, 0, false, {{mkFeed, 1.5, 0.5, -1}}, {0.5, 0.5, -1}},
      {40, 40, 0, 0, 1.0, 0, false, {{mkFeed, 1.5, 0.5, -1}}, {0.5, 0.5, -1}},
  };
  std::mt19937_64 rng(77);
  nlohmann::json input = nlohmann::json::array();
  std::vector<Toolpath> draped;
  for (const DrapeCase& c : cases) {
    const HeightGrid grid = drapeGrid(c, rng);
    Toolpath tp;
    if (c.laser) tp.tool = newTool("Laser", tkLaser, 0.1);
    // The last two cases have no rapid, so their single feed starts from this home position.
    tp.homeX = c.home.x;
    tp.homeY = c.home.y;
    tp.homeZ = c.home.z;
    tp.moves = c.moves;
    nlohmann::json moves = nlohmann::json::array();
    for (const Move& m : c.moves) moves.push_back({drapeKindName(m.kind), m.x, m.y, m.z});
    // Widening float to double is exact, so the script interpolates the same heights.
    std::vector<double> heights(grid.data.begin(), grid.data.end());
    input.push_back({{"grid",
                      {{"w", grid.w},
                       {"h", grid.h},
                       {"ox", grid.ox},
                       {"oy", grid.oy},
                       {"cell", grid.cell},
                       {"data", heights}}},
                     {"top", c.top},
                     {"laser", c.laser},
                     {"home", {c.home.x, c.home.y, c.home.z}},
                     {"moves", moves}});
    projectOntoSurface(tp, &grid, c.top);
    EXPECT_TRUE(tp.projected);
    draped.push_back(std::move(tp));
  }
  const nlohmann::json want = test::runCommandOracle(kDrapeOracle, input);
  ASSERT_EQ(want.size(), cases.size());
  // These pin the script's own piece counts; the size check in the loop then holds the C++ result
  // to them.
  EXPECT_EQ(want[2].size(), 4u);
  EXPECT_EQ(want[3].size(), 1u);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::vector<Move>& got = draped[k].moves;
    ASSERT_EQ(got.size(), want[k].size()) << "case " << k;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const nlohmann::json& w = want[k][i];
      EXPECT_EQ(drapeKindName(got[i].kind), w[0].get<std::string>()) << k << " " << i;
      EXPECT_NEAR(got[i].x, w[1].get<double>(), 1e-9) << k << " " << i;
      EXPECT_NEAR(got[i].y, w[2].get<double>(), 1e-9) << k << " " << i;
      EXPECT_NEAR(got[i].z, w[3].get<double>(), 1e-9) << k << " " << i;
    }
  }
}

}  // namespace
}  // namespace torlen
