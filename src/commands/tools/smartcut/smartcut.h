#pragma once

// Smart Cut: taking a section out of a vector between the crossings on either side of a point,
// or cutting it into pieces there.

#include <string_view>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {

struct AppState;

// Cuts the path object under point; true when the document changed.
bool smartCutAt(AppState& app, Vec2 point, double radius, bool withUndo);
// Puts the pieces of a cut in the place of an object and returns the objects that hold them.
std::vector<DocObjectPtr> replaceByPieces(AppState& app, const DocObjectPtr& object,
                                          const std::vector<Path>& pieces, Vec2 point,
                                          std::string_view defaultName);

}  // namespace torlen
