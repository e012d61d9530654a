#pragma once

// The orientation cube in the top-right corner of the 3D view: 26 bevelled pieces (6 faces,
// 12 edges, 8 corners) drawn with the 2D renderer in an orthographic projection of the
// camera's orientation, with a compass ring around its base.

#include <span>
#include <string>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

struct ViewCubePiece {
  Vec3 direction;             // each component -1, 0 or +1, not normalised
  std::vector<Vec3> outline;  // cube space, counter-clockwise seen from outside
};

// The 26 pieces, x outermost, then y, then z, each -1, 0, +1, the centre left out; built on
// first use and kept for the run. The order is that of drawing and picking.
const std::vector<ViewCubePiece>& viewCubePieces();

// The cube square of the view at the UI scale.
UiRect viewCubeRect(const AppState& app, const UiRect& view);
// The cube is on and the view has room for its square and margin; the drawing, the hit test
// and the click all ask this, so a cube that is not drawn takes no press.
bool viewCubeShown(const AppState& app, const UiRect& view);
// side: 0 the top, 1 the bottom of the job shown.
void drawViewCube(AppState& app, const UiRect& view, bool hoverAllowed, int side);
bool viewCubeHit(const AppState& app, const UiRect& view, Vec2 pointer);
// The front-facing piece under the pointer, the earlier in table order on a shared edge; -1.
int pickViewCubePiece(const AppState& app, const UiRect& view, Vec2 pointer);

// "top front left" and the like, for a piece's direction.
std::string pieceName(const Vec3& d);
// The text of a face direction: "TOP", "BOTTOM", "FRONT", "BACK", "LEFT" or "RIGHT".
std::string faceText(const Vec3& d);
// The direction whose texts a side shows: on the bottom of a two-sided job the job's side
// mirror (z and x with flipHorizontal, else z and y), else d.
Vec3 mirroredCubeDirection(const AppState& app, const Vec3& d, int side);
// Points on the outline count as inside.
bool pointInConvexPolygon(std::span<const Vec2> points, Vec2 p);

}  // namespace torlen
