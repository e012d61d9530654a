#pragma once

#include "geometry/path/path_types.h"

namespace torlen {

// The image of the path under m. Arcs stay arcs under a similarity (bulges
// negated when m mirrors); under any other map each arc becomes cubic
// Beziers of at most a quarter turn each.
Path transformPath(const Path& path, const Affine2& m);

// The same contour traversed the other way; for a closed path the old last
// vertex comes first.
Path reversePath(const Path& path);
// Like reversePath, but a closed path keeps its first vertex first.
Path reversePathKeepStart(const Path& path);
// The index vertex i gets in reversePathKeepStart; a negative i, or any i
// of an empty path, is returned unchanged, and one past the last vertex
// raises IndexError ("vertex index outside the path").
int reversedIndex(const Path& path, int i);

}  // namespace torlen
