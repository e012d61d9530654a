#pragma once

// What the drawing and transform forms share: the 3 x 3 anchor picker and the selection key by
// which a form notices that the selection changed. BoxAnchor is the state's (shape forms keep
// one).

#include <string>

#include "state/app/state_drawing.h"

namespace torlen {

struct AppState;

// Three rows of three cells, top row first (6 7 8 / 4 0 5 / 1 2 3), so that the picture matches
// the rectangle; a click writes the cell's anchor into the field in the same frame.
void anchorPicker(AppState& app, BoxAnchor& anchor);

// The ids of the selected top-level objects in document order, each followed by ",", then the
// selection's box as x minimum, y minimum, width and height in the shortest decimal that reads
// back the same (0 for each without a box), separated by ",".
std::string selectionKey(const AppState& app);
// The same key written into a buffer the caller keeps, reusing its storage.
void writeSelectionKey(const AppState& app, std::string& key);
// With the selection's box the caller has taken already (selectionBounds).
void writeSelectionKey(const AppState& app, const Rect& box, std::string& key);

}  // namespace torlen
