#pragma once

// The rulers along the top and left of the 2D view, and the guide lines pulled out of them:
// drawing, pointer input and the document operations the context menus use. A guide whose
// position is not finite stays in the document but is neither drawn, grabbed, snapped to nor
// listed near a point.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"
#include "views/view2d/state.h"

namespace torlen {

struct AppState;

// The rulers' major step: at least the widest edge label plus 10 px apart.
NiceStep rulerStep(const AppState& app);
// ceil(-log10(step units) - 1e-9), at least 0.
int rulerDecimals(double stepUnits);
// The minor divisions of a major step and the taller one (0: none taller).
struct RulerDivisions {
  int count = 1;
  int taller = 0;
};
RulerDivisions rulerMinorDivisions(bool inches, const NiceStep& step, double zoom);
// v rounded to the rulers' minor tick spacing; v itself when that spacing is not positive.
double snapToRulerTick(const AppState& app, double v);

// The guide's screen column (vertical) or row (horizontal) in the live view; nothing for a
// position that is not finite or lies off the pixel range.
std::optional<std::int64_t> guideScreenLine(const AppState& app, const Guide& guide);
// Indices of the guides whose screen line lies within tolerance px of p (a negative tolerance
// is pickSize (4, 22)), last guide first; empty with the rulers hidden.
std::vector<std::int64_t> guideIndicesNear(const AppState& app, Vec2 p, bool vertical,
                                           bool horizontal, double tolerance = -1);
std::vector<Guide> guidesNearPointer(const AppState& app, Vec2 p, bool vertical, bool horizontal);
// "X " or "Y " and the position with 3 decimals and the unit.
std::string guideReadout(const AppState& app, const Guide& guide);
// "Delete n line", with "s" unless n is 1.
std::string deleteLinesLabel(std::int64_t n);

// "Add guide line", then the guide appended.
void addGuide(AppState& app, bool vertical, double pos);
// Removes every guide equal to one of the list, under "Delete guide line" or "Delete guide
// lines"; nothing for an empty list.
void deleteGuides(AppState& app, const std::vector<Guide>& list);
void deleteAllGuides(AppState& app);
// Opens the guide-line dialog on the guide at index, or on a new guide of the given direction
// and position when the index is not a guide's.
void openGuideDialog(AppState& app, std::int64_t index, bool vertical, double pos);

void drawGuideLines(AppState& app);
void drawRulers(AppState& app);
void drawGuideDragLabel(AppState& app);
// Presses on the rulers and on guide lines in the canvas, and the guide drags; runs before the
// view's own input.
void handleGuideLineInput(AppState& app);

}  // namespace torlen
