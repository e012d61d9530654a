/*
 * Draws the 2D view's components, bitmaps and vector outlines, and keeps the GPU textures and
 * flattened paths they need between frames. The caches live in one View2DPasses record, made on
 * first use and freed as a whole by releaseView2DPasses. Drawing looks an entry up by component
 * id, bitmap id or outline key and fills it when it is missing or out of date; the prune functions
 * drop entries whose owners are gone. World positions pass through the view's transform, while
 * handles keep a fixed pixel size.
 */
#include "views/view2d/passes.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/tools/overlay/overlay.h"
#include "commands/tools/pick/pick.h"
#include "document/document.h"
#include "document/selection.h"
#include "document/stock.h"
#include "geometry/path/flatten.h"
#include "gpu/gpu.h"
#include "imaging/bitmap.h"
#include "relief/relief.h"
#include "simulation/scene/batches.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "ui/widgets/icons/icons.h"
#include "views/view2d/outline_picture.h"
#include "views/view2d/overlay_lines.h"
#include "views/view2d/passes_steps.h"
#include "views/view2d/state.h"

namespace torlen {
namespace {

constexpr Color kTransformHandleOutline{0x20 / 255.0f, 0x20 / 255.0f, 0x20 / 255.0f, 1};
// Up to this many textures may outlive their bitmaps; one more and pruneBitmapTextures frees all
// the stale ones.
constexpr int kStaleTexturesKept = 8;
constexpr std::uint64_t kPassesOtherSideTag = std::uint64_t{1} << 60;
// Each base starts a range of 2^32 keys that pruneFlatPaths ties to an open page instead of to an
// object.
constexpr std::uint64_t kTracePreviewKeys = 0xF000000000, kSmoothPreviewKeys = 0xF100000000;

Vec2 toScreen(const AppState& app, Vec2 p) { return worldToScreen2D(app.view.view2D, p); }

// The negated comparisons make a box with a NaN side count as empty. A box of zero width or height
// does not.
bool rectEmpty(const Rect& r) { return !(r.minX <= r.maxX) || !(r.minY <= r.maxY); }

// Screen rectangle of a world box (y flipped).
UiRect screenRect(const AppState& app, const Rect& box) {
  const Vec2 a = toScreen(app, {box.minX, box.maxY}), b = toScreen(app, {box.maxX, box.minY});
  return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// Rectangles that merely touch the view's edge still count as inside.
bool outside(const UiRect& r, const UiRect& view) {
  return r.x > view.x + view.w || r.x + r.w < view.x || r.y > view.y + view.h || r.y + r.h < view.y;
}

// Ids run on across both lists, so their order matters: drawComponents2D draws ids below 8 as
// squares and the rest as rotate handles. Dividing 16 by the zoom keeps the outer corners 16 px
// away on screen; at zoom 4 that is 4 world units.
std::vector<HandlePoint> handlePointsOf(const AppState& app, const Rect& box) {
  std::vector<HandlePoint> out;
  std::int64_t id = 0;
  for (Vec2 p : boxHandlePoints(box)) out.push_back({toScreen(app, p), id++});
  for (Vec2 p : grownBoxCorners(box, 16 / app.view.view2D.zoom))
    out.push_back({toScreen(app, p), id++});
  return out;
}

Color accentOf(const AppState& app) { return app.ui->theme.accentColor; }
double smallText(const AppState& app) {
  return std::round(app.ui->theme.smallTextSize * app.ui->scale);
}

// Children are included at every depth, since an outline may be cached under a nested object's id.
void collectObjectIds(const DocObject& object, std::set<std::int64_t>& ids) {
  ids.insert(object.id);
  for (const DocObjectPtr& child : object.children)
    if (child) collectObjectIds(*child, ids);
}

// Drops the flattened outlines of objects that are gone once the cache holds more than twice
// what the last frame drew; the previews' outlines stay while their page is open.
void pruneFlatPaths(AppState& app, View2DPasses& passes) {
  // The count covers the cachedFlatPath calls since the last prune, hits included, and starts over
  // here. After 500 of them a cache of 1000 entries is left alone and one of 1001 is swept.
  const std::int64_t drawn = passes.outlinesDrawn;
  passes.outlinesDrawn = 0;
  if (static_cast<std::int64_t>(passes.flatPathCache.size()) <= 2 * drawn) return;
  std::set<std::int64_t> ids;
  if (app.doc)
    for (const DocObjectPtr& object : app.doc->objects)
      if (object) collectObjectIds(*object, ids);
  const FeatureKey page = app.dock.activeFeature;
  // Preview keys must be sorted out first, because they belong to no document object and would
  // otherwise be dropped while their page is open. Without a document the id set is empty, so
  // every other entry goes.
  std::erase_if(passes.flatPathCache, [&](const auto& entry) {
    const std::uint64_t key = entry.first;
    if (key >= kTracePreviewKeys && key < kTracePreviewKeys + (std::uint64_t{1} << 32))
      return page != fkTraceBitmap;
    if (key >= kSmoothPreviewKeys && key < kSmoothPreviewKeys + (std::uint64_t{1} << 32))
      return page != fkSmoothVectors;
    return !ids.contains(flatPathKeyObject(key));
  });
}

}  // namespace

// ---- The module record ----

View2DPasses& view2DPasses(AppState& app) {
  // References to the record end with releaseView2DPasses; a call after that makes a new, empty
  // one.
  if (!app.gpuCaches.passes2D) app.gpuCaches.passes2D = std::make_shared<View2DPasses>();
  return *app.gpuCaches.passes2D;
}

void releaseView2DPasses(AppState& app) {
  // Reads the pointer directly, because view2DPasses would create a record just to release it.
  View2DPasses* record = app.gpuCaches.passes2D.get();
  if (!record) return;
  for (auto& [id, picture] : record->componentPictures) releaseComponentPicture(picture);
  // An entry can hold a null texture after a failed upload.
  for (auto& [key, entry] : record->bitmapTextures)
    if (entry.texture) freeGpuTexture(entry.texture);
  for (const GpuFramebuffer& target :
       {record->toolpathTarget, record->toolpathResolve, record->toolpathSpare})
    if (target) freeGpuFramebuffer(target);
  releaseToolpathPicture(record->toolpaths);
  freeGpuTimer(record->toolpathTimer);
  releaseOutlinePicture(record->outlines);
  app.gpuCaches.passes2D.reset();
}

// ---- Steps ----

std::int64_t flatPathFlattenCount(AppState& app) { return view2DPasses(app).flattenCount; }

// Fits a bitmap within the GPU's largest side, keeping its proportions. With a limit of 4096,
// 10000 x 5000 becomes 4096 x 2048. For 20000 x 1 the height rounds to 0 and is raised to 1, so a
// thin bitmap still gets a texture.
TextureSize bitmapUploadSize(std::int64_t w, std::int64_t h, std::int64_t largestSide) {
  largestSide = std::max<std::int64_t>(largestSide, 1);
  if (w <= largestSide && h <= largestSide) return {w, h};
  const double scale = static_cast<double>(largestSide) / static_cast<double>(std::max(w, h));
  return {std::clamp<std::int64_t>(std::llround(static_cast<double>(w) * scale), 1, largestSide),
          std::clamp<std::int64_t>(std::llround(static_cast<double>(h) * scale), 1, largestSide)};
}

// Shrinks the bitmap by averaging the block of source pixels under each output pixel. The caller
// must make sure that w and h are positive and that the pixels hold width * height * 4 bytes, as
// nothing is checked here.
Bytes boxFilterRgba(const Bitmap& bitmap, std::int64_t w, std::int64_t h) {
  Bytes out(static_cast<std::size_t>(w * h * 4));
  const std::int64_t sw = bitmap.width, sh = bitmap.height;
  for (std::int64_t y = 0; y < h; ++y) {
    const std::int64_t y0 = y * sh / h, y1 = std::max(y0 + 1, (y + 1) * sh / h);
    for (std::int64_t x = 0; x < w; ++x) {
      // Integer bounds share their edges, so shrinking neither skips nor repeats a source pixel:
      // 10 columns into 4 give 0-2, 2-5, 5-7 and 7-10, ends excluded. The max keeps at least one
      // column, so n is never zero.
      const std::int64_t x0 = x * sw / w, x1 = std::max(x0 + 1, (x + 1) * sw / w);
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::int64_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* row = bitmap.pixels.data() + (sy * sw + x0) * 4;
        for (std::int64_t sx = x0; sx < x1; ++sx, row += 4)
          for (int c = 0; c < 4; ++c) sum[c] += row[c];
      }
      const std::uint64_t n = static_cast<std::uint64_t>((y1 - y0) * (x1 - x0));
      std::uint8_t* px = out.data() + (y * w + x) * 4;
      // Adding n / 2 rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) / 4 = 2.
      for (int c = 0; c < 4; ++c) px[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

std::int64_t flatPathKeyObject(std::uint64_t key) {
  if ((key >> 40) == 0xF0 || (key >> 40) == 0xF1) return -1;
  // The object id sits above the low 20 bits, and the side tag has to be cleared first or it would
  // end up in the id. The key (5 << 20) + 3 gives 5, with or without the tag.
  return static_cast<std::int64_t>((key & ~kPassesOtherSideTag) >> 20);
}

// ---- Components ----

GpuTexture componentPictureTexture(AppState& app, const Component& component) {
  // Checked before the lookup below, which adds an entry for an id it does not find.
  if (componentPictureKey(component).empty() || !app.relief) return nullptr;
  ComponentPicture& entry = view2DPasses(app).componentPictures[component.id];
  const GpuFramebuffer target =
      refreshComponentPicture(app, entry, component, app.relief->generation, kViewPictureSize);
  return target ? framebufferTexture(target) : nullptr;
}

void pruneComponentPictures(AppState& app) {
  auto& pictures = view2DPasses(app).componentPictures;
  // Without a relief nothing can be looked up, so the pictures are kept rather than all taken for
  // stale.
  if (pictures.empty() || !app.relief) return;
  for (auto it = pictures.begin(); it != pictures.end();) {
    if (findComponent(*app.relief, it->first)) {
      ++it;
      continue;
    }
    releaseComponentPicture(it->second);
    it = pictures.erase(it);
  }
}

void drawComponents2D(AppState& app) {
  if (!app.relief || app.relief->components.empty()) return;
  pruneComponentPictures(app);
  Renderer2D& r = *app.renderer;
  const UiRect& view = app.view.view2D.rect;
  const Color accent = accentOf(app);
  const auto& selected = app.componentSelection.ids;
  // Walks a copy of the list, so the loop stays valid even if a call in its body changes the
  // relief's components.
  for (const ComponentRef& c : std::vector<ComponentRef>(app.relief->components)) {
    if (!c || !c->visible || c->hidden || !c->field) continue;
    const Rect box = componentFootprint(app, *c);
    if (rectEmpty(box)) continue;
    const UiRect rect = screenRect(app, box);
    if (outside(rect, view)) continue;
    // Without a picture the component's frame and name are still drawn when it is selected.
    if (const GpuTexture picture = componentPictureTexture(app, *c))
      drawTexture(r, picture, rect, withAlpha(whiteColor, 0.92), 0, 1, 1, 0);
    const bool isSelected = c->id == app.pointer.primaryComponent ||
                            std::find(selected.begin(), selected.end(), c->id) != selected.end();
    if (!isSelected) continue;
    strokeRect(r, rect, 1.5, accent);
    drawText(r, *app.ui->regularAtlas, c->name, rect.x + 4, rect.y - 4, smallText(app), accent);
  }
  // Selected document objects take precedence, so the components' common box and handles are left
  // out.
  if (app.doc && anySelected(*app.doc)) return;
  const ComponentBox box = selectedComponentsBox(app);
  if (!box.valid) return;
  strokeRect(r, screenRect(app, Rect{box.minX, box.minY, box.maxX, box.maxY}), 1, accent);
  for (const HandlePoint& h : componentHandlePoints(app)) {
    if (h.id < 8)
      drawSquareHandle(r, h.point);
    else
      drawRotateHandle(r, h.point);
  }
}

// Gives the handles' screen positions, with the same precedence for selected objects as the
// drawing, so handles that are not shown are not offered either. Empty when components are hidden
// in the 2D view or the selection has no valid box.
std::vector<HandlePoint> componentHandlePoints(AppState& app) {
  if ((app.doc && anySelected(*app.doc)) || !app.settings.showComponents2D) return {};
  const ComponentBox box = selectedComponentsBox(app);
  if (!box.valid) return {};
  return handlePointsOf(app, Rect{box.minX, box.minY, box.maxX, box.maxY});
}

std::vector<HandlePoint> selectionHandlePoints(AppState& app) {
  const Rect box = selectionHandleBox(app, false);
  if (rectEmpty(box)) return {};
  return handlePointsOf(app, box);
}

// Centred on p in screen pixels, so the handle stays 7 px wide at any zoom.
void drawSquareHandle(Renderer2D& r, Vec2 p) {
  const UiRect square{p.x - 3.5, p.y - 3.5, 7, 7};
  fillRect(r, square, whiteColor);
  strokeRect(r, square, 1, kTransformHandleOutline);
}

void drawRotateHandle(Renderer2D& r, Vec2 p) {
  fillCircle(r, p.x, p.y, 7, whiteColor);
  strokeCircle(r, p.x, p.y, 7, 1, kTransformHandleOutline);
  drawIcon(r, icRotate, UiRect{p.x - 5, p.y - 5, 10, 10}, kTransformHandleOutline, 1.2);
}

void drawOtherSideComponents(AppState& app) {
  if (!app.doc || !app.doc->job.doubleSided || !app.settings.showOtherSide) return;
  const ReliefRef other = reliefOfSide(app, 1 - app.doc->activeSide);
  if (!other || other->components.empty()) return;
  const Affine2 flip = flipSideTransform(app.doc->job);
  const Color color = withAlpha(accentOf(app), 0.55);
  Renderer2D& r = *app.renderer;
  const double cell = other->cell;
  for (const ComponentRef& c : other->components) {
    if (!c || !c->visible || !c->field) continue;
    // Sheet 0 belongs to all sheets. Other values count from 1 while activeSheet counts from 0, so
    // active sheet 2 shows components with sheet 3.
    if (c->sheet != 0 && c->sheet != app.doc->activeSheet + 1) continue;
    const CellBounds b = componentCellBounds(*c);
    if (!b.nonEmpty) continue;
    const double x0 = other->ox + static_cast<double>(c->cellX + b.x0) * cell;
    const double y0 = other->oy + static_cast<double>(c->cellY + b.y0) * cell;
    // The bounds include their last cell, hence the + 1. With cell 0.5, ox 10, cellX 4 and bounds
    // 2 to 5, x0 is 13 and x1 is 15.
    const double x1 = x0 + static_cast<double>(b.x1 - b.x0 + 1) * cell;
    const double y1 = y0 + static_cast<double>(b.y1 - b.y0 + 1) * cell;
    const Vec2 world[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    Vec2 corner[4];
    // Each corner is flipped on its own, as the flip can change which one is left or top on
    // screen.
    for (int i = 0; i < 4; ++i) corner[i] = toScreen(app, applyAffine(flip, world[i]));
    for (int i = 0; i < 4; ++i) drawDashedLine(r, corner[i], corner[(i + 1) % 4], 1, color, 6, 4);
    // For the same reason the label looks for the topmost corner, the left one on a tie, instead
    // of relying on a fixed index.
    Vec2 label = corner[0];
    for (const Vec2& p : corner)
      if (p.y < label.y || (p.y == label.y && p.x < label.x)) label = p;
    drawText(r, *app.ui->regularAtlas, c->name + " (other side)", label.x + 4, label.y - 4,
             smallText(app), color);
  }
}

// ---- Bitmaps ----

GpuTexture bitmapTexture(AppState& app, const Bitmap& bitmap) {
  auto& textures = view2DPasses(app).bitmapTextures;
  // A hit returns whatever is stored, including the null of a failed upload, and never looks at
  // the pixels. Changed pixels therefore show only under a new bitmap id or after the entry was
  // pruned.
  if (auto it = textures.find(bitmap.id); it != textures.end()) return it->second.texture;
  BitmapTextureEntry& entry = textures[bitmap.id];
  // Guards the upload and the box filter against reading past a buffer that is shorter than the
  // size claims; such a bitmap gets a texture without pixel data or mipmaps.
  const bool hasPixels =
      !bitmap.pixels.empty() &&
      static_cast<std::int64_t>(bitmap.pixels.size()) >= bitmap.width * bitmap.height * 4;
  const TextureSize size = bitmapUploadSize(bitmap.width, bitmap.height, gpuMaxTextureSize());
  try {
    if (!hasPixels) {
      entry.texture = newGpuTexture(size.w, size.h, tfRGBA8, {}, true, true);
    } else if (size.w == bitmap.width && size.h == bitmap.height) {
      entry.texture = newGpuTexture(size.w, size.h, tfRGBA8,
                                    std::as_bytes(std::span(bitmap.pixels)), true, true);
    } else {
      const Bytes small = boxFilterRgba(bitmap, size.w, size.h);
      entry.texture =
          newGpuTexture(size.w, size.h, tfRGBA8, std::as_bytes(std::span(small)), true, true);
    }
    if (hasPixels) generateMipmaps(entry.texture);
  } catch (const std::exception&) {
    // Kept as a failure under the key: the frame outlines the bitmap and does not try again.
    if (entry.texture) freeGpuTexture(entry.texture);
    entry.texture = nullptr;
    showStatus(app, "Bitmap too large to show: " + std::to_string(bitmap.width) + " x " +
                        std::to_string(bitmap.height) + " px");
  }
  return entry.texture;
}

void pruneBitmapTextures(AppState& app) {
  View2DPasses& passes = view2DPasses(app);
  // Comes before the early return, so outlines are pruned even when no bitmap has a texture.
  pruneFlatPaths(app, passes);
  auto& textures = passes.bitmapTextures;
  if (textures.empty()) return;
  std::set<std::int64_t> keys;
  if (app.doc)
    for (const DocObjectPtr& object : app.doc->objects)
      if (object) collectBitmapKeys(*object, keys);
  // Keys are gathered first because erasing inside the loop over the map would invalidate its
  // iterator.
  std::vector<std::int64_t> stale;
  for (const auto& [key, entry] : textures)
    if (!keys.contains(key)) stale.push_back(key);
  if (static_cast<int>(stale.size()) <= kStaleTexturesKept) return;
  for (std::int64_t key : stale) {
    if (textures[key].texture) freeGpuTexture(textures[key].texture);
    textures.erase(key);
  }
}

// ---- Vector outlines ----

const Polyline& cachedFlatPath(AppState& app, const Path& path, std::uint64_t key) {
  // Returns the flattened path stored under key, flattening again when the path's hash, its closed
  // flag or the tolerance no longer fits. The reference points into the cache, so it must not be
  // kept past a prune or another call with the same key.
  View2DPasses& passes = view2DPasses(app);
  ++passes.outlinesDrawn;
  const double t = flatTolerance(app);
  std::string k = std::to_string(pathHash(path));
  auto it = passes.flatPathCache.find(key);
  // An entry serves a band of zooms, so small steps do not flatten everything again. One made at
  // 0.1 is used while t lies between 0.08 and about 0.133.
  if (it != passes.flatPathCache.end() && it->second.key == k && it->second.closed == path.closed &&
      std::abs(it->second.tolerance - t) < 0.25 * t)
    return it->second.points;
  ++passes.flattenCount;
  FlatPathEntry& entry = passes.flatPathCache[key];
  entry = FlatPathEntry{std::move(k), t, flattenPath(path, t), path.closed};
  return entry.points;
}

void drawViewPath(AppState& app, const Path& path, double width, Color color, bool dashed,
                  std::uint64_t key) {
  // Key 0 means the path is not cached. The local then owns the points and has to outlive the
  // reference to them below.
  Polyline flat;
  if (key == 0) flat = flattenPath(path, flatTolerance(app));
  const Polyline& points = key != 0 ? cachedFlatPath(app, path, key) : flat;
  if (points.size() < 2) return;
  std::vector<Vec2> screen;
  screen.reserve(points.size() + 1);
  for (Vec2 p : points) screen.push_back(toScreen(app, p));
  // The closing segment exists only through this repeated first point.
  if (path.closed) screen.push_back(screen.front());
  Renderer2D& r = *app.renderer;
  // One walk serves the whole outline, so the dashes run on around corners: a dash that is 4 px
  // long at a corner draws its last 2 px after it.
  DashWalk walk;
  for (std::size_t i = 0; i + 1 < screen.size(); ++i) {
    if (dashed)
      walkDashedSegment(r, screen[i], screen[i + 1], width, color, walk);
    else
      drawClippedLine(r, screen[i], screen[i + 1], width, color);
  }
}

}  // namespace torlen
