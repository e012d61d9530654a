// Oracle: nlohmann-json's own parse of the same texts.
#include "base/json_parse.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/errors.h"

namespace torlen {
namespace {

// Gives the message as a string, copied before the exception is destroyed, or "no error" when the
// text parses. An exception of another type passes through and fails the calling test.
std::string parseErrorOf(std::string_view text, const JsonLimits& limits = {}) {
  try {
    parseJson(text, limits);
  } catch (const JsonParseError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ParseJson, BuildsWhatTheLibraryBuilds) {
  // The second "b" makes the comparison cover repeated names. As ordered_json keeps member order,
  // both the value and the place of "b" must agree in the dumps.
  const std::string text =
      R"({"b": [1, -2, 3.5, 1e300, 18446744073709551615, true, null, "x\u00e9"], "a": {"c": {}},)"
      R"( "b": 7, "d": []})";
  EXPECT_EQ(parseJson(text).dump(), nlohmann::ordered_json::parse(text).dump());
}

TEST(ParseJson, MessagesDropTheLibraryPrefix) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[1, 2",
       "parse error at line 1, column 6: syntax error while parsing array - unexpected "
       "end of input; expected ']'"},
      {"1e999", "number overflow parsing '1e999'"},
      {"{} x",
       "parse error at line 1, column 4: syntax error while parsing value - invalid "
       "literal; last read: '{} x'; expected end of input"},
      {"NaN",
       "parse error at line 1, column 1: syntax error while parsing value - invalid "
       "literal; last read: 'N'"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseErrorOf(c.text), c.message) << c.text;
}

TEST(ParseJson, LimitsOfDepthValuesAndMembers) {
  // 100,000 nested brackets end at the depth limit, not in the stack.
  EXPECT_EQ(parseErrorOf(std::string(100000, '[') + std::string(100000, ']')),
            "JSON nested more than 512 levels deep");
  EXPECT_EQ(parseErrorOf(std::string(512, '[') + std::string(512, ']')), "no error");
  JsonLimits small;
  small.maxValues = 4;
  // The array counts as a value too: three numbers and their array make 4, while the next text
  // makes 5.
  EXPECT_EQ(parseErrorOf("[1, 2, 3]", small), "no error");
  EXPECT_EQ(parseErrorOf("[1, 2, 3, 4]", small), "JSON holds more than 4 values");
  // The limit holds for one object at a time: both objects have 2 members, and the 4 in all do not
  // matter.
  EXPECT_EQ(parseErrorOf(R"({"a": {"x": 1, "y": 2}, "b": 2})", {.maxMembers = 2}), "no error");
  EXPECT_EQ(parseErrorOf(R"({"a": 1, "b": 2, "c": 3})", {.maxMembers = 2}),
            "a JSON object has more than 2 members");
}

}  // namespace
}  // namespace torlen
