/*
 * Checks the material records and the skins drawn for them: names, colours and patterns, shading,
 * JSON reading and writing, the default list and the cost sums. Shading is compared with an
 * external model that gets the same points as text, while the noise helpers beneath it are also
 * tested alone at their edges. The JSON tests send materials out and back, because reading
 * replaces unusable values with defaults instead of failing. Expected texts and numbers are
 * literals, so a changed table shows up here.
 */
#include "document/material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <vector>

#include "base/constants.h"
#include "document/material_steps.h"
#include "support/skin_oracle.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

TEST(Material, SkinsByValueAndName) {
  ASSERT_EQ(skinChoices().size(), 22u);
  EXPECT_EQ(skinChoices().front(), "Pine");
  EXPECT_EQ(skinName(21), "Solid surface (Corian)");
  EXPECT_EQ(skinName(22), "");
  for (int i = 0; i < kSkinCount; ++i) {
    EXPECT_EQ(skinFromName(skinName(static_cast<std::uint8_t>(i))), i);
  }
  // Matching is exact, including case and trailing spaces. An unknown name gives 0, which is also
  // Pine, so the result alone cannot tell the two apart.
  EXPECT_EQ(skinFromName("oak"), 0);
  EXPECT_EQ(skinFromName("Oak"), 1);
  EXPECT_EQ(skinFromName("Foam"), 20);
  EXPECT_EQ(skinFromName("Foam "), 0);
  EXPECT_EQ(skinFromName(""), 0);
}

TEST(Material, SkinColoursAndPatterns) {
  // The pattern values stand in the order ringSpacing, contrast, amount, slate. In the rows below,
  // only the wood skins differ from 8 and 0.12 in the first two.
  struct Case {
    std::uint8_t skin;
    Rgb color;
    PatternKind kind;
    SkinPattern pattern;
  };
  const Case cases[] = {
      {0, {0.86f, 0.72f, 0.5f}, pkWood, {6, 0.22, 0.015, 1}},
      {2, {0.9f, 0.8f, 0.62f}, pkWood, {7, 0.09, 0.015, 1}},
      {7, {0.72f, 0.6f, 0.44f}, pkUniform, {8, 0.12, 0.08, 1}},
      {13, {0.14f, 0.32f, 0.78f}, pkUniform, {8, 0.12, 0.015, 1}},
      {15, {0.92f, 0.91f, 0.88f}, pkVeins, {8, 0.12, 0.015, 1}},
      {16, {0.32f, 0.34f, 0.37f}, pkSpeckle, {8, 0.12, 0.015, 0.5}},
      {19, {0.76f, 0.46f, 0.34f}, pkBrushed, {8, 0.12, 0.015, 1}},
      {21, {0.9f, 0.88f, 0.84f}, pkUniform, {8, 0.12, 0.03, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(skinColor(c.skin), c.color) << int(c.skin);
    EXPECT_EQ(skinPatternKind(c.skin), c.kind) << int(c.skin);
    SkinPattern p = skinPattern(c.skin);
    EXPECT_EQ(p.ringSpacing, c.pattern.ringSpacing) << int(c.skin);
    EXPECT_EQ(p.contrast, c.pattern.contrast) << int(c.skin);
    EXPECT_EQ(p.amount, c.pattern.amount) << int(c.skin);
    EXPECT_EQ(p.slate, c.pattern.slate) << int(c.skin);
  }
}

// Oracle: numpy's float64 model of the patterns with uint32 hashing (skin_oracle.py).
TEST(Material, ShadeAtAgreesWithTheModelOfEveryPattern) {
  // The seed fixes the generator, but the standard leaves the distribution's algorithm open, so
  // the points can differ between standard libraries. That does no harm, since both sides receive
  // the same points.
  std::mt19937_64 rng(59);
  std::uniform_real_distribution<double> near(-400, 400), far(-3e6, 3e6);
  std::vector<std::pair<double, double>> points = {
      {0, 0}, {-0.2, -0.7}, {-150, -75}, {1e-9, -1e-9}};
  // Together with the four fixed points this makes 70 per skin.
  for (int k = 0; k < 60; ++k) points.emplace_back(near(rng), near(rng));
  for (int k = 0; k < 6; ++k) points.emplace_back(far(rng), far(rng));
  std::string requests;
  for (int skin = 0; skin < kSkinCount; ++skin) {
    std::ostringstream line;
    // Seventeen significant digits bring a double back exactly. With the default six, the model
    // would be evaluated at slightly different points and the 1e-12 tolerance would fail.
    line.precision(17);
    line << test::skinOracleRequest("points", static_cast<std::uint8_t>(skin));
    for (auto [x, y] : points) line << " " << x << " " << y;
    requests += line.str() + "\n";
  }
  std::vector<double> want = test::runSkinOracle(requests);
  // 22 skins times 70 points times 3 channels is 4620 values. The check must stop the test on a
  // mismatch, because the loop below indexes want without a bound.
  ASSERT_EQ(want.size(), kSkinCount * points.size() * 3);
  std::size_t k = 0;
  // The loops must run in the order in which the requests were written, since k only counts
  // forward through the flat result.
  for (int skin = 0; skin < kSkinCount; ++skin)
    for (auto [x, y] : points) {
      std::array<double, 3> got = shadeAt(static_cast<std::uint8_t>(skin), x, y);
      for (double c : got) EXPECT_NEAR(c, want[k++], 1e-12) << skin << " at " << x << ", " << y;
    }
}

TEST(Material, NoiseLatticeAndPatternEdges) {
  EXPECT_EQ(hashNoise(0, 0), 0.0);
  std::mt19937 rng(3);
  for (int k = 0; k < 1000; ++k) {
    double h = hashNoise(rng(), rng());
    EXPECT_GE(h, 0.0);
    EXPECT_LE(h, 1.0);
  }
  // Negative coordinates go through their signed value; huge ones and NaN are clamped first.
  struct Lattice {
    double v;
    std::uint32_t cell;
  };
  // A coordinate is floored and its signed cell number reinterpreted as unsigned: -0.5 floors to
  // -1, which is 0xFFFFFFFF. Converting a double beyond the integer range is undefined in C++, so
  // 1e30 has to stop at 0x7FFFFFFF first; NaN ends at the lower limit.
  const Lattice cells[] = {{0.5, 0},
                           {-0.5, 0xFFFFFFFFu},
                           {-2, 0xFFFFFFFEu},
                           {-1e30, 0x80000000u},
                           {1e30, 0x7FFFFFFFu},
                           {kNaN, 0x80000000u},
                           {-std::numeric_limits<double>::infinity(), 0x80000000u}};
  for (const Lattice& c : cells) EXPECT_EQ(noiseLattice(c.v), c.cell) << c.v;
  // A cell's hash does not depend on which side of zero it was reached from.
  EXPECT_EQ(smoothNoise(-1, -1), hashNoise(0xFFFFFFFFu, 0xFFFFFFFFu));
  // Uniform with no amount is exactly the base colour.
  for (double x : {-13.7, 0.0, 251.3})
    EXPECT_EQ(skinShade(pkUniform, {8, 0.12, 0, 1}, x, 2 * x), 1);
  // skinParams is the skin's pattern record.
  EXPECT_EQ(skinParams(16).slate, 0.5);
  EXPECT_EQ(skinParams(1).ringSpacing, 4.5);
}

TEST(Material, JsonKeepsThePriceOnlyWithAUnit) {
  Material m;
  m.name = "Walnut slab";
  m.skin = 3;
  m.notes = "Kiln dried";
  // priceBy is still at its default, no unit, so this price is left out of the JSON and comes back
  // as 0.
  m.price = 10;
  EXPECT_EQ(materialToJson(m).dump(),
            R"({"name":"Walnut slab","skin":"Walnut","notes":"Kiln dried"})");
  EXPECT_EQ(materialFromJson(materialToJson(m))->price, 0);

  // With a unit set, both price keys appear. The bytes c2 b2 in the expected text are the UTF-8
  // form of the superscript two.
  m.priceBy = puPerM2;
  m.price = 25.5;
  EXPECT_EQ(materialToJson(m).dump(),
            "{\"name\":\"Walnut slab\",\"skin\":\"Walnut\",\"notes\":"
            "\"Kiln dried\",\"price\":25.5,\"priceBy\":\"Per m\xc2\xb2\"}");
  MaterialPtr back = materialFromJson(materialToJson(m));
  EXPECT_EQ(back->name, "Walnut slab");
  EXPECT_EQ(back->skin, 3);
  EXPECT_EQ(back->notes, "Kiln dried");
  EXPECT_EQ(back->price, 25.5);
  EXPECT_EQ(back->priceBy, puPerM2);

  // JSON has no number for NaN, so it is written as a string; the reader accepts only numbers as a
  // price and falls back to 0.
  m.price = std::nan("");
  EXPECT_EQ(materialToJson(m)["price"], "nan");
  EXPECT_EQ(materialFromJson(materialToJson(m))->price, 0);
}

TEST(Material, ReadingFallsBackKeyByKey) {
  struct Case {
    const char* json;
    std::uint8_t skin;
    double price;
    PriceUnit priceBy;
  };
  // Each key fails on its own. In the second row the skin has the wrong case, the price is a
  // string and the unit lacks the superscript, so all three take defaults. In the third only the
  // skin does: 7 is a valid skin value, but a skin is read by name. An array instead of an object
  // gives a default material.
  const Case cases[] = {
      {R"({"skin":"Granite","price":3,"priceBy":"Per sheet"})", 14, 3, puPerSheet},
      {R"({"skin":"granite","price":"3","priceBy":"Per m2"})", 0, 0, puNone},
      {R"({"skin":7,"price":1.5,"priceBy":"Per board foot"})", 0, 1.5, puPerBoardFoot},
      {R"({"priceBy":"Per ft²"})", 0, 0, puPerFt2},
      {R"({"priceBy":"Per m³"})", 0, 0, puPerM3},
      {R"([1,2])", 0, 0, puNone},
  };
  for (const Case& c : cases) {
    MaterialPtr m = materialFromJson(Json::parse(c.json));
    EXPECT_EQ(m->name, "") << c.json;
    EXPECT_EQ(m->skin, c.skin) << c.json;
    EXPECT_EQ(m->price, c.price) << c.json;
    EXPECT_EQ(m->priceBy, c.priceBy) << c.json;
  }
  EXPECT_EQ(priceUnitName(5), "Per board foot");
  EXPECT_EQ(priceUnitName(6), "");
}

// Besides the contents, this checks that two calls share no material objects, so editing one list
// leaves the other alone. Lookup by name is exact and gives null when nothing matches.
TEST(Material, DefaultsAndLookUp) {
  std::vector<MaterialPtr> materials = defaultMaterials();
  ASSERT_EQ(materials.size(), 11u);
  EXPECT_EQ(materials[0]->name, "Softwood");
  EXPECT_EQ(materials[0]->notes, "Pine, spruce, cedar");
  EXPECT_EQ(materials[4]->skin, skinFromName("Acrylic (clear)"));
  EXPECT_EQ(materials[9]->name, "Stone");
  EXPECT_EQ(materials[9]->skin, skinFromName("Granite"));
  EXPECT_EQ(materials[10]->skin, 21);
  for (const MaterialPtr& m : materials) EXPECT_EQ(m->priceBy, puNone);
  EXPECT_NE(defaultMaterials()[0], materials[0]);  // a new list each time

  EXPECT_EQ(materialByName(materials, "MDF"), materials[3]);
  EXPECT_EQ(materialByName(materials, "mdf"), nullptr);
  EXPECT_EQ(materialByName({}, "MDF"), nullptr);
}

// The sheet is 1 m² and 0.018 m³, so 25 per m² costs 25 and 25 per m³ costs 0.45. In the other
// units it is about 10.76 ft², or 269.10, and 7.63 board feet, or 190.70. A price per sheet
// ignores the size, and without a unit the cost is 0 although the price is 25.
TEST(Material, CostByPriceUnit) {
  struct Case {
    PriceUnit unit;
    double cost;
  };
  // 1000 x 1000 x 18 mm priced 25.
  const Case cases[] = {
      {puNone, 0},     {puPerSheet, 25},
      {puPerM2, 25},   {puPerFt2, 1000 * 25.0 * 1000 / 92903.04},
      {puPerM3, 0.45}, {puPerBoardFoot, 1000 * 25.0 * 1000 * 18 / 2359737.216},
  };
  Material m;
  m.price = 25;
  for (const Case& c : cases) {
    m.priceBy = c.unit;
    // Compared within a few units in the last place, so the order of multiplying and dividing may
    // differ from the expressions above.
    EXPECT_DOUBLE_EQ(materialCost(&m, 1000, 1000, 18), c.cost) << int(c.unit);
  }
  EXPECT_EQ(materialCost(nullptr, 1000, 1000, 18), 0);
}

}  // namespace
}  // namespace torlen
