#pragma once

// Smart Cut: where other vectors cross the vector under the pointer, the red preview of the
// crossings and of the section a click would take out, and the click that takes out that
// section or cuts the vector into pieces at every crossing.

#include <cstdint>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {

struct AppState;

// The first path of the object; an empty path when it does not exist or has none.
Path firstPathOf(AppState& app, std::int64_t objectId);
// The first path of a picked object, for the forms that pick vectors: firstPathOf.
Path pickedPath(AppState& app, std::int64_t id);
// The paths that may cut the object's path: those of the selected top-level objects with "Cut
// by: Selected vectors", else of the visible ones of the active sheet and side; never the
// object's own, a bitmap's or another sheet's or side's, and only those whose bounds come
// within 0.01 mm of the object's path.
std::vector<Path> cuttingPaths(AppState& app, const DocObject& object);
// Where the cutting paths (and, when asked, the path itself) cross the object's path, as
// segment index plus fraction, ascending. One entry is cached, keyed by the object, its path,
// the undo serial, the object count, the settings and, when the selected vectors cut, the
// selection.
std::vector<double> cutParameters(AppState& app, const DocObject& object);
// Fills the Smart Cut hover fields for the pointer (world mm): the crossings of the path under
// it and, when a click takes out a section, that section.
void updateSmartCutHover(AppState& app, Vec2 point, double radius);

// The press: one undo step "Smart Cut" for the press and the drag that follows, then
// smartCutAt; the stroke is under way and dragState becomes dsSmartCut.
void clickSmartCut(AppState& app, Vec2 point, double radius);
// Cuts the path object under the point as the settings say, with its own undo step when
// withUndo, and reports it in the status line. True when the document changed.
bool smartCutAt(AppState& app, Vec2 point, double radius, bool withUndo);
// The object takes the first piece; each further piece becomes a new path object (named as the
// object, or defaultName) right after it in the drawing order. No pieces remove the object.
// Gives the objects that hold the pieces, in piece order.
std::vector<DocObjectPtr> replaceByPieces(AppState& app, const DocObjectPtr& object,
                                          const std::vector<Path>& pieces, Vec2 point,
                                          std::string_view defaultName);

}  // namespace torlen
