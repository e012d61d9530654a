#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"

namespace torlen {

// Stock materials and their skins, the surface looks with which the views
// paint uncut stock.

inline constexpr int kSkinCount = 22;

// The stock-surface shader's pattern kinds.
enum PatternKind : std::uint8_t {
  pkWood = 0,     // rings ringSpacing mm apart, of strength contrast
  pkUniform = 1,  // smooth noise of strength amount
  pkSpeckle = 2,  // flecks darkened by slate
  pkVeins = 3,
  pkBrushed = 4,
};

struct SkinPattern {
  double ringSpacing = 8;
  double contrast = 0.12;
  double amount = 0.015;
  double slate = 1;
};

// How a material is priced.
enum PriceUnit : std::uint8_t {
  puNone = 0,
  puPerSheet = 1,
  puPerM2 = 2,
  puPerFt2 = 3,
  puPerM3 = 4,
  puPerBoardFoot = 5,
};

struct Material {
  std::string name;
  std::uint8_t skin = 0;
  std::string notes;
  double price = 0;
  PriceUnit priceBy = puNone;
  std::string uid;      // kept by the material store
  double modified = 0;  // kept by the material store
};

using MaterialPtr = std::shared_ptr<Material>;

// "Pine" ... "Solid surface (Corian)"; the empty text above 21.
std::string_view skinName(std::uint8_t skin);
// The skin of exactly that name (case and spaces count), else 0 (Pine).
std::uint8_t skinFromName(std::string_view name);
// The 22 names in skin order.
std::span<const std::string_view> skinChoices();
// Colour, pattern kind and parameters of a skin; those of Pine above 21.
Rgb skinColor(std::uint8_t skin);
PatternKind skinPatternKind(std::uint8_t skin);
SkinPattern skinPattern(std::uint8_t skin);
// Ring spacing, contrast, amount and slate of a skin (the values of skinPattern).
SkinPattern skinParams(std::uint8_t skin);
// The skin's colour at (wx, wy), mm from the stock's corner: the base colour times the pattern's
// shade, each channel clamped to 0 ... 1. The simulation's skin shader computes the same
// function on the GPU.
std::array<double, 3> shadeAt(std::uint8_t skin, double wx, double wy);

// "No price", "Per sheet", "Per m²", "Per ft²", "Per m³", "Per board foot";
// the empty text above 5.
std::string_view priceUnitName(std::uint8_t unit);

// Every key with a default: missing or unknown texts give empty names, Pine
// and No price.
MaterialPtr materialFromJson(const nlohmann::ordered_json& node);
// {"name", "skin", "notes"}, then "price" and "priceBy" unless No price.
nlohmann::ordered_json materialToJson(const Material& material);

// The built-in list, new each call, unpriced.
std::vector<MaterialPtr> defaultMaterials();
// The first material of exactly that name, or none.
MaterialPtr materialByName(std::span<const MaterialPtr> materials, std::string_view name);
// The price of a piece of stock of that size in mm by the material's price
// unit; 0 without a material.
double materialCost(const Material* material, double width, double height, double thickness);

}  // namespace torlen
