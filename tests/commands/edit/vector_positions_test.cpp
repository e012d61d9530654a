// Oracle: a small Python walk of the same re-basing rules over random parameter trees.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "commands/command_fixtures.h"
#include "commands/edit/edit.h"
#include "document/document.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

TEST(VectorPositions, TabsAndLeadsMoveWithTheStartPoint) {
  struct Case {
    double in, out, shift, wantIn, wantOut;
  };
  // Tabs carry only "in" here (out unused); leads carry both.
  const Case tabs[] = {{0.25, 0, 0.5, 0.75, 0}, {0.75, 0, 0.5, 0.25, 0}, {0.5, 0, -0.25, 0.75, 0}};
  for (const Case& c : tabs) {
    // The new position is the old one less the shift, wrapped into 0 to 1: 0.25 - 0.5 = -0.25
    // becomes 0.75, and 0.5 - (-0.25) is 0.75 without wrapping.
    Json node = {{"positions", {{{"id", 7}, {"t", c.in}}}}};
    shiftParamPositions(node, 7, c.shift);
    EXPECT_NEAR(node["positions"][0]["t"].get<double>(), c.wantIn, 1e-12) << c.in << " " << c.shift;
  }
  // Only "in" is wrapped; "out" moves by the same distance as "in" did, so the gap between them is
  // kept. In the second case 0.45 - 0.5 wraps to 0.95, a move of +0.5, so 0.55 becomes 1.05 and is
  // left above 1.
  const Case leads[] = {{0.9, 0.95, 0.5, 0.4, 0.45}, {0.45, 0.55, 0.5, 0.95, 1.05}};
  for (const Case& c : leads) {
    Json node = {{"lead", {{"positions", {{{"id", 7}, {"in", c.in}, {"out", c.out}}}}}}};
    shiftParamPositions(node, 7, c.shift);
    const Json& lead = node["lead"]["positions"][0];
    EXPECT_NEAR(lead["in"].get<double>(), c.wantIn, 1e-12) << c.in;
    EXPECT_NEAR(lead["out"].get<double>(), c.wantOut, 1e-12) << c.in;
  }
}

TEST(VectorPositions, LeavesOtherVectorsOddValuesAndOtherToolpathsAlone) {
  const double inf = std::numeric_limits<double>::infinity();
  const Json before = {
      {"tabs", {{"positions", {{{"id", 8}, {"t", 0.25}}, {{"id", 7.0}, {"t", 0.25}}}}}},
      // Not an array: searched like any other value.
      {"positions", {{"tabPositions", {{{"id", 7}, {"t", 0.25}}}}}},
      {"odd", {{"positions", {{{"id", 7}, {"t", "nan"}}, {{"id", 7}, {"in", true}}}}}},
  };
  Json node = before;
  shiftParamPositions(node, 7, 0.5);
  EXPECT_EQ(node["tabs"], before["tabs"]);  // another vector, and an id that is no integer
  EXPECT_EQ(node["odd"], before["odd"]);
  // Under "positions" stands an object here, so the search goes on inside it and finds the array
  // of tabs: 0.25 - 0.5 wraps to 0.75.
  EXPECT_DOUBLE_EQ(node["positions"]["tabPositions"][0]["t"].get<double>(), 0.75);
  Json unchanged = before;
  // A shift that is not finite has no place on the path to move to, so the whole tree must stay as
  // it was.
  shiftParamPositions(unchanged, 7, inf);
  EXPECT_EQ(unchanged, before);

  AppStateRef app = test::commandApp(100, 100);
  ToolpathPtr fromVector = newToolpath("A", "profile", nullptr);
  ToolpathPtr fromOther = newToolpath("B", "profile", nullptr);
  fromVector->sourceIds = {3, 7};
  // This toolpath does not use vector 7, although its stored parameters below name it. The source
  // ids decide, so its parameters must not change.
  fromOther->sourceIds = {8};
  const Json stored = {{"p", {{"tabs", {{"positions", {{{"id", 7}, {"t", 0.1}}}}}}}}};
  fromVector->params.set(stored);
  fromOther->params.set(stored);
  app->doc->toolpaths = {fromVector, fromOther};
  ToolpathParams& form = app->toolpathForm;
  // The form being edited is shifted along with the stored toolpaths, entry by entry: the one for
  // vector 8 keeps its 0.1.
  form.profile.tabs.positions = {{7, 0.1}, {8, 0.1}};
  form.laserCut.tabPositions = {{7, 0.6}};
  // In the second entry "in" is NaN, so there is no move for "out" to follow and both stay as they
  // are.
  form.profile.lead.positions = {{7, 0.9, 0.95}, {7, std::nan(""), 0.2}};
  shiftVectorPositions(*app, 7, 0.5);
  EXPECT_NEAR(fromVector->params.get()["p"]["tabs"]["positions"][0]["t"].get<double>(), 0.6, 1e-12);
  EXPECT_EQ(fromOther->params.get(), stored);
  EXPECT_NEAR(form.profile.tabs.positions[0].t, 0.6, 1e-12);
  EXPECT_DOUBLE_EQ(form.profile.tabs.positions[1].t, 0.1);
  EXPECT_NEAR(form.laserCut.tabPositions[0].t, 0.1, 1e-12);
  EXPECT_NEAR(form.profile.lead.positions[0].in, 0.4, 1e-12);
  EXPECT_NEAR(form.profile.lead.positions[0].out, 0.45, 1e-12);
  EXPECT_TRUE(std::isnan(form.profile.lead.positions[1].in));
  EXPECT_DOUBLE_EQ(form.profile.lead.positions[1].out, 0.2);
}

TEST(VectorPositions, WrapFractionStaysBelowOne) {
  // -1e-20 less its floor of -1 is 1 - 1e-20, which a double rounds to exactly 1. That would lie
  // outside the range, so it has to become 0.
  EXPECT_EQ(wrapFraction(-1e-20), 0);
  EXPECT_EQ(wrapFraction(1e300), 0);
  // This is -(2^52 + 1). From 2^52 on, doubles are whole numbers, so there is no fraction left to
  // return.
  EXPECT_EQ(wrapFraction(-4503599627370497.0), 0);
  EXPECT_DOUBLE_EQ(wrapFraction(-0.25), 0.75);
  EXPECT_DOUBLE_EQ(wrapFraction(2.5), 0.5);
}

// Booleans are excluded by name, because Python counts True as an integer. An id that is no 64-bit
// integer reads as 0 and so does not match. An array under one of the two position keys is shifted
// but not searched further; other values are walked to the bottom.
constexpr const char* kRebaseOracle = R"PY(
import json, math, sys
data = json.load(open(sys.argv[1]))
vid, x = data["id"], data["shift"]
def frac(v):
    if not abs(v) < 2.0 ** 52: return 0.0
    f = v - math.floor(v)
    return f if f < 1 else 0.0
def num(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)
def ident(e):
    v = e.get("id", 0)
    return v if type(v) is int and -2**63 <= v < 2**63 else 0
def shift_array(a):
    for e in a:
        if not isinstance(e, dict) or ident(e) != vid: continue
        if "t" in e and num(e["t"]): e["t"] = frac(e["t"] - x)
        if "in" in e and num(e["in"]):
            old = e["in"]; new = frac(old - x); e["in"] = new
            if "out" in e and num(e["out"]): e["out"] = e["out"] + (new - old)
def walk(n):
    if isinstance(n, list):
        for e in n: walk(e)
    elif isinstance(n, dict):
        for k, v in n.items():
            if k in ("positions", "tabPositions") and isinstance(v, list): shift_array(v)
            else: walk(v)
out = []
for tree in data["trees"]:
    walk(tree); out.append(tree)
print(json.dumps(out))
)PY";

Json randomPositionTree(std::mt19937& random, int depth) {
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto positions = [&] {
    Json list = Json::array();
    // Counts down to 0 inclusive, so a list has one to six entries and is never empty.
    for (int i = pick(random); i >= 0; --i) {
      // Ids are 1, 2 or 3 with equal chance, and the test shifts only 2, so lists usually mix
      // entries that move with entries that must not.
      const std::int64_t id = 1 + pick(random) % 3;
      if (pick(random) % 2 == 0)
        list.push_back({{"id", id}, {"t", unit(random)}});
      else
        list.push_back({{"id", id}, {"in", unit(random)}, {"out", unit(random) + 0.5}});
    }
    return list;
  };
  Json node = Json::object();
  const int fields = 1 + pick(random);
  for (int i = 0; i < fields; ++i) {
    switch (pick(random)) {
      case 0:
        node["positions"] = positions();
        break;
      case 1:
        node["tabPositions"] = positions();
        break;
      case 2:
        node["n" + std::to_string(i)] = unit(random);
        break;
      case 3:
        node["s" + std::to_string(i)] = "text";
        break;
      case 4:
        node["a" + std::to_string(i)] = Json::array({1, "x", nullptr});
        break;
      default:
        // Half of these go under "positions" although the value is an object or false, which
        // covers the key without an array. The depth falls by one with each level, so the
        // recursion ends with false at depth 0.
        node[pick(random) % 2 ? "positions" : "o" + std::to_string(i)] =
            depth > 0 ? randomPositionTree(random, depth - 1) : Json(false);
    }
  }
  return node;
}

TEST(VectorPositions, RandomTreesMatchThePythonWalkAndShiftBack) {
  std::mt19937 random(80117);
  Json trees = Json::array();
  for (int i = 0; i < 40; ++i) trees.push_back(randomPositionTree(random, 3));
  // 3/8 is exact in binary, so the shift itself brings no rounding error into the comparison.
  const double shift = 0.375;
  const nlohmann::json want =
      test::runCommandOracle(kRebaseOracle, {{"id", 2}, {"shift", shift}, {"trees", trees}});
  ASSERT_EQ(want.size(), trees.size());
  for (std::size_t i = 0; i < trees.size(); ++i) {
    Json shifted = trees[i];
    shiftParamPositions(shifted, 2, shift);
    // Parsing the dump again gives the plain json type that the oracle returns, in which the order
    // of keys does not count. The numbers are compared exactly, since both sides do the same
    // arithmetic on doubles.
    EXPECT_EQ(nlohmann::json::parse(shifted.dump()), want[i]) << i;
    // The opposite shift undoes the first: 0.2 goes to 0.825 and back to 0.2. "out" returns as
    // well, because the two moves of "in" cancel out.
    shiftParamPositions(shifted, 2, -shift);
    // Back where they were: compare every number within 1e-12.
    std::function<void(const Json&, const Json&)> near = [&](const Json& a, const Json& b) {
      ASSERT_EQ(a.type(), b.type());
      if (a.is_number_float()) {
        EXPECT_NEAR(a.get<double>(), b.get<double>(), 1e-12);
      } else if (a.is_structured()) {
        // Equal sizes are required before the loop, which tests only b's end; a shorter a would be
        // read past its own.
        ASSERT_EQ(a.size(), b.size());
        auto ai = a.begin();
        for (auto bi = b.begin(); bi != b.end(); ++ai, ++bi) near(*ai, *bi);
      } else {
        EXPECT_EQ(a, b);
      }
    };
    near(shifted, trees[i]);
  }
}

}  // namespace
}  // namespace torlen
