#pragma once

#include <nlohmann/json_fwd.hpp>

#include "tools/tool.h"

namespace torlen {

// Tool JSON: the form of a tool in tools.json, tool files, projects, saved
// jobs and settings archives. Keys are written in a fixed order (tool texts
// are compared byte for byte), conditional keys only away from their
// defaults, non-finite reals as "nan", "inf" or "-inf".

// {"material", "passDepth", "stepover", "spindleSpeed", "feedRate",
// "plungeRate", "power"}.
nlohmann::ordered_json rateToJson(const ToolRate& rate);
// An all-zero rate with an empty material for anything but an object.
ToolRate rateFromJson(const nlohmann::ordered_json& node);

// The 19 fixed keys "id" ... "power", then "focalLength", "profile",
// "shankDiameter", "neckLength", "overallLength", "threadPitch",
// "threadTeeth", "folder", "shankGuessed", "price", "lifeHours", "rates",
// each when set (a NaN counts as set; a profile writes shank and neck).
nlohmann::ordered_json toolToJson(const Tool& tool);
// toolToJson's compact text, dump(-1) with ill-formed UTF-8 replaced, written
// without building the JSON.
std::string toolJsonText(const Tool& tool);
// Starts from an all-zero tool (not newTool's defaults); every key has a
// default and a wrong kind of value gives it, so this never raises. The
// profile is normalised, "units": "in" stands for "inchUnits" when that is
// missing, the folder is trimmed, a price or life that is not positive is 0.
ToolPtr toolFromJson(const nlohmann::ordered_json& node);

}  // namespace torlen
