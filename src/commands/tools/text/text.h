#pragma once

// The text tool's geometry on the canvas, in world mm: the caret and the highlight of the
// selected characters over the laid-out glyphs, and the grabber that slides a text along its
// curve, mapped to the screen.

#include <array>
#include <vector>

#include "commands/tools/pick/pick.h"
#include "document/document.h"
#include "geometry/core/core.h"

namespace torlen {

struct AppState;

struct CaretGeometry {
  std::vector<std::array<Vec2, 2>> caret;      // at most one segment
  std::vector<std::array<Vec2, 4>> selection;  // quads as two triangles: j low, k low, j high,
                                               // k high
};

struct CurveGrabber {
  bool found = false;
  Vec2 point;      // where the text sits on its curve, moved sideways by the curve offset
  Vec2 direction;  // unit, the curve's direction there
};

struct CurveGrabberOnScreen {
  bool found = false;
  Vec2 knob;  // 11 px from base along the curve's right-hand normal on the screen
  Vec2 base;
  Vec2 along;  // screen unit vector of the curve's direction
};

// The layout input of the text tool's settings at the position; a family the font library does
// not list gives way to the default font.
TextSettings textRecordFromTool(AppState& app, Vec2 position);
// Only while the Text tool and page are open, the text follows a curve and no curve is being
// picked.
CurveGrabber textCurveGrabber(AppState& app);
CurveGrabberOnScreen textCurveGrabberOnScreen(AppState& app, const ViewMapping& m);
// Empty unless the Text tool and page are open and a text is being edited or placed.
CaretGeometry textCaretGeometry(AppState& app);

// Stand-in until the text tool lands: "Creating text is not available yet", with nothing made.
// The tool's own creates a text object at the point from the Text page's settings and makes it
// the edited one.
void createTextAt(AppState& app, Vec2 point);

}  // namespace torlen
