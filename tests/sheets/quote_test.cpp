#include "sheets/quote.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

TEST(Quote, KeepsTheObjectItWasReadFrom) {
  // Keys out of the usual order and ones of a later version survive as read.
  const Json node = Json::parse(
      R"({"status":"Sent","number":"Q-7","customer":{"name":"Ann"},"future":[1,2.5,"x"]})");
  Quote quote;
  quoteFromJson(node, quote);
  EXPECT_EQ(quoteToJson(quote).dump(), node.dump());

  Quote copy = quote;
  quoteFromJson(Json{{"number", "Q-8"}}, copy);
  EXPECT_EQ(quoteToJson(quote)["number"], "Q-7");
  EXPECT_EQ(quoteToJson(Quote{}), Json::object());
}

}  // namespace
}  // namespace torlen
