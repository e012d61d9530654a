#pragma once

#include <span>
#include <string_view>

namespace torlen {

// The twelve posts the program carries, as the .pp files they are written out as.
struct BuiltInPost {
  std::string_view fileName;  // "Grbl_mm.pp"
  std::string_view text;
};

// Sorted by file name.
std::span<const BuiltInPost> builtInPosts();

}  // namespace torlen
