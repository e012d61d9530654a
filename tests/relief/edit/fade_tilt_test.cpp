// Oracle: numpy references of the ramp (the projection clipped to 0..1, its smooth blend) and of
// the fade and tilt computed from it in float64.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "base/constants.h"
#include "relief/builders/builder_fixtures.h"
#include "relief/edit/edit_fixtures.h"
#include "relief/grid_ops.h"

namespace torlen {
namespace {

// Takes one JSON list of cases and prints the answers in the same order. Grids and masks travel as
// the hex of their raw bytes, so no height is rounded on the way. A mask whose size is not w * h
// counts as no mask, and the negated length test also turns NaN ends into a zero ramp. The tilt
// subtracts the sink from the scaled height, then divides the scale out again: height 2, scale 3,
// ramp 0.5 and drop 0.7 give (6 - 0.35) / 3 = 1.883.
constexpr const char* kRampOracle = R"(
import sys, json, numpy as np
def ramp(px, py, s, e, smooth):
    d = np.array(e, np.float64) - np.array(s, np.float64)
    n = d @ d
    if not n >= 1e-12: return np.zeros(np.shape(px))
    t = np.clip(((px - s[0]) * d[0] + (py - s[1]) * d[1]) / n, 0, 1)
    return t * t * (3 - 2 * t) if smooth else t
out = []
for c in json.load(open(sys.argv[1])):
    if c['op'] == 'ramp':
        p = np.array(c['p'], np.float64)
        out.append(ramp(p[:, 0], p[:, 1], c['s'], c['e'], c['smooth']).tolist())
        continue
    w, h = c['w'], c['h']
    a = np.frombuffer(bytes.fromhex(c['a']), np.float32).reshape(h, w).astype(np.float64)
    m = np.frombuffer(bytes.fromhex(c['m']), np.uint8)
    visit = (m.reshape(h, w) != 0) if m.size == w * h else np.ones((h, w), bool)
    cols, rows = np.meshgrid(np.arange(w), np.arange(h))
    v = ramp(c['p0'][0] + cols * c['cell'], c['p0'][1] + rows * c['cell'], c['s'], c['e'], c['smooth'])
    if c['op'] == 'fade':
        o = min(max(c['amount'], 0), 1)
        r = np.where(visit & (v > 0), a * (1 - v * o), a)
    else:
        A = c['scale'] if c['scale'] > 1e-9 else 1e-9
        D = a * A
        s = v * c['drop']
        F = np.maximum(D - s, 0)
        r = np.where(visit & (D > 0) & (s > 0), F / A, a)
    out.append(r.astype(np.float32).tobytes().hex())
print(json.dumps(out))
)";

// Draws w * h heights between lo and hi. Another standard library may draw other numbers from the
// same seed, but the oracle is handed these very heights, so the comparison holds either way.
HeightGrid rampTestGrid(std::int64_t w, std::int64_t h, unsigned seed, float lo, float hi) {
  HeightGrid g;
  g.w = w;
  g.h = h;
  g.cell = 0.5;
  g.data.resize(static_cast<std::size_t>(w * h));
  std::mt19937 rng(seed);
  for (float& v : g.data) v = std::uniform_real_distribution<float>(lo, hi)(rng);
  return g;
}

TEST(FadeTilt, NamesOfTheModesAndBrushes) {
  EXPECT_EQ(fadeTiltName(0), "Fade");
  EXPECT_EQ(fadeTiltName(1), "Tilt");
  EXPECT_EQ(fadeTiltName(2), "");
  EXPECT_EQ(fadeTiltName(255), "");
  const char* brushes[] = {"Smooth", "Deposit", "Carve", "Flatten", "Smudge", ""};
  // k = 5 lies just past the last brush kind and must give an empty name, like the far value 200
  // below.
  for (std::uint8_t k = 0; k < 6; ++k) EXPECT_EQ(brushKindName(k), brushes[k]);
  EXPECT_EQ(brushKindName(200), "");
}

TEST(FadeTilt, RampMatchesNumpy) {
  struct Case {
    Vec2 s, e;
    std::uint8_t smooth;
  };
  const Case cases[] = {{{1, 2}, {9, 2}, 0},
                        {{1, 2}, {9, 2}, 1},
                        {{-3, 4}, {5, -2}, 1},
                        {{2, 2}, {2, 2.0000001}, 0}};  // closer than 1e-6: no ramp
  // The points reach beyond both ends of the ramps, so the clipping to 0 and to 1 is compared as
  // well as the slope between them.
  std::vector<Vec2> points;
  std::mt19937 rng(3);
  for (int i = 0; i < 40; ++i) {
    points.push_back({std::uniform_real_distribution<double>(-6, 12)(rng),
                      std::uniform_real_distribution<double>(-6, 8)(rng)});
  }
  nlohmann::json input = nlohmann::json::array();
  for (const Case& c : cases) {
    input.push_back({{"op", "ramp"},
                     {"p", test::pointsJson(points)},
                     {"s", {c.s.x, c.s.y}},
                     {"e", {c.e.x, c.e.y}},
                     {"smooth", c.smooth}});
  }
  // One run answers the whole list: want[k][i] is case k at point i.
  const nlohmann::json want = test::runBuilderOracle(kRampOracle, input);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(rampFraction(points[i], cases[k].s, cases[k].e, cases[k].smooth),
                  want[k][i].get<double>(), 1e-12)
          << k << " " << i;
    }
  }
  // The quarter point of a smooth blend, and end points that are not numbers.
  EXPECT_DOUBLE_EQ(rampFraction({3, 0}, {1, 0}, {9, 0}, 1), 0.15625);
  // The projection is (3 - 1) / (9 - 1) = 0.25. The smooth blend above turns it into 0.25 * 0.25 *
  // (3 - 2 * 0.25) = 0.15625.
  EXPECT_DOUBLE_EQ(rampFraction({3, 0}, {1, 0}, {9, 0}, 0), 0.25);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(rampFraction({3, 0}, {nan, 0}, {9, 0}, 0), 0);
  // An infinite end gives an infinite squared length, which passes a minimum length test; the
  // projection would then be inf / inf, a NaN, instead of 0.
  EXPECT_EQ(rampFraction({3, 0}, {1, 0}, {kInf, 0}, 1), 0);
}

TEST(FadeTilt, FadeAndTiltMatchNumpy) {
  struct Case {
    const char* op;
    double amount;  // the fade's fraction, or the tilt's drop
    std::uint8_t smooth;
    int maskKind;  // 0 none, 1 matching, 2 of the wrong size
    double scale;
  };
  // The fade of 3 must act like 1, since the amount is clamped to 0..1. The tilt with scale 0 runs
  // on the floor of 1e-9, where a drop of 9 takes a positive height to 0 as soon as the ramp
  // leaves 0.
  const Case cases[] = {{"fade", 1, 0, 1, 1},   {"fade", 0.4, 1, 0, 1}, {"fade", 3, 0, 2, 1},
                        {"tilt", 2.5, 0, 1, 1}, {"tilt", 1, 1, 0, 0.5}, {"tilt", 9, 0, 2, 0},
                        {"tilt", 0.7, 1, 1, 3}};
  // p0 is the centre of cell (0, 0). With 0.5 mm cells the 13 x 9 centres run to (6.25, 3.25), so
  // the first cell lies before the ramp's start and the last one past its end.
  const Vec2 p0{0.25, -0.75};
  const Vec2 s{1, -1};
  const Vec2 e{6, 2};
  nlohmann::json input = nlohmann::json::array();
  std::vector<HeightGrid> grids;
  std::vector<std::vector<std::uint8_t>> masks;
  unsigned seed = 20;
  for (const Case& c : cases) {
    // Heights from -1 up include cells below 0, which a tilt must leave alone but a fade scales
    // towards 0.
    grids.push_back(rampTestGrid(13, 9, seed, -1, 4));
    std::mt19937 rng(seed++);
    std::vector<std::uint8_t> mask;
    if (c.maskKind != 0) {
      mask.resize(c.maskKind == 1 ? 13 * 9 : 20);
      // About a third of the cells are uncovered. The others get any value from 1 to 255, because
      // a partly covered cell is faded or tilted in full.
      for (auto& b : mask) b = rng() % 3 == 0 ? 0 : static_cast<std::uint8_t>(1 + rng() % 255);
      // All zeros on purpose: code that read this mask without comparing its size would skip
      // cells, and the result would differ from the oracle.
      if (c.maskKind == 2) mask.assign(20, 0);  // the wrong size: every cell counts
    }
    masks.push_back(mask);
    input.push_back({{"op", c.op},
                     {"a", test::hexOf(grids.back().data)},
                     {"m", test::hexOf(mask)},
                     {"w", 13},
                     {"h", 9},
                     {"cell", 0.5},
                     {"p0", {p0.x, p0.y}},
                     {"s", {s.x, s.y}},
                     {"e", {e.x, e.y}},
                     {"smooth", c.smooth},
                     {"amount", c.amount},
                     {"drop", c.amount},
                     {"scale", c.scale}});
  }
  const nlohmann::json want = test::runBuilderOracle(kRampOracle, input);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    // The op is compared as a std::string because == on two char pointers compares addresses, not
    // text.
    const HeightGridRef got =
        std::string(c.op) == "fade"
            ? fadeGrid(grids[k], masks[k], p0, s, e, c.amount, c.smooth)
            : tiltGridAlone(grids[k], masks[k], p0, s, e, c.amount, c.smooth, c.scale);
    const std::vector<float> expected = test::fromHex<float>(want[k].get<std::string>());
    ASSERT_EQ(got->data.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // The code returns floats while the reference works in float64, so the tolerance is relative
      // above height 1 and a fixed 2e-6 below it.
      EXPECT_NEAR(got->data[i], expected[i], 2e-6 * std::max(1.0f, std::abs(expected[i])))
          << c.op << " " << k << " at " << i;
    }
    if (std::string(c.op) == "tilt") {
      // Never below 0, and cells at or below 0 never change.
      for (std::size_t i = 0; i < expected.size(); ++i) {
        if (grids[k].data[i] <= 0) {
          EXPECT_EQ(got->data[i], grids[k].data[i]);
        } else {
          EXPECT_GE(got->data[i], 0);
        }
      }
    }
  }
}

TEST(FadeTilt, FadeAtFullAmountAndWhatChangesNothing) {
  // A plate of height 4 with the ramp along x from the centre of column 2 to that of column 10.
  HeightGrid plate;
  plate.w = 14;
  plate.h = 3;
  plate.cell = 1;
  plate.data.assign(42, 4);
  const Vec2 p0{0.5, 0.5};
  const Vec2 s{2.5, 0};
  const Vec2 e{10.5, 0};
  // An empty mask lets every cell take part. The ramp has no y component, so the three rows must
  // come out alike although p0 and the ends differ in y.
  const HeightGridRef full = fadeGrid(plate, {}, p0, s, e, 1, 0);
  for (std::int64_t row = 0; row < 3; ++row) {
    // Column 6 has its centre at x = 6.5, so the ramp there is (6.5 - 2.5) / 8 = 0.5 and the
    // height 4 * (1 - 0.5) = 2.
    const float* r = full->data.data() + row * 14;
    EXPECT_EQ(r[1], 4);                                        // before the start
    EXPECT_EQ(r[6], 2);                                        // half-way: halved
    for (int col = 10; col < 14; ++col) EXPECT_EQ(r[col], 0);  // past the end
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double amount;
    Vec2 start, end;
  };
  // A NaN amount would pass a test of amount <= 0 and wipe every cell.
  const Case unchanged[] = {{nan, s, e},      {kInf, s, e},      {0, s, e},          {-2, s, e},
                            {1, {nan, 0}, e}, {1, s, {kInf, 0}}, {1, {3, 3}, {3, 3}}};
  for (const Case& c : unchanged) {
    EXPECT_EQ(fadeGrid(plate, {}, p0, c.start, c.end, c.amount, 1)->data, plate.data) << c.amount;
    // The cases with amount 1 are those with unusable ends. They are run through the tilt too,
    // with a valid drop of 3, so the ends alone must stop it.
    if (c.amount == 1) {
      EXPECT_EQ(tiltGridAlone(plate, {}, p0, c.start, c.end, 3, 1, 1)->data, plate.data);
    }
  }
  for (double drop : {nan, kInf, -1.0}) {
    EXPECT_EQ(tiltGridAlone(plate, {}, p0, s, e, drop, 0, 1)->data, plate.data) << drop;
  }
  // An infinite scale must also leave the plate as it was, or the division by it could write NaN
  // heights.
  EXPECT_EQ(tiltGridAlone(plate, {}, p0, s, e, 1, 0, kInf)->data, plate.data);
  // A drop larger than a cell's height sets the cell to 0, never below.
  const HeightGridRef deep = tiltGridAlone(plate, {}, p0, s, e, 50, 0, 1);
  EXPECT_EQ(deep->data[13], 0);
  EXPECT_EQ(deep->data[2], 4);  // at the start nothing sinks
}

// The Fade/Tilt panel's Apply, as its flow goes: every listed leaf with a field starts from the
// field and base height it had when the panel opened.
struct FadeTiltOriginal {
  ComponentRef component;
  // The heights as they were when the panel opened. Applying gives the component a new grid and
  // reads this one, so a second Apply does not build on the first.
  HeightGridRef field;
  double baseHeight = 0;
};

// Amount is a percentage. Mode 0 fades each component by itself; any other mode turns the
// percentage into one common drop in model height and passes one buffer from component to
// component, in list order. Base heights are reset from the originals as well.
void applyFadeTiltPanel(Relief& relief, const std::vector<FadeTiltOriginal>& list,
                        std::uint8_t mode, double amount, std::uint8_t smooth, Vec2 start,
                        Vec2 end) {
  // The centre of the component's first cell in relief coordinates: cell (5, 3) of a 1 mm relief
  // at (0, 0) gives (5.5, 3.5).
  const auto p0Of = [&](const Component& c) {
    return Vec2{relief.ox + (static_cast<double>(c.cellX) + 0.5) * relief.cell,
                relief.oy + (static_cast<double>(c.cellY) + 0.5) * relief.cell};
  };
  // The largest ramp value over the component's covered cells, which tells how far its base height
  // has to follow. A mask of another size than the field is ignored, as in the grid functions.
  const auto largestRamp = [&](const FadeTiltOriginal& o) {
    if (amount == 0 || o.field->h < 1) return 0.0;
    const Vec2 p0 = p0Of(*o.component);
    const bool masked = o.component->mask.size() == o.field->data.size();
    double k = 0;
    for (std::int64_t row = 0; row < o.field->h; ++row) {
      for (std::int64_t col = 0; col < o.field->w; ++col) {
        if (masked && o.component->mask[static_cast<std::size_t>(col + row * o.field->w)] == 0)
          continue;
        k = std::max(k, rampFraction({p0.x + static_cast<double>(col) * relief.cell,
                                      p0.y + static_cast<double>(row) * relief.cell},
                                     start, end, smooth));
      }
    }
    return k;
  };
  // The factor from field height to model height: the component's own zScale times that of each
  // group above it. The walk ends when a component has no parent.
  const auto scaleOf = [&](const Component& c) {
    double scale = c.zScale;
    for (ComponentRef p = findParent(relief, c.id); p; p = findParent(relief, p->id))
      scale *= p->zScale;
    return scale;
  };
  if (mode == 0) {
    for (const FadeTiltOriginal& o : list) {
      Component& c = *o.component;
      const double k = largestRamp(o);
      c.field = fadeGrid(*o.field, c.mask, p0Of(c), start, end, amount / 100, smooth);
      // The base fades as the most faded cell does: base 3, k = 1 and amount 50 give 1.5.
      c.baseHeight = (1 - k * amount / 100) * o.baseHeight;
    }
    relief.dirty = true;
    return;
  }
  double tallest = 0;
  // The bounds start inverted, so the first component sets all four.
  std::int64_t ux0 = std::numeric_limits<std::int64_t>::max(), uy0 = ux0;
  std::int64_t ux1 = std::numeric_limits<std::int64_t>::min(), uy1 = ux1;
  for (const FadeTiltOriginal& o : list) {
    const Component& c = *o.component;
    // The component may already carry a tilted field from an earlier Apply. Its range is therefore
    // taken from a copy that holds the opened field, and the component itself stays untouched.
    Component opened = c;
    opened.field = o.field;
    tallest = std::max(tallest, componentValueRange(opened).second * scaleOf(c));
    ux0 = std::min(ux0, c.cellX);
    uy0 = std::min(uy0, c.cellY);
    ux1 = std::max(ux1, c.cellX + o.field->w - 1);
    uy1 = std::max(uy1, c.cellY + o.field->h - 1);
  }
  // One drop for the whole list, in model height, so that stacked components sink together: a
  // tallest height of 2 at 60 percent gives 1.2.
  const double drop = amount / 100 * tallest;
  // The bounds are inclusive, hence the + 1. Columns 2..19 and 5..21 together need 21 - 2 + 1 =
  // 20.
  const std::int64_t bufferWidth = ux1 - ux0 + 1;
  std::vector<float> buffer(static_cast<std::size_t>(bufferWidth * (uy1 - uy0 + 1)), 0.0f);
  for (const FadeTiltOriginal& o : list) {
    Component& c = *o.component;
    const double k = largestRamp(o);
    const double scale = scaleOf(c);
    // Add components share the buffer, which is addressed from the corner (ux0, uy0); the other
    // modes are tilted on their own.
    c.field = c.mode == cmAdd
                  ? tiltGrid(*o.field, c.mask, p0Of(c), start, end, drop, smooth, scale, buffer,
                             bufferWidth, c.cellX - ux0, c.cellY - uy0)
                  : tiltGridAlone(*o.field, c.mask, p0Of(c), start, end, drop, smooth, scale);
    // The drop is in model height: dividing by the full scale gives field units, and the
    // component's own zScale brings it to the units of the base height. The result stops at 0.
    const double base = o.baseHeight - k * drop / std::max(scale, 1e-9) * c.zScale;
    c.baseHeight = base > 0 ? base : 0;
  }
  relief.dirty = true;
}

TEST(FadeTilt, StackedComponentsSinkTogetherByTheDrop) {
  // A plate, and two Add components stacked on it; the two are tilted through one buffer.
  ReliefRef relief = test::editTestRelief(24, 14);
  ComponentRef plate = test::editTestComponent(relief.get(), 0, 0, 24, 14, 1);
  ComponentRef lower = test::editTestComponent(relief.get(), 2, 1, 18, 11, 0);
  ComponentRef upper = test::editTestComponent(relief.get(), 5, 3, 17, 9, 0);
  std::mt19937 rng(8);
  for (float& v : lower->field->data) v = std::uniform_real_distribution<float>(0.5f, 2)(rng);
  for (float& v : upper->field->data) v = std::uniform_real_distribution<float>(0.2f, 1)(rng);
  upper->mask.resize(upper->field->data.size());
  // About a quarter of the upper component is uncovered, so the lower one shows through inside its
  // outline.
  for (auto& b : upper->mask) b = rng() % 4 == 0 ? 0 : 255;
  lower->baseHeight = 3;
  upper->baseHeight = 0.5;
  composeRelief(*relief);
  const std::vector<float> before = relief->composed->data;
  // What lies beneath the two: the plate alone.
  std::vector<float> beneath(before.size(), 1.0f);

  const Vec2 start{4, 0};
  const Vec2 end{20, 3};
  // The lower component comes first, as in the stack. The field references are taken before the
  // panel runs and keep the opening heights.
  const std::vector<FadeTiltOriginal> list = {{lower, lower->field, lower->baseHeight},
                                              {upper, upper->field, upper->baseHeight}};
  applyFadeTiltPanel(*relief, list, 1, 60, 1, start, end);
  composeRelief(*relief);

  // The ramp at every relief cell centre from numpy, and the sink it asks for.
  std::vector<Vec2> centres;
  for (std::int64_t y = 0; y < 14; ++y) {
    for (std::int64_t x = 0; x < 24; ++x) {
      centres.push_back({static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5});
    }
  }
  nlohmann::json input = nlohmann::json::array();
  input.push_back({{"op", "ramp"},
                   {"p", test::pointsJson(centres)},
                   {"s", {start.x, start.y}},
                   {"e", {end.x, end.y}},
                   {"smooth", 1}});
  const nlohmann::json ramp = test::runBuilderOracle(kRampOracle, input)[0];
  double tallest = 0;  // the lower one's, the taller
  for (float v : list[0].field->data) tallest = std::max(tallest, static_cast<double>(v));
  const double wanted = 0.6 * tallest;
  int sunk = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    // The surface falls by ramp times drop but not below the plate, which is not in the list. With
    // a drop of 1.2, a height of 3 at ramp 0.5 becomes 2.4, and a height of 1.5 at ramp 1 stops at
    // 1.
    const double expected =
        std::max(static_cast<double>(before[i]) - ramp[i].get<double>() * wanted,
                 static_cast<double>(beneath[i]));
    EXPECT_NEAR(relief->composed->data[i], expected, 1e-5) << i;
    // Counting the lowered cells keeps the comparison from passing on a tilt that did next to
    // nothing.
    sunk += relief->composed->data[i] < before[i] ? 1 : 0;
  }
  EXPECT_GT(sunk, 100);
  // The base heights follow the largest ramp over each component: both reach past the end.
  EXPECT_NEAR(lower->baseHeight, std::max(0.0, 3 - wanted), 1e-12);
  EXPECT_EQ(upper->baseHeight, 0);

  // Fade through the same flow, from the fields the panel opened with.
  applyFadeTiltPanel(*relief, list, 0, 50, 0, start, end);
  // Half of the opening 3, not of the base height the tilt left behind.
  EXPECT_DOUBLE_EQ(lower->baseHeight, 0.5 * 3);
  const HeightGridRef faded = fadeGrid(*list[1].field, upper->mask, {5.5, 3.5}, start, end, 0.5, 0);
  EXPECT_EQ(upper->field->data, faded->data);
}

}  // namespace
}  // namespace torlen
