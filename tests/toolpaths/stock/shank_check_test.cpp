// Oracle: a numpy recount that stamps the moves into the stock cell by cell with the same float32
// rule, and tests the same rings at the same samples.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "base/constants.h"
#include "support/error_text.h"
#include "toolpaths/stock/stock_fixtures.h"
#include "toolpaths/stock/stock_steps.h"
#include "toolpaths/toolpath_fixtures.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// A 6 mm end mill reaching `reach` below a shank of the given diameter.
ToolPtr shankedMill(double reach, double shank, double neck = 0) {
  // The flutes take what the neck leaves of the reach, so the two lengths always add up to
  // `reach`: reach 6 with neck 2 gives 4 mm of flute. A neck as long as the reach would leave no
  // flute length at all.
  ToolPtr t = test::endMill(6);
  t->fluteLength = reach - neck;
  t->neckLength = neck;
  t->shankDiameter = shank;
  return t;
}

// Rapid to the origin, plunge, one 20 mm feed along X, then straight up. The depth is passed as a
// positive number and negated here, so slotAt(tool, 10) cuts at z -10.
ToolpathPtr slotAt(ToolPtr tool, double depth) {
  ToolpathPtr tp = newToolpath("Slot", "Pocket", std::move(tool));
  addRapid(*tp, 0, 0, 5);
  addPlunge(*tp, 0, 0, -depth, 0);
  addFeed(*tp, 20, 0, -depth, 0);
  addRapid(*tp, 20, 0, 5);
  return tp;
}

// Length formatters handed to shankWarningText. Toolpath lengths are in millimetres, so this one
// only rounds, while the next converts first.
std::string mm(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f mm", v);
  return text;
}

// Takes millimetres like mm() does: 6 mm comes out as "0.236 in".
std::string inches(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f in", v / kMmPerInch);
  return text;
}

// Reaches well past the 20 mm slot and the widest ring used with it (4 mm), so no ring sample
// falls off the block's edge and the expected numbers depend on depth alone.
const Rect kSlotBlock{-50, -50, 50, 50};

TEST(ShankCheck, ASlotIntoAFlatBlockRubsBelowTheReach) {
  ToolpathPtr tp = slotAt(shankedMill(6, 6), 10);
  EXPECT_TRUE(cutsBelowReach(*tp, 0));
  // Without a grid the stock counts as uncut and flat at the top height passed next, here 0,
  // within the given rectangle.
  ShankCheck c = checkShankClearance(*tp, nullptr, 0, kSlotBlock);
  EXPECT_EQ(c.key, 0);
  // Samples 1 mm apart: the plunge reaches below 6.05 at 7, 8, 9 and 10 mm, the slot at its 21.
  EXPECT_EQ(c.rubCount, 25);
  // The shank ends 6 mm above the tip, so at z -10 its lower end is at -4, which is 4 mm below the
  // top at 0.
  EXPECT_EQ(c.worstDepth, 4);
  // The place reported is the foot of the plunge. The slot samples that follow are just as deep,
  // and a tie must not replace the first deepest sample.
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.z, -10);
  EXPECT_TRUE(c.narrowShank);  // one ring just outside the cutter, wider than the shank

  // Shallow enough, or outside the material: nothing.
  EXPECT_FALSE(cutsBelowReach(*slotAt(shankedMill(6, 6), 6), 0));
  // A cut exactly as deep as the reach leaves the shank level with the top, which is not a rub.
  EXPECT_EQ(checkShankClearance(*slotAt(shankedMill(6, 6), 6), nullptr, 0, kSlotBlock).rubCount, 0);
  // The same toolpath that rubbed above, with the material moved away: ring samples outside the
  // rectangle meet nothing.
  EXPECT_EQ(checkShankClearance(*tp, nullptr, 0, {100, 100, 200, 200}).rubCount, 0);

  // A wider shank hits.
  ShankCheck wide = checkShankClearance(*slotAt(shankedMill(6, 8), 10), nullptr, 0, kSlotBlock);
  // The depth stays at 4 because it follows from the reach and the cut, not from the shank's
  // diameter. Only the narrowShank flag tells the two cases apart.
  EXPECT_EQ(wide.worstDepth, 4);
  EXPECT_FALSE(wide.narrowShank);
}

TEST(ShankCheck, OnlyToolsWhoseShankRubsGetAChecked) {
  ToolPtr relieved = shankedMill(6, 5.99);  // narrower than the cutter
  ToolPtr endless = shankedMill(6, 6);
  endless->fluteLength = 0;  // no reach set
  ToolPtr laser = newTool("Laser", tkLaser, 0.2);
  for (const ToolPtr& tool : {relieved, endless, laser}) {
    // 30 mm is far deeper than the 6 mm reach given to the relieved mill, so the empty results
    // come from the kind of tool and not from a shallow cut.
    ToolpathPtr tp = slotAt(tool, 30);
    EXPECT_FALSE(cutsBelowReach(*tp, 0)) << tool->name;
    ShankCheck c = checkShankClearance(*tp, nullptr, 0, kSlotBlock);
    EXPECT_EQ(c.rubCount, 0);
    EXPECT_EQ(c.worstDepth, 0);
  }
  ToolpathPtr toolless = slotAt(shankedMill(6, 6), 30);
  // A toolpath may have lost its tool; the quick test must answer false rather than read it.
  toolless->tool = nullptr;
  EXPECT_FALSE(cutsBelowReach(*toolless, 0));

  ToolpathPtr bad = slotAt(shankedMill(6, 6), 10);
  bad->name = "Slot 3";
  // Only the home position is spoiled, while every move stays finite. Home still matters because
  // the first move starts there, so it has to be validated along with the moves.
  bad->homeX = kInf;
  EXPECT_EQ(test::valueErrorOf([&] { checkShankClearance(*bad, nullptr, 0, kSlotBlock); }),
            "Shank check: toolpath \"Slot 3\" has a coordinate that is not a usable number");
}

TEST(ShankCheck, RingsStartJustOutsideTheCutter) {
  const struct {
    double r, R, cell;
    std::vector<double> radii;
    bool narrow;
  } cases[] = {
      {3, 3, 0.5, {3.75}, true},   // 1.5 cells out
      {3, 3, 0.02, {3.05}, true},  // at least 0.05 out
      {3, 4, 0.5, {3.75, 4}, false},
      // At most 6 more, evenly out to the shank.
      {3, 6, 0.1, {3.15, 3.625, 4.1, 4.575, 5.05, 5.525, 6}, false},
  };
  for (const auto& c : cases) {
    // In the last case the first ring lies 1.5 cells out at 3.15. The remaining 2.85 mm would take
    // 29 rings a cell apart, so the cap of 6 applies and they sit 0.475 mm apart, the last one
    // exactly on the shank.
    ShankRings rings = shankRings(c.r, c.R, c.cell);
    EXPECT_EQ(rings.narrowShank, c.narrow) << c.R;
    // Has to be an ASSERT: the loop below indexes rings.radii by the expected count.
    ASSERT_EQ(rings.radii.size(), c.radii.size()) << c.R;
    for (std::size_t i = 0; i < c.radii.size(); ++i)
      EXPECT_NEAR(rings.radii[i], c.radii[i], 1e-12) << c.R << " " << i;
  }
}

TEST(ShankCheck, WarningTextWordForWord) {
  ToolpathPtr tp = slotAt(shankedMill(6, 6), 10);
  // The text comes from the result stored on the toolpath and runs no check itself, so before one
  // is stored it is empty even though this slot would rub.
  EXPECT_EQ(shankWarningText(*tp, mm), "");
  tp->shankCheck = checkShankClearance(*tp, nullptr, 0, kSlotBlock);
  EXPECT_EQ(shankWarningText(*tp, mm),
            "The 6.00 mm shank rubs the material: the tool reaches only 6.00 mm below its shank "
            "(flute length) and this toolpath cuts up to 4.00 mm deeper than that next to standing "
            "material. Clear the material around it first (a wider cut with a larger tool), cut "
            "shallower, or use a tool with longer flutes or a relieved neck.");
  // The neck changes the wording to "flute length and neck", and the shank wider than the cutter
  // turns "rubs" into "hits". The 4 mm flute and 2 mm neck still give the same 6 mm reach.
  ToolpathPtr necked = slotAt(shankedMill(6, 8, 2), 10);
  necked->shankCheck = checkShankClearance(*necked, nullptr, 0, kSlotBlock);
  EXPECT_EQ(shankWarningText(*necked, inches),
            "The 0.315 in shank hits the material: the tool reaches only 0.236 in below its shank "
            "(flute length and neck) and this toolpath cuts up to 0.157 in deeper than that next "
            "to standing material. Clear the material around it first (a wider cut with a larger "
            "tool), cut shallower, or use a tool with longer flutes or a relieved neck.");
  // The stored check still reports a rub, but without a tool there is no shank or reach to name,
  // so the text is empty.
  necked->tool = nullptr;
  EXPECT_EQ(shankWarningText(*necked, inches), "");
}

// Reads "G w h ox oy cell top x0 y0 x1 y1 reach r R", "P" the tool's profile at 0.005 mm, "V"
// the grid's cells, "H x y z" home and "M kind x y z" per move; prints rubCount, worstDepth and
// the sample where it was found.
constexpr const char* kRecountScript = R"(
import sys, math
import numpy as np
lines = [l.split() for l in open(sys.argv[1])]
g = next(l for l in lines if l[0] == 'G')
w, h = int(g[1]), int(g[2])
ox, oy, cell, top, x0, y0, x1, y1, reach, r, R = map(float, g[3:])
profile = np.array([float(v) for v in next(l for l in lines if l[0] == 'P')[1:]])
n = len(profile) - 1
step = 0.005
grid = np.array([float(v) for v in next(l for l in lines if l[0] == 'V')[1:]],
                dtype=np.float32).reshape(h, w)
home = next(l for l in lines if l[0] == 'H')
moves = [(int(l[1]), float(l[2]), float(l[3]), float(l[4])) for l in lines if l[0] == 'M']
X = ox + (np.arange(w) + 0.5) * cell
Y = oy + (np.arange(h) + 0.5) * cell
X, Y = np.meshgrid(X, Y)

def lower(d, z):
    global grid
    k = np.ceil(d / step)
    ok = (d <= n * step) & (k <= n)
    rise = profile[np.where(ok, k, 0).astype(np.int64)]
    ok &= np.isfinite(rise)
    new = (rise + z).astype(np.float32)
    grid = np.where(ok & (new < grid), new, grid)

def stamp(a, b):
    if abs(a[2] - b[2]) < 1e-9:
        dx, dy = b[0] - a[0], b[1] - a[1]
        len2 = dx * dx + dy * dy
        u = np.clip(((X - a[0]) * dx + (Y - a[1]) * dy) / len2, 0.0, 1.0) if len2 > 1e-18 else 0.0
        ex, ey = X - (a[0] + u * dx), Y - (a[1] + u * dy)
        lower(np.sqrt(ex * ex + ey * ey), a[2])
        return
    N = max(1.0, math.ceil(math.dist(a, b) / (cell / 2)))
    for s in range(int(N) + 1):
        p = [a[i] + (s / N) * (b[i] - a[i]) for i in range(3)]
        ex, ey = X - p[0], Y - p[1]
        lower(np.sqrt(ex * ex + ey * ey), p[2])

def sample(x, y):
    if not (x >= x0 and x <= x1 and y >= y0 and y <= y1):
        return -math.inf
    fx = min(max((x - ox) / cell - 0.5, -1.0), float(w))
    fy = min(max((y - oy) / cell - 0.5, -1.0), float(h))
    fi, fj = math.floor(fx), math.floor(fy)
    tx, ty = fx - fi, fy - fj
    i0, i1 = min(max(fi, 0), w - 1), min(max(fi + 1, 0), w - 1)
    j0, j1 = min(max(fj, 0), h - 1), min(max(fj + 1, 0), h - 1)
    v = lambda a, b: float(grid[b, a])
    s = (v(i0, j0) * (1 - tx) + v(i1, j0) * tx) * (1 - ty) + (v(i0, j1) * (1 - tx) + v(i1, j1) * tx) * ty
    return top if math.isnan(s) else min(s, top)

q = 1.5 * cell
first = r + q if q >= 0.05 else r + 0.05
spacing = max(cell, 0.1) if q >= 0.05 else 0.1
radii = [first]
if R > first:
    m = min(max(math.ceil((R - first) / spacing), 1), 6)
    radii += [first + i * (R - first) / m for i in range(1, m + 1)]
offsets = [(0.0 + rho * math.cos(k * math.pi / 8), 0.0 + rho * math.sin(k * math.pi / 8))
           for rho in radii for k in range(16)]
u = max(r, cell) if r <= 1 else max(cell, 1.0)
count, worst, at = 0, 0.0, (0.0, 0.0, 0.0)
p0 = tuple(map(float, home[1:4]))
for kind, x, y, z in moves:
    p1 = (x, y, z)
    if kind == 0:
        p0 = p1
        continue
    if top - 0.05 > min(p0[2], p1[2]) + reach:
        N = max(1.0, math.ceil(math.dist(p0, p1) / u))
        for i in range(int(N) + 1):
            p = [p0[c] + (i / N) * (p1[c] - p0[c]) for c in range(3)]
            f = p[2] + reach
            if not f < top - 0.05:
                continue
            rubs = False
            for dx, dy in offsets:
                v = sample(p[0] + dx, p[1] + dy)
                if v > f + 0.05:
                    rubs = True
                    if v - f > worst:
                        worst, at = v - f, (p[0], p[1], p[2])
            count += rubs
    stamp(p0, p1)
    p0 = p1
print(count, repr(worst), repr(at[0]), repr(at[1]), repr(at[2]))
)";

// A rectangular pocket beside standing stock cut in 5 mm levels by rows 2.4 mm apart, each level
// entered by a plunge, with a few random cuts through it.
ToolpathPtr shankPocket(std::mt19937& rng, ToolPtr tool) {
  // The ranges keep the pocket inside the caller's 60 by 40 block: x ends at 44 at most and y at
  // 32. The depth of at least 16 exceeds the caller's 15 mm reach.
  std::uniform_real_distribution<double> corner(4, 24), size(8, 20), depth(16, 24), any(0, 1);
  double x0 = corner(rng), y0 = corner(rng) / 2, w = size(rng), h = size(rng), d = depth(rng);
  ToolpathPtr tp = newToolpath("Pocket", "Pocket", std::move(tool));
  for (double z = -5; z > -d - 5; z -= 5) {
    // The last level is clamped to the full depth: with d = 18 the levels are -5, -10, -15 and
    // -18. std::max then returns -d itself, so the exact comparison that ends the loop holds.
    z = std::max(z, -d);
    travelAtSafeZ(*tp, x0, y0);
    addPlunge(*tp, x0, y0, z, 0);
    bool right = true;
    // Rows run back and forth: the first feed steps over to the row's near end, the second
    // crosses. On the first row of a level the step has no length, since the plunge ended there,
    // so zero-length moves are covered too.
    for (double y = y0; y <= y0 + h; y += 2.4, right = !right) {
      addFeed(*tp, right ? x0 : x0 + w, y, z, 0);
      addFeed(*tp, right ? x0 + w : x0, y, z, 0);
    }
    for (int i = 0; i < 3; ++i) addFeed(*tp, x0 + w * any(rng), y0 + h * any(rng), z, 0);
    // The random cuts end anywhere in the pocket, so the retract goes straight up from the last
    // point before the next level travels.
    addRapid(*tp, lastToolpathPoint(*tp).x, lastToolpathPoint(*tp).y, tp->safeZ);
    if (z == -d) break;
  }
  return tp;
}

TEST(ShankCheck, RandomPocketsMatchANumpyRecount) {
  std::mt19937 rng(5);
  const Rect material{0, 0, 60, 40};
  int rubbing = 0;
  for (int i = 0; i < 4; ++i) {
    // Alternates a shank as wide as the cutter, tested by a single ring, with a wider one that
    // needs several.
    ToolPtr tool = shankedMill(15, i % 2 ? 8 : 6);
    ToolpathPtr tp = shankPocket(rng, tool);
    // Stock left by an earlier cut: a shallow step at one side.
    HeightGridRef stock = newHeightGrid(240, 160, {0, 0}, 0.25, 0);
    // Lowers the first 40 columns, x below 10 mm, to -3 over the whole height of the block.
    for (std::int64_t j = 0; j < stock->h; ++j)
      for (std::int64_t c = 0; c < 40; ++c) stock->data[static_cast<std::size_t>(j * 240 + c)] = -3;
    ShankCheck ours = checkShankClearance(*tp, stock, 0, material);
    ASSERT_TRUE(cutsBelowReach(*tp, 0));

    std::ostringstream in;
    // 17 significant digits carry a double through text unchanged, which the exact comparisons
    // below depend on.
    in.precision(17);
    in << "G " << stock->w << ' ' << stock->h << ' ' << stock->ox << ' ' << stock->oy << ' '
       << stock->cell << " 0 " << material.minX << ' ' << material.minY << ' ' << material.maxX
       << ' ' << material.maxY << ' ' << toolReach(*tool) << ' ' << toolRadius(*tool) << ' '
       << shankRadius(*tool) << "\nP";
    // The step must equal the one fixed in the script, which looks the heights up by index.
    for (double v : toolProfile(*tool, 0.005)) in << ' ' << v;
    in << "\nV";
    // Written after the check has run, so the recount starts from the same stock only if the check
    // leaves the caller's grid unstamped.
    for (float v : stock->data) in << ' ' << v;
    in << "\nH " << tp->homeX << ' ' << tp->homeY << ' ' << tp->homeZ << '\n';
    // The script treats kind 0 as a rapid and every other kind as a straight cut, with no arc
    // centres passed, so the pocket may hold straight moves only.
    for (const Move& m : tp->moves)
      in << "M " << int(m.kind) << ' ' << m.x << ' ' << m.y << ' ' << m.z << '\n';
    std::istringstream out(test::runPythonOracle(kRecountScript, in.str()));
    std::int64_t count = 0;
    double worst = 0, x = 0, y = 0, z = 0;
    out >> count >> worst >> x >> y >> z;
    // Compared without tolerance: both sides must take the same samples in the same order and
    // round the stock to float32 alike.
    EXPECT_EQ(ours.rubCount, count) << i;
    EXPECT_EQ(ours.worstDepth, worst) << i;
    EXPECT_EQ(ours.x, x) << i;
    EXPECT_EQ(ours.y, y) << i;
    EXPECT_EQ(ours.z, z) << i;
    rubbing += ours.rubCount > 0;
  }
  // Guards against agreement on nothing: each pocket's last level lies at least 1 mm below the
  // reach, so all four must rub.
  EXPECT_EQ(rubbing, 4);
}

}  // namespace
}  // namespace torlen
