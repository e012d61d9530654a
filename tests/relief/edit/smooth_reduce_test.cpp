// Oracle: scipy's ndimage.correlate1d with the smoothing kernel (mode 'nearest', rows then
// columns, each pass rounded to float32) for smoothComponent; scipy's optimize.brentq on
// E(s) - G for the factor of reduceHeightGrid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "base/constants.h"
#include "relief/builders/builder_fixtures.h"
#include "relief/edit/edit_fixtures.h"
#include "relief/grid_ops.h"
#include "relief/samplers.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Smoothing with radius r uses a Gaussian with sigma r / 2, cut off at max(1, ceil(r)) cells each
// side. With the outline kept, masked-out cells enter the blur as 0 and get their old height back
// afterwards. Otherwise heights and coverage are both padded by ceil(r) + 1 cells and blurred,
// cells with coverage above 0.01 survive, and the result is cropped to them, so x and y are
// offsets from the old corner. Mask byte 1 counts as full weight on input, which is why partial
// coverage is written as 2 to 254 and full coverage as 255.
constexpr const char* kSmoothOracle = R"(
import sys, json, math, numpy as np
from scipy import ndimage
def blur(a, r):
    c = max(1, math.ceil(r)); j = np.arange(-c, c + 1, dtype=np.float64)
    k = np.exp(-j * j / (0.5 * r * r)); k /= k.sum()
    t = ndimage.correlate1d(a.astype(np.float64), k, axis=1, mode='nearest').astype(np.float32)
    return ndimage.correlate1d(t.astype(np.float64), k, axis=0, mode='nearest').astype(np.float32)
def byte(c):
    if c >= 0.998: return 255
    return int(min(max(math.floor(c * 255 + 0.5), 2), 254))
out = []
for c in json.load(open(sys.argv[1])):
    w, h, r = c['w'], c['h'], c['r']
    a = np.frombuffer(bytes.fromhex(c['a']), np.float32).reshape(h, w)
    m = np.frombuffer(bytes.fromhex(c['m']), np.uint8).reshape(h, w) if c['m'] else None
    if c['outline']:
        z = a.copy() if m is None else np.where(m == 0, np.float32(0), a)
        b = blur(z, r)
        res = b if m is None else np.where(m != 0, b, a)
        out.append({'a': res.tobytes().hex(), 'm': c['m'], 'x': 0, 'y': 0, 'w': w, 'h': h})
        continue
    g = math.ceil(r) + 1
    H = np.zeros((h + 2 * g, w + 2 * g), np.float32); C = np.zeros(H.shape, np.float32)
    wt = np.ones((h, w)) if m is None else np.where(m == 1, 1.0, m / 255.0)
    H[g:g + h, g:g + w] = np.where(wt > 0, a, 0); C[g:g + h, g:g + w] = wt.astype(np.float32)
    H, C = blur(H, r), blur(C, r)
    keep = C > 0.01
    H = np.where(keep, H, np.float32(0))
    M = np.zeros(H.shape, np.uint8)
    for (y, x) in zip(*np.nonzero(keep)): M[y, x] = byte(float(C[y, x]))
    ys, xs = np.nonzero(M)
    y0, y1, x0, x1 = ys.min(), ys.max(), xs.min(), xs.max()
    out.append({'a': np.ascontiguousarray(H[y0:y1 + 1, x0:x1 + 1]).tobytes().hex(),
                'm': np.ascontiguousarray(M[y0:y1 + 1, x0:x1 + 1]).tobytes().hex(),
                'x': int(x0) - g, 'y': int(y0) - g, 'w': int(x1 - x0 + 1), 'h': int(y1 - y0 + 1)})
print(json.dumps(out))
)";

// E(s) is the highest kept cell once the base is scaled by s and the detail F - B is left whole,
// floored at 0. G is the target height. E(1) is the old maximum, so for a fraction below 1 the
// root lies in 0..1 whenever E(0) <= G. If E(0) is already above G, no factor reaches the target
// and 0 is reported.
constexpr const char* kReduceOracle = R"(
import sys, json, numpy as np
from scipy import optimize
out = []
for c in json.load(open(sys.argv[1])):
    F = np.frombuffer(bytes.fromhex(c['f']), np.float32).astype(np.float64)
    B = np.frombuffer(bytes.fromhex(c['b']), np.float32).astype(np.float64)
    k = np.frombuffer(bytes.fromhex(c['m']), np.uint8) != 0 if c['m'] else np.ones(F.shape, bool)
    G = F[k].max() * c['f_']
    E = lambda s: max(0.0, (F[k] - B[k] * (1 - s)).max())
    out.append({'e0': E(0), 'g': G, 's': optimize.brentq(lambda s: E(s) - G, 0, 1, xtol=1e-15)
                if E(0) <= G else 0})
print(json.dumps(out))
)";

// Builds a leaf with random heights from 0 to 5. Its grid origin equals its cell offset at cell
// size 1, which the lattice check after smoothing relies on.
ComponentRef smoothTestLeaf(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                            bool masked, unsigned seed) {
  ComponentRef c = newComponent();
  c->cellX = x;
  c->cellY = y;
  c->field = newHeightGrid(w, h, {static_cast<double>(x), static_cast<double>(y)}, 1, 0);
  std::mt19937 rng(seed);
  for (float& v : c->field->data) v = std::uniform_real_distribution<float>(0, 5)(rng);
  if (masked) {
    c->mask.resize(c->field->data.size());
    // The bytes cover each way the oracle weighs a cell: 0 is empty, 1 and 255 are full, 90 and
    // 200 are partial (90 / 255 is about 0.35).
    for (auto& b : c->mask) b = std::array<std::uint8_t, 5>{0, 1, 90, 200, 255}[rng() % 5];
  }
  return c;
}

TEST(Smooth, RadiusOfTheStrength) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The finite cases fit 12 * (strength / 100)^2: 50 gives 12 * 0.25 = 3 and 10 gives 0.12.
  // Strengths outside 0..100 are clamped, infinity included, and NaN counts as 0.
  const std::pair<double, double> cases[] = {{0, 0},    {50, 3}, {100, 12}, {10, 0.12},
                                             {150, 12}, {-5, 0}, {nan, 0},  {kInf, 12}};
  for (const auto& [strength, radius] : cases) {
    EXPECT_NEAR(smoothRadius(strength), radius, 1e-15) << strength;
  }
  // Strength 10 % still blurs, with a half-width of one cell: a spike shows it on its neighbours.
  ComponentRef spike = smoothTestLeaf(0, 0, 3, 1, false, 1);
  spike->field->data = {0, 3e38f, 0};
  // At radius 0.1 the neighbour's weight is e^-200, and 3e38 times that is below the smallest
  // float, so the neighbour stays exactly 0 and the spike is still whole for the next call.
  // Outline 1 keeps the field three cells wide, so index 0 remains the left neighbour.
  smoothComponent(*spike, 0.1, 1);
  EXPECT_EQ(spike->field->data[0], 0);
  // At radius 0.12 the weight is about e^-138.9, or 5e-61, which lifts the neighbour to about
  // 1.4e-22. That fits in a float and lies between the two bounds below.
  smoothComponent(*spike, smoothRadius(10), 1);
  EXPECT_GT(spike->field->data[0], 0);
  EXPECT_LT(spike->field->data[0], 1e-20);
}

TEST(Smooth, MatchesScipyCorrelate1d) {
  // In the last case the kernel reaches 12 cells each way over a field only 6 high, so the
  // repeated edge values carry much of the weight.
  struct Case {
    std::int64_t w, h;
    double radius;
    bool masked, outline;
  };
  // 10 x 10 at radius 3 grows by 4 cells before the crop; 0.12 (strength 10 %) still blurs.
  const Case cases[] = {{10, 10, 3, false, false}, {12, 9, 3, true, true},
                        {11, 8, 4.5, true, false}, {9, 7, 0.12, false, true},
                        {9, 7, 0.12, true, false}, {14, 6, 12, false, true}};
  nlohmann::json input = nlohmann::json::array();
  std::vector<ComponentRef> leaves;
  unsigned seed = 40;
  for (const Case& k : cases) {
    // The offset is non-zero and negative in y, so a result that forgot to add the old offset, or
    // lost its sign, would show.
    leaves.push_back(smoothTestLeaf(3, -2, k.w, k.h, k.masked, seed++));
    const Component& c = *leaves.back();
    // Raw float bytes go over as hex, so numpy starts from the same bits and no decimal rounding
    // enters the comparison.
    input.push_back({{"a", test::hexOf(c.field->data)},
                     {"m", test::hexOf(c.mask)},
                     {"w", k.w},
                     {"h", k.h},
                     {"r", k.radius},
                     {"outline", k.outline}});
  }
  // The input was captured before any leaf is smoothed, because smoothComponent changes the
  // component in place.
  const nlohmann::json want = test::runBuilderOracle(kSmoothOracle, input);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(i);
    Component& c = *leaves[i];
    const std::vector<float> old = c.field->data;
    const std::vector<std::uint8_t> oldMask = c.mask;
    smoothComponent(c, k.radius, k.outline ? 1 : 0);
    // For the 10 x 10 case the coverage three cells out from an edge is about 0.037, above the
    // 0.01 limit, and four cells out it is 0. The oracle's x is therefore 1 - 4 = -3 and cellX
    // becomes 0.
    EXPECT_EQ(c.cellX, 3 + want[i]["x"].get<std::int64_t>());
    EXPECT_EQ(c.cellY, -2 + want[i]["y"].get<std::int64_t>());
    ASSERT_EQ(c.field->w, want[i]["w"].get<std::int64_t>());
    ASSERT_EQ(c.field->h, want[i]["h"].get<std::int64_t>());
    test::expectFieldOnLattice(c, {0, 0}, 1);
    if (k.outline) {
      EXPECT_EQ(c.mask, oldMask);  // mask and footprint exactly as they were
    }
    // This holds in both modes. With the outline kept the oracle hands the input mask back, and
    // without it even an unmasked leaf must end up with a coverage mask.
    EXPECT_EQ(c.mask, test::fromHex<std::uint8_t>(want[i]["m"].get<std::string>()));
    const std::vector<float> expected = test::fromHex<float>(want[i]["a"].get<std::string>());
    ASSERT_EQ(c.field->data.size(), expected.size());
    std::size_t changed = 0;
    for (std::size_t j = 0; j < expected.size(); ++j) {
      // The tolerance is absolute up to a height of 1 and relative above it, which leaves room for
      // float32 rounding in the two passes.
      EXPECT_NEAR(c.field->data[j], expected[j], 1e-6 * std::max(1.0f, std::abs(expected[j]))) << j;
      // The bound on j is needed because a grown field has more cells than the old one: 16 x 16
      // against 10 x 10.
      changed += j < old.size() && c.field->data[j] != old[j] ? 1 : 0;
    }
    // At 0.12 the neighbours' weight is e^-139: the blur runs, but moves no cell of this size.
    if (k.radius > 1) {
      EXPECT_GT(changed, 0u);
    }
  }
  // The 10 x 10 one grew by 4 cells and was trimmed back to the 3 its blur reaches.
  EXPECT_EQ(leaves[0]->field->w, 16);
}

// The Smooth Components panel: every leaf of the selection starts from the field, mask and
// cell offset it had when the panel opened; the groups are composed after.
TEST(Smooth, PanelSmoothsTheLeavesOfAGroup) {
  ReliefRef relief = test::editTestRelief(30, 20);
  ComponentRef a = test::editTestComponent(relief.get(), 2, 2, 6, 5, 0);
  ComponentRef b = test::editTestComponent(relief.get(), 12, 4, 7, 6, 0);
  // The pointer difference is the cell index, so the plate becomes a ramp in steps of 0.3. A
  // uniform plate would not change under an outline-preserving blur.
  for (float& v : a->field->data) v = static_cast<float>(&v - a->field->data.data()) * 0.3f;
  b->field->data[17] = 6;
  ComponentRef group = groupComponents(*relief, {a->id, b->id}, "G");
  ASSERT_TRUE(group);
  // The handle is kept, not the heights, so the check after smoothing also fails if the group's
  // grid is replaced by an equal one.
  const HeightGridRef groupField = group->field;
  smoothComponent(*group, 3, 0);  // a group is left alone
  EXPECT_EQ(group->field, groupField);

  // Snapshot of one leaf. The grid is held by value, since a shared handle would follow the
  // component through its edits.
  struct Opened {
    ComponentRef c;
    HeightGrid field;
    std::vector<std::uint8_t> mask;
    std::int64_t cellX, cellY;
  };
  std::vector<Opened> opened;
  for (std::int64_t id : collectComponentIds(*relief, {group->id})) {
    const ComponentRef c = findComponent(*relief, id);
    opened.push_back({c, *c->field, c->mask, c->cellX, c->cellY});
  }
  // Only the two leaves are collected, not the group itself. The checks below also rely on a
  // coming first.
  ASSERT_EQ(opened.size(), 2u);
  // Each preview restores every leaf before smoothing it. Without that, strength 50 would blur
  // what strength 30 had already blurred, and the offsets moved by growth would drift further each
  // time.
  const auto preview = [&](double strength, std::uint8_t outline) {
    for (const Opened& o : opened) {
      // A fresh copy is handed out each time, so smoothing cannot write into the snapshot.
      o.c->field = std::make_shared<HeightGrid>(o.field);
      o.c->mask = o.mask;
      o.c->cellX = o.cellX;
      o.c->cellY = o.cellY;
      smoothComponent(*o.c, smoothRadius(strength), outline);
    }
    // Composing comes after the loop, so that the group is built from leaves that have all reached
    // their new fields and offsets.
    composeGroups(*relief);
    relief->dirty = true;
  };
  preview(30, 1);
  EXPECT_NE(a->field->data, opened[0].field.data);
  EXPECT_EQ(a->cellX, 2);
  preview(50, 0);
  EXPECT_EQ(b->cellX, 12 - 3);  // grown by 4 and trimmed to the 3 cells the blur reaches
  // The group's left edge is that of a, its leftmost leaf, so it has to move along when a grows.
  EXPECT_EQ(group->cellX, a->cellX);
  preview(0, 0);  // strength 0 puts the fields back as they opened
  EXPECT_EQ(a->field->data, opened[0].field.data);
  EXPECT_EQ(b->cellX, 12);
}

TEST(ReduceHeight, FactorMatchesBrentq) {
  // A plate of height 4 with fine texture, and a ridge whose detail is taller than its target.
  struct Case {
    std::int64_t w, h;
    double detail, fraction;
    bool masked;
    bool ridge;
  };
  const Case cases[] = {{40, 30, 6, 0.7, false, false},
                        {36, 24, 5, 0.5, true, false},
                        {30, 20, 3, 0.85, true, false},
                        {30, 20, 2, 0.1, false, true}};
  std::vector<ComponentRef> leaves;
  std::vector<HeightGridRef> bases;
  nlohmann::json input = nlohmann::json::array();
  unsigned seed = 60;
  for (const Case& k : cases) {
    ComponentRef c = smoothTestLeaf(0, 0, k.w, k.h, k.masked, seed++);
    // The leaf's own random heights are overwritten below. Only its size and mask are used from
    // here on.
    std::mt19937 rng(seed);
    for (std::int64_t y = 0; y < k.h; ++y) {
      for (std::int64_t x = 0; x < k.w; ++x) {
        float& v = c->field->data[static_cast<std::size_t>(x + y * k.w)];
        const float texture = std::uniform_real_distribution<float>(0, 0.3f)(rng);
        // The ridge stands at 3 on every fourth column with 0.2 between. Its target is at most 0.1
        // * 3.3 = 0.33, far less than the ridge rises above its blurred base. The plates climb
        // from 4 by 0.05 per column.
        v = k.ridge ? (x % 4 == 0 ? 3.0f : 0.2f) + texture
                    : 4 + 0.05f * static_cast<float>(x) + texture;
      }
    }
    // The oracle receives this same base, so the comparison covers the factor and not the blur.
    bases.push_back(maskedBlur(*c->field, c->mask, k.detail));
    input.push_back({{"f", test::hexOf(c->field->data)},
                     {"b", test::hexOf(bases.back()->data)},
                     {"m", test::hexOf(c->mask)},
                     {"f_", k.fraction}});
    leaves.push_back(c);
  }
  const nlohmann::json want = test::runBuilderOracle(kReduceOracle, input);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const HeightGrid& f = *leaves[i]->field;
    const HeightGrid& b = *bases[i];
    const std::vector<std::uint8_t>& mask = leaves[i]->mask;
    const ReducedHeights r = reduceHeightGrid(f, b, mask, cases[i].fraction);
    const double target = want[i]["g"].get<double>();
    double highest = 0;
    for (std::size_t j = 0; j < f.data.size(); ++j) {
      // Masked-out cells take no part in the oracle's maximum, so they must not count here either.
      if (!mask.empty() && mask[j] == 0) continue;
      highest = std::max(highest, static_cast<double>(r.grid->data[j]));
    }
    if (cases[i].ridge) {
      // The detail alone is taller than the target: it is scaled to exactly the target.
      ASSERT_GT(want[i]["e0"].get<double>(), target);
      EXPECT_EQ(r.factor, 0);
      EXPECT_NEAR(highest, target, 1e-5);
      continue;
    }
    // Thirty halvings of 0..1 leave an interval 2^-30 wide, so its midpoint lies within this
    // tolerance of the root.
    EXPECT_NEAR(r.factor, want[i]["s"].get<double>(), std::ldexp(1.0, -30));
    EXPECT_NEAR(highest, target, 1e-4);
    // Wherever no cell is floored the detail keeps its height over the kept share of the base.
    for (std::size_t j = 0; j < f.data.size(); ++j) {
      // Cells floored at 0 no longer equal F - B * (1 - s), so the identity checked below does not
      // hold for them.
      if (r.grid->data[j] <= 0) continue;
      EXPECT_NEAR(r.grid->data[j] - r.factor * b.data[j], f.data[j] - b.data[j], 2e-6 * 8) << j;
    }
  }
}

// The bisection that drops cells which can no longer be the largest finds, bit for bit, what
// thirty rounds over every cell find: random fields and bases, with masks and negative bases.
TEST(ReduceHeight, TheNarrowedSearchGivesTheFullSearchsResult) {
  std::mt19937 rng(138);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int k = 0; k < 40; ++k) {
    const std::int64_t w = 5 + static_cast<std::int64_t>(unit(rng) * 60);
    const std::int64_t h = 5 + static_cast<std::int64_t>(unit(rng) * 40);
    HeightGridRef field = newHeightGrid(w, h, {0, 0}, 0.5);
    HeightGridRef base = newHeightGrid(w, h, {0, 0}, 0.5);
    std::vector<std::uint8_t> mask;
    if (k % 3 == 0) mask.assign(static_cast<std::size_t>(w * h), 0);
    const double lift = 10 * unit(rng), ripple = unit(rng) * 3;
    for (std::size_t i = 0; i < field->data.size(); ++i) {
      // Every fourth run shifts the base down by up to 2. On a cell with a negative base a larger
      // factor lowers the height, so the cells do not all rise together. The maximum is still
      // convex in the factor and crosses the target only once.
      const double b = lift * unit(rng) - (k % 4 == 0 ? 2 : 0);
      base->data[i] = static_cast<float>(b);
      field->data[i] = static_cast<float>(b + ripple * unit(rng));
      if (!mask.empty()) mask[i] = unit(rng) < 0.6 ? 255 : 0;
    }
    const double fraction = 0.05 + 0.9 * unit(rng);
    const ReducedHeights got = reduceHeightGrid(*field, *base, mask, fraction);

    const bool masked = !mask.empty();
    double highest = 0;
    for (std::size_t i = 0; i < field->data.size(); ++i)
      if ((!masked || mask[i] != 0) && field->data[i] > highest) highest = field->data[i];
    // Bit-for-bit equality depends on the target too, so it is formed in double from the highest
    // unmasked float.
    const double target = highest * fraction;
    // Even with the base removed entirely the detail exceeds the target, so there is nothing to
    // search and the factor is 0.
    if (maxDropValue(0, *field, *base, mask, masked) > target) {
      EXPECT_EQ(got.factor, 0) << k;
      continue;
    }
    double lo = 0, hi = 1;
    // A midpoint that comes out too high becomes the upper end, any other the lower end. If 0.5 is
    // too high, the next try is 0.25.
    for (int round = 0; round < 30; ++round) {
      const double mid = (lo + hi) / 2;
      (maxDropValue(mid, *field, *base, mask, masked) > target ? hi : lo) = mid;
    }
    // Each midpoint is a multiple of 2^-31, which a double holds exactly, so strict equality is a
    // fair demand.
    EXPECT_EQ(got.factor, (lo + hi) / 2) << k;
  }
}

TEST(ReduceHeight, WhatGivesTheCopyBack) {
  const ComponentRef c = smoothTestLeaf(0, 0, 5, 4, false, 3);
  const HeightGridRef base = maskedBlur(*c->field, {}, 2);
  // NaN is listed because it fails every ordered comparison, so a plain test for a fraction of at
  // least 1 would let it through to the search.
  for (double fraction : {1.0, 1.5, std::nan("")}) {
    const ReducedHeights r = reduceHeightGrid(*c->field, *base, {}, fraction);
    EXPECT_EQ(r.grid->data, c->field->data);
    EXPECT_EQ(r.factor, 1);
  }
  HeightGrid low = *c->field;
  for (float& v : low.data) v = -v;  // a highest value of 0
  const ReducedHeights flat = reduceHeightGrid(low, *base, {}, 0.5);
  EXPECT_EQ(flat.grid->data, low.data);
  EXPECT_EQ(flat.factor, 1);
  // The base has 4 x 4 cells against the field's 5 x 4. The message is compared word for word.
  EXPECT_EQ(test::valueErrorOf([&] {
              reduceHeightGrid(*c->field, *newHeightGrid(4, 4, {0, 0}, 1), {}, 0.5);
            }),
            "height reduction base does not match its grid");
}

// The Reduce Height panel: the base is worked out once for the detail size; each preview lowers
// the field and moves the gap so that the component's bottom stays where it was.
TEST(ReduceHeight, PanelKeepsTheBottomInPlace) {
  ReliefRef relief = test::editTestRelief(30, 20);
  ComponentRef plate = test::editTestComponent(relief.get(), 1, 1, 26, 16, 0);
  std::mt19937 rng(4);
  for (float& v : plate->field->data) v = 5 + std::uniform_real_distribution<float>(0, 0.4f)(rng);
  plate->baseHeight = 5;
  plate->topGap = 1;
  composeRelief(*relief);
  // A copy of the heights as they were when the panel opened. Base and reduction both work from
  // it, so the percentage refers to the original height.
  const HeightGrid opened = *plate->field;
  const double formerTop = componentTop(*plate);
  const double formerGap = plate->topGap;
  const double formerBase = plate->baseHeight;
  // The detail size is a length, and dividing by the cell size turns it into the radius in cells
  // that maskedBlur takes.
  const HeightGridRef base = maskedBlur(opened, plate->mask, 3 / relief->cell);
  const ReducedHeights r = reduceHeightGrid(opened, *base, plate->mask, 60.0 / 100);
  plate->field = r.grid;
  // The base height shrinks by the same factor as the blurred base, not by the 60 % asked for.
  plate->baseHeight = r.factor * formerBase;
  composeGroups(*relief);
  // Top plus gap stays constant, so the gap grows by what the top loses: a top going from 5.4 to
  // 3.24 turns a gap of 1 into 3.16. The new top must be read after the field has been replaced.
  plate->topGap = (formerTop + formerGap) - componentTop(*plate);
  relief->dirty = true;
  composeRelief(*relief);
  EXPECT_NEAR(componentTop(*plate), 0.6 * formerTop, 1e-4);
  EXPECT_NEAR(plate->topGap + componentTop(*plate), formerTop + formerGap, 1e-12);
  // The detail of up to about 0.2 keeps its full height, so the base has to give up more than 40
  // %. That puts the factor a little below 0.6, near (3.24 - 0.2) / 5.2 = 0.58.
  EXPECT_GT(r.factor, 0.2);
  EXPECT_LT(r.factor, 0.6);
  EXPECT_NEAR(plate->baseHeight, r.factor * 5, 1e-12);
}

}  // namespace
}  // namespace torlen
