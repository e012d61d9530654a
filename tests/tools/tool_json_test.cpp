// Oracle: Python's json module (key order through object_pairs_hook, and the
// JSON type of every value).
#include "tools/tool_json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "base/json_parse.h"
#include "python_oracle.h"
#include "tools/tool_profile.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Prints "path type" for every value of a JSON file, in file order.
constexpr const char* kDescribeScript = R"(
import json, sys
class Obj(list): pass
def kind(v):
    if isinstance(v, bool): return 'boolean'
    if isinstance(v, int): return 'integer'
    if isinstance(v, float): return 'number'
    if isinstance(v, str): return 'string'
    return 'object' if isinstance(v, Obj) else 'array'
def walk(path, v):
    print(path, kind(v))
    if isinstance(v, Obj):
        for k, x in v: walk(path + '.' + k if path else k, x)
    elif isinstance(v, list):
        for i, x in enumerate(v): walk('%s[%d]' % (path, i), x)
with open(sys.argv[1], encoding='utf-8') as f:
    walk('', json.load(f, object_pairs_hook=Obj))
)";

// Passes the tool's JSON through the Python script and returns its output split into lines. The
// script prints paths and types but no values, so a line break inside a name or note cannot split
// an entry.
std::vector<std::string> describeWithPython(const Tool& tool) {
  std::istringstream out(test::runPythonOn(kDescribeScript, toolToJson(tool).dump()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

// The fixed keys and their JSON types, in the order they are written.
const std::vector<std::string> kFixedKeys = {
    "id integer",          "name string",        "kind string",          "inchUnits boolean",
    "diameter number",     "tipDiameter number", "includedAngle number", "cornerRadius number",
    "fluteLength number",  "numFlutes integer",  "passDepth number",     "stepover number",
    "spindleSpeed number", "feedRate number",    "plungeRate number",    "feedUnits string",
    "toolNumber integer",  "notes string",       "power number",
};

TEST(ToolJson, NewToolWritesTheNineteenFixedKeysInOrder) {
  ToolPtr tool = newTool("End Mill 6mm", tkEndMill, 6);
  // The root has an empty path, so its line starts with the space that separates path from type.
  std::vector<std::string> want = {" object"};
  want.insert(want.end(), kFixedKeys.begin(), kFixedKeys.end());
  EXPECT_EQ(describeWithPython(*tool), want);
  Json node = toolToJson(*tool);
  // Kind and feed units are stored as display texts, not as enum numbers, so changing either text
  // changes the file format.
  EXPECT_EQ(node["kind"], "End Mill");
  EXPECT_EQ(node["feedUnits"], "mm/min");
}

TEST(ToolJson, EveryConditionalKeyFollowsInOrderWithItsType) {
  // Gives each optional field a value other than its default so that its key is written. The whole
  // list is compared, so an extra, missing, moved or retyped key fails the test.
  ToolPtr tool = newTool("Everything", tkFormTool, 10);
  tool->focalLength = 50;
  tool->profile = {{0, 0}, {5, 3}};
  tool->shankDiameter = 6;
  tool->neckLength = 2;
  tool->overallLength = 60;
  tool->threadPitch = 1.5;
  tool->threadTeeth = 4;
  tool->folder = "Shop/Router";
  tool->shankGuessed = true;
  tool->price = 12.5;
  tool->lifeHours = 40;
  tool->rates = {{"Oak", 1, 2, 3, 4, 5, 6}};
  std::vector<std::string> want = {" object"};
  want.insert(want.end(), kFixedKeys.begin(), kFixedKeys.end());
  for (const char* line : {"focalLength number",
                           "profile array",
                           "profile[0] array",
                           "profile[0][0] number",
                           "profile[0][1] number",
                           "profile[1] array",
                           "profile[1][0] number",
                           "profile[1][1] number",
                           "shankDiameter number",
                           "neckLength number",
                           "overallLength number",
                           "threadPitch number",
                           "threadTeeth integer",
                           "folder string",
                           "shankGuessed boolean",
                           "price number",
                           "lifeHours number",
                           "rates array",
                           "rates[0] object",
                           "rates[0].material string",
                           "rates[0].passDepth number",
                           "rates[0].stepover number",
                           "rates[0].spindleSpeed number",
                           "rates[0].feedRate number",
                           "rates[0].plungeRate number",
                           "rates[0].power number"}) {
    want.push_back(line);
  }
  EXPECT_EQ(describeWithPython(*tool), want);
}

TEST(ToolJson, ConditionalKeysStayOutAtTheirDefaults) {
  ToolPtr tool = newTool("T", tkEndMill, 6);
  tool->shankGuessed = false;
  // The size of a JSON object is its number of top-level keys, so this catches an optional key
  // that slips in at its default.
  EXPECT_EQ(toolToJson(*tool).size(), 19u);
  // A profile brings shank and neck even at 0.
  tool->profile = {{0, 0}, {3, 0}, {3, 5}};
  Json node = toolToJson(*tool);
  // Indexing a non-const JSON object inserts null for a missing key. Null does not equal 0.0, so
  // these checks also prove that the keys were written.
  EXPECT_EQ(node["shankDiameter"], 0.0);
  EXPECT_EQ(node["neckLength"], 0.0);
  tool->shankGuessed = true;
  EXPECT_EQ(toolToJson(*tool)["shankGuessed"], true);
}

TEST(ToolJson, NonFiniteRealsAreWrittenAsTextsAndNaNCountsAsSet) {
  ToolPtr tool = newTool("T", tkLaser, std::numeric_limits<double>::infinity());
  // NaN compares unequal to 0, so a field holding it does not look like an unset one.
  tool->focalLength = std::nan("");
  tool->price = -std::numeric_limits<double>::infinity();
  tool->rates = {{"Oak", std::nan(""), 0, 0, 0, 0, 0}};
  tool->profile = {{0, 0}, {std::nan(""), 1}};
  Json node = toolToJson(*tool);
  EXPECT_EQ(node["diameter"], "inf");
  EXPECT_EQ(node["focalLength"], "nan");
  EXPECT_EQ(node["price"], "-inf");
  EXPECT_EQ(node["rates"][0]["passDepth"], "nan");
  EXPECT_EQ(node["profile"][1][0], "nan");
  // The library would dump a non-finite number as null; storing a text keeps the three cases apart
  // in the file.
  EXPECT_NO_THROW(node.dump());
  // The texts are not numbers: they read back as 0.
  ToolPtr back = toolFromJson(Json::parse(node.dump()));
  EXPECT_EQ(back->diameter, 0);
  EXPECT_EQ(back->focalLength, 0);
  EXPECT_EQ(back->price, 0);
  EXPECT_EQ(back->rates[0].passDepth, 0);
}

TEST(ToolJson, ReadingTakesEveryKeyWithADefault) {
  struct Case {
    const char* json;
    std::function<void(const Tool&)> check;
  };
  // The inchUnits rows show an order of precedence. A boolean inchUnits wins over units, but one
  // of another type is ignored and units decides. There "in" is accepted in either case and with
  // whitespace around it, while "inch" is not.
  const Case cases[] = {
      {R"({"name": "A"})",
       [](const Tool& t) {
         EXPECT_EQ(t.name, "A");
         EXPECT_EQ(t.kind, tkEndMill);
         EXPECT_EQ(t.diameter, 0);
         EXPECT_EQ(t.numFlutes, 0);
         EXPECT_EQ(t.toolNumber, 0);
         EXPECT_EQ(t.includedAngle, 0);
         EXPECT_EQ(t.feedUnits, fuMmPerMin);
       }},
      {R"({"kind": "end mill"})", [](const Tool& t) { EXPECT_EQ(t.kind, tkEndMill); }},
      {R"({"kind": "v-bit"})", [](const Tool& t) { EXPECT_EQ(t.kind, tkEndMill); }},
      {R"({"kind": "V-Bit", "feedUnits": "inch/sec"})",
       [](const Tool& t) {
         // Kind names must match exactly: "V-Bit" is recognised here, while "v-bit" in the row
         // above falls back to the end mill.
         EXPECT_EQ(t.kind, tkVBit);
         EXPECT_EQ(t.feedUnits, fuInchPerSec);
       }},
      {R"({"units": " IN "})", [](const Tool& t) { EXPECT_TRUE(t.inchUnits); }},
      {R"({"units": "\t\nin\r\f\u000b"})", [](const Tool& t) { EXPECT_TRUE(t.inchUnits); }},
      {R"({"units": "inch"})", [](const Tool& t) { EXPECT_FALSE(t.inchUnits); }},
      {R"({"inchUnits": false, "units": "in"})", [](const Tool& t) { EXPECT_FALSE(t.inchUnits); }},
      {R"({"inchUnits": "yes", "units": "in"})", [](const Tool& t) { EXPECT_TRUE(t.inchUnits); }},
      {R"({"numFlutes": 3.0, "diameter": 6})",
       [](const Tool& t) {
         // An integer field refuses 3.0 because the parser holds it as a real, whereas a real
         // field accepts the integer 6.
         EXPECT_EQ(t.numFlutes, 0);
         EXPECT_EQ(t.diameter, 6.0);
       }},
      {R"({"price": -5, "lifeHours": 0})",
       [](const Tool& t) {
         EXPECT_EQ(t.price, 0);
         EXPECT_EQ(t.lifeHours, 0);
       }},
      {R"({"price": 12.5, "lifeHours": "nan"})",
       [](const Tool& t) {
         EXPECT_EQ(t.price, 12.5);
         EXPECT_EQ(t.lifeHours, 0);
       }},
      // Integers outside int64, or written as reals, read as 0.
      {R"({"id": 9223372036854775808, "toolNumber": -9223372036854775809,
           "threadTeeth": 18446744073709551615, "numFlutes": 1e30})",
       [](const Tool& t) {
         // The id is one above the int64 maximum. The threadTeeth value still fits an unsigned
         // 64-bit integer, so a plain cast would turn it into -1 instead of 0.
         EXPECT_EQ(t.id, 0);
         EXPECT_EQ(t.toolNumber, 0);
         EXPECT_EQ(t.threadTeeth, 0);
         EXPECT_EQ(t.numFlutes, 0);
       }},
      {R"({"id": -9223372036854775808, "threadTeeth": 9223372036854775807})",
       [](const Tool& t) {
         // Both ends of the int64 range are themselves valid and must arrive unchanged.
         EXPECT_EQ(t.id, std::numeric_limits<std::int64_t>::min());
         EXPECT_EQ(t.threadTeeth, std::numeric_limits<std::int64_t>::max());
       }},
      {R"({"profile": [[3, 10], [3, 5], [0, 5]]})",
       [](const Tool& t) {
         // Reading normalises the profile: the points are reversed to run from the bottom up and
         // lowered by 5, so (0, 5) becomes (0, 0) and (3, 10) becomes (3, 5).
         EXPECT_EQ(t.profile, (std::vector<Vec2>{{0, 0}, {3, 0}, {3, 5}}));
       }},
      {R"({"profile": [[0, 0], [3, 0], [3, 0.0000001], [3, 5]]})",
       [](const Tool& t) {
         // The third point lies 0.0000001 above the second and is merged into it.
         EXPECT_EQ(t.profile, (std::vector<Vec2>{{0, 0}, {3, 0}, {3, 5}}));
       }},
      {R"({"profile": [[1, "x"], [2], 7, [4, 6, 9], {"x": 1}]})",
       [](const Tool& t) {
         // A text coordinate reads as 0, giving (1, 0), and numbers after the second are ignored,
         // giving (4, 6). The one-element array, the bare 7 and the object are dropped.
         EXPECT_EQ(t.profile, (std::vector<Vec2>{{1, 0}, {4, 6}}));
       }},
      {R"({"profile": {"0": [1, 2]}, "rates": "Oak"})",
       [](const Tool& t) { EXPECT_TRUE(t.profile.empty() && t.rates.empty()); }},
      {R"({"rates": [5, {"material": "Oak", "feedRate": 900, "power": "high"},
                     {"material": "oak"}]})",
       [](const Tool& t) {
         // Unlike a bad profile point, a rates entry that is not an object keeps its place as a
         // row of defaults, so the count stays 3.
         ASSERT_EQ(t.rates.size(), 3u);
         EXPECT_EQ(t.rates[0].material, "");
         EXPECT_EQ(t.rates[0].feedRate, 0);
         EXPECT_EQ(t.rates[1].material, "Oak");
         EXPECT_EQ(t.rates[1].feedRate, 900);
         EXPECT_EQ(t.rates[1].power, 0);
         EXPECT_EQ(t.rates[2].material, "oak");  // duplicates stay as they come
       }},
      {R"({"folder": "  Shop/Router \n", "shankGuessed": 1, "notes": 5})",
       [](const Tool& t) {
         EXPECT_EQ(t.folder, "Shop/Router");
         // The number 1 does not count as true; a boolean field needs a JSON boolean.
         EXPECT_FALSE(t.shankGuessed);
         EXPECT_EQ(t.notes, "");
       }},
      {R"([{"name": "A"}])", [](const Tool& t) { EXPECT_EQ(t.name, ""); }},
      {R"(null)", [](const Tool& t) { EXPECT_EQ(t.kind, tkEndMill); }},
  };
  for (const Case& c : cases) {
    // Adds the row's JSON to any failure message, since the checks inside the lambdas do not say
    // which row they belong to.
    SCOPED_TRACE(c.json);
    ToolPtr tool = toolFromJson(Json::parse(c.json));
    // Even an array or null at the root must yield a tool with defaults. ASSERT ends the test here
    // on a null pointer, before the check dereferences it.
    ASSERT_NE(tool, nullptr);
    c.check(*tool);
  }
}

// A random tool whose values all survive the text: finite reals, a profile in
// its normal form, a trimmed folder, a positive or zero price and life.
class RandomTools {
 public:
  // A fixed seed makes a failure repeatable. The engine's sequence is set by the C++ standard, but
  // uniform_real_distribution may give different values with another standard library.
  explicit RandomTools(std::uint64_t seed) : rng_(seed) {}

  // Each field draws from the same engine, so adding, removing or reordering draws changes the
  // tools that follow for a given seed.
  ToolPtr next() {
    auto tool = std::make_shared<Tool>();
    tool->id = integer();
    tool->name = text();
    // Draws enum values 0 to 9; a kind numbered 10 or higher would need a larger bound to be
    // covered.
    tool->kind = static_cast<ToolKind>(pick(10));
    tool->inchUnits = pick(2);
    tool->diameter = real();
    tool->tipDiameter = real();
    tool->includedAngle = real();
    tool->cornerRadius = real();
    tool->fluteLength = real();
    tool->numFlutes = integer();
    tool->passDepth = real();
    tool->stepover = real();
    tool->spindleSpeed = real();
    tool->feedRate = real();
    tool->plungeRate = real();
    tool->feedUnits = static_cast<FeedUnits>(pick(4));
    tool->toolNumber = integer();
    tool->notes = text();
    tool->power = real();
    tool->focalLength = sometimes(real());
    if (pick(2)) {
      std::vector<Vec2> points(pick(12));
      for (Vec2& p : points) p = {real(), real()};
      // The reader normalises profiles, so a raw one would come back changed and the second text
      // would differ from the first. The list may also be empty, since pick(12) gives 0 to 11
      // points.
      tool->profile = normalizeProfile(points);
    }
    tool->shankDiameter = sometimes(real());
    tool->neckLength = sometimes(real());
    tool->overallLength = sometimes(real());
    tool->threadPitch = sometimes(real());
    tool->threadTeeth = pick(3) ? 0 : integer();
    // Random text can begin or end with whitespace, which the reader trims from a folder. The
    // fixed characters at both ends keep that whitespace inside.
    if (pick(2)) tool->folder = "F" + text() + "/x";
    tool->shankGuessed = pick(2);
    // A negative price or life reads back as 0, hence fabs. The small addition keeps the value
    // above zero when real() returns 0.
    tool->price = pick(2) ? 0 : std::fabs(real()) + 1e-3;
    tool->lifeHours = pick(2) ? 0 : std::fabs(real()) + 1e-3;
    for (std::size_t i = pick(4); i > 0; --i) {
      // Braces evaluate their items from left to right, so the draws happen in a fixed order;
      // ordinary function arguments would not guarantee that.
      tool->rates.push_back({text(), real(), real(), real(), real(), real(), real()});
    }
    return tool;
  }

 private:
  // Returns 0 to n - 1, so n must not be 0.
  std::size_t pick(std::size_t n) { return rng_() % n; }
  // Mixes small values, zero or negative ones down to -99999, and arbitrary 64-bit patterns that
  // reach the whole int64 range.
  std::int64_t integer() {
    switch (pick(3)) {
      case 0:
        return static_cast<std::int64_t>(pick(100));
      case 1:
        return -static_cast<std::int64_t>(pick(100000));
      default:
        return std::bit_cast<std::int64_t>(rng_());
    }
  }
  double real() {
    switch (pick(5)) {
      case 0:
        return 0.0;
      case 1:
        // The texts are compared byte by byte, so a sign lost from a written negative zero would
        // show up.
        return -0.0;
      case 2:
        // Steps of 1/8 from -125 to 125: a pick of 0 gives -125, 1 gives -124.875 and 2000 gives
        // 125.
        return static_cast<double>(pick(2001)) / 8 - 125;  // short decimals
      case 3:
        return std::uniform_real_distribution<double>(-1000, 1000)(rng_);
      default:
        for (;;) {  // any finite bit pattern, subnormals and extremes included
          double v = std::bit_cast<double>(rng_());
          // Infinities and NaN are rejected because they are written as texts and read back as 0.
          // They make up one bit pattern in 2048, so the loop rarely repeats.
          if (std::isfinite(v)) return v;
        }
    }
  }
  // Keeps the value about one time in three and otherwise returns 0, so optional keys are both
  // present and absent across the run.
  double sometimes(double v) { return pick(3) ? 0 : v; }
  std::string text() {
    // Covers quotes, backslashes, control characters and UTF-8 sequences of two to four bytes.
    // Each piece is well-formed UTF-8, as the default dump() throws on anything else.
    static const char* kPieces[] = {"a",    "Z", " ", "\"", "\\",   "/",     "\n", "\t", "\x01",
                                    "\x7f", "é", "°", "漢", "🙂", "1/8\"", "{",  "]"};
    std::string s;
    for (std::size_t i = pick(8); i > 0; --i) s += kPieces[pick(std::size(kPieces))];
    return s;
  }
  std::mt19937_64 rng_;
};

TEST(ToolJson, TenThousandRandomToolsRoundTripByteForByte) {
  RandomTools tools(20240917);
  int mismatches = 0;
  for (int i = 0; i < 10000; ++i) {
    ToolPtr tool = tools.next();
    std::string first = toolToJson(*tool).dump();
    // The program's reader, built optimised, parses the text back.
    std::string second = toolToJson(*toolFromJson(parseJson(first))).dump();
    // The counter rises only on a mismatch, and just the first five are printed, which keeps a
    // broad failure readable; the final check still reports the total.
    if (first != second && ++mismatches <= 5) ADD_FAILURE() << first << "\n" << second;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ToolJson, DirectTextEqualsTheLibrarysCompactDump) {
  auto dumped = [](const Tool& tool) {
    // The arguments ask for compact output with non-ASCII characters left as they are. The replace
    // handler substitutes U+FFFD for ill-formed UTF-8, where the default would throw on the odd
    // tool below.
    return toolToJson(tool).dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  RandomTools tools(20260118);
  for (int i = 0; i < 2000; ++i) {
    ToolPtr tool = tools.next();
    // Stops at the first difference, as later tools would probably repeat it.
    ASSERT_EQ(toolJsonText(*tool), dumped(*tool));
  }
  // Non-finite reals, ill-formed UTF-8 and extremes.
  ToolPtr odd = std::make_shared<Tool>();
  // The byte ff can never occur in UTF-8, and c3 announces a second byte but is followed by a
  // space.
  odd->name = "bad \xff\xc3 end";
  // The first three bytes encode a surrogate, which UTF-8 forbids; 1f is a valid control character
  // that must be escaped.
  odd->notes = "\xed\xa0\x80\x1f";
  // The three-byte sequence is cut off by the end of the string, so the writer must not look for
  // its last byte.
  odd->folder = "x\xe6\xbc";
  odd->id = std::numeric_limits<std::int64_t>::min();
  odd->diameter = std::numeric_limits<double>::quiet_NaN();
  odd->power = -std::numeric_limits<double>::infinity();
  odd->price = std::numeric_limits<double>::infinity();
  odd->focalLength = std::numeric_limits<double>::denorm_min();
  odd->threadPitch = -std::numeric_limits<double>::max();
  // The very large and very small coordinates test where number formatting changes to an exponent,
  // next to a NaN and a negative zero.
  odd->profile = {{std::numeric_limits<double>::quiet_NaN(), 1e21}, {-0.0, 1e-7}};
  // The material is a lone continuation byte, so the ill-formed text is also checked inside a
  // nested object.
  odd->rates.push_back({"\x80", 0.5, std::numeric_limits<double>::quiet_NaN(), 1, 2, 3, 4});
  EXPECT_EQ(toolJsonText(*odd), dumped(*odd));
  // A plain Tool, without the values newTool fills in, covers empty texts and lists.
  EXPECT_EQ(toolJsonText(Tool{}), dumped(Tool{}));
}

}  // namespace
}  // namespace torlen
