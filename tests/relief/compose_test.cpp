// Oracle: a numpy reference of the combine rules over seeded random trees.
#include "relief/compose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <bit>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "relief/relief_json.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// A constant field without a mask, so every cell counts as covered. Its top is simply the value,
// which lets the tests below work out planes and shifts by hand.
ComponentRef leaf(std::int64_t id, std::int64_t w, std::int64_t h, float value,
                  CombineMode mode = cmAdd) {
  ComponentRef c = newComponent();
  c->id = id;
  c->mode = mode;
  c->field = newHeightGrid(w, h, {0, 0}, 1, value);
  return c;
}

// The relief holds references to the given components, so a test can read what composing did to
// them through its own handles.
Relief reliefOf(std::int64_t w, std::int64_t h, std::vector<ComponentRef> components) {
  Relief r;
  r.width = w;
  r.height = h;
  r.cell = 1;
  r.components = std::move(components);
  return r;
}

// Needs a composed relief, as the grid is read without a check. Rows follow one another with x
// fastest.
float at(const Relief& r, std::int64_t x, std::int64_t y) {
  return r.composed->data[static_cast<std::size_t>(x + y * r.width)];
}

// Groups are composed first, innermost before outer, and then act as plain components. Modes 0, 2
// and 3 raise: a sheet's plane is its linked plane or else the highest top plus gap of its raising
// components. Raising parts are shifted by model top - gap - top, the others by 0. Values are
// computed in double and rounded to 32 bits before and after each combination; another order of
// rounding would break the comparison by bits. It prints the model top and then the grid as hex.
constexpr const char* kComposeReference = R"(
import sys, json, base64, numpy as np
f32 = np.float32
r = json.load(open(sys.argv[1]))
W, H = r['width'], r['height']
def field(c):
    if 'field' not in c: return None
    f = c['field']
    return np.frombuffer(base64.b64decode(f['data']), '<f4').reshape(f['h'], f['w']).copy()
def mask(c):
    m = base64.b64decode(c.get('mask', ''))
    return None if len(m) == 0 else np.frombuffer(m, np.uint8).reshape(c['f'].shape)
def prep(c):
    c['f'] = field(c); c['m'] = mask(c) if c['f'] is not None else None
    c['sheetm'] = c.get('sheet', 0) + 1
    for k in c.get('children', []): prep(k)
def counts(c, j, k): return c['m'] is None or c['m'][j, k] != 0
def top(c):
    if c['f'] is None: return 0.0
    vals = [float(c['f'][j, k]) for j in range(c['f'].shape[0]) for k in range(c['f'].shape[1])
            if counts(c, j, k) and not np.isnan(c['f'][j, k])]
    return max(vals) * c['zScale'] if vals else 0.0
raising = lambda c: c['mode'] in (0, 2, 3)
part = lambda c: c['visible'] and not c['hidden'] and c['f'] is not None
def combine(mode, t, v):
    if mode == 0: return f32(t + v)
    if mode == 1: return f32(t - v)
    if mode == 2: return t if np.isnan(v) else (v if t < v else t)
    if mode == 3: return t if np.isnan(v) else (v if v < t else t)
    return f32(t * v)
def paint(c, grid, dx, dy, cover):
    fh, fw = c['f'].shape
    for j in range(fh):
        for k in range(fw):
            x, y = k + dx, j + dy
            if not (0 <= x < grid.shape[1] and 0 <= y < grid.shape[0]) or not counts(c, j, k): continue
            v = f32(float(c['f'][j, k]) * c['zScale'] + c['zShift'])
            grid[y, x] = combine(c['mode'], grid[y, x], v)
            if cover is not None: cover[y, x] = 1
def group(g):
    for k in g['children']:
        if k.get('children'): group(k)
    kids = [k for k in g['children'] if part(k)]
    if not kids:
        g['f'] = np.zeros((1, 1), f32); g['m'] = np.zeros((1, 1), np.uint8); return
    m = 0.0
    for k in kids:
        k['top'] = top(k)
        if raising(k) and k['topGap'] + k['top'] > m: m = k['topGap'] + k['top']
    x0 = min(k['cellX'] for k in kids); y0 = min(k['cellY'] for k in kids)
    x1 = max(k['cellX'] + k['f'].shape[1] - 1 for k in kids)
    y1 = max(k['cellY'] + k['f'].shape[0] - 1 for k in kids)
    grid = np.zeros((y1 - y0 + 1, x1 - x0 + 1), f32); cover = np.zeros(grid.shape, np.uint8)
    for k in kids:
        k['zShift'] = m - k['topGap'] - k['top'] if raising(k) else 0.0
        paint(k, grid, k['cellX'] - x0, k['cellY'] - y0, cover)
    g['f'], g['m'], g['cellX'], g['cellY'] = grid, cover, x0, y0
comps = r['components']
for c in comps: prep(c)
for c in comps:
    if c.get('children'): group(c)
active, linked = r['activeSheet'], r['linkedPlanes']
planes = [p if p is not None else float('nan') for p in r.get('planes', [])]
sheet = lambda c: c['sheetm'] - 1 if c['sheetm'] > 0 else max(active, 0)
plane = lambda i: planes[i] if 0 <= i < len(planes) else float('nan')
lp = lambda i: linked[i] if 0 <= i < len(linked) and linked[i] is not None else float('nan')
def setp(i, v):
    while len(planes) <= i: planes.append(float('nan'))
    planes[i] = v
ra = [c for c in comps if c['f'] is not None and raising(c)]
for c in comps:
    if part(c): c['top'] = top(c)
marked = set(sheet(c) for c in ra)
for k in range(max([s + 1 for s in marked] + [len(planes)])):
    if k not in marked: setp(k, lp(k))
for c in ra:
    k = sheet(c)
    if not np.isnan(plane(k)): continue
    p = lp(k)
    if np.isnan(p):
        p = 0.0
        for o in ra:
            if sheet(o) == k:
                t = (o['top'] if part(o) else top(o)) + o['topGap']
                if t > p: p = t
    setp(k, p)
mt = float('nan')
for c in ra:
    if not part(c): continue
    c['topGap'] = plane(sheet(c)) - c['top']
    if not np.isnan(plane(sheet(c))) and not plane(sheet(c)) <= mt: mt = plane(sheet(c))
if np.isnan(mt): mt = plane(active)
if np.isnan(mt): mt = 0.0
grid = np.zeros((H, W), f32)
for c in comps:
    if not part(c): continue
    c['zShift'] = mt - c['topGap'] - c['top'] if raising(c) else 0.0
    paint(c, grid, c['cellX'], c['cellY'], None)
print(repr(mt))
print(grid.astype('<f4').tobytes().hex())
)";

// The reference reads hidden from every node, so the flag is set on the whole tree. The JSON
// children are matched to the components by position, so both must keep the same order.
void markHidden(nlohmann::ordered_json& j, const Component& c) {
  j["hidden"] = c.hidden;
  if (!j.contains("children")) return;
  for (std::size_t i = 0; i < c.children.size(); ++i) markHidden(j["children"][i], *c.children[i]);
}

ComponentRef randomComponent(std::mt19937& rng, int depth) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  ComponentRef c = newComponent();
  // The number is the mode the reference switches on: 0 add, 1 subtract, 2 merge high, 3 merge
  // low, 4 multiply.
  c->mode = static_cast<CombineMode>(pick(5));
  c->visible = pick(10) != 0;
  c->hidden = pick(10) == 0;
  c->sheet = pick(4);
  // The offsets run from -3 to 22 across and -3 to 18 down, so on the 24 x 20 relief some fields
  // hang over an edge and have to be clipped.
  c->cellX = pick(26) - 3;
  c->cellY = pick(22) - 3;
  // With a negative scale the top is still the largest raw value times the scale, so it is not the
  // highest point of the scaled surface. Code and reference must agree on this.
  c->zScale = std::array{1.0, 0.5, 2.0, -1.0, 0.3}[static_cast<std::size_t>(pick(5))];
  c->topGap = pick(3) == 0 ? 1.5 : 0;
  // Groups appear at depths 0 and 1, so trees go at most three levels deep.
  if (depth < 2 && pick(4) == 0) {
    for (int i = 0, n = 1 + pick(3); i < n; ++i)
      c->children.push_back(randomComponent(rng, depth + 1));
    // A group that differs from its composed position counts as dragged and moves its children.
    // The reference does no such move, so both positions start out equal.
    c->composedCellX = c->cellX;
    c->composedCellY = c->cellY;
    return c;
  }
  c->field = newHeightGrid(1 + pick(6), 1 + pick(6), {0, 0}, 1);
  for (float& v : c->field->data) {
    // About one value in fifteen is NaN, which tops and merges skip but adding and multiplying
    // carry into the grid.
    v = pick(15) == 0 ? std::nanf("") : std::uniform_real_distribution<float>(-5, 10)(rng);
  }
  if (pick(2)) {
    for (std::size_t i = 0; i < c->field->data.size(); ++i) {
      // Zero hides the cell and any value from 1 to 255 covers it fully, since composing tests the
      // byte for zero and does not weight by it.
      c->mask.push_back(pick(3) == 0 ? 0 : static_cast<std::uint8_t>(1 + pick(255)));
    }
  }
  return c;
}

TEST(Compose, MatchesANumpyReferenceOnRandomTrees) {
  test::TempDir dir;
  test::writeFile(dir / "ref.py", test::bytesOf(kComposeReference));
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    Relief r;
    r.width = 24;
    r.height = 20;
    r.cell = 1;
    r.activeSheet = static_cast<std::int64_t>(rng() % 3);
    // The seeds switch the optional inputs: 1, 3 and 5 have linked planes, 3 and 6 known planes,
    // and 2 and 4 neither.
    if (seed % 2) r.linkedPlanes = {std::nan(""), 3.5};
    if (seed % 3 == 0) r.planes = {std::nan(""), std::nan(""), 1.25};
    for (int i = 0; i < 12; ++i) {
      r.components.push_back(randomComponent(rng, 0));
      r.components.back()->id = i + 1;
    }
    // The JSON has to be written before composing, which changes gaps, planes and group fields;
    // the reference must start from the same state.
    nlohmann::ordered_json j = reliefToJson(r);
    for (std::size_t i = 0; i < r.components.size(); ++i)
      markHidden(j["components"][i], *r.components[i]);
    j["activeSheet"] = r.activeSheet;
    j["linkedPlanes"] = nlohmann::ordered_json::array();
    for (double p : r.linkedPlanes) {
      // A NaN is written as null in JSON, and the script turns null back into NaN.
      j["linkedPlanes"].push_back(p);
    }
    test::writeFile(dir / "relief.json", test::bytesOf(j.dump()));
    std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                           test::shellQuote((dir / "ref.py").string()) + " " +
                                           test::shellQuote((dir / "relief.json").string())));
    composeRelief(r);
    double modelTop = 0;
    std::string hex;
    out >> modelTop >> hex;
    // Python's repr gives enough digits to restore the double, so exact equality is a fair demand.
    EXPECT_EQ(r.modelTop, modelTop);
    ASSERT_EQ(hex.size(), r.composed->data.size() * 8);
    int differing = 0;
    for (std::size_t i = 0; i < r.composed->data.size(); ++i) {
      std::uint32_t bits = 0;
      for (int k = 0; k < 4; ++k) {
        // The bytes arrive lowest first, so byte k belongs 8 * k bits up: 0000803f becomes
        // 0x3f800000, which is 1.0.
        bits |= static_cast<std::uint32_t>(std::stoul(hex.substr(8 * i + 2 * k, 2), nullptr, 16))
                << (8 * k);
      }
      const float want = std::bit_cast<float>(bits);
      const float got = r.composed->data[i];
      // Two NaNs match whatever their bits are. Other values are compared by bits, which also
      // tells -0 from 0.
      if (!(std::isnan(want) && std::isnan(got)) && bits != std::bit_cast<std::uint32_t>(got)) {
        ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(Compose, EmptyReliefAndStartValues) {
  Relief r = reliefOf(3, 2, {});
  r.activeSheet = 1;
  r.planes = {std::nan(""), 7};
  // The sheet holds no component, so its plane is taken from the linked planes. The model top of 7
  // then comes from the active sheet.
  r.linkedPlanes = {std::nan(""), 7};
  composeRelief(r);
  EXPECT_EQ(r.modelTop, 7);
  for (float v : r.composed->data) EXPECT_EQ(v, 0);
  EXPECT_FALSE(r.dirty);
  EXPECT_EQ(r.generation, 1);
  // Nothing has changed since the composition, so a refresh must not compose again or count up the
  // generation.
  refreshRelief(r);
  EXPECT_EQ(r.generation, 1);

  // Merge low and multiply over an empty area leave the start value 0.
  Relief low = reliefOf(2, 1, {leaf(1, 2, 1, 4, cmMergeLow), leaf(2, 1, 1, 3, cmMultiply)});
  composeRelief(low);
  EXPECT_EQ(at(low, 0, 0), 0);
  EXPECT_EQ(at(low, 1, 0), 0);
}

TEST(Compose, SheetPlanesAndShifts) {
  ComponentRef a = leaf(1, 1, 1, 3);
  a->topGap = 2;
  ComponentRef b = leaf(2, 1, 1, 5);
  b->cellX = 1;
  Relief r = reliefOf(3, 1, {a, b});
  composeRelief(r);
  // Both components reach the same plane: 3 + 2 for a and 5 + 0 for b. The shift of a is then 5 -
  // 2 - 3 = 0.
  EXPECT_EQ(r.planes, std::vector<double>{5});
  EXPECT_EQ(a->topGap, 2);
  EXPECT_EQ(b->topGap, 0);
  EXPECT_EQ(r.modelTop, 5);
  EXPECT_EQ(a->zShift, 0);
  EXPECT_EQ(at(r, 0, 0), 3);

  // A second sheet with plane 4 beside one with plane 6 is lifted by 2; a subtract component
  // neither moves a plane nor is shifted.
  ComponentRef high = leaf(1, 1, 1, 6);
  // Sheet 1 fills planes[0] and sheet 2 fills planes[1], which is why two planes are expected
  // below.
  high->sheet = 1;
  ComponentRef low = leaf(2, 1, 1, 4);
  low->sheet = 2;
  low->cellX = 1;
  ComponentRef cut = leaf(3, 1, 1, 10, cmSubtract);
  cut->sheet = 3;
  cut->cellX = 2;
  Relief s = reliefOf(3, 1, {high, low, cut});
  composeRelief(s);
  EXPECT_EQ(s.modelTop, 6);
  // Model top 6 less gap 0 and top 4 gives the shift of 2, so the cell reads 6.
  EXPECT_EQ(low->zShift, 2);
  EXPECT_EQ(cut->zShift, 0);
  EXPECT_EQ(at(s, 1, 0), 6);
  // A subtract component takes its unshifted 10 from the start value 0.
  EXPECT_EQ(at(s, 2, 0), -10);
  ASSERT_EQ(s.planes.size(), 2u);  // the subtract sheet holds no raising component
  EXPECT_EQ(s.planes[1], 4);
}

TEST(Compose, CombineModesMasksAndEdges) {
  ComponentRef base = leaf(1, 4, 1, 2);
  ComponentRef high = leaf(2, 2, 1, 0, cmMergeHigh);
  // The top is 5, as the NaN does not count towards it.
  high->field->data = {5, std::nanf("")};
  ComponentRef low = leaf(3, 1, 1, 1, cmMergeLow);
  low->cellX = 2;
  ComponentRef times = leaf(4, 3, 1, 3, cmMultiply);
  times->cellX = 2;  // its last cell lies past the edge and is dropped
  times->mask = {1, 0, 9};
  ComponentRef hidden = leaf(5, 4, 1, 100);
  hidden->hidden = true;
  ComponentRef invisible = leaf(6, 4, 1, 100);
  invisible->visible = false;
  Relief r = reliefOf(4, 1, {base, high, low, times, hidden, invisible});
  composeRelief(r);
  // The hidden and invisible components set the plane without being composed.
  EXPECT_EQ(r.modelTop, 100);
  // The gap is rewritten as plane less top, 100 - 2, so the shift 100 - 98 - 2 comes out as 0 and
  // the composed heights stay as drawn.
  EXPECT_EQ(base->topGap, 98);
  EXPECT_EQ(base->zShift, 0);
  EXPECT_EQ(at(r, 0, 0), 5);  // merge high
  EXPECT_EQ(at(r, 1, 0), 2);  // a NaN leaves the cell
  // Components are combined in list order; multiplying before the merge would give min(2 * 3, 1) =
  // 1.
  EXPECT_EQ(at(r, 2, 0), 3);  // merge low to 1, then times 3
  EXPECT_EQ(at(r, 3, 0), 2);  // masked out of the multiply
}

TEST(Compose, GroupsLineUpAndFollowTheirMoves) {
  ComponentRef a = leaf(2, 2, 2, 1);
  ComponentRef b = leaf(3, 1, 1, 3);
  b->cellX = 3;
  b->cellY = 2;
  ComponentRef g = newComponent();
  g->id = 1;
  g->children = {a, b};
  Relief r = reliefOf(8, 8, {g});
  composeRelief(r);
  ASSERT_TRUE(g->field);
  // The group's field is the box round its children: columns 0 to 3 and rows 0 to 2. Cells that no
  // child paints, such as index 2, keep mask 0.
  EXPECT_EQ(g->field->w, 4);
  EXPECT_EQ(g->field->h, 3);
  EXPECT_EQ(g->cellX, 0);
  EXPECT_EQ(g->mask[0], 1);
  EXPECT_EQ(g->mask[2], 0);
  // The highest top is 3, so a is shifted by 3 - 0 - 1 = 2.
  EXPECT_EQ(a->zShift, 2);  // tops lined up at the highest
  EXPECT_EQ(at(r, 0, 0), 3);
  EXPECT_EQ(at(r, 3, 2), 3);

  // Dragging the group moves its children at the next composition.
  g->cellX += 3;
  g->cellY -= 1;
  composeRelief(r);
  // The move is the difference from the position at the last composition, so a goes from (0, 0) to
  // (3, -1) with the group.
  EXPECT_EQ(a->cellX, 3);
  EXPECT_EQ(a->cellY, -1);
  EXPECT_EQ(g->cellX, 3);
  EXPECT_EQ(g->cellY, -1);
  // Row -1 of a is clipped, and its second row now lies at y = 0.
  EXPECT_EQ(at(r, 3, 0), 3);
  EXPECT_EQ(at(r, 0, 0), 0);

  // Children all hidden: one uncovered 0 cell.
  a->hidden = b->hidden = true;
  composeRelief(r);
  EXPECT_EQ(g->field->w, 1);
  // The mask byte is 0, so the placeholder cell paints nothing into the relief.
  EXPECT_EQ(g->mask, std::vector<std::uint8_t>{0});
  for (float v : r.composed->data) EXPECT_EQ(v, 0);
}

TEST(Compose, ChildrenTooFarApartAreRefusedAndTheGroupKept) {
  ComponentRef a = leaf(2, 1, 1, 1);
  ComponentRef b = leaf(3, 1, 1, 1);
  b->cellX = 40000;
  ComponentRef g = newComponent();
  g->children = {a, b};
  Relief r = reliefOf(4, 4, {g});
  // The two single cells would need a field 40001 wide. The refusal must come before the group is
  // touched, so the group has no field, and the relief stays dirty with its generation unchanged.
  EXPECT_THROW(composeRelief(r), OverflowError);
  EXPECT_FALSE(g->field);
  EXPECT_TRUE(r.dirty);
  EXPECT_EQ(r.generation, 0);
  // The distance between these two positions does not fit in 64 signed bits. The size check must
  // notice that, as a wrapped difference could look like a small field.
  b->cellX = std::numeric_limits<std::int64_t>::max();
  a->cellX = std::numeric_limits<std::int64_t>::min();
  EXPECT_THROW(composeRelief(r), OverflowError);
}

TEST(Compose, LegacyHeightsUseTheOffset) {
  ComponentRef a = leaf(1, 1, 1, 2);
  a->zOffset = 1.5;
  Relief r = reliefOf(1, 1, {a});
  r.legacyHeights = true;
  r.modelTop = 9;
  composeRelief(r);
  EXPECT_EQ(at(r, 0, 0), 3.5);
  // In legacy mode a height is its value plus the offset, 2 + 1.5, and the model top is neither
  // used nor recomputed.
  EXPECT_EQ(r.modelTop, 9);
  convertLegacyHeights(r, 1);
  EXPECT_FALSE(r.legacyHeights);
  EXPECT_EQ(a->zOffset, 0);
  EXPECT_EQ(a->topGap, 1);  // the top 3.5 plus the margin, less the top 2 and offset 1.5
  // The conversion has composed again. The offset is gone and the shift is 3 - 1 - 2 = 0, so the
  // cell drops from 3.5 to its own 2.
  EXPECT_EQ(at(r, 0, 0), 2);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// Two reliefs of the same components, each with its own copies.
Relief deepCopy(const Relief& relief) {
  // Copying the relief copies references alone, so the components are cloned one by one. With
  // shared ones, composing one copy would change gaps and shifts in the other.
  Relief copy = relief;
  copy.components.clear();
  for (const ComponentRef& c : relief.components) copy.components.push_back(cloneComponent(*c));
  return copy;
}

// Ranges read from a relief changed since its last composition equal those read after
// composing it again, whether or not the read composes.
TEST(Compose, RangesOfAChangedReliefAreThoseOfItsComposition) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> height(0.5f, 9);
  const CombineMode modes[] = {cmAdd, cmSubtract, cmMergeHigh, cmMergeLow, cmMultiply};
  for (int round = 0; round < 40; ++round) {
    Relief relief = reliefOf(40, 30, {});
    // Every fifth round, from round 4 on, uses the legacy heights, so both ways of placing a
    // component are covered.
    relief.legacyHeights = round % 5 == 4;
    std::int64_t id = 1;
    for (int i = 0; i < 6; ++i) {
      ComponentRef c = leaf(id++, 4 + i, 5, height(random), modes[random() % 5]);
      c->cellX = static_cast<std::int64_t>(random() % 30);
      c->cellY = static_cast<std::int64_t>(random() % 20);
      c->sheet = static_cast<std::int64_t>(random() % 2);
      // The gap lies between -3.5 and 5, so components that stick out above their plane occur too.
      c->topGap = height(random) - 4;
      c->hidden = random() % 7 == 0;
      relief.components.push_back(c);
    }
    ComponentRef group = leaf(id++, 1, 1, 0);
    // Dropping the field leaves a group that has not been composed, with nothing but its children
    // to compute a range from.
    group->field = nullptr;
    group->children = {leaf(id++, 3, 3, height(random)), leaf(id++, 4, 2, height(random))};
    group->children[1]->cellX = 5;
    relief.components.push_back(group);
    // Sometimes composed before the change, so that planes are known.
    if (round % 2 == 0) composeRelief(relief);
    for (const ComponentRef& c : allComponents(relief))
      if (c->field && random() % 2) {
        c->zScale *= 1.5;
        for (float& v : c->field->data) v += 0.25f;
      }
    // The fields were edited directly, which leaves the flag alone, so the change has to be
    // announced by hand.
    relief.dirty = true;
    const std::vector<ComponentRef> all = allComponents(relief);
    for (std::size_t k = 0; k < all.size(); ++k) {
      // Reading a range may compose the relief, so each component gets fresh copies. Otherwise the
      // first read could hide a wrong answer in the later ones.
      Relief changed = deepCopy(relief), composed = deepCopy(relief);
      composeRelief(composed);
      // Both copies list their components in the same order, so k names the same component in
      // each.
      const ComponentZRange a = componentZRange(changed, *allComponents(changed)[k]);
      const ComponentZRange b = componentZRange(composed, *allComponents(composed)[k]);
      // The comparison is exact: a range worked out without composing has to follow the same
      // arithmetic as the composition.
      EXPECT_EQ(a.gap, b.gap) << round << " " << k;
      EXPECT_EQ(a.span, b.span) << round << " " << k;
      EXPECT_EQ(a.scale, b.scale) << round << " " << k;
    }
  }
}

}  // namespace
}  // namespace torlen
