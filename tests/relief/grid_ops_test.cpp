// Oracle: scipy's ndimage.correlate1d with the blur's own kernel (mode 'nearest', rows then
// columns) for blurHeightGrid and maskedBlur.
#include "relief/grid_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

#include "base/constants.h"
#include "relief/builders/builder_fixtures.h"
#include "relief/render/render.h"
#include "relief/samplers.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Builds a component whose field origin is worked out from its cell index, so cellX, cellY and the
// field's world position agree on the relief's lattice. The heights are drawn before the mask, so
// one seed gives the same heights with or without a mask. Without a mask the vector stays empty,
// which the operations under test read as full cover.
ComponentRef gridOpsLeaf(const Relief& r, std::int64_t x, std::int64_t y, std::int64_t w,
                         std::int64_t h, bool masked, unsigned seed) {
  ComponentRef c = newComponent();
  c->cellX = x;
  c->cellY = y;
  c->field = newHeightGrid(
      w, h, {r.ox + static_cast<double>(x) * r.cell, r.oy + static_cast<double>(y) * r.cell},
      r.cell, 0);
  std::mt19937 rng(seed);
  for (float& v : c->field->data) v = std::uniform_real_distribution<float>(-2, 6)(rng);
  if (masked) {
    c->mask.resize(c->field->data.size());
    // Mixes no cover, the value 1, about half cover and full cover. The value 1 matters because
    // the weights treat it as full cover and not as 1/255.
    for (auto& b : c->mask) b = std::array<std::uint8_t, 4>{0, 1, 128, 255}[rng() % 4];
  }
  return c;
}

TEST(CellWindow, CoversTheBoxOnTheLattice) {
  const ReliefRef r = test::builderRelief(0.5, {1, -2});
  struct Case {
    Rect box;
    std::int64_t x0, y0, w, h;
  };
  // The lower edge is rounded down and the upper edge up, in cells from the relief's origin. In
  // the third case (0.9 - 1) / 0.5 = -0.2 gives column -1 and (2.0 - 1) / 0.5 = 2 ends the window,
  // so it is 3 cells wide. In the last, y = 0 lies on the border at (0 + 2) / 0.5 = 4, where
  // rounding both ways leaves no rows, and one cell is still expected.
  const Case cases[] = {
      {{1.1, -1.9, 1.2, -1.8}, 0, 0, 1, 1},    // narrower than a cell
      {{1.0, -2.0, 2.0, -1.0}, 0, 0, 2, 2},    // edges on cell borders gain nothing
      {{0.9, -2.1, 2.0, -1.0}, -1, -1, 3, 3},  // just past a border takes the next cell
      {{-4.0, -7.0, -3.2, -6.6}, -10, -10, 2, 1}, {{2.25, 0.0, 2.25, 0.0}, 2, 4, 1, 1},  // a point
  };
  for (const Case& c : cases) {
    const CellWindow win = cellWindow(*r, c.box);
    EXPECT_EQ(win.x0, c.x0);
    EXPECT_EQ(win.y0, c.y0);
    EXPECT_EQ(win.w, c.w);
    EXPECT_EQ(win.h, c.h);
    // The window's origin is the world corner of its first cell, so a grid made from it lands on
    // the relief's lattice.
    EXPECT_DOUBLE_EQ(win.origin.x, 1 + static_cast<double>(c.x0) * 0.5);
    EXPECT_DOUBLE_EQ(win.origin.y, -2 + static_cast<double>(c.y0) * 0.5);
  }
}

TEST(CellWindow, RefusesWindowsPastTheGridLimits) {
  const ReliefRef r = test::builderRelief(0.1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Gives the text of the value error, or "no error" when the window is accepted, so accepted and
  // refused boxes are checked in the same way.
  const auto message = [&](Rect box) { return test::valueErrorOf([&] { cellWindow(*r, box); }); };
  // One stray point 10^9 mm away.
  EXPECT_EQ(message({0, 0, 1e9, 100}), "height grid too large (10000000000 x 1000)");
  // The rows come from 5 / 0.1 = 50. A NaN or infinite width has to reach the message as a
  // floating point number, because it has no integer value to convert to.
  EXPECT_EQ(message({nan, 0, 5, 5}), "height grid too large (nan x 50)");
  EXPECT_EQ(message({0, 0, kInf, 5}), "height grid too large (inf x 50)");
  // Both x edges are equal, so the box itself has no width. It is refused for where it lies, far
  // past any cell index that fits an integer.
  EXPECT_EQ(message({1e300, 0, 1e300, 5}), "height grid too large (inf x 50)");
  EXPECT_EQ(message({0, 0, 3276.8, 1}), "no error");  // 32768 cells a side is allowed
  EXPECT_EQ(message({0, 0, 3276.9, 1}), "height grid too large (32769 x 10)");
}

// The base is added in full to each cell with a non-zero mask: the cell with mask 2 goes from 2 to
// 2.5, just as the one with 255 goes from 3 to 3.5. This differs from addBaseHeight, which scales
// by the mask's weight.
TEST(PlaceComponentGrid, AddsTheBaseToCoveredCellsOnly) {
  const ReliefRef r = test::builderRelief(1);
  ComponentRef c = newComponent();
  HeightGridRef g = newHeightGrid(3, 1, {5, 6}, 1, 0);
  g->data = {1, 2, 3};
  placeComponentGrid(*c, g, {0, 2, 255}, 5, 6, 0.5);
  EXPECT_EQ(c->field->data, (std::vector<float>{1, 2.5f, 3.5f}));
  EXPECT_EQ(c->cellX, 5);
  EXPECT_EQ(c->cellY, 6);
  // The 0.5 now lives in the heights and is not recorded as a base height.
  EXPECT_EQ(c->baseHeight, 0);
  // Four cells with two mask entries must be refused, since mask and field are read with the same
  // index.
  EXPECT_EQ(test::valueErrorOf([&] {
              placeComponentGrid(*c, newHeightGrid(2, 2, {0, 0}, 1, 0), {1, 1}, 0, 0, 0);
            }),
            "component mask does not match its grid");
  // An empty result is still a field of one cell, with a mask of 0, so later code finds a grid to
  // read. The cell index goes back from 5 to 0.
  placeEmptyField(*c, *r);
  EXPECT_EQ(c->field->w * c->field->h, 1);
  EXPECT_EQ(c->mask, std::vector<std::uint8_t>{0});
  EXPECT_EQ(c->cellX, 0);
}

// The covered cells (2, 1) and (4, 3) span 3 x 3 cells. The component's index moves by the cells
// cut off at the low sides, from -4 to -4 + 2 = -2 and from 7 to 7 + 1 = 8, so the remaining
// heights stay where they were in the world.
TEST(CropToMask, TrimsToTheCoveredBox) {
  const ReliefRef r = test::builderRelief(0.5, {2, 3});
  ComponentRef c = gridOpsLeaf(*r, -4, 7, 6, 5, false, 1);
  c->mask.assign(30, 0);
  // Cells are stored row by row, x + y * 6 here. The weak value 9 shows that any non-zero cover
  // keeps a cell.
  c->mask[2 + 1 * 6] = 9;
  c->mask[4 + 3 * 6] = 255;
  const std::vector<float> old = c->field->data;
  cropToMask(*c);
  ASSERT_EQ(c->field->w, 3);
  ASSERT_EQ(c->field->h, 3);
  EXPECT_EQ(c->cellX, -2);
  EXPECT_EQ(c->cellY, 8);
  test::expectFieldOnLattice(*c, {2, 3}, 0.5);
  // The new first cell is the old (2, 1), index 8, and the new last cell, 2 + 2 * 3 = 8, is the
  // old (4, 3), index 22.
  EXPECT_EQ(c->field->data[0], old[2 + 6]);
  EXPECT_EQ(c->field->data[8], old[4 + 18]);
  EXPECT_EQ(c->mask[0], 9);
  EXPECT_EQ(c->mask[8], 255);

  // All covered, none covered, or no mask: unchanged.
  for (const std::vector<std::uint8_t>& mask :
       {std::vector<std::uint8_t>(30, 1), std::vector<std::uint8_t>(30, 0),
        std::vector<std::uint8_t>{}}) {
    ComponentRef d = gridOpsLeaf(*r, 1, 1, 6, 5, false, 2);
    d->mask = mask;
    // Keeps the reference and not the values, so the check after the crop shows that the field was
    // not even replaced by an equal copy.
    const HeightGridRef before = d->field;
    cropToMask(*d);
    EXPECT_EQ(d->field, before);
    EXPECT_EQ(d->cellX, 1);
  }
}

// Follows one component through the cases: no field gives {0, 0}, no mask counts all cells but the
// NaN, and a mask narrows the range to the cells it covers.
TEST(ComponentValueRange, CoveredCellsWithoutNaN) {
  ComponentRef c = newComponent();
  EXPECT_EQ(componentValueRange(*c), (std::pair<double, double>{0, 0}));
  c->field = newHeightGrid(4, 1, {0, 0}, 1, 0);
  c->field->data = {-7, std::nanf(""), 2, 9};
  EXPECT_EQ(componentValueRange(*c), (std::pair<double, double>{-7, 9}));
  c->mask = {0, 1, 1, 0};
  EXPECT_EQ(componentValueRange(*c), (std::pair<double, double>{2, 2}));
  // The one covered cell holds NaN, so no value is left and the range falls back to {0, 0} instead
  // of an inverted or infinite one.
  c->mask = {0, 1, 0, 0};
  EXPECT_EQ(componentValueRange(*c), (std::pair<double, double>{0, 0}));
}

// The last four arguments are the first column and row and the last column and row, both ends
// included. The field holds columns 3 to 6 and rows 5 to 7, so the first call asks for nothing new
// and must add neither cells nor a mask.
TEST(GrowComponentToCover, GrowsWithAMarginAndKeepsTheOldCells) {
  const ReliefRef r = test::builderRelief(0.25, {-1, 4});
  ComponentRef c = gridOpsLeaf(*r, 3, 5, 4, 3, false, 3);
  const HeightGridRef before = c->field;
  growComponentToCover(*r, *c, 3, 5, 6, 7);  // already inside
  EXPECT_EQ(c->field, before);
  EXPECT_TRUE(c->mask.empty());

  // Columns 5 - 8 .. 12 + 8 and rows 6 - 8 .. 6 + 8, never shrinking the old rows 5 .. 7.
  growComponentToCover(*r, *c, 5, 6, 12, 6);
  EXPECT_EQ(c->cellX, -3);
  EXPECT_EQ(c->cellY, -2);
  EXPECT_EQ(c->field->w, 24);
  EXPECT_EQ(c->field->h, 17);
  test::expectFieldOnLattice(*c, {-1, 4}, 0.25);
  for (std::int64_t y = 0; y < c->field->h; ++y) {
    for (std::int64_t x = 0; x < c->field->w; ++x) {
      // The old first cell (3, 5) now lies at 3 - (-3) = 6 and 5 - (-2) = 7. Growth has to create
      // a mask here: an empty one means full cover, which would also cover the new cells.
      const bool old = x >= 6 && x < 10 && y >= 7 && y < 10;
      EXPECT_EQ(test::fieldMaskAt(*c, x, y), old ? 1 : 0);
      EXPECT_EQ(test::fieldHeightAt(*c, x, y),
                old ? before->data[static_cast<std::size_t>(x - 6 + (y - 7) * 4)] : 0.0f);
    }
  }
}

// Each refusal must come before the component is changed, so a caller that catches the error still
// holds a usable component.
TEST(GrowComponentToCover, RefusesAJointBoxPastTheLimits) {
  const ReliefRef r = test::builderRelief(1);
  constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kBottom = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t cellX, x0, x1;
    const char* message;  // whole, or only its start for the widths past int64
    bool whole;
  };
  // In the third case old cells and request lie close together, but the margin of 8 goes below the
  // smallest int64, so the position is refused and not the size. In the last, columns 0 to 40000 +
  // 8 make 40009 and rows 0 - 8 to 1 + 8 make 18.
  const Case cases[] = {
      {kTop - 10, 0, 0, "height grid too large (", false},
      {0, kBottom, kBottom, "height grid too large (", false},
      {kBottom + 2, kBottom, kBottom, "component shift overflows", true},
      {0, 40000, 40000, "height grid too large (40009 x 18)", true},
  };
  for (const Case& k : cases) {
    ComponentRef c = gridOpsLeaf(*r, k.cellX, 0, 2, 2, true, 4);
    const HeightGridRef before = c->field;
    const std::vector<std::uint8_t> mask = c->mask;
    const std::string text =
        test::valueErrorOf([&] { growComponentToCover(*r, *c, k.x0, 0, k.x1, 1); });
    EXPECT_EQ(k.whole ? text : text.substr(0, std::string(k.message).size()), k.message);
    EXPECT_EQ(c->field, before);
    EXPECT_EQ(c->mask, mask);
    EXPECT_EQ(c->cellX, k.cellX);
  }
}

// The height to add is divided by zScale, so that it is right after scaling: 3 / 2 = 1.5 in raw
// units. Mask 1 and mask 255 both take all of it, and 51 takes 51 / 255 = 0.2 of it, giving 1.3.
// baseHeight records the unscaled 3.
TEST(AddBaseHeight, RaisesByTheMaskWeightsThroughTheScale) {
  ComponentRef c = newComponent();
  EXPECT_FALSE(addBaseHeight(*c, 1));
  c->field = newHeightGrid(4, 1, {0, 0}, 1, 0);
  c->field->data = {1, 1, 1, 1};
  c->mask = {0, 1, 255, 51};
  c->zScale = 2;
  EXPECT_TRUE(addBaseHeight(*c, 3));
  EXPECT_EQ(c->field->data, (std::vector<float>{1, 2.5f, 2.5f, 1.3f}));
  EXPECT_EQ(c->baseHeight, 3);

  const std::vector<float> kept = c->field->data;
  // A change too small to matter, a NaN and an infinity are each turned down with false.
  for (double dz : {1e-13, std::nan(""), kInf}) EXPECT_FALSE(addBaseHeight(*c, dz));
  // No height can be seen through a zero scale: nothing changes, the link stays as it was.
  ensureSourceLink(*c);
  const SourceLinkRef link = c->src;
  // 1e-9 is handled like zero; dividing by it would give enormous raw heights.
  for (double scale : {0.0, 1e-9, -1.0, std::nan("")}) {
    c->zScale = scale;
    EXPECT_FALSE(addBaseHeight(*c, 1));
    EXPECT_EQ(c->field->data, kept);
    EXPECT_EQ(c->src, link);
    EXPECT_EQ(c->baseHeight, 3);
  }
}

// Raising the field would make the source link look out of date, so the link's base is raised
// along with it, provided the link was valid before the call.
TEST(AddBaseHeight, KeepsAValidSourceLinkValid) {
  ComponentRef c = newComponent();
  c->field = newHeightGrid(2, 2, {0, 0}, 1, 0);
  c->field->data = {1, 2, 3, 4};
  c->mask = {255, 0, 128, 255};
  ensureSourceLink(*c);
  const double oldBase = c->src->base;
  ASSERT_TRUE(componentCacheValid(*c));
  EXPECT_TRUE(addBaseHeight(*c, 0.5));
  EXPECT_TRUE(componentCacheValid(*c));
  EXPECT_EQ(c->src->base, oldBase + 0.5);
  EXPECT_EQ(c->src->z, 1);

  // A stale link is left stale.
  c->field->data[0] = 9;
  // The edit above was not made through the link. Renewing the link here would make the edited
  // field pass as matching its source, so the same stale link has to remain.
  const SourceLinkRef stale = c->src;
  EXPECT_TRUE(addBaseHeight(*c, 0.5));
  EXPECT_EQ(c->src, stale);
  EXPECT_FALSE(componentCacheValid(*c));
}

// The full difference is 6 - 2 = 4. Anchor 0 adds all of it, 1 adds half, and 2 or a larger value
// such as 7 adds nothing.
TEST(AnchorShift, MovesByTheAnchorsShare) {
  struct Case {
    std::uint8_t anchor;
    double want;
  };
  for (const Case& k : {Case{0, 10 + 4}, Case{1, 10 + 2}, Case{2, 10}, Case{7, 10}}) {
    EXPECT_EQ(anchorShift(10, 6, 2, k.anchor), k.want);
  }
}

// A missing component and one without a field both read as 0. The 2 x 2 field starts at (2, 0), so
// its cell centres lie at x 2.25 and 2.75 and y 0.25 and 0.75; a sample outside them takes the
// nearest edge.
TEST(ComponentHeightAt, BilinearBetweenCellCentresClamped) {
  const ReliefRef r = test::builderRelief(0.5, {1, 1});
  ComponentRef c = newComponent();
  EXPECT_EQ(componentHeightAt(*r, nullptr, {0, 0}), 0);
  EXPECT_EQ(componentHeightAt(*r, c.get(), {0, 0}), 0);
  c->cellX = 2;
  c->cellY = -2;
  c->field = newHeightGrid(2, 2, {2, 0}, 0.5, 0);
  c->field->data = {0, 4, 8, 12};
  c->zScale = 3;  // raw values
  struct Case {
    Vec2 p;
    double want;
  };
  // The point (2.5, 0.5) is the mean of all four cells, 6, without the zScale of 3. At (9, 0.5)
  // the right column gives (4 + 12) / 2 = 8. A NaN x reads as the left edge, so y = 0.75 gives 8
  // too.
  const Case cases[] = {
      {{2.25, 0.25}, 0}, {{2.75, 0.75}, 12}, {{2.5, 0.5}, 6},           {{2.5, 0.25}, 2},
      {{-9, -9}, 0},     {{9, 0.5}, 8},      {{std::nan(""), 0.75}, 8},
  };
  for (const Case& k : cases) {
    EXPECT_DOUBLE_EQ(componentHeightAt(*r, c.get(), k.p), k.want) << k.p.x << " " << k.p.y;
  }
}

// The kernel reaches ceil(r) cells, at least one, and is scaled to sum to 1. For "blur" the mask
// just restores uncovered cells afterwards, so their heights still flow into covered neighbours.
// The other operation blurs height times weight and divides by the blurred weight, so uncovered
// cells add nothing; where that weight is 1e-4 or less the input stays.
constexpr const char* kBlurOracle = R"(
import sys, json, math, numpy as np
from scipy import ndimage
def kernel(r):
    c = max(1, math.ceil(r))
    j = np.arange(-c, c + 1, dtype=np.float64)
    k = np.exp(-j * j / (0.5 * r * r))
    return k / k.sum()
def blur(a, r, mask=None):
    k = kernel(r)
    t = ndimage.correlate1d(a, k, axis=1, mode='nearest')
    out = ndimage.correlate1d(t, k, axis=0, mode='nearest')
    if mask is not None:
        out = np.where(mask == 0, a, out)
    return out
out = []
for c in json.load(open(sys.argv[1])):
    a = np.frombuffer(bytes.fromhex(c['a']), np.float32).reshape(c['h'], c['w']).astype(np.float64)
    m = np.frombuffer(bytes.fromhex(c['m']), np.uint8).reshape(c['h'], c['w']) if c['m'] else None
    if c['op'] == 'blur':
        r = blur(a, c['r'], m)
    else:
        w = np.where(m == 1, 1.0, m / 255.0) if m is not None else np.ones_like(a)
        rb = blur(a * w.astype(np.float32).astype(np.float64), c['r'])
        wb = blur(w.astype(np.float32).astype(np.float64), c['r'])
        r = np.where(wb > 1e-4, rb / np.where(wb > 1e-4, wb, 1), a)
    out.append(r.astype(np.float32).tobytes().hex())
print(json.dumps(out))
)";

TEST(Blur, MatchesScipyCorrelate1d) {
  const ReliefRef r = test::builderRelief(1);
  struct Case {
    const char* op;
    std::int64_t w, h;
    double radius;
    bool masked;
  };
  // 0.11 has half-width 1; 12 on 9 x 7 cells and 1e5 reach far past the grid's edges.
  const Case cases[] = {
      {"blur", 17, 11, 0.11, false}, {"blur", 17, 11, 3, false},  {"blur", 23, 19, 12, false},
      {"blur", 9, 7, 12, true},      {"blur", 5, 4, 1e5, false},  {"blur", 31, 13, 2.5, true},
      {"masked", 17, 11, 3, true},   {"masked", 9, 7, 12, false}, {"masked", 21, 16, 4.5, true}};
  nlohmann::json input = nlohmann::json::array();
  std::vector<ComponentRef> grids;
  unsigned seed = 10;
  for (const Case& k : cases) {
    grids.push_back(gridOpsLeaf(*r, 0, 0, k.w, k.h, k.masked, seed++));
    const Component& c = *grids.back();
    // Floats travel as the hex of their bytes, so no decimal rounding comes between the two sides.
    // All cases go into one Python run, and the answers are matched by position.
    input.push_back({{"op", k.op},
                     {"a", test::hexOf(c.field->data)},
                     {"m", test::hexOf(c.mask)},
                     {"w", k.w},
                     {"h", k.h},
                     {"r", k.radius}});
  }
  const nlohmann::json want = test::runBuilderOracle(kBlurOracle, input);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    const Component& c = *grids[i];
    std::vector<float> got;
    if (std::string(k.op) == "blur") {
      // blurHeightGrid works in place, so it gets a copy; maskedBlur returns a new grid.
      HeightGrid g = *c.field;
      blurHeightGrid(g, k.radius, c.mask);
      got = g.data;
    } else {
      got = maskedBlur(*c.field, c.mask, k.radius)->data;
    }
    const std::vector<float> expected = test::fromHex<float>(want[i].get<std::string>());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t j = 0; j < got.size(); ++j) {
      // The tolerance is relative for values above 1 and a plain 1e-6 below that, so heights near
      // 0 do not ask for impossible accuracy.
      EXPECT_NEAR(got[j], expected[j], 1e-6 * std::max(1.0f, std::abs(expected[j])))
          << k.op << " " << k.radius << " at " << j;
    }
  }
}

TEST(Blur, RadiiThatBlurNothingAndAHugeOne) {
  HeightGrid g;
  g.w = 6;
  g.h = 3;
  g.cell = 1;
  // The last value breaks the even ramp on purpose of the final check: the corners average 51 / 4
  // = 12.75 but all cells 226 / 18, about 12.56. With 25 there, both would be 12.5 and the two
  // could not be told apart.
  g.data = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 26};
  for (double radius : {0.1, 0.0, -5.0, std::nan(""), kInf}) {
    HeightGrid copy = g;
    blurHeightGrid(copy, radius, {});
    EXPECT_EQ(copy.data, g.data) << radius;
    EXPECT_EQ(maskedBlur(g, {}, radius)->data, g.data) << radius;
  }
  // A radius of 10^12 cells: nearly all of the kernel lies past the edges, so every cell is
  // the mean of the four corners; quick, with at most 2n - 1 taps per axis.
  const auto start = std::chrono::steady_clock::now();
  HeightGrid wide = g;
  blurHeightGrid(wide, 1e12, {});
  // The bound is loose enough for a slow machine, yet work that grew with the radius of 10^12
  // would still miss it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  for (float v : wide.data) EXPECT_NEAR(v, (0 + 5 + 20 + 26) / 4.0, 1e-5);
}

TEST(Blur, MaskedBlurKeepsCellsFarFromAnyWeight) {
  // Radius 0.5 reaches one cell with a tap of e^-8 of the centre's; only the left column is
  // covered, so columns 2 on have a blurred weight of 0 and keep their value, while column 1
  // (weight about 3.4e-4, above 1e-4) takes its covered neighbour's value, nearly unmixed.
  HeightGrid g;
  g.w = 4;
  g.h = 2;
  g.cell = 1;
  g.data = {1, 7, 8, 9, 3, 17, 18, 19};
  const std::vector<std::uint8_t> mask = {255, 0, 0, 0, 255, 0, 0, 0};
  const HeightGridRef out = maskedBlur(g, mask, 0.5);
  EXPECT_FLOAT_EQ(out->data[2], 8);
  EXPECT_FLOAT_EQ(out->data[3], 9);
  EXPECT_FLOAT_EQ(out->data[6], 18);
  EXPECT_FLOAT_EQ(out->data[7], 19);
  // The cell's own 7 has no weight. What mixes in is the 3 one row up the left column, with a tap
  // of about 3.4e-4: 1 + 2 * 3.4e-4 is about 1.0007, within the tolerance.
  EXPECT_NEAR(out->data[1], 1, 2e-3);
  EXPECT_NEAR(out->data[5], 3, 2e-3);
}

}  // namespace
}  // namespace torlen
