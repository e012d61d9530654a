/*
 * Holds the table of stock skins, computes their surface patterns, and converts, lists and prices
 * materials. A material stores its skin as an index into two parallel tables, one of looks and one
 * of names, while JSON stores the name, so table order may matter to code but not to saved text. A
 * colour is found by looking up the skin, computing a shade from layered lattice noise at a point
 * in mm, and scaling the base colour by it. The noise depends on nothing but its arguments, so the
 * same point gives the same colour on each call.
 */
#include "document/material.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "document/material_steps.h"

namespace torlen {
namespace {

// The kind decides which pattern fields count: wood reads ringSpacing and contrast, uniform reads
// amount, speckle reads slate, and veins and brushed read none.
struct SkinInfo {
  Rgb color;
  PatternKind kind;
  SkinPattern pattern;
};

// By skin value, as kSkinNames; an empty pattern is the defaults (8, 0.12,
// 0.015, 1).
const SkinInfo kSkins[kSkinCount] = {
    {{0.86f, 0.72f, 0.5f}, pkWood, {6, 0.22, 0.015, 1}},        // Pine
    {{0.78f, 0.62f, 0.42f}, pkWood, {4.5, 0.2, 0.015, 1}},      // Oak
    {{0.9f, 0.8f, 0.62f}, pkWood, {7, 0.09, 0.015, 1}},         // Maple
    {{0.42f, 0.3f, 0.22f}, pkWood, {5, 0.24, 0.015, 1}},        // Walnut
    {{0.7f, 0.42f, 0.3f}, pkWood, {5.5, 0.14, 0.015, 1}},       // Cherry
    {{0.55f, 0.3f, 0.22f}, pkWood, {4, 0.16, 0.015, 1}},        // Mahogany
    {{0.88f, 0.76f, 0.55f}, pkWood, {8, 0.12, 0.015, 1}},       // Plywood
    {{0.72f, 0.6f, 0.44f}, pkUniform, {8, 0.12, 0.08, 1}},      // MDF
    {{0.94f, 0.94f, 0.92f}, pkUniform, {8, 0.12, 0.03, 1}},     // HDPE (white)
    {{0.82f, 0.9f, 0.94f}, pkUniform, {}},                      // Acrylic (clear)
    {{0.96f, 0.96f, 0.96f}, pkUniform, {}},                     // Acrylic (white)
    {{0.14f, 0.14f, 0.15f}, pkUniform, {}},                     // Acrylic (black)
    {{0.82f, 0.14f, 0.12f}, pkUniform, {}},                     // Acrylic (red)
    {{0.14f, 0.32f, 0.78f}, pkUniform, {}},                     // Acrylic (blue)
    {{0.56f, 0.55f, 0.54f}, pkSpeckle, {}},                     // Granite
    {{0.92f, 0.91f, 0.88f}, pkVeins, {}},                       // Marble
    {{0.32f, 0.34f, 0.37f}, pkSpeckle, {8, 0.12, 0.015, 0.5}},  // Slate
    {{0.78f, 0.8f, 0.82f}, pkBrushed, {}},                      // Aluminium
    {{0.8f, 0.66f, 0.32f}, pkBrushed, {}},                      // Brass
    {{0.76f, 0.46f, 0.34f}, pkBrushed, {}},                     // Copper
    {{0.93f, 0.9f, 0.8f}, pkUniform, {8, 0.12, 0.06, 1}},       // Foam
    {{0.9f, 0.88f, 0.84f}, pkUniform, {8, 0.12, 0.03, 1}},      // Solid surface (Corian)
};

// Must stay in step with kSkins. If kSkinCount were raised without adding a name, the spare entry
// would be empty, and skinFromName would match it for an empty text instead of falling back to
// Pine.
constexpr std::string_view kSkinNames[kSkinCount] = {
    "Pine",
    "Oak",
    "Maple",
    "Walnut",
    "Cherry",
    "Mahogany",
    "Plywood",
    "MDF",
    "HDPE (white)",
    "Acrylic (clear)",
    "Acrylic (white)",
    "Acrylic (black)",
    "Acrylic (red)",
    "Acrylic (blue)",
    "Granite",
    "Marble",
    "Slate",
    "Aluminium",
    "Brass",
    "Copper",
    "Foam",
    "Solid surface (Corian)",
};

constexpr std::string_view kPriceUnitNames[] = {
    "No price", "Per sheet", "Per m\u00b2", "Per ft\u00b2", "Per m\u00b3", "Per board foot",
};

const SkinInfo& skinInfo(std::uint8_t skin) { return kSkins[skin < kSkinCount ? skin : 0]; }

}  // namespace

std::string_view skinName(std::uint8_t skin) {
  return skin < kSkinCount ? kSkinNames[skin] : std::string_view{};
}

std::uint8_t skinFromName(std::string_view name) {
  for (int i = 0; i < kSkinCount; ++i) {
    if (kSkinNames[i] == name) return static_cast<std::uint8_t>(i);
  }
  return 0;
}

std::span<const std::string_view> skinChoices() { return kSkinNames; }

Rgb skinColor(std::uint8_t skin) { return skinInfo(skin).color; }
PatternKind skinPatternKind(std::uint8_t skin) { return skinInfo(skin).kind; }
SkinPattern skinPattern(std::uint8_t skin) { return skinInfo(skin).pattern; }
SkinPattern skinParams(std::uint8_t skin) { return skinInfo(skin).pattern; }

// The skin patterns. The simulation's skin shader (simulation/stock/skin.cpp) computes the same
// functions with the same constants in GLSL; a change here is a change there.

std::uint32_t noiseLattice(double v) {
  // Clamped in floating point first: a float outside int32 (or a NaN) never reaches the cast.
  double f = std::floor(v);
  // Written as a negated comparison because every comparison with NaN is false, so NaN lands here
  // too. The later cast wraps negatives: -2.5 floors to -3 and becomes 4294967293.
  if (!(f >= -2147483648.0)) f = -2147483648.0;
  if (f > 2147483647.0) f = 2147483647.0;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(f));
}

double hashNoise(std::uint32_t x, std::uint32_t y) {
  // Unsigned arithmetic wraps by definition, which the hash relies on; signed integers would
  // overflow here.
  std::uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h = h ^ (h >> 16);
  // Keeps the low 16 bits, so the result runs from 0 to 1 with both ends possible; the corner (0,
  // 0) hashes to 0.
  return static_cast<double>(h & 0xFFFFu) / 65535.0;
}

double smoothNoise(double x, double y) {
  double fx = std::floor(x), fy = std::floor(y);
  double tx = x - fx, ty = y - fy;
  // Smoothstep weights have zero slope at 0 and 1, so no crease shows at cell borders. A quarter
  // of the way across, the weight is 0.15625 rather than 0.25.
  double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  std::uint32_t ix = noiseLattice(x), iy = noiseLattice(y);
  // Adding 1 wraps from 4294967295 to 0, so the cell at -1 shares its corners with the cell at 0
  // and the noise runs on across the axes.
  double a = hashNoise(ix, iy), b = hashNoise(ix + 1, iy);
  double c = hashNoise(ix, iy + 1), d = hashNoise(ix + 1, iy + 1);
  auto mix = [](double p, double q, double t) { return p * (1 - t) + q * t; };
  return mix(mix(a, b, sx), mix(c, d, sx), sy);
}

double skinShade(PatternKind kind, const SkinPattern& p, double wx, double wy) {
  switch (kind) {
    case pkWood: {
      // The warp bends the rings by 0 to 14 before the division. Its cells are longer along X than
      // along Y, 50 by 12.5 mm for the main term, so the grain runs along X.
      double warp = 12 * smoothNoise(0.02 * wx, 0.08 * wy) + 2 * smoothNoise(0.07 * wx, 0.3 * wy);
      // Without warp, one ring period takes ringSpacing / 0.15 mm of wy, which is 40 mm for Pine's
      // spacing of 6.
      double g = (0.15 * wy + warp) / p.ringSpacing;
      double ring = 0.5 + 0.5 * std::sin(6.28318530718 * g);
      double fine = 0.5 * smoothNoise(0.9 * wx, 0.15 * wy);
      // ring reaches 1 but fine only 0.5, so the shade lies between 1.04 - contrast and 1.04 -
      // 0.15 * contrast: for Pine, 0.82 to 1.007.
      return (1 - p.contrast) + p.contrast * (0.7 * ring + 0.3 * fine) + 0.04;
    }
    case pkUniform:
      // Centred on 1, so amount is the full spread: MDF's 0.08 gives 0.96 to 1.04.
      return 1 - 0.5 * p.amount + p.amount * smoothNoise(1.3 * wx, 1.3 * wy);
    case pkSpeckle: {
      double a = smoothNoise(2.2 * wx, 2.2 * wy);
      // The shift by 7 and 3 keeps the two noises from sampling the same lattice corner at the
      // origin.
      double b = smoothNoise(0.6 * wx + 7, 0.6 * wy + 3);
      // Hashed per cell without interpolation, so flecks are hard-edged squares a third of a mm
      // wide.
      double fleck = hashNoise(noiseLattice(3 * wx), noiseLattice(3 * wy));
      // About 12% of the cells turn dark and 6% light. Slate's factor of 0.5 halves both steps, to
      // -0.175 and 0.15.
      double dark = fleck < 0.12 ? -0.35 : (fleck > 0.94 ? 0.3 : 0.0);
      return 0.78 + 0.22 * (0.6 * a + 0.4 * b) + dark * p.slate;
    }
    case pkVeins: {
      double warp = 6 * smoothNoise(0.05 * wx, 0.05 * wy) + 1.5 * smoothNoise(0.2 * wx, 0.2 * wy);
      double v = std::abs(std::sin(2 * (0.08 * wx + 0.05 * wy + warp)));
      // The high power leaves only the crests of the sine as thin veins: a v of 0.9 already drops
      // to about 0.23.
      double vein = std::pow(std::max(v, 1e-6), 14.0);
      double cloud = smoothNoise(0.15 * wx, 0.15 * wy);
      return 1 - 0.45 * vein - 0.06 * cloud;
    }
    // Brushed metal, and the result for a kind outside the enum. Noise cells of 2.5 by 0.11 mm
    // draw streaks along X, with a shade from 0.86 to 1.04.
    default: {
      double streak = smoothNoise(0.4 * wx, 9 * wy);
      double broad = smoothNoise(0.05 * wx, 0.6 * wy);
      return 0.86 + 0.1 * streak + 0.08 * broad;
    }
  }
}

std::array<double, 3> shadeAt(std::uint8_t skin, double wx, double wy) {
  const SkinInfo& info = skinInfo(skin);
  double s = skinShade(info.kind, info.pattern, wx, wy);
  std::array<double, 3> out;
  // A shade can pass 1, up to 1.3 on a light fleck, so a bright enough colour would leave the
  // range without the clamp.
  for (std::size_t c = 0; c < 3; ++c) out[c] = std::clamp(double{info.color[c]} * s, 0.0, 1.0);
  return out;
}

std::string_view priceUnitName(std::uint8_t unit) {
  return unit < std::size(kPriceUnitNames) ? kPriceUnitNames[unit] : std::string_view{};
}

MaterialPtr materialFromJson(const nlohmann::ordered_json& node) {
  auto material = std::make_shared<Material>();
  material->name = jsonString(node, "name");
  material->skin = skinFromName(jsonString(node, "skin"));
  material->notes = jsonString(node, "notes");
  material->price = jsonReal(node, "price");
  // The cast takes an index into kPriceUnitNames as a PriceUnit, so the names must keep the enum's
  // order.
  material->priceBy = static_cast<PriceUnit>(jsonEnum(node, "priceBy", kPriceUnitNames, puNone));
  return material;
}

nlohmann::ordered_json materialToJson(const Material& material) {
  nlohmann::ordered_json node = nlohmann::ordered_json::object();
  node["name"] = material.name;
  // A skin above 21 is written as the empty text and so reads back as Pine.
  node["skin"] = skinName(material.skin);
  node["notes"] = material.notes;
  // A price set on a material with no price unit is dropped here and reads back as the default.
  // uid and modified are not written in either case.
  if (material.priceBy != puNone) {
    node["price"] = realToJson(material.price);
    node["priceBy"] = priceUnitName(material.priceBy);
  }
  return node;
}

std::vector<MaterialPtr> defaultMaterials() {
  struct Builtin {
    const char* name;
    std::uint8_t skin;
    const char* notes;
  };
  // The numbers index kSkins, so a skin inserted in the middle of that table would shift these: 9
  // is clear acrylic, 17 aluminium.
  static constexpr Builtin kBuiltins[] = {
      {"Softwood", 0, "Pine, spruce, cedar"},
      {"Hardwood", 1, "Oak, maple, walnut, cherry"},
      {"Plywood", 6, ""},
      {"MDF", 7, ""},
      {"Acrylic", 9, "Cast or extruded"},
      {"HDPE", 8, ""},
      {"Aluminium", 17, ""},
      {"Brass", 18, ""},
      {"Foam", 20, "EPS / XPS / tooling board"},
      {"Stone", 14, ""},
      {"Solid surface", 21, ""},
  };
  std::vector<MaterialPtr> materials;
  for (const Builtin& b : kBuiltins) {
    auto material = std::make_shared<Material>();
    material->name = b.name;
    material->skin = b.skin;
    material->notes = b.notes;
    materials.push_back(std::move(material));
  }
  return materials;
}

MaterialPtr materialByName(std::span<const MaterialPtr> materials, std::string_view name) {
  for (const MaterialPtr& material : materials) {
    // Null entries are skipped, so the list may hold gaps.
    if (material && material->name == name) return material;
  }
  return nullptr;
}

double materialCost(const Material* material, double w, double h, double t) {
  if (!material) return 0;
  const double price = material->price;
  // Products left to right as written; the divisors are mm² in a square foot
  // and mm³ in a board foot (12 x 12 x 1 inches).
  switch (material->priceBy) {
    case puNone:
      return 0;
    case puPerSheet:
      // The full price whatever the size, even for a small piece.
      return price;
    case puPerM2:
      // A piece of 1000 x 500 mm at 20 per m² costs 1000 * 20 * 500 / 1,000,000 = 10; thickness
      // plays no part.
      return w * price * h / 1'000'000;
    case puPerFt2:
      return w * price * h / 92'903.04;
    case puPerM3:
      // At 400 per m³ the same piece, 18 mm thick, costs 3.6.
      return w * price * h * t / 1'000'000'000;
    case puPerBoardFoot:
      return w * price * h * t / 2'359'737.216;
  }
  // Reached by a priceBy value outside the enum, which costs nothing.
  return 0;
}

}  // namespace torlen
