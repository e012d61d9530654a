/*
 * Packs a list of tools into a container together with a thumbnail, and reads tools back from such
 * a container or from plain JSON text. Both ways in end at the same JSON root, so one set of
 * checks covers them. The list is checked in full before the first tool is converted, so a
 * misshapen element stops the read before any conversion.
 */
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json_parse.h"
#include "document/torlenfile.h"
#include "tools/tool_json.h"
#include "tools/toolfile/toolfile.h"

namespace torlen {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kToolsKind = "tools";

[[noreturn]] void notAToolFile() { throw ValueError("not a Torlen tool file"); }

}  // namespace

Bytes toolFileBytes(std::span<const ToolPtr> tools, std::span<const std::uint8_t> thumbnail) {
  Json list = Json::array();
  for (const ToolPtr& tool : tools) list.push_back(toolToJson(*tool));
  Json document = Json::object();
  document["format"] = "torlen-tools";
  document["version"] = 1;
  document["tools"] = std::move(list);
  return packTorlenJson(kToolsKind, document, thumbnail, {}, {});
}

std::vector<ToolPtr> toolsFromTorltool(std::span<const std::uint8_t> data) {
  std::string text;
  // Data that is not a container is taken as JSON text as it stands.
  if (isTorlenData(data)) {
    text = std::move(unpackTorlen(data, kToolsKind).json);
  } else {
    text.assign(reinterpret_cast<const char*>(data.data()), data.size());
  }
  const Json root = parseJson(text);
  const Json* list = nullptr;
  if (root.is_array()) {
    list = &root;
  } else if (root.is_object()) {
    const auto found = root.find("tools");
    if (found != root.end() && found->is_array()) list = &*found;
  }
  if (list == nullptr) notAToolFile();
  for (const Json& element : *list) {
    // toolFromJson may still refuse an element that passes; only its shape and the key are checked
    // here.
    if (!element.is_object() || !element.contains("name")) notAToolFile();
  }
  std::vector<ToolPtr> tools;
  tools.reserve(list->size());
  for (const Json& element : *list) tools.push_back(toolFromJson(element));
  return tools;
}

}  // namespace torlen
