#pragma once

// The fillet tool: the corner or fillet arc under the pointer with the red preview of what a
// click would make of it, and the click that rounds, chamfers, dog-bones or T-bones the corner,
// or takes the fillet out again.

#include <cstdint>

#include "commands/tools/pick/pick.h"
#include "document/document.h"
#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct Renderer2D;

// The fillet tool's target: a corner (vertex) or a fillet arc (segment); -1 for the other.
struct CornerTarget {
  DocObjectPtr object;  // null: none
  std::int64_t vertex = -1;
  std::int64_t segment = -1;
};

struct FilletToolState;
// The size the kernel gets: the radius for "Round", the chamfer size, or half the cutter's
// diameter for the notches.
double cornerSizeOf(const FilletToolState& tool);
// The nearest corner within radius (world mm) of the top-level path objects of the active
// sheet and side on visible, unlocked layers, the later vertex winning a tie; failing that,
// with "Round" chosen, the fillet arc of the vector under the point.
CornerTarget pickCorner(AppState& app, Vec2 point, double radius);
// Fills the fillet tool's hover fields for the pointer (world mm): the changed corner as a
// click would leave it, the size it would use, or the kernel's reason for refusing.
void updateCornerHover(AppState& app, Vec2 point, double radius);
// The click: changes the corner under the point, or takes out the fillet there, under one undo
// step, and says so in the status line; the kernel's refusals go there word for word. True
// when the document changed.
bool clickCorner(AppState& app, Vec2 point, double radius);
// The hover preview in red through the mapping and its label beside the pointer (screen px).
void drawCornerPreview(AppState& app, Renderer2D& r, const ViewMapping& mapping, Vec2 pointer);

}  // namespace torlen
