#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "tools/tool.h"

namespace torlen {

// The tool file (".torlentools"): the container of kind "tools" whose JSON is
// {"format": "torlen-tools", "version": 1, "tools": [tool JSON...]}.

// The tools written as they are, ids included; the thumbnail is stored as given.
Bytes toolFileBytes(std::span<const ToolPtr> tools, std::span<const std::uint8_t> thumbnail);
// A tool file or a bare JSON list of tools, in file order. The container's FileFormatError,
// the JSON parse's JsonParseError, or ValueError "not a Torlen tool file" when the root is
// neither a list nor an object with a "tools" list, or an element is not an object with a
// "name" key.
std::vector<ToolPtr> toolsFromTorltool(std::span<const std::uint8_t> data);

// The 25 tools a new library starts with, ids 1 to 25.
std::vector<ToolPtr> builtinTools();
// The 8 form tools and the 4 thread mills of the built-in set, with id 0.
std::vector<ToolPtr> builtinFormTools();
std::vector<ToolPtr> builtinThreadMills();

}  // namespace torlen
