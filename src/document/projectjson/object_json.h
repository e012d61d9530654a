#pragma once

// Design objects in project and clip JSON: the object record with its path,
// text settings, children and picture.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "document/document.h"

namespace torlen {

// The most bytes of RGBA that the pictures of one project may decode to.
inline constexpr std::int64_t kMaxPictureBytes = std::int64_t{4} << 30;

// What the pictures read so far may still take; FileFormatError "its pictures
// are too large to open (more than <n> MiB of pixels)" once they take more.
struct PictureBudget {
  std::int64_t left = kMaxPictureBytes;
  std::int64_t limit = kMaxPictureBytes;
};

// [x, y]; an element that is not a number, or a node that is not an array of
// at least two, gives 0.
nlohmann::ordered_json vec2ToJson(Vec2 point);
Vec2 vec2FromJson(const nlohmann::ordered_json& node);

// {"closed", "v"}; an absent or non-object node gives an open path without
// vertices, and elements of "v" that are not objects are skipped. KeyError
// "key not found: p" for a vertex without "p", "...: c2" for one with "c1"
// but without "c2".
nlohmann::ordered_json pathToJson(const Path& path);
Path pathFromJson(const nlohmann::ordered_json& node);

nlohmann::ordered_json textToJson(const TextSettings& settings);
TextSettings textFromJson(const nlohmann::ordered_json& node);

// Recursive for groups. KeyError "key not found: path" or "...: text" for a
// path or text object without its record (an unknown kind reads as a path);
// a child's error ends the reading. Elements of "children" that are not
// objects are skipped. Pictures are charged to the budget when one is given.
nlohmann::ordered_json objectToJson(const DocObject& object);
DocObjectPtr objectFromJson(const nlohmann::ordered_json& node, PictureBudget* budget = nullptr);

}  // namespace torlen
