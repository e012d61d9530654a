#pragma once

// The relief as stored in the project file: components with their fields, masks and source
// links, the shared sources, and the path lists kept in builders' parameters.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/path/path.h"
#include "relief/relief.h"

namespace torlen {

nlohmann::ordered_json reliefToJson(const Relief& relief);
// With a source list, sources are stored by "ref" and appended to it; without, inline.
nlohmann::ordered_json componentToJson(const Component& c, std::vector<ReliefSourceRef>* sources);
nlohmann::ordered_json reliefSourceToJson(const ReliefSource& source);
// One path as a list holding one {"closed", "v"} object.
nlohmann::ordered_json shapePathToJson(const Path& path);
// The paths as a list of {"closed", "v"} objects, in the given order.
nlohmann::ordered_json pathsToJson(std::span<const Path> paths);
// The float32 heights as little-endian words in base64.
std::string gridDataToBase64(const HeightGrid& grid);

// FileFormatError "it is damaged: ..." for a relief that is not an object, a component record
// that is not one, a grid out of the limits, short data or mask text, a group whose children
// span more than a grid may; KeyError "key not found: <key>" for a field key missing;
// OverflowError for a "sheet" of the largest int64. Ids repeated or not below "nextId" are
// given fresh ones.
ReliefRef reliefFromJson(const nlohmann::ordered_json& node);
ComponentRef componentFromJson(const nlohmann::ordered_json& node,
                               const std::vector<ReliefSourceRef>& sources);
// None for anything unusable; never raises for bad content.
ReliefSourceRef reliefSourceFromJson(const nlohmann::ordered_json& node);
// FileFormatError "it is damaged: the <name> grid is invalid (<w> x <h>, cell <cell>)".
void checkGrid(std::int64_t w, std::int64_t h, double cell, std::string_view name);
// n float32 values; FileFormatError "it is damaged: the height data is too short" when the
// text holds fewer than 4·n bytes, ValueError "bad base64 data" for text that is not base64.
std::vector<float> decodeFloatData(std::string_view text, std::int64_t n);

}  // namespace torlen
