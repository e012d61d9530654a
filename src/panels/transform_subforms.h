#pragma once

// The pieces of form that the vector and component transform forms share: scaling to the object
// selected last, mirroring and aligning.

#include <string_view>

namespace torlen {

struct AppState;

// The "Last selected object" body of the Scale and Component Size forms, with its footer.
void scaleToLastForm(AppState& app, bool components);
// The whole body of a mirror form; true in the frame "Apply" was clicked with something
// selected.
bool flipForm(AppState& app, std::string_view title, bool anySelected);
// The whole Align Vectors or Align Components form.
void alignForm(AppState& app, bool components);

}  // namespace torlen
