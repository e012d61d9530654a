#pragma once

// The drawing passes of the 2D view: toolpaths, components, the other side's components,
// bitmap textures, the selection's handle points and glyphs, and world paths drawn through the
// flattened-path cache.

#include <cstdint>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"
#include "geometry/path/path_types.h"
#include "gpu/gpu_objects.h"
#include "ui/render/color.h"

namespace torlen {

struct AppState;
struct Renderer2D;

// A handle's screen point and number: 0 to 7 the box handles, 8 to 11 the rotate handles.
struct HandlePoint {
  Vec2 point;
  int handle = 0;
};

void drawToolpaths2D(AppState& app);
void drawComponents2D(AppState& app);
void drawOtherSideComponents(AppState& app);
void pruneBitmapTextures(AppState& app);
GpuTexture bitmapTexture(const DocObject& bitmap);
std::vector<HandlePoint> selectionHandlePoints(AppState& app);
void drawRotateHandle(Renderer2D& renderer, Vec2 p);
// A world path as a screen outline; key 0 caches nothing.
void drawViewPath(AppState& app, const Path& path, double width, Color color, bool dashed,
                  std::uint64_t key);

}  // namespace torlen
