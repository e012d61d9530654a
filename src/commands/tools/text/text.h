#pragma once

// The text tool: starting and editing texts on the canvas, laying a text along a vector and
// sliding it there, the recent fonts; and its geometry in world mm: the caret and the highlight
// of the selected characters over the laid-out glyphs, and the grabber on the curve, mapped to
// the screen.

#include <array>
#include <string>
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

// ---- The text tool ----

// The click of the Text tool: picks the curve to follow while one is asked for, else starts or
// moves the edit of the text under the raw point (radius in world mm), else places a new text
// at the snapped point.
void textToolClick(AppState& app, Vec2 point, Vec2 snappedPoint, double radius, bool doubleClick,
                   bool shift);
// Makes the edited text object agree with the settings, or creates a new one at point.
void createOrUpdateText(AppState& app, const TextSettings& settings, Vec2 point, bool withUndo,
                        bool rememberFontNow);
// Creates a text object at the point from the Text page's settings and makes it the edited one.
void createTextAt(AppState& app, Vec2 point);
// Starts editing a new text at the point: createTextAt.
void beginTextAt(AppState& app, Vec2 point);
// Every setting of the text in one string: equal keys mean the same outlines.
std::string textSettingsKey(const TextSettings& settings);
// The key an edit starts from before anything was built: the next key is taken as it stands.
inline constexpr const char* kTextKeyUnbuilt = "\x01";
// Moves the family to the front of the recent fonts, keeping at most recentFontCount, and saves
// the settings when the list changed.
void rememberFont(AppState& app, const std::string& family);
// Moves the on-canvas editor's caret to the character of the edited text at the point.
void placeTextCaret(AppState& app, Vec2 point, bool extend);
// Makes the path the curve the text follows, starting where its alignment puts it.
void setTextCurve(AppState& app, const Path& path);
// mm along the tool's curve (flattened at 0.02) of its point nearest to point; 0 without a
// curve of two points.
double curveDistanceAt(AppState& app, Vec2 point);
// The press on the text's grabber, and each move of that drag: the text slides along its curve,
// across the start of a closed one without a jump.
void grabTextOnCurve(AppState& app, Vec2 point);
void dragTextOnCurve(AppState& app, Vec2 point);

}  // namespace torlen
