/*
 * Checks two layers over nlohmann's ordered_json: lookups that read one member of a node and give
 * the caller's default when it does not fit, and JsonValue, which holds a whole document. The
 * lookup tests tell a default from a reading by passing defaults the node does not hold, or by
 * asking twice with opposite ones. The writing test goes the other way, from doubles through
 * realToJson and a dump back to jsonReal.
 */
#include "base/json_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/json_value.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// 9223372036854775808 is one past the int64 range, so the library holds it as an unsigned number,
// and 3.0 stays a floating-point value. jsonInt has to turn down both.
const Json kNode = Json::parse(R"({
  "text": "abc", "empty": "", "flag": true, "int": 7, "negative": -9223372036854775808,
  "largest": 9223372036854775807, "tooLarge": 9223372036854775808, "real": 2.5,
  "wholeReal": 3.0, "nanText": "nan", "null": null, "array": [1], "object": {"a": 1}
})");

TEST(JsonFields, LookUpsTakeOnlyTheirKind) {
  struct Case {
    const char* key;
    std::string text;  // "-" where the fallback applies
    int flag;          // 1 true, 0 false, -1 fallback
    double real;       // NaN where the fallback applies
    std::int64_t integer;
  };
  const double fb = std::nan("");
  const std::int64_t ib = -42;  // the integer fallback
  // As a double, 9223372036854775807.0 rounds to 2^63, the same as 9223372036854775808.0, so only
  // the integer column tells "largest" from "tooLarge".
  const Case cases[] = {
      {"text", "abc", -1, fb, ib},
      {"empty", "", -1, fb, ib},
      {"flag", "-", 1, fb, ib},
      {"int", "-", -1, 7, 7},
      {"negative", "-", -1, -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {"largest", "-", -1, 9223372036854775807.0, std::numeric_limits<std::int64_t>::max()},
      {"tooLarge", "-", -1, 9223372036854775808.0, ib},
      {"real", "-", -1, 2.5, ib},
      {"wholeReal", "-", -1, 3, ib},
      {"nanText", "nan", -1, fb, ib},
      {"null", "-", -1, fb, ib},
      {"array", "-", -1, fb, ib},
      {"object", "-", -1, fb, ib},
      {"missing", "-", -1, fb, ib},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonString(kNode, c.key, "-"), c.text) << c.key;
    // A flag of -1 must echo both defaults: true here, as -1 != 0, and false on the next line, as
    // -1 is not 1.
    EXPECT_EQ(jsonBool(kNode, c.key, true), c.flag != 0) << c.key;
    EXPECT_EQ(jsonBool(kNode, c.key, false), c.flag == 1) << c.key;
    double real = jsonReal(kNode, c.key, fb);
    // NaN compares unequal to itself, so EXPECT_EQ could not confirm this fallback.
    if (std::isnan(c.real)) {
      EXPECT_TRUE(std::isnan(real)) << c.key;
    } else {
      EXPECT_EQ(real, c.real) << c.key;
    }
    EXPECT_EQ(jsonInt(kNode, c.key, ib), c.integer) << c.key;
  }
  for (const Json& notObject : {Json(), Json::array({"text"}), Json("text"), Json(1)}) {
    EXPECT_EQ(jsonString(notObject, "text", "-"), "-");
    EXPECT_EQ(jsonInt(notObject, "int", 5), 5);
  }
}

TEST(JsonFields, EnumsMatchTheirDisplayTextsExactly) {
  const std::string_view names[] = {"Bottom Left", "Bottom Right", "Center"};
  const Json node = {{"a", "Center"}, {"b", "center"}, {"c", "Center "}, {"d", 2}};
  EXPECT_EQ(jsonEnum(node, "a", names, 0), 2);
  // Case must match: "center" gives the default 0 and not index 2.
  EXPECT_EQ(jsonEnum(node, "b", names, 0), 0);
  EXPECT_EQ(jsonEnum(node, "c", names, 1), 1);
  EXPECT_EQ(jsonEnum(node, "d", names, 1), 1);
  EXPECT_EQ(jsonEnum(node, "e", names, 1), 1);
}

TEST(JsonFields, NonFiniteRealsAreWrittenAsTextAndReadAsTheDefault) {
  const double inf = std::numeric_limits<double>::infinity();
  Json node = Json::object();
  node["nan"] = realToJson(std::nan(""));
  node["inf"] = realToJson(inf);
  node["ninf"] = realToJson(-inf);
  node["tiny"] = realToJson(5e-324);
  node["third"] = realToJson(1.0 / 3);
  EXPECT_EQ(node.dump(), R"({"nan":"nan","inf":"inf","ninf":"-inf","tiny":5e-324,)"
                         R"("third":0.3333333333333333})");
  const Json back = Json::parse(node.dump());
  // The member holds the text "inf" and not a number, so the default 1 comes back.
  EXPECT_EQ(jsonReal(back, "inf", 1), 1);
  EXPECT_EQ(jsonReal(back, "tiny", 1), 5e-324);
  EXPECT_EQ(jsonReal(back, "third", 1), 1.0 / 3);
}

TEST(JsonValue, CopiesNeverSeeEachOthersChanges) {
  JsonValue a;
  EXPECT_EQ(a.get(), Json::object());
  a.set(Json{{"depth", 3}});
  JsonValue b = a;
  EXPECT_EQ(&a.get(), &b.get());  // shared until one changes
  // The change is made on a copy and handed over by set, so the document that a still holds stays
  // at depth 3.
  Json changed = b.get();
  changed["depth"] = 4;
  b.set(std::move(changed));
  EXPECT_EQ(a.get()["depth"], 3);
  EXPECT_EQ(b.get()["depth"], 4);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(JsonValue() == JsonValue(Json::object()));
}

}  // namespace
}  // namespace torlen
