#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fonts/library/font_library.h"

namespace torlen {

// The cache file "fonts.cache": the line "torlen-fonts 4", then one line per
// entry of seven TAB-separated fields (pathSpec, fileSize, modified, family,
// style, bold, italic; the flags "1" or "0"), entries before unreadable.

// Entries by file path; empty for a missing, foreign or damaged file. Sets cacheRead.
using FontCacheTable = std::unordered_map<std::string, std::vector<FontEntry>>;
FontCacheTable readFontCache(FontLibrary& library);
// The table of a cache file's text; empty for a foreign header, a size or time
// that is not a decimal number, or no header at all. Lines of fewer than seven
// fields are skipped.
FontCacheTable parseFontCache(std::string_view text);
// Writes the file atomically, creating its folder. A face whose path holds a
// TAB, CR or LF is left out; such characters in names become spaces. Raises IOError.
void writeFontCache(FontLibrary& library);

}  // namespace torlen
