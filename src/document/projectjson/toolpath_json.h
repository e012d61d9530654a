#pragma once

// Toolpaths in project JSON: the record with its tool and parameters, and the
// moves stored column by column as base64 of little-endian float64 values.

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolpaths/toolpath.h"

namespace torlen {

// A toolpath without a tool is written with "tool": null and reads back
// without one.
nlohmann::ordered_json toolpathToJson(const Toolpath& toolpath);
// KeyError "key not found: tool" without "tool". Moves that cannot be used (a
// column that is not base64, of the wrong length, a kind above 4) leave the
// toolpath without moves and with movesStale set.
ToolpathPtr toolpathFromJson(const nlohmann::ordered_json& node);

// {"n", "kinds", "pts", "arcs", "feeds", "seconds"} and "powers", "dwells"
// when a move has one.
nlohmann::ordered_json movesToJson(const Toolpath& toolpath);
// True when the moves and seconds were taken from the node. False leaves the
// moves as they were, except that a kind above 4 leaves none.
bool movesFromJson(Toolpath& toolpath, const nlohmann::ordered_json& node);

std::string floatsToBase64(std::span<const double> values);
// ValueError "bad base64 data"; a remainder of fewer than 8 bytes is ignored.
std::vector<double> floatsFromBase64(std::string_view text);

// Moves the cutting values of an old parameter object's "p" member into the
// form's rates and the tool's cutting data.
void migrateCuttingData(Toolpath& toolpath);

}  // namespace torlen
