#pragma once

// The selection's handles over the 3D picture: the nodes and curve handles of the selected paths
// in Node Edit, the selected vectors' box with its handles on the stock top, and the selected
// components' 3D box with eight box handles, a Height pin above, a Base pin below and four
// rotate handles. The handle lists are what the press dispatch hit-tests; a handle whose point
// lies behind the camera's near limit is left out and the others keep their indices.

#include <cstdint>
#include <vector>

#include "geometry/core/core.h"
#include "ui/render/color.h"

namespace torlen {

struct AppState;
struct OrbitCamera;
struct Renderer2D;

struct ComponentHandle {
  Vec2 screen;  // px relative to the view's top-left corner
  std::int64_t index = 0;
  Vec3 point;  // work mm: the point the handle stands for
};

struct ObjectHandle {
  Vec2 screen;  // window px
  std::int64_t index = 0;
};

// 0..7 box handles on the top, 8 Height (24 px above the top centre), 9 Base (24 px below the
// base point), 10..13 rotate handles 16 px out from the corners. Empty without components.
std::vector<ComponentHandle> componentHandles3D(AppState& app);
// 0..7 box handles and 8..11 rotate handles of the selected vectors on the stock top, while
// the Select tool shows them.
std::vector<ObjectHandle> objectHandles3D(AppState& app);

void drawComponentBox3D(AppState& app, const UiRect& view);
void drawSelectionHandles3D(AppState& app, const UiRect& view);

// a-b cut at the near limit, plus offset; nothing when wholly behind it.
void drawCameraSegment(Renderer2D& r, const OrbitCamera& camera, Vec2 offset, Vec3 a, Vec3 b,
                       double width, Color colour);
void drawCameraPolyline(Renderer2D& r, const OrbitCamera& camera, Vec2 offset, const Vec3* points,
                        std::size_t n, double width, Color colour, bool closed);

}  // namespace torlen
