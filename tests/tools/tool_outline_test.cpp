// Oracle: shapely (the half-section of the solid, cut by x >= each level's
// radius, measured along the axis) for the outline's levels.
#include "tools/tool_outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "base/constants.h"
#include "python_oracle.h"
#include "tool_fixtures.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// Looks a built-in profile tool up by its exact name. A missing name is recorded as a non-fatal
// failure, and a plain 1 mm end mill is returned so that callers can dereference the result at
// once and the rest of the test still runs.
ToolPtr builtin(const std::string& name) {
  for (const ToolPtr& tool : test::builtinProfileTools()) {
    if (tool->name == name) return tool;
  }
  ADD_FAILURE() << "no tool " << name;
  return newTool(name, tkEndMill, 1);
}

TEST(ToolOutline, UndercutFlagsOfTheBuiltInShapes) {
  const std::pair<const char*, bool> cases[] = {
      {"T-Slot Cutter 20mm", true},
      {"Keyhole Cutter 9.5mm (3/8\")", true},
      {"Dovetail 12.7mm 14deg", true},
      {"Undercut Cove 16mm (barrel)", true},
      {"Half-Round Edge 19mm", true},
      {"Round-Over 6.35mm radius", false},
      {"Classical Moulding 25mm (two beads)", true},
      {"Undercut Ball 12mm (lollipop)", true},
      {"Thread Mill M6 x 1.0", true},
      {"Thread Mill M8 x 1.25", true},
      {"Thread Mill 1/4\"-20 UNC", true},
      {"Single-Point Thread Mill 60deg 4.8mm", true},
  };
  for (auto [name, undercuts] : cases) EXPECT_EQ(toolUndercuts(*builtin(name)), undercuts) << name;
  // Tools without a profile answer without an outline.
  ToolPtr endMill = test::builtinEndMill6();
  // An end mill has no profile, so these queries take a path that leaves outlineCache null. The
  // last two give the neutral answers: no bands, and a lowest blade top of kOutlineTop, as if
  // solid ran into the shank everywhere.
  EXPECT_FALSE(toolUndercuts(*endMill));
  EXPECT_EQ(endMill->outlineCache, nullptr);
  EXPECT_TRUE(outlineBands(*endMill).empty());
  EXPECT_EQ(lowestBladeTop(*endMill), kOutlineTop);
}

TEST(ToolOutline, TSlotCutterLevelsAndHeights) {
  ToolPtr tool = builtin("T-Slot Cutter 20mm");
  const ToolOutline& outline = buildToolOutline(*tool);
  EXPECT_EQ(outline.height, 5);
  EXPECT_EQ(outline.maxRadius, 10);
  // Up to the neck (radius 4) solid runs into the shank; beyond it only the
  // blade, from the tip to its top at 5.
  for (int h = 0; h < kOutlineLevels; ++h) {
    // Level h stands for radius h * 10 / 255. Level 102 is exactly the neck radius 4 and still
    // counts as neck; level 103 is at about 4.039 and meets the blade only.
    std::vector<OutlineInterval> want = {{0, h <= 102 ? kOutlineTop : 5}};
    EXPECT_EQ(outline.levels[h], want) << "level " << h;
  }
  ASSERT_EQ(outline.bands.size(), 2u);
  // Half the distance between two levels, about 0.0196. Bands reach that far past their outer
  // levels, so the two meet without a gap halfway between levels 102 and 103, at about 4.0196. The
  // last ends at about 10.0196, while the first starts at 0 and not below.
  double half = 0.5 * 10 / 255;
  EXPECT_EQ(outline.bands[0].rLow, 0);
  EXPECT_DOUBLE_EQ(outline.bands[0].rHigh, 4 + half);
  EXPECT_DOUBLE_EQ(outline.bands[1].rLow, 103 * 10.0 / 255 - half);
  EXPECT_DOUBLE_EQ(outline.bands[1].rHigh, 10 + half);
  EXPECT_EQ(outline.bands[1].intervals, (std::vector<OutlineInterval>{{0, 5}}));
  EXPECT_EQ(outlineBands(*tool).size(), 2u);
  EXPECT_EQ(lowestBladeTop(*tool), 5);

  struct Case {
    double r, height, start, top;
  };
  // The sign of r is ignored. Where there is no solid, or r is NaN or infinite, start is +inf and
  // top is -inf, an empty interval. At r = 7 the top is 5 but the start is still +inf, because
  // start counts only solid that runs into the shank.
  const Case cases[] = {
      {0, 0, 0, kOutlineTop},    {3, 0, 0, kOutlineTop},    {-3, 0, 0, kOutlineTop},
      {7, 0, kInf, 5},           {9.9, 0, kInf, 5},         {10.1, kInf, kInf, -kInf},
      {kNaN, kInf, kInf, -kInf}, {kInf, kInf, kInf, -kInf}, {-kInf, kInf, kInf, -kInf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formHeightAt(*tool, c.r), c.height) << c.r;
    EXPECT_EQ(toolHeightAt(*tool, c.r), c.height) << c.r;
    EXPECT_EQ(solidStartAt(*tool, c.r), c.start) << c.r;
    EXPECT_EQ(solidTopAt(*tool, c.r), c.top) << c.r;
  }
}

TEST(ToolOutline, HeightsOfToolsWithoutAProfile) {
  ToolPtr endMill = test::builtinEndMill6();
  ToolPtr ball = newTool("B", tkBallNose, 6);
  struct Case {
    // A reference, so the ToolPtr variables above must outlive the table.
    const Tool& tool;
    double r, start, top;
  };
  // The end mill's edge at radius 3 still counts as solid, while 4 lies outside. The ball has
  // radius 3, so at r = 2 its surface is 3 - sqrt(9 - 4), about 0.764 above the tip.
  const Case cases[] = {
      {*endMill, 1, 0, kOutlineTop},
      {*endMill, -3, 0, kOutlineTop},
      {*endMill, 4, kInf, -kInf},
      {*endMill, kNaN, kInf, -kInf},
      {*ball, 2, 3 - std::sqrt(5.0), kOutlineTop},
      {*ball, 3.5, kInf, -kInf},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(solidStartAt(c.tool, c.r), c.start) << c.r;
    EXPECT_EQ(solidTopAt(c.tool, c.r), c.top) << c.r;
  }
  // The height queries must not build an outline as a side effect for a tool that has no profile.
  EXPECT_EQ(endMill->outlineCache, nullptr);
}

TEST(ToolOutline, RoundOverRunsIntoTheShankAtEveryRadius) {
  ToolPtr tool = builtin("Round-Over 6.35mm radius");
  const ToolOutline& outline = buildToolOutline(*tool);
  for (int h = 0; h < kOutlineLevels; ++h) {
    // Fatal on an empty level, because front() on the next line needs an interval.
    ASSERT_FALSE(outline.levels[h].empty()) << h;
    EXPECT_EQ(outline.levels[h].front().high, kOutlineTop) << h;
  }
  // The flag agrees with the levels: when the lowest interval of every level already reaches the
  // shank, no gap lies above the blade at any radius.
  EXPECT_FALSE(outline.undercut);
}

TEST(ToolOutline, ThreadMillTeethStandOutFromTheRoot) {
  ToolPtr tool = builtin("Thread Mill M6 x 1.0");
  // Tip radius 2.4 less the thread depth 0.6134, about 1.787.
  double root = 2.4 - 0.6134;
  // Between root and tip: one interval per tooth, then the shank from the top.
  const std::vector<OutlineInterval>* level = nullptr;
  const ToolOutline& outline = buildToolOutline(*tool);
  // The level nearest to radius 2.2: 2.2 / 2.4 * 255 is 233.75, which rounds to 234, a radius of
  // about 2.202. That lies between root and tip, so the cut passes through the teeth but not the
  // core.
  level = &outline.levels[static_cast<int>(std::round(2.2 / 2.4 * 255))];
  ASSERT_EQ(level->size(), 13u);
  EXPECT_EQ(level->back(), (OutlineInterval{12, kOutlineTop}));
  for (int i = 0; i < 12; ++i) {
    // With a pitch of 1, tooth i is centred at i + 0.5. Interval ends come from samples along the
    // height, so the middle may be off by up to 12 / 511, about 0.023.
    EXPECT_NEAR(((*level)[i].low + (*level)[i].high) / 2, i + 0.5, 12.0 / 511) << i;
  }
  // The teeth end in gaps and do not count as running into the shank, so the start is the top of
  // the flutes at 12, while solidTopAt gives the top of the lowest tooth. Just inside the root the
  // core is solid from 0; the 0.01 margin exceeds half a level step (about 0.005), so the nearest
  // level is inside too.
  EXPECT_EQ(solidStartAt(*tool, 2.2), 12);
  EXPECT_EQ(solidTopAt(*tool, 2.2), level->front().high);
  EXPECT_EQ(solidStartAt(*tool, root - 0.01), 0);
  // On the flat face of the cylinder toolHeightAt stays flat.
  EXPECT_EQ(toolHeightAt(*tool, 2.2), 0);
}

TEST(ToolOutline, ClonesShareTheOutlineAndARebuildReplacesOnlyTheirOwn) {
  ToolPtr source = builtin("Undercut Cove 16mm (barrel)");
  const ToolOutline* built = &buildToolOutline(*source);
  // A copy by value, so that a later change inside the shared outline would show up even if its
  // address stayed the same.
  auto levels = built->levels;
  double height = formHeightAt(*source, 6);
  EXPECT_EQ(&buildToolOutline(*source), built);  // unchanged shape: no rebuild

  ToolPtr clone = cloneTool(*source);
  EXPECT_EQ(clone->outlineCache.get(), built);
  EXPECT_EQ(&buildToolOutline(*clone), built);
  // Changing the shape of the clone makes its key differ from that of the shared outline. The
  // build must then put a new outline in the clone and leave the shared one unwritten, since the
  // source still reads it.
  clone->neckLength = 2;
  EXPECT_NE(shapeKey(*clone), shapeKey(*source));
  const ToolOutline* rebuilt = &buildToolOutline(*clone);
  EXPECT_NE(rebuilt, built);
  EXPECT_EQ(rebuilt->key, shapeKey(*clone));

  EXPECT_EQ(source->outlineCache.get(), built);
  EXPECT_EQ(built->levels, levels);
  EXPECT_EQ(built->key, shapeKey(*source));
  EXPECT_EQ(formHeightAt(*source, 6), height);
  EXPECT_EQ(&buildToolOutline(*source), built);
}

TEST(ToolOutline, EveryChangeOfShapeRebuilds) {
  struct Case {
    const char* tool;
    const char* change;
    std::function<void(Tool&)> apply;
  };
  const Case cases[] = {
      {"T-Slot Cutter 20mm", "neck", [](Tool& t) { t.neckLength = 10; }},
      {"T-Slot Cutter 20mm", "shank", [](Tool& t) { t.shankDiameter = 6; }},
      {"T-Slot Cutter 20mm", "point in place", [](Tool& t) { t.profile[2].y = 4; }},
      {"T-Slot Cutter 20mm", "points",
       [](Tool& t) {
         // Raises the top of the profile from 5 to 6 and changes the number of points, whereas the
         // case before it changes a coordinate and keeps the count.
         t.profile.push_back({1, 6});
       }},
      {"Thread Mill M6 x 1.0", "teeth", [](Tool& t) { t.threadTeeth = 10; }},
      {"Thread Mill M6 x 1.0", "pitch", [](Tool& t) { t.threadPitch = 0.8; }},
      {"Thread Mill M6 x 1.0", "angle", [](Tool& t) { t.includedAngle = 55; }},
      {"Thread Mill M6 x 1.0", "diameter", [](Tool& t) { t.diameter = 5; }},
      {"Thread Mill M6 x 1.0", "flute", [](Tool& t) { t.fluteLength = 14; }},
  };
  for (const Case& c : cases) {
    ToolPtr tool = builtin(c.tool);
    // Taken before the change, so that the last check proves the key itself moved and not just the
    // cached address.
    std::int64_t key = shapeKey(*tool);
    const ToolOutline* before = &buildToolOutline(*tool);
    c.apply(*tool);
    const ToolOutline& after = buildToolOutline(*tool);
    EXPECT_NE(&after, before) << c.tool << ": " << c.change;
    EXPECT_EQ(after.key, shapeKey(*tool)) << c.change;
    EXPECT_NE(shapeKey(*tool), key) << c.change;
  }
  // The key hashes -0 as +0 and depends on nothing but the shape.
  ToolPtr a = builtin("T-Slot Cutter 20mm"), b = builtin("T-Slot Cutter 20mm");
  b->name = "Other";
  b->feedRate = 1;
  a->neckLength = 0;
  b->neckLength = -0.0;
  EXPECT_EQ(shapeKey(*a), shapeKey(*b));
}

// The profile check reads the points in runs of two, four and eight, the
// last run ending at the last point: a change to any coordinate of a profile
// of any length rebuilds, and an unchanged profile keeps its outline.
TEST(ToolOutline, AChangeOfAnyPointRebuilds) {
  // Lengths up to 19 cover profiles shorter than each run size, exact multiples of it, and
  // leftovers such as 19 = 8 + 8 + 3, where the last run has to overlap the one before.
  for (int count = 1; count <= 19; ++count) {
    ToolPtr tool = newTool("Form", tkFormTool, 10);
    for (int i = 0; i < count; ++i) tool->profile.push_back({i == 0 ? 0 : 2.0 + i % 3, 1.0 * i});
    tool->shankDiameter = 6;
    for (int i = 0; i < count; ++i) {
      for (double Vec2::*coordinate : {&Vec2::x, &Vec2::y}) {
        const ToolOutline* before = &buildToolOutline(*tool);
        // An unchanged profile must return the same object; otherwise the rebuild expected below
        // would prove nothing.
        EXPECT_EQ(&buildToolOutline(*tool), before) << count << " points";
        double& value = tool->profile[i].*coordinate;
        // The smallest possible change: one step to the next double, which takes 0 to the smallest
        // subnormal. A comparison with a tolerance would miss it. The steps stay in the profile,
        // so later rounds start from the nudged points.
        value = std::nextafter(value, kInf);
        const ToolOutline& after = buildToolOutline(*tool);
        SCOPED_TRACE(testing::Message() << count << " points, point " << i);
        EXPECT_NE(&after, before);
        EXPECT_EQ(after.key, shapeKey(*tool));
      }
    }
  }
}

// The queries find the nearest level (halves up) and the level below as
// std::round and std::floor of the scaled radius would, halves and the
// neighbouring doubles included.
TEST(ToolOutline, QueriesReadTheLevelsAsRoundingWould) {
  ToolPtr tool = builtin("Undercut Cove 16mm (barrel)");
  const ToolOutline& outline = buildToolOutline(*tool);
  const double widest = outline.maxRadius;
  auto level = [&](double scaled) -> const std::vector<OutlineInterval>& {
    // The clamp matters at the widest radius, where floor + 1 would be one past the last level.
    // There the levels above and below are the same, so interpolation changes nothing.
    return outline.levels[std::clamp(static_cast<int>(scaled), 0, kOutlineLevels - 1)];
  };
  for (int k = 0; k < kOutlineLevels; ++k) {
    for (double step : {0.0, 0.5}) {
      double middle = (k + step) * widest / (kOutlineLevels - 1);
      // Tries each level radius and each halfway radius together with the doubles on either side,
      // where a rounding shortcut would first go wrong. Stepping down from 0 towards 0 stays at 0,
      // so r is never negative.
      for (double r : {std::nextafter(middle, 0.0), middle, std::nextafter(middle, kInf)}) {
        if (r > widest) continue;
        // Worked out again from r instead of using k + step, because rounding in the
        // multiplication and division can land it on either side of the half.
        double scaled = r / widest * (kOutlineLevels - 1);
        const std::vector<OutlineInterval>& nearest = level(std::round(scaled));
        SCOPED_TRACE(testing::Message() << "r " << r);
        EXPECT_EQ(solidTopAt(*tool, r), nearest.empty() ? -kInf : nearest.front().high);
        double start = kInf;
        for (const OutlineInterval& s : nearest) {
          // Only intervals that reach kOutlineIntoShank count as joined to the shank; the start is
          // the lowest of these and stays +inf if there are none.
          if (s.high >= kOutlineIntoShank) start = std::min(start, s.low);
        }
        EXPECT_EQ(solidStartAt(*tool, r), start);
        double floor = std::floor(scaled);
        const std::vector<OutlineInterval>& below = level(floor);
        const std::vector<OutlineInterval>& above = level(floor + 1);
        // The form height is interpolated between the undersides of the two levels: at scaled 4.25
        // with undersides 2 and 4 it is 2 + 0.25 * 2 = 2.5. If one level is empty the finite
        // height is taken as it is, since 0 times infinity would give NaN.
        double z0 = below.empty() ? kInf : below.front().low;
        double z1 = above.empty() ? kInf : above.front().low;
        double height =
            z0 == kInf || z1 == kInf ? std::min(z0, z1) : z0 + (scaled - floor) * (z1 - z0);
        EXPECT_EQ(formHeightAt(*tool, r), height);
      }
    }
  }
}

// The y-extents of the parts of the half-section polygon at x >= each radius.
constexpr const char* kLevelScript = R"(
from shapely.geometry import Polygon, box
for ring, radii in cases:
    solid = Polygon(ring)
    for r in radii:
        cut = solid.intersection(box(r - 1e-7, -1, 1e5, 2e6))
        spans = sorted(g.bounds[1::2] for g in getattr(cut, 'geoms', [cut])
                       if g.geom_type == 'Polygon' and not g.is_empty)
        merged = []
        for low, high in spans:
            if merged and low <= merged[-1][1] + 1e-9:
                merged[-1][1] = max(merged[-1][1], high)
            else:
                merged.append([low, high])
        print(' '.join('%r %r' % (low, high) for low, high in merged))
)";

// Distance from p to the nearest interval: 0 inside or on an end, +inf for an empty set. For p = 7
// and the intervals 0 to 5 and 9 to 12 it is 2.
double distanceTo(double p, const std::vector<OutlineInterval>& set) {
  double best = kInf;
  for (const OutlineInterval& s : set) {
    best = std::min(best, p < s.low ? s.low - p : (p > s.high ? p - s.high : 0));
  }
  return best;
}

// The largest distance from a point of `from` to the set `to`: it lies at an
// end of an interval of `from` or halfway across a gap of `to`.
double farthest(const std::vector<OutlineInterval>& from, const std::vector<OutlineInterval>& to) {
  // An empty `from` gives 0, while an empty `to` gives +inf for any interval in `from`. The
  // measure is one-sided, so the test below calls it in both directions.
  double worst = 0;
  for (const OutlineInterval& f : from) {
    std::vector<double> points = {f.low, f.high};
    for (std::size_t i = 0; i + 1 < to.size(); ++i) {
      // The ends alone can miss the worst point. With `from` 0 to 12 and `to` 0 to 4 and 10 to 12,
      // both ends are at distance 0, but the middle of the gap, 7, is 3 away.
      double middle = (to[i].high + to[i + 1].low) / 2;
      if (middle > f.low && middle < f.high) points.push_back(middle);
    }
    for (double p : points) worst = std::max(worst, distanceTo(p, to));
  }
  return worst;
}

TEST(ToolOutline, LevelsMatchTheSolidWithinOneSampleStep) {
  std::vector<ToolPtr> tools = test::builtinProfileTools();
  std::vector<test::SolidCase> cases;
  for (const ToolPtr& tool : tools) {
    std::vector<double> radii;
    for (int h = 0; h < kOutlineLevels; ++h) {
      radii.push_back(h * profileMaxRadius(*tool) / (kOutlineLevels - 1));
    }
    // The case holds a raw pointer, so `tools` must stay alive and unchanged until the text for
    // Python has been made.
    cases.push_back({tool.get(), radii});
  }
  // One Python run serves all tools. It prints one line per radius, tool by tool, and the loops
  // below must read the lines in that same order.
  std::istringstream out(test::runPythonOn(std::string(test::kReadSolidCases) + kLevelScript,
                                           test::solidCasesText(cases)));
  for (const ToolPtr& tool : tools) {
    const ToolOutline& outline = buildToolOutline(*tool);
    double step = outline.height / (kOutlineSamples - 1);
    for (int h = 0; h < kOutlineLevels; ++h) {
      std::string row;
      // A level without solid still has its line, an empty one, which leaves `solid` empty.
      // Running out of lines is fatal, as every later row would be missing too.
      ASSERT_TRUE(std::getline(out, row));
      std::istringstream values(row);
      std::vector<OutlineInterval> solid, seen;
      for (OutlineInterval s; values >> s.low >> s.high;) {
        solid.push_back(s);
        // Sampling may miss a sliver shorter than one step.
        if (s.high - s.low >= step) seen.push_back(s);
      }
      const std::vector<OutlineInterval>& level = outline.levels[h];
      SCOPED_TRACE(testing::Message() << tool->name << " level " << h);
      // The first check rejects outline where there is no solid and uses all parts, slivers
      // included. The second rejects solid that the outline lacks and uses only parts of at least
      // one step, because a missed sliver could otherwise give a large or infinite distance.
      EXPECT_LE(farthest(level, solid), step + 1e-9);
      EXPECT_LE(farthest(seen, level), step + 1e-9);
    }
  }
}

}  // namespace
}  // namespace torlen
