#pragma once

// The pieces of form that the vector and component transform forms share: scaling to the size
// of the object selected last, Flip, and Align. `components` chooses the components' texts,
// counts and commands.

#include <cstdint>
#include <string>
#include <string_view>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// What the selection is scaled to or lined up with: the stock rectangle (no name, no ids) or the
// box of the vector or component selected last; an empty box when there is none.
struct FormReference {
  Rect box;
  std::string name;
  std::int64_t objectId = 0, componentId = 0;
};

// The vector or component the user added to the selection last, as the views outline it in
// green: a component only while at least two are selected on a component form; a vector on a
// vector form only while at least two objects are selected.
FormReference lastSelectedReference(AppState& app, bool components);

// The body and footer of "Scale to: Last selected object"; the caller has drawn the head and
// the "Scale to" choice. Apply scales the selection but the reference to the reference's size
// about the anchor point of its box and keeps the form open.
void scaleToLastForm(AppState& app, bool components);
// The whole Mirror form; true in the frame "Apply" was clicked while something is selected, the
// caller then mirrors with the flip fields of TransformSettings.
bool flipForm(AppState& app, std::string_view title, bool hasSelection);
// The whole Align form: lines the selection (but the reference) up with the material or with
// the object selected last, as one block or each on its own.
void alignForm(AppState& app, bool components);

}  // namespace torlen
