#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace torlen {

// The one parse of JSON that comes from outside the program (project, clip and
// tool files, imported libraries). The limits bound what a file can make the
// reader hold and keep the recursive readers of nested records off the end of
// the stack.
struct JsonLimits {
  std::int64_t maxDepth = 512;                      // nested arrays and objects
  std::int64_t maxValues = std::int64_t{1} << 26;   // every value, containers included
  std::int64_t maxMembers = std::int64_t{1} << 14;  // keys of one object (looked up in order)
};

// Strict RFC 8259 JSON, the whole text one value. JsonParseError with the
// library's message without its "[json.exception...]" prefix, or "JSON nested
// more than <n> levels deep", "JSON holds more than <n> values", "a JSON
// object has more than <n> members".
nlohmann::ordered_json parseJson(std::string_view text, const JsonLimits& limits = {});
// parseJson into objects sorted by key, whose members are found in log time: for a
// large table keyed by name, where the file's order of members has no meaning.
nlohmann::json parseJsonSorted(std::string_view text, const JsonLimits& limits = {});

// A message of the JSON library without its "[json.exception.<name>.<id>] "
// prefix.
std::string jsonErrorText(std::string_view what);

}  // namespace torlen
