// Oracle: a full composeRelief of a copy of the relief after every dab (bit for bit); a numpy
// reference of the Smooth brush's clamped box means, read from cumulative sums over the window.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "base/constants.h"
#include "relief/builders/builder_fixtures.h"
#include "relief/edit/edit_fixtures.h"
#include "relief/grid_ops.h"

namespace torlen {
namespace {

// The first composed cell where the relief's grid and a full composition of a copy differ.
std::string sculptComposeMismatch(const Relief& relief) {
  // The copied struct still points at the same components and grid. Both are replaced before
  // composing, or the check would write into the relief it is checking.
  Relief copy = relief;
  copy.composed = nullptr;
  copy.components.clear();
  for (const ComponentRef& c : relief.components) copy.components.push_back(cloneComponent(*c));
  copy.dirty = true;
  composeRelief(copy);
  const std::vector<float>& got = relief.composed->data;
  const std::vector<float>& want = copy.composed->data;
  if (got.size() != want.size()) return "the sizes differ";
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Comparing bits tells -0 from 0 and accepts two identical NaNs; == on floats would do
    // neither.
    if (std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(want[i])) {
      char text[96];
      // Nine significant digits are enough to tell any two floats apart, so a difference in the
      // last bit still shows in the message.
      std::snprintf(text, sizeof text, "cell %zu, %zu: %.9g for %.9g",
                    i % static_cast<std::size_t>(relief.width),
                    i / static_cast<std::size_t>(relief.width), got[i], want[i]);
      return text;
    }
  }
  return "";
}

// The sculpt stroke of the 3D view: a dab where it starts, then dabs spaced along each drag.
struct SculptStroke {
  // The relief and the component are borrowed and must outlive the stroke.
  Relief* relief = nullptr;
  Component* component = nullptr;
  SculptBrush brush;
  // The surface height where the stroke began, the level Flatten pulls towards. It stays fixed for
  // the whole stroke, so later dabs do not chase the heights they have just changed.
  double target = 0;
  Vec2 last;
  ReliefCellRect merged;
  // Counts dabs tried, including those that changed nothing, so it is an upper bound for the
  // recompositions of the stroke.
  int dabs = 0;
};

// Runs one dab and widens the stroke's rectangle by what changed. Step is the pointer's movement
// since the previous dab.
ReliefCellRect strokeDab(SculptStroke& s, Vec2 p, Vec2 step) {
  const ReliefCellRect r = sculptDab(*s.relief, s.component, p, s.brush, s.target, step);
  ++s.dabs;
  if (!r.empty()) {
    // The first rectangle is taken as it is, because an empty one has no meaningful corners to
    // join with.
    s.merged = s.merged.empty()
                   ? r
                   : ReliefCellRect{std::min(s.merged.x0, r.x0), std::min(s.merged.y0, r.y0),
                                    std::max(s.merged.x1, r.x1), std::max(s.merged.y1, r.y1)};
  }
  return r;
}

// Takes the target height and the allowed range first and dabs afterwards. The other way round,
// both would include the first dab's own change.
SculptStroke startSculptStroke(Relief& relief, Component& c, const SculptBrush& brush, Vec2 p) {
  SculptStroke s;
  s.relief = &relief;
  s.component = &c;
  s.brush = brush;
  s.target = componentHeightAt(relief, &c, p);
  if (brush.keepInRange != 0) std::tie(s.brush.zMin, s.brush.zMax) = componentValueRange(c);
  s.last = p;
  strokeDab(s, p, {0, 0});
  return s;
}

// Calls after() once after each dab of the drag.
template <typename After>
void dragSculptStroke(SculptStroke& s, Vec2 p, After&& after) {
  // A fifth of the diameter, but at least one cell. With diameter 6 and 0.5 mm cells that is 1.2
  // mm, so a drag of 4 mm makes floor(3.33) = 3 dabs, 1.33 mm apart.
  const double spacing = std::max(s.relief->cell, 0.2 * s.brush.diameter);
  const Vec2 d{p.x - s.last.x, p.y - s.last.y};
  const auto n = static_cast<int>(std::floor(std::hypot(d.x, d.y) / spacing));
  // The last point is kept when the drag is too short, so slow movement adds up until it is long
  // enough for a dab.
  if (n == 0) return;
  Vec2 previous = s.last;
  for (int k = 1; k <= n; ++k) {
    // Dividing by n spreads the dabs evenly and puts the last one exactly on p.
    const double f = static_cast<double>(k) / n;
    const Vec2 q{s.last.x + f * d.x, s.last.y + f * d.y};
    strokeDab(s, q, {q.x - previous.x, q.y - previous.y});
    previous = q;
    after();
  }
  // Moved on after the loop, since each dab's position is measured from the old point.
  s.last = p;
}

// Makes a leaf on the relief's lattice and takes the next id, but does not add it to the relief:
// the caller puts it in the component list or in a group.
ComponentRef sculptLeaf(Relief& r, std::mt19937& rng, std::int64_t x, std::int64_t y,
                        std::int64_t w, std::int64_t h, CombineMode mode, bool masked) {
  ComponentRef c = newComponent();
  c->id = r.nextId++;
  c->mode = mode;
  c->cellX = x;
  c->cellY = y;
  c->field = newHeightGrid(
      w, h, {r.ox + static_cast<double>(x) * r.cell, r.oy + static_cast<double>(y) * r.cell},
      r.cell, 0);
  // A sixth of the cells at 0, as a shape's edges are: a layout shift shows there alone.
  for (float& v : c->field->data) {
    v = rng() % 6 == 0 ? 0.0f : std::uniform_real_distribution<float>(0, 3)(rng);
  }
  if (masked) {
    c->mask.resize(c->field->data.size());
    // Cover of 0, slight, partial and full, so that both the skipping of uncovered cells and any
    // treatment of partial cover are compared.
    for (auto& b : c->mask) b = std::array<std::uint8_t, 4>{0, 1, 100, 255}[rng() % 4];
  }
  return c;
}

// Composes the group's own grid at once, so the children must be finished, scales included, before
// they are passed in.
ComponentRef sculptGroup(Relief& r, CombineMode mode, std::vector<ComponentRef> children) {
  ComponentRef g = newComponent();
  g->id = r.nextId++;
  g->kind = "group";
  g->mode = mode;
  g->children = std::move(children);
  composeGroup(r, *g);
  return g;
}

// Twenty components: leaves in every mode, masked or not, scaled, on two sheets, one hidden and
// one invisible; a group holding a group; a second group; two mesh components linked to one
// source. Several reach past the relief's edges.
ReliefRef sculptTestRelief(unsigned seed) {
  auto relief = std::make_shared<Relief>();
  Relief& r = *relief;
  r.width = 48;
  r.height = 40;
  r.cell = 0.5;
  r.ox = -3;
  r.oy = 2;
  std::mt19937 rng(seed);
  // Both ends are included: pick(-6, 40) takes a remainder of 47 and adds it to -6.
  const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
  const double scales[] = {1, 1, 0.5, 2, 0.75, 1, 1.5, 1, 0.3};
  for (int i = 0; i < 9; ++i) {
    // Starts from -6 and ends that may pass column 47 or row 39 give fields that hang over the
    // relief's edges. The mode cycles through five values, and the odd leaves are masked.
    ComponentRef c = sculptLeaf(r, rng, pick(-6, 40), pick(-6, 32), pick(4, 16), pick(4, 16),
                                static_cast<CombineMode>(i % 5), i % 2 == 1);
    c->zScale = scales[i];
    c->topGap = i == 3 ? 0.5 : 0;
    r.components.push_back(c);
  }
  r.components[5]->sheet = 2;  // its own plane
  r.components[6]->hidden = true;
  r.components[7]->visible = false;
  ComponentRef inner = sculptGroup(r, cmMergeHigh,
                                   {sculptLeaf(r, rng, 10, 12, 9, 7, cmAdd, true),
                                    sculptLeaf(r, rng, 14, 15, 6, 8, cmMergeHigh, false)});
  // Set before the outer group is made, because that composes straight away and would otherwise
  // use the old scale.
  inner->zScale = 0.8;
  ComponentRef outer = sculptGroup(r, cmAdd,
                                   {sculptLeaf(r, rng, 4, 20, 10, 8, cmAdd, false),
                                    sculptLeaf(r, rng, 8, 24, 7, 9, cmSubtract, true), inner});
  r.components.push_back(outer);
  r.components.push_back(sculptGroup(r, cmMergeLow,
                                     {sculptLeaf(r, rng, 30, 4, 12, 10, cmAdd, true),
                                      sculptLeaf(r, rng, 34, 8, 10, 8, cmMultiply, false)}));
  std::vector<float> fine(20 * 16);
  // Heights of 0.5 to 2.3 in steps of 0.3. As 7 does not divide the row length of 20, the pattern
  // shifts from row to row.
  for (std::size_t i = 0; i < fine.size(); ++i) fine[i] = 0.5f + static_cast<float>(i % 7) * 0.3f;
  const ReliefSourceRef source = test::makeSource(20, 16, fine);
  for (int k = 0; k < 2; ++k) {
    ComponentRef mesh = newComponent();
    mesh->id = r.nextId++;
    mesh->kind = "mesh";
    mesh->mode = cmMergeHigh;
    const double m[4] = {0.35, 0, 0, 0.35};  // 0.7 relief cells per source cell
    // Both components are rendered from the same source object, 14 mm apart in x and 10 mm in y.
    EXPECT_TRUE(renderComponentFromSource(*mesh, source, m, {20.0 + 14 * k, 28.0 - 10 * k}, 1, 0,
                                          r.cell, {r.ox, r.oy}));
    r.components.push_back(mesh);
  }
  // Leaves the relief composed, so that the generations counted later come from the dabs.
  composeRelief(r);
  return relief;
}

// The components a brush can be set on: those without children, however deep in a group, since a
// group's grid is composed from its children. The pointers are valid as long as the relief keeps
// the components.
std::vector<Component*> sculptTargets(const Relief& r) {
  std::vector<Component*> out;
  for (const ComponentRef& c : allComponents(r)) {
    if (!hasChildren(*c)) out.push_back(c.get());
  }
  return out;
}

TEST(Sculpt, RecomposedGridEqualsAFullCompositionAfterEveryDab) {
  ReliefRef relief = sculptTestRelief(11);
  std::vector<Component*> targets = sculptTargets(*relief);
  ASSERT_EQ(allComponents(*relief).size(), 20u);
  // Nine loose leaves, four in the nested groups, two in the other group and two meshes make 17.
  // The three groups bring the total to 20.
  ASSERT_EQ(targets.size(), 17u);
  std::mt19937 rng(12);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  int dabs = 0;
  int grouped = 0;
  int strokes = 0;
  std::string mismatch;
  // Runs whole strokes until 1000 dabs are done, and stops at the first mismatch, because later
  // ones would just repeat its damage.
  while (dabs < 1000 && mismatch.empty()) {
    Component* c = targets[rng() % targets.size()];
    SculptBrush brush;
    // The five brush kinds take turns, so each gets about the same number of strokes.
    brush.kind = static_cast<BrushKind>(strokes % 5);
    brush.diameter = uniform(0.3, 6);
    brush.strength = uniform(5, 100);
    brush.keepInFootprint = rng() % 2;
    brush.keepInRange = rng() % 3 == 0;
    ++strokes;
    // The relief covers x from -3 to 21 and y from 2 to 22, so strokes may start up to 1 mm
    // outside it.
    Vec2 p{uniform(-4, 22), uniform(1, 23)};
    const std::int64_t before = relief->generation;
    SculptStroke s = startSculptStroke(*relief, *c, brush, p);
    mismatch = sculptComposeMismatch(*relief);
    for (int leg = 0; leg < 4 && mismatch.empty(); ++leg) {
      p = {p.x + uniform(-4, 4), p.y + uniform(-4, 4)};
      // The comparison runs after each dab, not once per leg, so the message names the first dab
      // that went wrong. The guard keeps later dabs of the leg from overwriting it.
      dragSculptStroke(s, p, [&] {
        if (mismatch.empty()) mismatch = sculptComposeMismatch(*relief);
      });
    }
    dabs += s.dabs;
    if (findParent(*relief, c->id)) grouped += s.dabs;
    // Each dab that changed something recomposed once, none in full.
    EXPECT_LE(relief->generation - before, s.dabs);
    if (!mismatch.empty()) {
      mismatch += " (stroke " + std::to_string(strokes) + ", " + brushKindName(brush.kind) + ")";
    }
  }
  EXPECT_EQ(mismatch, "");
  // Enough dabs must have landed on grouped children, or the path through their ancestors would
  // hardly have been tried.
  EXPECT_GT(grouped, 150);
  EXPECT_FALSE(relief->dirty);
}

// Reads the untouched field and writes to a copy, so a smoothed cell does not feed into its
// neighbour's mean. The extra zero row and column of S let a box sum be read from four corners,
// even at the window's edge. The pull towards the mean is strength times (1 - rho * rho) squared:
// at half the radius, 0.75 * 0.75 = 0.5625 of the strength.
constexpr const char* kSmoothBrushOracle = R"(
import sys, json, numpy as np
out = []
for c in json.load(open(sys.argv[1])):
    w, h = c['w'], c['h']
    a = np.frombuffer(bytes.fromhex(c['a']), np.float32).reshape(h, w)
    x0, y0, x1, y1, reach = c['x0'], c['y0'], c['x1'], c['y1'], c['reach']
    wx0, wy0 = max(0, x0 - reach), max(0, y0 - reach)
    wx1, wy1 = min(w - 1, x1 + reach), min(h - 1, y1 + reach)
    win = a[wy0:wy1 + 1, wx0:wx1 + 1].astype(np.float64)
    S = np.zeros((win.shape[0] + 1, win.shape[1] + 1))
    S[1:, 1:] = np.cumsum(np.cumsum(win, axis=1), axis=0)
    Hw, Ww = win.shape
    r, t, cx, cy, cell = c['r'], c['t'] / 100, c['cx'], c['cy'], c['cell']
    res = a.copy()
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            rho = np.hypot((x + 0.5) * cell - cx, (y + 0.5) * cell - cy) / r
            if rho >= 1: continue
            k, m = x - wx0, y - wy0
            ka, kb = min(max(k - reach, 0), Ww - 1), min(max(k + reach, 0), Ww - 1)
            ma, mb = min(max(m - reach, 0), Hw - 1), min(max(m + reach, 0), Hw - 1)
            mean = (S[mb + 1, kb + 1] - S[mb + 1, ka] - S[ma, kb + 1] + S[ma, ka]) / ((kb - ka + 1) * (mb - ma + 1))
            h0 = float(a[y, x])
            res[y, x] = np.float32(h0 + (mean - h0) * t * (1 - rho * rho) ** 2)
    out.append(res.tobytes().hex())
print(json.dumps(out))
)";

TEST(Sculpt, SmoothBrushMatchesNumpyBoxMeans) {
  struct Case {
    double diameter, strength, cx, cy;
  };
  // Brushes whose reach (a quarter of the radius, at least 1 cell) runs past the field's edge.
  const Case cases[] = {{9, 100, 10.2, 8.7}, {16, 60, 3.1, 4.4}, {3, 35, 17.5, 12.5}};
  nlohmann::json input = nlohmann::json::array();
  std::vector<ComponentRef> fields;
  std::vector<ReliefRef> reliefs;
  for (const Case& k : cases) {
    ReliefRef relief = test::editTestRelief(20, 14);
    // Seeded by the diameter, so each case gets a field of its own.
    std::mt19937 rng(static_cast<unsigned>(k.diameter));
    ComponentRef c = sculptLeaf(*relief, rng, 0, 0, 20, 14, cmAdd, false);
    relief->components.push_back(c);
    composeRelief(*relief);
    // The radius is at least one cell, and cells are 1 mm here.
    const double r = std::max(k.diameter / 2, 1.0);
    // The dab's rectangle, rounded outwards and clipped to the field. For the first case the
    // radius is 4.5: columns 5.7..14.7 become 5..15, and rows 4.2..13.2 become 4..14, cut to 13.
    const auto x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(k.cx - r)));
    const auto y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(k.cy - r)));
    const auto x1 = std::min<std::int64_t>(19, static_cast<std::int64_t>(std::ceil(k.cx + r)));
    const auto y1 = std::min<std::int64_t>(13, static_cast<std::int64_t>(std::ceil(k.cy + r)));
    // The heights are recorded before any dab. The reach is a quarter of the radius rounded down,
    // at least 1: radii 4.5, 8 and 1.5 give 1, 2 and 1.
    input.push_back({{"a", test::hexOf(c->field->data)},
                     {"w", 20},
                     {"h", 14},
                     {"x0", x0},
                     {"y0", y0},
                     {"x1", x1},
                     {"y1", y1},
                     {"reach", std::max(1, static_cast<int>(r * 0.25))},
                     {"r", r},
                     {"t", k.strength},
                     {"cx", k.cx},
                     {"cy", k.cy},
                     {"cell", 1.0}});
    fields.push_back(c);
    reliefs.push_back(relief);
  }
  const nlohmann::json want = test::runBuilderOracle(kSmoothBrushOracle, input);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SculptBrush brush;
    // Has to come before the diameter is set, since a brush that already has one keeps its
    // settings. It also selects Smooth.
    initSculptBrush(brush);
    brush.diameter = cases[i].diameter;
    brush.strength = cases[i].strength;
    sculptDab(*reliefs[i], fields[i].get(), {cases[i].cx, cases[i].cy}, brush, 0, {0, 0});
    const std::vector<float> expected = test::fromHex<float>(want[i].get<std::string>());
    ASSERT_EQ(fields[i]->field->data.size(), expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j) {
      // Relative above height 1, with no absolute value needed, as the heights drawn lie between 0
      // and 3.
      EXPECT_NEAR(fields[i]->field->data[j], expected[j], 1e-6 * std::max(1.0f, expected[j]))
          << i << " at " << j;
    }
    EXPECT_EQ(sculptComposeMismatch(*reliefs[i]), "");
  }
}

TEST(Sculpt, DepositSmudgeAndFlatten) {
  SculptBrush brush;
  initSculptBrush(brush);
  EXPECT_EQ(brush.kind, brushSmooth);
  EXPECT_EQ(brush.diameter, 10);
  EXPECT_EQ(brush.strength, 50);
  brush.strength = 77;
  initSculptBrush(brush);  // a brush with a diameter keeps its settings
  EXPECT_EQ(brush.strength, 77);

  // Deposit at full strength raises the cell under the centre by max(0.3, half a cell), and the
  // edge of the brush hardly at all; a brush below one cell still has a radius of one cell.
  struct Deposit {
    double cell, diameter, lift;
  };
  // The expected lifts are max(0.3, 0.25) = 0.3 for half-millimetre cells and max(0.3, 0.5) = 0.5
  // for whole ones.
  for (const Deposit& d : {Deposit{0.5, 10, 0.3}, Deposit{1, 10, 0.5}, Deposit{1, 0.1, 0.5}}) {
    ReliefRef relief = std::make_shared<Relief>();
    relief->width = relief->height = 40;
    relief->cell = d.cell;
    std::mt19937 rng(1);
    ComponentRef c = sculptLeaf(*relief, rng, 0, 0, 40, 40, cmAdd, false);
    // The random heights are flattened to 1 so that the lift can be read straight from the result.
    for (float& v : c->field->data) v = 1;
    relief->components.push_back(c);
    composeRelief(*relief);
    brush.kind = brushDeposit;
    brush.diameter = d.diameter;
    brush.strength = 100;
    // The exact centre of cell (20, 20), where the brush acts with its full strength.
    const Vec2 centre{20.5 * d.cell, 20.5 * d.cell};
    const ReliefCellRect r = sculptDab(*relief, c.get(), centre, brush, 0, {0, 0});
    EXPECT_FALSE(r.empty());
    EXPECT_FLOAT_EQ(test::fieldHeightAt(*c, 20, 20), static_cast<float>(1 + d.lift)) << d.cell;
    const double radius = std::max(d.diameter / 2, d.cell);
    // The last cell inside the brush along its row, and the first one past it.
    const auto edge = static_cast<std::int64_t>(20 + std::floor(radius / d.cell - 0.5));
    // When the edge is the centre cell, it has the full lift and cannot be asked to stay nearly
    // flat.
    if (edge > 20) {
      EXPECT_LT(test::fieldHeightAt(*c, edge, 20) - 1, 0.25 * d.lift) << d.cell;
    }
    // Cells 31, 26 and 21 for the three brushes must be exactly as before, not merely close.
    EXPECT_EQ(test::fieldHeightAt(*c, edge + 1 + (edge > 20 ? 1 : 0), 20), 1) << d.cell;
    EXPECT_EQ(sculptComposeMismatch(*relief), "");
  }

  // A bump at cell (10, 10); a smudge at full strength whose pointer moved 2 mm to the right
  // carries the bump's top to the cell under the centre.
  ReliefRef relief = test::editTestRelief(30, 24);
  ComponentRef c = test::editTestComponent(relief.get(), 0, 0, 30, 24, 0);
  for (std::int64_t y = 0; y < 24; ++y) {
    for (std::int64_t x = 0; x < 30; ++x) {
      // The squared distance in cells from (10, 10); the height falls from 3 at the top to 3 / e
      // where it reaches 8.
      const double d2 = (x - 10) * (x - 10) + (y - 10) * (y - 10);
      c->field->data[static_cast<std::size_t>(x + y * 30)] =
          static_cast<float>(3 * std::exp(-d2 / 8));
    }
  }
  composeRelief(*relief);
  brush.kind = brushSmudge;
  brush.diameter = 6;
  brush.strength = 100;
  EXPECT_TRUE(sculptDab(*relief, c.get(), {12.5, 10.5}, brush, 0, {0, 0}).empty());  // no step
  const float peak = test::fieldHeightAt(*c, 10, 10);
  sculptDab(*relief, c.get(), {12.5, 10.5}, brush, 0, {2, 0});
  // The dab is centred on cell (12, 10) and the step is two whole cells, so the height comes from
  // cell (10, 10) without interpolation. That is why exact equality can be asked for.
  EXPECT_EQ(test::fieldHeightAt(*c, 12, 10), peak);
  EXPECT_EQ(sculptComposeMismatch(*relief), "");

  // Flatten pulls towards the target and never past it.
  const std::vector<float> old = c->field->data;
  brush.kind = brushFlatten;
  // 1.25 has an exact float value, so the comparisons with the target below need no tolerance.
  const float target = 1.25f;
  std::mt19937 rng(5);
  for (int i = 0; i < 60; ++i) {
    // Full strength tests that a cell does not overshoot the target; the weaker dabs leave cells
    // part of the way for later dabs to continue.
    brush.strength = i % 3 == 0 ? 100 : 40;
    const Vec2 p{std::uniform_real_distribution<double>(0, 30)(rng),
                 std::uniform_real_distribution<double>(0, 24)(rng)};
    sculptDab(*relief, c.get(), p, brush, target, {0, 0});
  }
  int pulled = 0;
  for (std::size_t i = 0; i < old.size(); ++i) {
    const float v = c->field->data[i];
    // After any number of dabs a cell must lie between its old height and the target, whichever
    // side it started on.
    if (old[i] >= target) {
      EXPECT_GE(v, target);
      EXPECT_LE(v, old[i]);
    } else {
      EXPECT_LE(v, target);
      EXPECT_GE(v, old[i]);
    }
    pulled += v != old[i] ? 1 : 0;
  }
  // At least some 200 of the 720 cells must have moved, or the bounds above would prove little.
  EXPECT_GT(pulled, 200);
}

TEST(Sculpt, FootprintAndRangeClipping) {
  ReliefRef relief = test::editTestRelief(40, 30);
  ComponentRef c = test::editTestComponent(relief.get(), 10, 8, 12, 10, 2);
  c->mask.assign(120, 255);
  // The bottom row is uncovered, which makes exactly 12 zeros to count after the dab.
  for (std::int64_t x = 0; x < 12; ++x) c->mask[static_cast<std::size_t>(x + 9 * 12)] = 0;
  c->field->data[5] = 0.5;
  composeRelief(*relief);
  SculptBrush brush;
  initSculptBrush(brush);
  brush.kind = brushDeposit;
  brush.diameter = 5;
  brush.keepInFootprint = 1;
  // Next to the outline: no cell is added, the field keeps its size.
  sculptDab(*relief, c.get(), {22.5, 12}, brush, 0, {0, 0});
  // The field covers columns 10..21 and the dab's centre lies just right of them, with a radius of
  // 2.5. The part inside may rise, but the size, the position and the number of uncovered cells
  // must stay.
  EXPECT_EQ(c->field->w, 12);
  EXPECT_EQ(c->cellX, 10);
  EXPECT_EQ(std::count(c->mask.begin(), c->mask.end(), 0), 12);
  // Wholly outside the footprint: nothing.
  EXPECT_TRUE(sculptDab(*relief, c.get(), {3, 3}, brush, 0, {0, 0}).empty());
  // Without the clip the grid grows by an 8-cell margin beyond the brush, and the touched cells
  // are covered.
  brush.keepInFootprint = 0;
  const ReliefCellRect r = sculptDab(*relief, c.get(), {24.5, 12.5}, brush, 0, {0, 0});
  // The brush ends at 24.5 + 2.5 = 27, which is the rectangle's last column. The margin belongs to
  // the grid but not to the changed area.
  EXPECT_EQ(r.x1, 27);
  EXPECT_EQ(c->cellX + c->field->w - 1, 27 + 8);
  // The brush with its margin starts right of column 10, so the grid has no need to grow to the
  // left.
  EXPECT_EQ(c->cellX, 10);
  // Cell 26 has its centre 2 mm from the dab's, inside the radius of 2.5. Cell 30 was added as
  // margin and must stay uncovered.
  EXPECT_NE(test::fieldMaskAt(*c, 26 - c->cellX, 12 - c->cellY), 0);
  EXPECT_EQ(test::fieldMaskAt(*c, 30 - c->cellX, 12 - c->cellY), 0);
  EXPECT_EQ(sculptComposeMismatch(*relief), "");

  // Kept within the range at the stroke's start: no written cell leaves it.
  brush.keepInRange = 1;
  // Taken after the deposits above and before the dabs it is to limit, so the heights already
  // there fit in it.
  std::tie(brush.zMin, brush.zMax) = componentValueRange(*c);
  for (BrushKind kind : {brushDeposit, brushCarve, brushSmooth}) {
    brush.kind = kind;
    brush.strength = 100;
    // The dabs walk from (12, 9) to (25.3, 16.6), across the old outline. The footprint clip is
    // still off, so cells may be newly covered, and they are held to the range as well.
    for (int i = 0; i < 20; ++i) {
      sculptDab(*relief, c.get(), {12.0 + i * 0.7, 9.0 + i * 0.4}, brush, 0, {0, 0});
    }
  }
  for (std::size_t i = 0; i < c->mask.size(); ++i) {
    // Uncovered cells are passed over, since margin cells that no dab has covered need not lie in
    // the range.
    if (c->mask[i] == 0) continue;
    EXPECT_GE(c->field->data[i], brush.zMin);
    EXPECT_LE(c->field->data[i], brush.zMax);
  }
}

TEST(Sculpt, DabsThatChangeNothing) {
  ReliefRef relief = test::editTestRelief(20, 20);
  ComponentRef c = test::editTestComponent(relief.get(), 2, 2, 10, 10, 1);
  composeRelief(*relief);
  const std::int64_t generation = relief->generation;
  // Both the reference and a copy of the heights are kept: the first shows a grid that was
  // replaced, the second one that was changed in place.
  const HeightGridRef field = c->field;
  const std::vector<float> data = field->data;
  SculptBrush brush;
  initSculptBrush(brush);
  // Deposit would raise the flat field, so where the centre lies on the component nothing but the
  // unusable number can stop the dab.
  brush.kind = brushDeposit;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Vec2 centre, step;
    double diameter, strength;
  };
  const Case cases[] = {
      {{-30, 5}, {0, 0}, 10, 50},                                // outside the relief
      {{5, 60}, {0, 0}, 10, 50},  {{1e300, 5}, {0, 0}, 10, 50},  // far: no int64 conversion
      {{nan, 5}, {0, 0}, 10, 50}, {{5, kInf}, {0, 0}, 10, 50},  {{5, 5}, {nan, 0}, 10, 50},
      {{5, 5}, {0, 0}, nan, 50},  {{5, 5}, {0, 0}, kInf, 50},   {{5, 5}, {0, 0}, 10, nan},
  };
  for (const Case& k : cases) {
    brush.diameter = k.diameter;
    brush.strength = k.strength;
    // An empty rectangle is how a dab reports that nothing changed.
    EXPECT_TRUE(sculptDab(*relief, c.get(), k.centre, brush, 0, k.step).empty())
        << k.centre.x << " " << k.centre.y;
  }
  brush.diameter = 4;
  brush.kind = brushFlatten;
  EXPECT_TRUE(sculptDab(*relief, c.get(), {5, 5}, brush, nan, {0, 0}).empty());
  brush.kind = static_cast<BrushKind>(9);
  EXPECT_TRUE(sculptDab(*relief, c.get(), {5, 5}, brush, 0, {0, 0}).empty());
  EXPECT_TRUE(sculptDab(*relief, nullptr, {5, 5}, brush, 0, {0, 0}).empty());
  EXPECT_EQ(c->field, field);
  EXPECT_EQ(c->field->data, data);
  EXPECT_EQ(relief->generation, generation);
}

TEST(Sculpt, DabOnAGroupedChildRecomposesItsAncestor) {
  ReliefRef relief = test::editTestRelief(30, 20);
  ComponentRef a = test::editTestComponent(relief.get(), 2, 2, 6, 6, 1);
  ComponentRef b = test::editTestComponent(relief.get(), 12, 3, 6, 6, 2);
  ComponentRef other = test::editTestComponent(relief.get(), 0, 0, 30, 20, 0.5);
  // The inner group comes first because the outer one needs its id. This puts component a two
  // levels deep, so a dab on it has to bring both groups up to date.
  ComponentRef inner = groupComponents(*relief, {a->id, b->id}, "inner");
  ComponentRef outer = groupComponents(*relief, {inner->id, other->id}, "outer");
  ASSERT_TRUE(outer);
  composeRelief(*relief);
  SculptBrush brush;
  initSculptBrush(brush);
  brush.kind = brushDeposit;
  brush.strength = 100;
  brush.diameter = 3;
  // Raising a's top past b's moves every child of the group: the whole footprint changed.
  for (int i = 0; i < 12; ++i) {
    const ReliefCellRect r = sculptDab(*relief, a.get(), {5, 5}, brush, 0, {0, 0});
    // The outer group includes the component that fills the 30 x 20 relief, so the changed
    // rectangle runs from column 0 to 29 and down to row 19, though the brush is 3 mm wide.
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.x1, 29);
    EXPECT_EQ(r.y1, 19);
    ASSERT_EQ(sculptComposeMismatch(*relief), "") << i;
  }
  // Shows that the dabs did carry a past b's height of 2, so the loop compared the grids on both
  // sides of that change.
  EXPECT_GT(componentTop(*a), 2);
  // The relief must be left composed, not just marked for a later full composition.
  EXPECT_FALSE(relief->dirty);
}

}  // namespace
}  // namespace torlen
