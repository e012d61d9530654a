#include "views/view2d/outline_picture.h"

#include <farmhash.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <vector>

#include "document/change_counters.h"
#include "document/document.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "gpu/gpu.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "ui/render/render_steps.h"
#include "views/view2d/frame_steps.h"
#include "views/view2d/passes.h"
#include "views/view2d/state.h"

namespace torlen {
namespace {

constexpr std::uint64_t kOtherSideTag = std::uint64_t{1} << 60;
// The widths and the start square the frame draws an unselected outline with, in pixels.
constexpr double kOutlineWidth = 1.2, kStartHalfSide = 3, kStartLineWidth = 1;
// The mesh is kept while its flattening tolerance is at most this much coarser than the zoom
// asks (the cache of flattened outlines allows the same), or finer by up to the second factor.
constexpr double kCoarserKept = 1.25, kFinerKept = 0.5;

// One segment or start square. A segment runs from a to b (mm, from the mesh's origin) and is
// halfWidth px wide on each side; a square (kind 1) is centred on a with half its side in b.x
// and its line width in b.y, both in px.
struct OutlineInstance {
  float ax = 0, ay = 0, bx = 0, by = 0;
  std::array<std::uint8_t, 4> rgba{};
  float halfWidth = 0, kind = 0, unused = 0;
};
static_assert(sizeof(OutlineInstance) == 32);

// The corners of an instance's quad as a strip, each axis from its low to its high edge.
constexpr float kCorners[8] = {0, 0, 1, 0, 0, 1, 1, 1};

std::uint64_t mixed(std::uint64_t key, const void* data, std::size_t size) {
  return util::Hash64WithSeed(static_cast<const char*>(data), size, key);
}

// What the mesh shows apart from the zoom band: the document, its change counters, the shape
// of its top-level list (objects added, replaced or given new path storage behind the edit
// functions' back) and the sheet, side and theme the outlines are drawn for.
std::uint64_t meshKeyOf(AppState& app) {
  Document& doc = *app.doc;
  refreshChangeCounters(doc);
  std::vector<std::uint64_t> words;
  words.reserve(doc.objects.size() * 3 + 16);
  const auto add = [&words](auto v) { words.push_back(static_cast<std::uint64_t>(v)); };
  add(reinterpret_cast<std::uintptr_t>(&doc));
  add(objectsCounter(doc));
  add(selectionCounter(doc));
  add(doc.activeSheet);
  add(doc.activeSide);
  add(doc.job.doubleSided ? 1 : 0);
  add(app.settings.darkTheme ? 1 : 0);
  const Color text = app.ui->theme.textColor;
  for (float c : {text.r, text.g, text.b, text.a}) add(std::llround(c * 65535.0f));
  add(doc.layers.size());
  for (const LayerPtr& layer : doc.layers)
    if (layer) {
      add(layer->id);
      add(layer->visible ? 1 : 0);
      for (float c : layer->color) add(std::llround(c * 65535.0f));
    }
  for (const DocObjectPtr& object : doc.objects) {
    add(reinterpret_cast<std::uintptr_t>(object.get()));
    if (!object) continue;
    add(reinterpret_cast<std::uintptr_t>(object->path.verts.data()) ^
        (object->path.verts.size() << 1) ^ (object->selected ? 1 : 0));
    add(object->outlines.size() * 31 + object->children.size());
  }
  return util::Hash64(reinterpret_cast<const char*>(words.data()),
                      words.size() * sizeof(std::uint64_t));
}

void appendObject(AppState& app, const DocObject& object, Vec2 origin,
                  std::vector<OutlineInstance>& out, std::int64_t& outlines) {
  const std::array<std::uint8_t, 4> rgba = colorBytes(objectOutlineColour(app, object));
  const auto segment = [&](Vec2 a, Vec2 b) {
    out.push_back({static_cast<float>(a.x - origin.x), static_cast<float>(a.y - origin.y),
                   static_cast<float>(b.x - origin.x), static_cast<float>(b.y - origin.y), rgba,
                   static_cast<float>(kOutlineWidth / 2), 0, 0});
  };
  std::size_t i = 0;
  forEachObjectPath(object, [&](const Path& path) {
    const Polyline points = cachedFlatPath(app, path, outlineKey(object, i++, false));
    ++outlines;
    if (points.size() >= 2) {
      for (std::size_t k = 0; k + 1 < points.size(); ++k) segment(points[k], points[k + 1]);
      if (path.closed) segment(points.back(), points.front());
    }
    if (path.closed || path.verts.empty()) return;
    const Vec2 p = path.verts.front().p;
    out.push_back({static_cast<float>(p.x - origin.x), static_cast<float>(p.y - origin.y),
                   static_cast<float>(kStartHalfSide), static_cast<float>(kStartLineWidth), rgba, 0,
                   1, 0});
  });
}

// Orders the instances by the cell of a kTileGrid x kTileGrid grid over their points that their
// first point lies in, so that a view of part of the design draws only the cells it shows.
constexpr int kTileGrid = 16;
std::vector<OutlineTile> sortIntoTiles(std::vector<OutlineInstance>& instances) {
  if (instances.empty()) return {};
  float x0 = instances[0].ax, y0 = instances[0].ay, x1 = x0, y1 = y0;
  for (const OutlineInstance& i : instances) {
    x0 = std::min(x0, i.ax), x1 = std::max(x1, i.ax);
    y0 = std::min(y0, i.ay), y1 = std::max(y1, i.ay);
  }
  const float sx = kTileGrid / std::max(x1 - x0, 1e-6f), sy = kTileGrid / std::max(y1 - y0, 1e-6f);
  const auto cellOf = [&](const OutlineInstance& i) {
    const int cx = std::clamp(static_cast<int>((i.ax - x0) * sx), 0, kTileGrid - 1);
    const int cy = std::clamp(static_cast<int>((i.ay - y0) * sy), 0, kTileGrid - 1);
    return cy * kTileGrid + cx;
  };
  std::vector<std::int64_t> start(kTileGrid * kTileGrid + 1, 0);
  for (const OutlineInstance& i : instances) ++start[static_cast<std::size_t>(cellOf(i)) + 1];
  for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  std::vector<OutlineInstance> sorted(instances.size());
  std::vector<std::int64_t> at(start.begin(), start.end() - 1);
  std::vector<OutlineTile> tiles(kTileGrid * kTileGrid);
  for (OutlineTile& t : tiles) t.box = emptyRect();
  for (const OutlineInstance& i : instances) {
    const auto c = static_cast<std::size_t>(cellOf(i));
    sorted[static_cast<std::size_t>(at[c]++)] = i;
    Rect& box = tiles[c].box;
    // A square's b holds pixel sizes, not a point.
    const bool square = i.kind > 0.5f;
    box.minX = std::min({box.minX, double{i.ax}, square ? double{i.ax} : double{i.bx}});
    box.maxX = std::max({box.maxX, double{i.ax}, square ? double{i.ax} : double{i.bx}});
    box.minY = std::min({box.minY, double{i.ay}, square ? double{i.ay} : double{i.by}});
    box.maxY = std::max({box.maxY, double{i.ay}, square ? double{i.ay} : double{i.by}});
  }
  instances = std::move(sorted);
  std::vector<OutlineTile> out;
  for (std::size_t c = 0; c < tiles.size(); ++c) {
    if (start[c + 1] == start[c]) continue;
    tiles[c].first = start[c];
    tiles[c].count = start[c + 1] - start[c];
    out.push_back(tiles[c]);
  }
  return out;
}

// The instances of every outline the picture holds, from an origin at the middle of the stock.
void buildMesh(AppState& app, OutlinePicture& picture, double tolerance) {
  const Document& doc = *app.doc;
  const Rect stock = stockRect(doc.job);
  picture.origin = {std::isfinite(stock.minX + stock.maxX) ? (stock.minX + stock.maxX) / 2 : 0,
                    std::isfinite(stock.minY + stock.maxY) ? (stock.minY + stock.maxY) / 2 : 0};
  std::vector<OutlineInstance> instances;
  std::int64_t outlines = 0;
  for (const DocObjectPtr& object : doc.objects) {
    if (!object || object->kind == okBitmap || !objectShown2D(doc, *object, false)) continue;
    if (outlineInPicture(*object)) appendObject(app, *object, picture.origin, instances, outlines);
  }
  if (!picture.shader)
    picture.shader =
        newGpuShader(renderer2DWorldVertexSource(), renderer2DFragmentSource(sgShaped), 0);
  if (!picture.mesh) {
    const VertexAttrib corner[] = {vertexAttrib(0, vakFloat, 2, 0)};
    const VertexAttrib attribs[] = {
        vertexAttrib(1, vakFloat, 4, offsetof(OutlineInstance, ax)),
        vertexAttrib(2, vakUnorm8, 4, offsetof(OutlineInstance, rgba)),
        vertexAttrib(3, vakFloat, 2, offsetof(OutlineInstance, halfWidth)),
    };
    picture.mesh = newGpuMesh(2 * sizeof(float), corner, sizeof(OutlineInstance), attribs, false);
    setMeshVertices(picture.mesh, std::as_bytes(std::span(kCorners)), sizeof kCorners, buStatic);
  }
  picture.tiles = sortIntoTiles(instances);
  const auto bytes = static_cast<std::int64_t>(instances.size() * sizeof(OutlineInstance));
  if (!instances.empty())
    setMeshInstances(picture.mesh, std::as_bytes(std::span(instances)), bytes, buStatic);
  picture.instances = static_cast<std::int64_t>(instances.size());
  picture.outlines = outlines;
  picture.tolerance = tolerance;
  picture.built = true;
  ++picture.builds;
}

// Undoes what drawing the picture changes of the GPU state, on every way out.
class PictureState {
 public:
  PictureState() : saved_(saveRenderState()), viewport_(getViewport()) {}
  PictureState(const PictureState&) = delete;
  PictureState& operator=(const PictureState&) = delete;
  ~PictureState() {
    if (rendering_) endRenderTo(nullptr);
    unbindMesh();
    restoreRenderState(saved_);
    setViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  }
  void rendering(bool on) { rendering_ = on; }

 private:
  RenderState saved_;
  GpuRect viewport_;
  bool rendering_ = false;
};

// Draws the instances of the cells that meet the picture's pixel box (x0, y0)-(x1, y1) (rows
// from the top), neighbouring cells in instance order as one run.
void drawTiles(const AppState& app, const OutlinePicture& picture, double x0, double y0, double x1,
               double y1) {
  const View2D& view = app.view.view2D;
  // A start square's reach and a line's half width around the box, in mesh coordinates.
  const double margin = (kStartHalfSide + 2) / std::max(view.zoom, 1e-12);
  const Vec2 a = screenToWorld2D(view, {view.rect.x + x0, view.rect.y + y1});
  const Vec2 b = screenToWorld2D(view, {view.rect.x + x1, view.rect.y + y0});
  const Rect seen{a.x - picture.origin.x - margin, a.y - picture.origin.y - margin,
                  b.x - picture.origin.x + margin, b.y - picture.origin.y + margin};
  std::int64_t runFirst = 0, runCount = 0;
  const auto flush = [&] {
    if (runCount > 0) drawMeshInstanced(picture.mesh, pkTriangleStrip, 0, 4, runCount, runFirst);
    runCount = 0;
  };
  for (const OutlineTile& tile : picture.tiles) {
    if (tile.box.maxX < seen.minX || tile.box.minX > seen.maxX || tile.box.maxY < seen.minY ||
        tile.box.minY > seen.maxY)
      continue;
    if (runCount > 0 && runFirst + runCount != tile.first) flush();
    if (runCount == 0) runFirst = tile.first;
    runCount += tile.count;
  }
  flush();
}

void useOutlineShader(const AppState& app, const OutlinePicture& picture, Vec2 offset,
                      std::int64_t w, std::int64_t h) {
  const View2D& view = app.view.view2D;
  setViewport(0, 0, w, h);
  // What the renderer's flush blends with: the picture holds colour times coverage, which the
  // view's quad lays over what is under it.
  setBlendMode(bmAlphaAccumulate);
  setFaceCulling(false);
  useShader(picture.shader);
  setUniformVec2(picture.shader, "uScale", view.zoom, -view.zoom);
  setUniformVec2(picture.shader, "uOffset", offset.x, offset.y);
  setUniformVec2(picture.shader, "uSize", static_cast<double>(w), static_cast<double>(h));
  bindMesh(picture.mesh);
}

// The whole-pixel shift from the picture's content to the view, when the view has only panned
// since (same build and zoom, within 0.001 px of whole pixels, less than half the picture).
bool wholePixelShift(const OutlinePicture& picture, Vec2 offset, double zoom, std::int64_t w,
                     std::int64_t h, std::int64_t& dx, std::int64_t& dy) {
  if (!picture.target || !picture.spare || picture.target->width != w ||
      picture.target->height != h || picture.drawnBuild != picture.builds ||
      picture.drawnZoom != zoom)
    return false;
  const double sx = offset.x - picture.drawnOffset.x, sy = offset.y - picture.drawnOffset.y;
  if (!(std::abs(sx - std::round(sx)) < 1e-3 && std::abs(sy - std::round(sy)) < 1e-3)) return false;
  dx = std::llround(sx);
  dy = std::llround(sy);
  return std::abs(dx) < w / 2 && std::abs(dy) < h / 2;
}

// Copies the picture shifted by (dx, dy) px (y down) into the spare target, draws the strips it
// uncovers there, under a scissor so that no pixel is blended twice, and swaps the two.
void shiftPicture(const AppState& app, OutlinePicture& picture, Vec2 offset, std::int64_t dx,
                  std::int64_t dy) {
  const std::int64_t w = picture.target->width, h = picture.target->height;
  PictureState state;
  setScissorEnabled(false);
  setDepthTest(false);
  renderTo(picture.spare, clearOp(0, 0, 0, 0, false));
  endRenderTo(nullptr);
  // Rows of the targets count from the bottom: a shift down the screen is one down the rows.
  blitFramebuffer(picture.target, picture.spare, std::max<std::int64_t>(0, -dx),
                  std::max<std::int64_t>(0, dy), w - std::abs(dx), h - std::abs(dy),
                  std::max<std::int64_t>(0, dx), std::max<std::int64_t>(0, -dy), true, false, false,
                  false);
  renderTo(picture.spare, ClearOp{});
  state.rendering(true);
  useOutlineShader(app, picture, offset, w, h);
  setScissorEnabled(true);
  const auto strip = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    if (x1 <= x0 || y1 <= y0) return;
    setScissor(x0, h - y1, x1 - x0, y1 - y0);
    drawTiles(app, picture, static_cast<double>(x0), static_cast<double>(y0),
              static_cast<double>(x1), static_cast<double>(y1));
  };
  // The uncovered columns over the full height, then the uncovered rows between them.
  if (dx > 0) strip(0, 0, dx, h);
  if (dx < 0) strip(w + dx, 0, w, h);
  const std::int64_t cx0 = std::max<std::int64_t>(0, dx), cx1 = w + std::min<std::int64_t>(0, dx);
  if (dy > 0) strip(cx0, 0, cx1, dy);
  if (dy < 0) strip(cx0, h + dy, cx1, h);
  std::swap(picture.target, picture.spare);
  picture.drawnOffset = {picture.drawnOffset.x + static_cast<double>(dx),
                         picture.drawnOffset.y + static_cast<double>(dy)};
}

void renderPicture(AppState& app, OutlinePicture& picture, std::int64_t w, std::int64_t h) {
  const View2D& view = app.view.view2D;
  const Vec2 screen = worldToScreen2D(view, picture.origin);
  const Vec2 offset{screen.x - view.rect.x, screen.y - view.rect.y};
  ++picture.renders;
  std::int64_t dx = 0, dy = 0;
  if (wholePixelShift(picture, offset, view.zoom, w, h, dx, dy)) {
    shiftPicture(app, picture, offset, dx, dy);
    ++picture.shifts;
    return;
  }
  for (GpuFramebuffer* target : {&picture.target, &picture.spare})
    if (!*target || (*target)->width != w || (*target)->height != h) {
      if (*target) freeGpuFramebuffer(*target);
      *target = nullptr;
      *target = newGpuFramebuffer(w, h, false, 1, tfRGBA8, false);
    }
  picture.drawnBuild = -1;
  PictureState state;
  setScissorEnabled(false);
  setDepthTest(false);
  renderTo(picture.target, clearOp(0, 0, 0, 0, false));
  state.rendering(true);
  useOutlineShader(app, picture, offset, w, h);
  drawTiles(app, picture, 0, 0, static_cast<double>(w), static_cast<double>(h));
  picture.drawnOffset = offset;
  picture.drawnZoom = view.zoom;
  picture.drawnBuild = picture.builds;
}

// The kept picture laid over the view as the view's transform now places its content: the
// picture's pixels scaled about the mesh's origin by the zoom's change since it was drawn.
void drawScaledPicture(AppState& app, const OutlinePicture& picture, std::int64_t w,
                       std::int64_t h) {
  const View2D& view = app.view.view2D;
  const Vec2 screen = worldToScreen2D(view, picture.origin);
  const double s = view.zoom / picture.drawnZoom;
  const UiRect rect{screen.x - picture.drawnOffset.x * s, screen.y - picture.drawnOffset.y * s,
                    static_cast<double>(w) * s, static_cast<double>(h) * s};
  drawPicture(*app.renderer, framebufferTexture(picture.target), rect);
}

}  // namespace

double flatTolerance(const AppState& app) { return std::max(0.3 / app.view.view2D.zoom, 0.002); }

bool objectShown2D(const Document& doc, const DocObject& object, bool otherSide) {
  if (object.sheet != doc.activeSheet) return false;
  if (doc.job.doubleSided) {
    const bool onActive = object.side == doc.activeSide;
    if (onActive == otherSide) return false;
  } else if (otherSide) {
    return false;
  }
  if (doc.layers.empty()) return true;
  const LayerPtr layer = layerById(doc, object.layer);
  return !layer || layer->visible;
}

Color objectOutlineColour(const AppState& app, const DocObject& object) {
  const Document& doc = *app.doc;
  if (!doc.layers.empty())
    if (const LayerPtr layer = layerById(doc, object.layer))
      return layerDrawColour(app, layer->color[0], layer->color[1], layer->color[2]);
  return app.ui->theme.textColor;
}

std::uint64_t outlineKey(const DocObject& object, std::size_t i, bool otherSide) {
  const auto id = static_cast<std::uint64_t>(object.id);
  return (otherSide ? kOtherSideTag : 0) + (id << 20) + (i + 1);
}

bool outlineInPicture(const DocObject& object) { return !object.selected && !hasAvoid(object); }

bool drawOutlinePicture(AppState& app) {
  if (!app.doc || !app.ui || !app.renderer) return false;
  OutlinePicture& picture = view2DPasses(app).outlines;
  if (picture.off) return false;
  const View2D& view = app.view.view2D;
  const std::int64_t w = std::max<std::int64_t>(8, std::llround(view.rect.w));
  const std::int64_t h = std::max<std::int64_t>(8, std::llround(view.rect.h));
  const std::uint64_t meshKey = meshKeyOf(app);
  const double tolerance = flatTolerance(app);
  const double lastZoom = picture.lastZoom;
  picture.lastZoom = view.zoom;
  try {
    // In the frame a wheel step changed the zoom in, a picture of the same outlines at another
    // zoom is shown scaled; the next frame, with the zoom at rest, flattens and draws them anew.
    const bool scalable = picture.built && meshKey == picture.meshKey && picture.target &&
                          picture.target->width == w && picture.target->height == h &&
                          picture.drawnBuild == picture.builds && picture.drawnZoom > 0 &&
                          view.zoom != picture.drawnZoom && view.zoom != lastZoom &&
                          lastZoom > 0 && picture.instances > 0;
    if (scalable) {
      view2DPasses(app).outlinesDrawn += picture.outlines;
      drawScaledPicture(app, picture, w, h);
      ++picture.scaled;
      app.ui->needsFrame = true;
      return true;
    }
    if (!picture.built || meshKey != picture.meshKey ||
        picture.tolerance > kCoarserKept * tolerance ||
        picture.tolerance < kFinerKept * tolerance) {
      buildMesh(app, picture, tolerance);
      picture.meshKey = meshKey;
      picture.pictureKey = 0;
    }
    // The flattened outlines the mesh holds are in use, as if drawn this frame.
    view2DPasses(app).outlinesDrawn += picture.outlines;
    if (picture.instances == 0) return true;
    const double place[7] = {view.center.x,         view.center.y, view.zoom,
                             view.rect.x,           view.rect.y,   static_cast<double>(w),
                             static_cast<double>(h)};
    std::uint64_t key = mixed(picture.meshKey, place, sizeof place);
    key = mixed(key, &picture.builds, sizeof picture.builds);
    if (key != picture.pictureKey || !picture.target) {
      picture.pictureKey = 0;
      renderPicture(app, picture, w, h);
      picture.pictureKey = key;
    }
  } catch (const std::exception&) {
    // Without the mesh or its target the frame draws every outline itself.
    releaseOutlinePicture(picture);
    return false;
  }
  drawPicture(*app.renderer, framebufferTexture(picture.target),
              UiRect{view.rect.x, view.rect.y, static_cast<double>(w), static_cast<double>(h)});
  return true;
}

void releaseOutlinePicture(OutlinePicture& picture) {
  if (picture.mesh) freeGpuMesh(picture.mesh);
  if (picture.target) freeGpuFramebuffer(picture.target);
  if (picture.spare) freeGpuFramebuffer(picture.spare);
  const std::int64_t builds = picture.builds, renders = picture.renders, shifts = picture.shifts,
                     scaled = picture.scaled;
  const bool off = picture.off;
  picture = OutlinePicture{};
  picture.builds = builds;
  picture.renders = renders;
  picture.shifts = shifts;
  picture.scaled = scaled;
  picture.off = off;
}

}  // namespace torlen
