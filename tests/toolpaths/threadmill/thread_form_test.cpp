// Thread Mill parameters, sizes and the form's calculations. Oracles: the ISO 68-1 basic profile
// computed here, the pitch read from each size's name, and Python's json module for the JSON.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "toolpaths/threadmill/threadmill.h"
#include "toolpaths/toolpath_fixtures.h"

namespace torlen {
namespace {

// Checks the thread form's plain calculations and the JSON form of its parameters, without cutting
// a toolpath. The calculation tests set a few fields of the default parameters and compare depths,
// radii, hole sizes and cutting direction with values worked out here, and they look up each row
// of the size table by its own diameter and pitch. The JSON tests write a filled-in parameter set,
// let Python report what it read, then feed the reader odd documents to see which fields fall
// back.
double roundedTo4(double v) { return std::round(v * 1e4) / 1e4; }

TEST(ThreadForm, StandardDepthsAreTheBasicProfileRounded) {
  // H = sqrt(3) / 2 P; the basic internal depth is 5H / 8, the external 17H / 24, to 4 decimals.
  const double h = std::sqrt(3.0) / 2;
  EXPECT_DOUBLE_EQ(basicThreadDepth(1, false), roundedTo4(5 * h / 8));
  EXPECT_DOUBLE_EQ(basicThreadDepth(1, true), roundedTo4(17 * h / 24));
  // The factor for a pitch of 1 is rounded before it is scaled: 2.5 x 0.6134 = 1.5335, while
  // rounding the product itself would give 1.5336.
  EXPECT_DOUBLE_EQ(basicThreadDepth(2.5, true), 2.5 * roundedTo4(17 * h / 24));
  ThreadMillParams p = defaultThreadMillParams();
  p.pitch = 1.5;
  EXPECT_DOUBLE_EQ(threadDepthOf(p), 1.5 * 0.5413);
  p.side = tsExternal;
  EXPECT_DOUBLE_EQ(threadDepthOf(p), 1.5 * 0.6134);
  // A nonzero depth replaces the one derived from pitch and side. The same p runs through the
  // whole test, so this 0.7 also sets both pairs of radii below, until the depth goes back to 0.
  p.threadDepth = 0.7;
  EXPECT_DOUBLE_EQ(threadDepthOf(p), 0.7);
  // Internal from the hole wall out, external from the stud in.
  ThreadRadii r = threadRadii(p, 10);
  EXPECT_DOUBLE_EQ(r.start, 5);
  EXPECT_DOUBLE_EQ(r.full, 4.3);
  p.side = tsInternal;
  r = threadRadii(p, 10);
  EXPECT_DOUBLE_EQ(r.start, 4.3);
  EXPECT_DOUBLE_EQ(r.full, 5);
  // The hole to drill for an internal M10 x 1.5: 10 - 2 x 0.81195; a stud is its diameter.
  p.threadDepth = 0;
  EXPECT_NEAR(threadHoleDiameter(p, 10), 8.3761, 1e-12);
  p.side = tsExternal;
  EXPECT_DOUBLE_EQ(threadHoleDiameter(p, 10), 10);
}

TEST(ThreadForm, SizeTableAgainstTheNamedPitches) {
  auto sizes = threadSizes();
  // Stops the test on a wrong count, because the fixed indices up to 24 below would read past a
  // shorter table.
  ASSERT_EQ(sizes.size(), 25u);
  EXPECT_EQ(sizes[0].name, "M3 x 0.5");
  EXPECT_EQ(sizes[16].name, "1/4\"-20 UNC");
  EXPECT_EQ(sizes[24].name, "3/4\"-10 UNC");
  int inch = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::string name(sizes[i].name);
    if (name[0] == 'M') {
      // "M<diameter> x <pitch>": ISO metric, the pitch in mm.
      double d = 0, pitch = 0;
      ASSERT_EQ(std::sscanf(name.c_str(), "M%lf x %lf", &d, &pitch), 2) << name;
      EXPECT_EQ(sizes[i].diameter, d) << name;
      EXPECT_EQ(sizes[i].pitch, pitch) << name;
    } else {
      // "<size>-<threads per inch> UNC|UNF": the pitch 25.4 / TPI.
      int tpi = std::stoi(name.substr(name.find('-') + 1));
      // The text after the dash starts with the count and stoi stops at the space, so "20 UNC"
      // gives 20 and a pitch of 1.27.
      EXPECT_DOUBLE_EQ(sizes[i].pitch, 25.4 / tpi) << name;
      ++inch;
    }
    // Finding each row at its own index also shows that no two rows are close enough to be
    // mistaken for each other.
    EXPECT_EQ(threadSizeIndex(sizes[i].diameter, sizes[i].pitch), static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(inch, 11);
  EXPECT_EQ(threadSizeIndex(6.35, 1.27), 16);
  EXPECT_EQ(threadSizeIndex(6.35, 1.25), -1);
  // The lookup allows small differences: 0.0009 in diameter and 0.00009 in pitch still match,
  // while the 0.02 in pitch above does not.
  EXPECT_EQ(threadSizeIndex(6.0009, 1.00009), 3);
}

// Changing any one of side, hand or direction reverses the travel. The cut runs bottom up when an
// even number of external, left-hand and conventional are set: external with left-hand climb is
// two, so true.
TEST(ThreadForm, CutDirectionAndVectorSizes) {
  struct Row {
    ThreadSide side;
    ThreadHand hand;
    CutDirection direction;
    bool bottomUp;
  } rows[] = {{tsInternal, thRight, cdClimb, true},  {tsInternal, thRight, cdConventional, false},
              {tsInternal, thLeft, cdClimb, false},  {tsInternal, thLeft, cdConventional, true},
              {tsExternal, thRight, cdClimb, false}, {tsExternal, thRight, cdConventional, true},
              {tsExternal, thLeft, cdClimb, true},   {tsExternal, thLeft, cdConventional, false}};
  for (const Row& r : rows) {
    ThreadMillParams p = defaultThreadMillParams();
    p.side = r.side;
    p.hand = r.hand;
    p.direction = r.direction;
    EXPECT_EQ(threadCutsBottomUp(p), r.bottomUp) << int(r.side) << int(r.hand) << int(r.direction);
  }
  EXPECT_DOUBLE_EQ(pathDiameter(circlePath({3, 4}, 5)), 10);
  // The mean of the two sides, (4 + 8) / 2.
  EXPECT_DOUBLE_EQ(pathDiameter(rectPath(0, 0, 4, 8)), 6);
  std::vector<Vec2> line{{0, 0}, {5, 0}};
  EXPECT_EQ(pathDiameter(pathFromPoints(line, false)), 0);
  EXPECT_EQ(pathDiameter(Path{}), 0);
}

// Reads the JSON text; prints the keys in order with their Python type, and each number's
// float64 bytes.
constexpr const char* kThreadJsonScript = R"(
import sys, json, struct
d = json.loads(open(sys.argv[1]).read())
for k, v in d.items():
    t = type(v).__name__
    print(k, t, struct.pack('<d', v).hex() if t == 'float' else v)
)";

// Gives the bytes in memory order, which equals the script's '<d' packing on a little-endian
// machine. Comparing bytes catches a change in the last bit that a printed decimal could hide.
std::string float64Hex(double v) {
  unsigned char b[8];
  std::memcpy(b, &v, 8);
  std::string out;
  char two[3];
  for (unsigned char c : b) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

TEST(ThreadMillJson, WrittenAsPythonReadsIt) {
  ThreadMillParams p = defaultThreadMillParams();
  // This sum is 0.30000000000000004, and the cut depth below is the next double after 12, so a
  // writer that drops digits changes their bytes.
  p.startDepth = 0.1 + 0.2;
  p.cutDepth = 12.000000000000002;
  p.side = tsExternal;
  p.hand = thLeft;
  p.direction = cdConventional;
  p.useVectorSize = false;
  p.diameter = 25.4 / 3;
  p.pitch = 25.4 / 13;
  p.tpi = true;
  p.threadDepth = 1e-300;
  p.passes = 3;
  p.springPass = true;
  nlohmann::ordered_json j = threadMillParamsToJson(p);
  std::istringstream out(test::runPythonOracle(kThreadJsonScript, j.dump()));
  struct Key {
    const char* name;
    const char* type;
    std::string value;
  } keys[] = {{"startDepth", "float", float64Hex(p.startDepth)},
              {"cutDepth", "float", float64Hex(p.cutDepth)},
              {"side", "int", "1"},
              {"hand", "int", "1"},
              {"direction", "int", "1"},
              {"useVectorSize", "bool", "False"},
              {"diameter", "float", float64Hex(p.diameter)},
              {"pitch", "float", float64Hex(p.pitch)},
              {"tpi", "bool", "True"},
              {"threadDepth", "float", float64Hex(p.threadDepth)},
              {"passes", "int", "3"},
              {"springPass", "bool", "True"}};
  // Each output line is three tokens without inner spaces, so >> can split them. Reading in step
  // with the table checks the key order too.
  for (const Key& k : keys) {
    std::string name, type, value;
    out >> name >> type >> value;
    EXPECT_EQ(name, k.name);
    EXPECT_EQ(type, k.type) << k.name;
    EXPECT_EQ(value, k.value) << k.name;
  }
  std::string extra;
  // A further token would mean a key that the table does not list.
  EXPECT_FALSE(out >> extra);
  // Read back, every field the same.
  ThreadMillParams back = threadMillParamsFromJson(nlohmann::ordered_json::parse(j.dump()));
  EXPECT_EQ(threadMillParamsToJson(back).dump(), j.dump());
}

TEST(ThreadMillJson, ReaderRules) {
  using Json = nlohmann::ordered_json;
  // Side 256 must give tsExternal as 7 does; cut to eight bits before the range check it would
  // become 0. A hand of -1 gives thRight, and passes below 1 become 1. The array, string and null
  // rows must yield the defaults without throwing.
  struct Case {
    const char* text;
    ThreadSide side;
    ThreadHand hand;
    std::int64_t passes;
    double pitch;
  } cases[] = {
      {R"({"passes": 0, "side": 7})", tsExternal, thRight, 1, 1},
      {R"({"side": 256, "hand": -1, "passes": -5})", tsExternal, thRight, 1, 1},
      // Integers only from JSON integers; numbers from either.
      {R"({"side": 1.0, "hand": true, "passes": 2.0, "pitch": 2})", tsInternal, thRight, 1, 2},
      {R"({"hand": 1, "passes": 4, "pitch": "1.5"})", tsInternal, thLeft, 4, 1},
      {R"([1, 2, 3])", tsInternal, thRight, 1, 1},
      {R"("text")", tsInternal, thRight, 1, 1},
      {R"(null)", tsInternal, thRight, 1, 1},
  };
  for (const Case& c : cases) {
    ThreadMillParams p = threadMillParamsFromJson(Json::parse(c.text));
    EXPECT_EQ(p.side, c.side) << c.text;
    EXPECT_EQ(p.hand, c.hand) << c.text;
    EXPECT_EQ(p.passes, c.passes) << c.text;
    EXPECT_EQ(p.pitch, c.pitch) << c.text;
  }
  // Missing keys keep their defaults.
  ThreadMillParams p = threadMillParamsFromJson(Json::parse(R"({"tpi": 1, "springPass": true})"));
  // The number 1 is not taken for a JSON boolean, so tpi keeps its default.
  EXPECT_FALSE(p.tpi);
  EXPECT_TRUE(p.springPass);
  EXPECT_EQ(p.cutDepth, 10);
  EXPECT_EQ(p.diameter, 6);
  EXPECT_TRUE(p.useVectorSize);
  EXPECT_EQ(threadMillParamsToJson(threadMillParamsFromJson(Json::object())).dump(),
            threadMillParamsToJson(defaultThreadMillParams()).dump());
}

}  // namespace
}  // namespace torlen
