#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/ttf/ttf.h"

namespace torlen {

// What the font list needs of one face, read without loading the font.
struct FaceInfo {
  bool ok = false;  // sound directory, outlines and a family name
  std::string family;
  std::string style;
  bool bold = false;
  bool italic = false;
};

// Largest WOFF file read for its summaries, and largest `name` table read.
inline constexpr std::int64_t kMaxSummaryWoffSize = 32 << 20;
inline constexpr std::int64_t kMaxSummaryNameTable = 1 << 20;

// One summary per requested face, in order; every face for an empty request.
// A file that cannot be opened, and a WOFF file that is too large or damaged,
// give an empty list; other read errors of a plain file pass through.
std::vector<FaceInfo> readFontFaces(const std::string& path,
                                    const std::vector<std::int64_t>& faces);
// The same from an open source; empty when it has fewer than 12 bytes.
std::vector<FaceInfo> readFaceInfos(const FontSource& source,
                                    const std::vector<std::int64_t>& faces);
// The path alone for face 0, else path + "#" + index.
std::string faceSpec(const std::string& path, std::int64_t index);
// True when the spec's file exists and is not a folder.
bool fontFileExists(const std::string& faceSpec);

}  // namespace torlen
