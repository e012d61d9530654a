#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/toolimport/toolimport.h"

namespace torlen {

// The program's material names for a foreign material name, by its words.
std::vector<std::string> mapMaterials(std::string_view name);
// Appends the rate for each material the tool has none for; the first rate a tool gets also
// becomes its own cutting values.
void addRates(Tool& tool, std::span<const std::string> materials, const ToolRate& rate);
// Removes the rates of the empty material name.
void removeUnnamedRates(Tool& tool);
// A V-Bit or engraving tool's flute length raised to its cone's height.
void fitFluteToCone(Tool& tool);
// Words joined by single spaces, "/" made U+2215.
std::string cleanFolderName(std::string_view name);
// Words joined by single spaces.
std::string collapseSpaces(std::string_view text);
// The rate units of Vectric and Carveco files: 0 mm/sec, 1 mm/min, 2 m/min, 3 inch/sec,
// 4 inch/min, 5 feet/min; any other mm/min. The factor turns the rates into the units.
struct ForeignRateUnits {
  FeedUnits units;
  double factor;
};
ForeignRateUnits foreignRateUnits(std::int64_t code);
// Without surrounding white space.
std::string trimSpace(std::string_view text);
// The points of an arc from start to end by its bulge, end included, start not.
void arcPoints(std::vector<Vec2>& points, Vec2 start, Vec2 end, double bulge);
// The profile of a corner-rounding cutter.
std::vector<Vec2> cornerRoundProfile(double tipDiameter, double arcRadius, double straight,
                                     double leastTop);
// Every ill-formed sequence made U+FFFD.
std::string validUtf8(std::string_view text);

// A CSV row read with its header: header name to column.
struct CsvRow {
  const std::unordered_map<std::string, std::size_t>* header = nullptr;
  const std::vector<std::string>* fields = nullptr;
};
std::string csvField(const CsvRow& row, const std::string& name);
double csvNumber(const CsvRow& row, const std::string& name);
std::vector<std::vector<std::string>> parseCsv(std::string_view text);
std::string latin1ToUtf8(std::string_view bytes);

// Vectric's form-tool outline blob as points × scale. ValueError "not a version 1 outline",
// "the outline is cut short", "outline span kind N is not known".
std::vector<Vec2> vectricOutline(std::string_view blob, double scale);
std::string expandNameFormat(std::string_view format, const Tool& tool, bool inch);
std::string lengthText(double mm, bool inch);
std::string angleText(double angle);

// Fusion 360: the library's JSON, from a zip's first ".json" member or the data themselves.
nlohmann::ordered_json fusionJson(std::span<const std::uint8_t> data);
// One tool object as an item, or a warning and nothing.
std::optional<ImportItem> convertFusionTool(const nlohmann::ordered_json& tool,
                                            std::vector<std::string>& warnings);
// A "profile" node's segments as points × scale; arcs in steps of at most 5°.
std::vector<Vec2> fusionProfilePoints(const nlohmann::ordered_json* node, double scale);
// The points up to height h, and twice the radius of the first point above it (0 when none).
std::pair<std::vector<Vec2>, double> cutProfileAt(std::vector<Vec2> points, double h);
// The member as a number × scale; 0 when missing or not a number.
double jsonNumber(const nlohmann::ordered_json& object, std::string_view key, double scale);
// A point [x, z] × scale. ValueError "a profile point is not [x, z]".
Vec2 pt(const nlohmann::ordered_json& node, double scale);

}  // namespace torlen
