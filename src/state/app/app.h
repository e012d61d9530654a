#pragma once

// The program's resource sets ("assets", "posts", "clipart", "examples"): found beside the
// executable, else written out from the copy the program carries into the user's cache.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torlen {

// One file the program carries: the set it belongs to and its path inside the set, with "/"
// between folder levels.
struct EmbeddedAsset {
  std::string_view folder;
  std::string_view name;
  std::span<const std::uint8_t> content;
};

// The 39 files, in their fixed order: the fonts and icons, the built-in posts, the clip art.
std::span<const EmbeddedAsset> embeddedAssets();

// The folder of a resource set: the first of <executable's folder>/<set>, <its parent>/<set>
// and <its parent>/share/torlen/<set> that is a folder (never the working folder's); else the
// set written out by writeOutAssets; else <executable's folder>/<set>, which does not exist.
std::string findResourceDir(std::string_view set);

// Writes the set's carried files into <appCacheDir>/resources-862323021/<set> unless the
// marker <set>.ok beside it holds this program's hash of them, then writes the marker; returns
// the set's folder there. Empty when writing failed, when there is no home folder, or when the
// cache folder is not the user's own or others may write to it. A set the program carries no
// files of still gets its marker; its folder does not exist.
std::string writeOutAssets(std::string_view set);

}  // namespace torlen
