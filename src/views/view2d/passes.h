#pragma once

// The 2D view's drawing passes that need more than a plain outline, and the caches that keep
// them cheap: the toolpaths as GPU lines in one off-screen picture (toolpath_picture.h), the
// components as shaded pictures with their frames and handles, the other side's components dashed,
// bitmap textures, vector outlines from flattened polylines kept per zoom range, and the selection
// handles. Everything draws on the UI's renderer in screen pixels. UI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "gpu/gpu_objects.h"
#include "ui/render/color.h"
#include "views/view2d/outline_picture.h"
#include "views/view2d/pictures.h"
#include "views/view2d/toolpath_picture.h"

namespace torlen {

struct AppState;
struct Bitmap;
struct Component;
struct Renderer2D;

// A screen point of a selection handle: 0 to 7 the box's scale handles, 8 to 11 the rotate
// handles 16 px outside its corners.
struct HandlePoint {
  Vec2 point;
  std::int64_t id = 0;
};

void drawComponents2D(AppState& app);
void drawOtherSideComponents(AppState& app);
// The cached shaded picture of one component; nil when it has none.
GpuTexture componentPictureTexture(AppState& app, const Component& component);
void pruneComponentPictures(AppState& app);
std::vector<HandlePoint> componentHandlePoints(AppState& app);
std::vector<HandlePoint> selectionHandlePoints(AppState& app);
// A white 7 x 7 px square with a 1 px outline in #202020.
void drawSquareHandle(Renderer2D& r, Vec2 p);
// A white disc of radius 7 with a ring and the rotate icon in #202020.
void drawRotateHandle(Renderer2D& r, Vec2 p);
// The cached texture of a bitmap. A bitmap larger than the device's largest texture side is
// uploaded downsampled to fit; one whose texture cannot be made gives nil, once, with the status
// line "Bitmap too large to show: W x H px", and is not tried again.
GpuTexture bitmapTexture(AppState& app, const Bitmap& bitmap);
// Drops the textures of bitmaps no longer in the document once more than 8 are stale, and, in
// the same sweep, the flattened outlines of objects that no longer exist.
void pruneBitmapTextures(AppState& app);
// The path flattened at 0.3 screen px, from the cache while its tolerance is within 25 % of
// that; valid until the cache is pruned. key 0 turns the cache off.
const Polyline& cachedFlatPath(AppState& app, const Path& path, std::uint64_t key);
// The path as a screen outline, solid or dashed 6 on, 4 off across vertices.
void drawViewPath(AppState& app, const Path& path, double width, Color color, bool dashed,
                  std::uint64_t key);

// The caches of the passes, held by the application state: made on first use, emptied (its GPU
// objects freed) by releaseView2DPasses at shutdown.
struct FlatPathEntry {
  std::string key;  // decimal digits of pathHash
  double tolerance = 0;
  Polyline points;
  bool closed = false;
};
struct BitmapTextureEntry {
  GpuTexture texture;  // nil: the texture could not be made; the bitmap is outlined instead
};
struct View2DPasses {
  std::map<std::int64_t, ComponentPicture> componentPictures;
  std::map<std::int64_t, BitmapTextureEntry> bitmapTextures;
  std::map<std::uint64_t, FlatPathEntry> flatPathCache;
  // The toolpaths' line target, their kept picture and the one a pan shifts it into.
  GpuFramebuffer toolpathTarget, toolpathResolve, toolpathSpare;
  GpuTimer toolpathTimer;
  ToolpathPicture toolpaths;
  OutlinePicture outlines;
  std::int64_t outlinesDrawn = 0;  // cachedFlatPath calls since the last prune
  std::int64_t flattenCount = 0;   // outlines flattened, for tests of the cache
};
View2DPasses& view2DPasses(AppState& app);
void releaseView2DPasses(AppState& app);

}  // namespace torlen
