#include "views/view2d/toolpath_picture.h"

#include <farmhash.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <span>
#include <vector>

#include "commands/tools/toolpath_lines/toolpath_lines.h"
#include "document/document.h"
#include "geometry/core/matrix.h"
#include "gpu/gpu.h"
#include "simulation/scene/batches.h"
#include "state/app_state.h"
#include "toolpaths/toolpath.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "views/view2d/passes.h"
#include "views/view2d/state.h"
#include "views/view3d/camera_nav.h"

namespace torlen {
namespace {

// The grid the segments are sorted into, over the box of every segment's end points. A pan's
// strip of a few pixels meets one or two columns of it.
constexpr int kCellGrid = 256;
// A line's reach around its cells' boxes, in pixels: half its width and the multisampled
// pattern's spread, with room to spare.
constexpr double kLineReach = 2;
// Pixels the scissor of a pan's strip reaches past it.
constexpr std::int64_t kScissorMargin = 2;

// Undoes what the toolpath pass changes of the GPU state, on every way out of it: the render
// target and viewport, the timer, scissor, blending and depth test.
class ToolpathPassState {
 public:
  ToolpathPassState() : saved_(saveRenderState()), viewport_(getViewport()) {}
  ToolpathPassState(const ToolpathPassState&) = delete;
  ToolpathPassState& operator=(const ToolpathPassState&) = delete;
  ~ToolpathPassState() {
    if (rendering_) endRenderTo(nullptr);
    if (timer_) stopGpuTimer(timer_);
    restoreRenderState(saved_);
    setViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  }
  void timing(const GpuTimer& timer) { timer_ = timer; }
  void rendering(bool on) { rendering_ = on; }
  void timerStopped() { timer_ = nullptr; }

 private:
  RenderState saved_;
  GpuRect viewport_;
  GpuTimer timer_;
  bool rendering_ = false;
};

// The target the lines are drawn into (multisampled, with depth), the kept picture it resolves
// into and the spare one a pan shifts the picture into.
void makeToolpathTargets(View2DPasses& passes, std::int64_t w, std::int64_t h) {
  const auto sized = [&](const GpuFramebuffer& t) { return t && t->width == w && t->height == h; };
  if (sized(passes.toolpathTarget) && sized(passes.toolpathResolve) && sized(passes.toolpathSpare))
    return;
  for (GpuFramebuffer* t : {&passes.toolpathTarget, &passes.toolpathResolve, &passes.toolpathSpare})
    if (*t) {
      freeGpuFramebuffer(*t);
      *t = nullptr;
    }
  passes.toolpaths.drawnBuild = -1;
  passes.toolpaths.pictureKey = 0;
  try {
    passes.toolpathTarget = newGpuFramebuffer(w, h, true, 4, tfRGBA8, false);
  } catch (const std::exception&) {
    // Without multisampling the lines are drawn into a plain target and copied.
    passes.toolpathTarget = newGpuFramebuffer(w, h, true, 1, tfRGBA8, false);
  }
  passes.toolpathResolve = newGpuFramebuffer(w, h, false, 1, tfRGBA8, false);
  passes.toolpathSpare = newGpuFramebuffer(w, h, false, 1, tfRGBA8, false);
}

// The toolpath and point the pointer's direction arrows are drawn at, when they are shown.
struct ToolpathArrowsAt {
  std::int64_t toolpath = -1;
  ToolpathPointHit hit;
};
ToolpathArrowsAt toolpathArrowsAt(AppState& app, const std::vector<std::size_t>& drawable,
                                  const Mat4& matrix) {
  const UiContext& ui = *app.ui;
  ToolpathArrowsAt best;
  if (!app.settings.showToolpathArrows || !hovering(ui, app.view.view2D.rect) || ui.popupId != 0 ||
      ui.buttonsHeld[kLeftButton])
    return best;
  const Vec3 pointer{app.pointer.viewPointer.x, app.pointer.viewPointer.y, 0};
  for (std::size_t i : drawable) {
    const ToolpathPointHit hit =
        nearestToolpathPoint(app, static_cast<std::int64_t>(i), pointer, matrix, false);
    if (hit.segment >= 0 && (best.toolpath < 0 || hit.distance < best.hit.distance)) {
      best.toolpath = static_cast<std::int64_t>(i);
      best.hit = hit;
    }
  }
  return best;
}

std::uint64_t hashWords(const std::vector<std::uint64_t>& words) {
  // 0 is kept for "none".
  return util::Hash64(reinterpret_cast<const char*>(words.data()),
                      words.size() * sizeof(std::uint64_t)) |
         1;
}

std::uint64_t bitsOf(double v) {
  std::uint64_t out = 0;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

// What the buffer holds: each drawn batch's place, storage, length and end vertices. A
// toolpath's lines change by a new batch, so its storage and length tell a change; the end
// vertices catch a batch refilled in place.
std::uint64_t linesKeyOf(const AppState& app, const std::vector<std::size_t>& drawable) {
  std::vector<std::uint64_t> words;
  words.reserve(drawable.size() * 8);
  const auto vertexWords = [&words](const LineVertex& v) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, &v, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char*>(&v) + sizeof a, sizeof b);
    words.push_back(a);
    words.push_back(b);
  };
  for (std::size_t i : drawable) {
    const LineBatchObject& batch = *app.command.toolpathLines[i];
    words.push_back(i);
    words.push_back(reinterpret_cast<std::uintptr_t>(&batch));
    words.push_back(reinterpret_cast<std::uintptr_t>(batch.vertices.data()));
    words.push_back(batch.vertices.size());
    vertexWords(batch.vertices.front());
    vertexWords(batch.vertices.back());
  }
  return hashWords(words);
}

// A segment drawn again later with the same end points in the same direction covers the same
// samples, which the later one wins: the earlier one shows nowhere and is left out. A toolpath's
// depth passes retrace its lines, so such segments are common. Marked by their place in the
// batches' order.
std::vector<bool> overdrawnSegments(const std::vector<LineBatch>& lines,
                                    const std::vector<std::size_t>& drawable,
                                    std::int64_t segments) {
  struct Entry {
    std::uint64_t hash = 0;
    std::int64_t order = 0;
    const LineVertex* a = nullptr;
  };
  const auto plane = [](const LineVertex* a, std::array<float, 4>& out) {
    out = {a[0].x, a[0].y, a[1].x, a[1].y};
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(segments));
  std::int64_t order = 0;
  std::array<float, 4> xy{};
  for (std::size_t i : drawable) {
    const std::vector<LineVertex>& v = lines[i]->vertices;
    for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
      plane(&v[k], xy);
      entries.push_back(
          {util::Hash64(reinterpret_cast<const char*>(xy.data()), sizeof xy), order++, &v[k]});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.order < b.order;
  });
  std::vector<bool> hidden(static_cast<std::size_t>(segments), false);
  std::array<float, 4> other{};
  for (std::size_t e = 0; e < entries.size(); ++e) {
    plane(entries[e].a, xy);
    for (std::size_t f = e + 1; f < entries.size() && entries[f].hash == entries[e].hash; ++f) {
      plane(entries[f].a, other);
      if (std::memcmp(xy.data(), other.data(), sizeof xy) == 0) {
        hidden[static_cast<std::size_t>(entries[e].order)] = true;
        break;
      }
    }
  }
  return hidden;
}

// Every drawn batch's segments in one buffer, sorted by the cell of their midpoint. A segment's
// z is its place k of n in the batches' order, -1 + 2 (k + 1) / (n + 1): under the pass's depth
// range the later segment is the nearer, so a later one wins a pixel over an earlier one
// whichever cell is drawn first, as in drawing the batches one after the other. Past about 2^23
// segments neighbours share a depth, and the later drawn of the two wins.
void buildLines(AppState& app, ToolpathPicture& picture, const std::vector<std::size_t>& drawable) {
  const auto& lines = app.command.toolpathLines;
  std::int64_t segments = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (std::size_t i : drawable) {
    const std::vector<LineVertex>& v = lines[i]->vertices;
    segments += static_cast<std::int64_t>(v.size() / 2);
    for (std::size_t k = 0; k + 1 < v.size(); k += 2)
      for (const LineVertex* p : {&v[k], &v[k + 1]}) {
        if (!any) {
          x0 = x1 = p->x;
          y0 = y1 = p->y;
          any = true;
        }
        x0 = std::min(x0, p->x), x1 = std::max(x1, p->x);
        y0 = std::min(y0, p->y), y1 = std::max(y1, p->y);
      }
  }
  const float sx = kCellGrid / std::max(x1 - x0, 1e-6f), sy = kCellGrid / std::max(y1 - y0, 1e-6f);
  const auto cellOf = [&](const LineVertex& a, const LineVertex& b) {
    const float mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    const int cx = std::clamp(static_cast<int>((mx - x0) * sx), 0, kCellGrid - 1);
    const int cy = std::clamp(static_cast<int>((my - y0) * sy), 0, kCellGrid - 1);
    return static_cast<std::size_t>(cy * kCellGrid + cx);
  };
  const std::vector<bool> hidden = overdrawnSegments(lines, drawable, segments);
  std::vector<std::int64_t> start(kCellGrid * kCellGrid + 1, 0);
  std::int64_t order = 0, kept = 0;
  for (std::size_t i : drawable) {
    const std::vector<LineVertex>& v = lines[i]->vertices;
    for (std::size_t k = 0; k + 1 < v.size(); k += 2)
      if (!hidden[static_cast<std::size_t>(order++)]) {
        ++start[cellOf(v[k], v[k + 1]) + 1];
        ++kept;
      }
  }
  for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  std::vector<std::int64_t> at(start.begin(), start.end() - 1);
  std::vector<ToolpathCell> cells(kCellGrid * kCellGrid);
  for (ToolpathCell& cell : cells) cell.box = emptyRect();
  std::vector<LineVertex> sorted(static_cast<std::size_t>(kept) * 2);
  const double step = 2.0 / static_cast<double>(segments + 1);
  order = 0;
  for (std::size_t i : drawable) {
    const std::vector<LineVertex>& v = lines[i]->vertices;
    for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
      if (hidden[static_cast<std::size_t>(order++)]) continue;
      const std::size_t c = cellOf(v[k], v[k + 1]);
      const auto z = static_cast<float>(-1 + step * static_cast<double>(order));
      LineVertex* out = &sorted[static_cast<std::size_t>(at[c]++) * 2];
      out[0] = {v[k].x, v[k].y, z, v[k].colour};
      out[1] = {v[k + 1].x, v[k + 1].y, z, v[k + 1].colour};
      Rect& box = cells[c].box;
      box.minX = std::min({box.minX, double{v[k].x}, double{v[k + 1].x}});
      box.maxX = std::max({box.maxX, double{v[k].x}, double{v[k + 1].x}});
      box.minY = std::min({box.minY, double{v[k].y}, double{v[k + 1].y}});
      box.maxY = std::max({box.maxY, double{v[k].y}, double{v[k + 1].y}});
    }
  }
  picture.cells.clear();
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (start[c + 1] == start[c]) continue;
    cells[c].first = start[c] * 2;
    cells[c].count = (start[c + 1] - start[c]) * 2;
    picture.cells.push_back(cells[c]);
  }
  if (!picture.mesh) {
    const VertexAttrib layout[] = {vertexAttrib(0, vakFloat, 3, 0),
                                   vertexAttrib(1, vakUnorm8, 4, 12)};
    picture.mesh = newGpuMesh(sizeof(LineVertex), layout, 0, {}, false);
  }
  const std::int64_t bytes =
      checkedByteCount(static_cast<std::int64_t>(sorted.size()), sizeof(LineVertex));
  if (!sorted.empty())
    setMeshVertices(picture.mesh, std::as_bytes(std::span(sorted)), bytes, buStatic);
  picture.vertices = static_cast<std::int64_t>(sorted.size());
  ++picture.builds;
}

// The view's projection with depth -1 to 1 for the buffer's order depths.
Mat4 orderProjection(const View2D& view) {
  const double halfW = view.rect.w / (2 * view.zoom), halfH = view.rect.h / (2 * view.zoom);
  return orthoProjection(view.center.x - halfW, view.center.x + halfW, view.center.y - halfH,
                         view.center.y + halfH, -1, 1);
}

void useLineProgram(Renderer3DObject& renderer, const Mat4& matrix) {
  const GpuShader& p = renderer.lineProgram;
  useShader(p);
  setUniformMat4(p, "uVP", matrix);
  setUniformFloat(p, "uDepthBias", 0);
  setUniformInt(p, "uClipBelow", 0);
  setUniformFloat(p, "uClipZ", 0);
  setLineWidth(1);
  setBlendEnabled(false);
  setDepthTest(true);
  setDepthWrite(true);
  setDepthFunc(dfLessEqual);
}

// Draws the cells that meet the target's pixel box (x0, y0)-(x1, y1) (rows from the top),
// neighbouring cells in buffer order as one run.
void drawCells(const AppState& app, const ToolpathPicture& picture, double x0, double y0, double x1,
               double y1) {
  const View2D& view = app.view.view2D;
  const double margin = kLineReach / std::max(view.zoom, 1e-12);
  const Vec2 a = screenToWorld2D(view, {view.rect.x + x0, view.rect.y + y1});
  const Vec2 b = screenToWorld2D(view, {view.rect.x + x1, view.rect.y + y0});
  const Rect seen{a.x - margin, a.y - margin, b.x + margin, b.y + margin};
  std::int64_t runFirst = 0, runCount = 0;
  const auto flush = [&] {
    if (runCount > 0) drawMesh(picture.mesh, pkLines, runFirst, runCount);
    runCount = 0;
  };
  for (const ToolpathCell& cell : picture.cells) {
    if (cell.box.maxX < seen.minX || cell.box.minX > seen.maxX || cell.box.maxY < seen.minY ||
        cell.box.minY > seen.maxY)
      continue;
    if (runCount > 0 && runFirst + runCount != cell.first) flush();
    if (runCount == 0) runFirst = cell.first;
    runCount += cell.count;
  }
  flush();
}

// Where the world origin falls in the view's pixels, from its top left.
Vec2 originOffset(const View2D& view) {
  const Vec2 screen = worldToScreen2D(view, {0, 0});
  return {screen.x - view.rect.x, screen.y - view.rect.y};
}

// The whole-pixel shift from the picture's content to the view, when the view has only panned
// since (same build and zoom, within 0.001 px of whole pixels, less than half the picture).
bool wholePixelShift(const ToolpathPicture& picture, Vec2 offset, double zoom, std::int64_t w,
                     std::int64_t h, std::int64_t& dx, std::int64_t& dy) {
  if (picture.drawnBuild != picture.builds || picture.drawnZoom != zoom) return false;
  const double sx = offset.x - picture.drawnOffset.x, sy = offset.y - picture.drawnOffset.y;
  if (!(std::abs(sx - std::round(sx)) < 1e-3 && std::abs(sy - std::round(sy)) < 1e-3)) return false;
  dx = std::llround(sx);
  dy = std::llround(sy);
  return std::abs(dx) < w / 2 && std::abs(dy) < h / 2;
}

// A rectangle of the targets in pixels from the top left.
struct Strip {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Copies the kept picture shifted by (dx, dy) px (y down) into the spare one, draws the cells
// that meet the strips it uncovers into the line target under a scissor, resolves that into the
// old picture, copies the strips from there and swaps the two pictures.
void shiftPicture(AppState& app, View2DPasses& passes, const Mat4& matrix, std::int64_t dx,
                  std::int64_t dy) {
  ToolpathPicture& picture = passes.toolpaths;
  const std::int64_t w = passes.toolpathResolve->width, h = passes.toolpathResolve->height;
  const bool multisampled = passes.toolpathTarget->samples > 1;
  // Rows of the targets count from the bottom: a shift down the screen is one down the rows.
  blitFramebuffer(passes.toolpathResolve, passes.toolpathSpare, std::max<std::int64_t>(0, -dx),
                  std::max<std::int64_t>(0, dy), w - std::abs(dx), h - std::abs(dy),
                  std::max<std::int64_t>(0, dx), std::max<std::int64_t>(0, -dy), true, false, false,
                  false);
  // The uncovered columns over the full height, then the uncovered rows between them.
  std::vector<Strip> strips;
  if (dx > 0) strips.push_back({0, 0, dx, h});
  if (dx < 0) strips.push_back({w + dx, 0, w, h});
  const std::int64_t cx0 = std::max<std::int64_t>(0, dx), cx1 = w + std::min<std::int64_t>(0, dx);
  if (dy > 0) strips.push_back({cx0, 0, cx1, dy});
  if (dy < 0) strips.push_back({cx0, h + dy, cx1, h});
  {
    ToolpathPassState state;
    setScissorEnabled(false);
    renderTo(passes.toolpathTarget, ClearOp{true, true, 0, 0, 0, 0});
    state.rendering(true);
    useLineProgram(*app.renderer3d, matrix);
    // The scissor reaches a few pixels past each strip, which is copied exactly: on the software
    // rasterizer multisampled lines miss samples of the pixels along a scissor's right and top
    // edges.
    setScissorEnabled(true);
    for (const Strip& s : strips) {
      setScissor(s.x0 - kScissorMargin, h - s.y1 - kScissorMargin, s.x1 - s.x0 + 2 * kScissorMargin,
                 s.y1 - s.y0 + 2 * kScissorMargin);
      drawCells(app, picture, static_cast<double>(s.x0), static_cast<double>(s.y0),
                static_cast<double>(s.x1), static_cast<double>(s.y1));
    }
    setScissorEnabled(false);
    state.rendering(false);
    endRenderTo(multisampled ? passes.toolpathResolve : nullptr);
  }
  const GpuFramebuffer& drawn = multisampled ? passes.toolpathResolve : passes.toolpathTarget;
  for (const Strip& s : strips)
    blitFramebuffer(drawn, passes.toolpathSpare, s.x0, h - s.y1, s.x1 - s.x0, s.y1 - s.y0, s.x0,
                    h - s.y1, true, false, false, false);
  std::swap(passes.toolpathResolve, passes.toolpathSpare);
  picture.drawnOffset = {picture.drawnOffset.x + static_cast<double>(dx),
                         picture.drawnOffset.y + static_cast<double>(dy)};
}

// Draws every cell, and the arrows when they are shown, into the kept picture.
void renderWhole(AppState& app, View2DPasses& passes, const Mat4& matrix,
                 const ToolpathArrowsAt& arrows, const Mat4& arrowMatrix) {
  const bool multisampled = passes.toolpathTarget->samples > 1;
  {
    ToolpathPassState state;
    setScissorEnabled(false);
    renderTo(passes.toolpathTarget, ClearOp{true, true, 0, 0, 0, 0});
    state.rendering(true);
    useLineProgram(*app.renderer3d, matrix);
    if (passes.toolpaths.vertices > 0)
      drawMesh(passes.toolpaths.mesh, pkLines, 0, passes.toolpaths.vertices);
    setDepthTest(false);
    if (arrows.toolpath >= 0) drawToolpathArrows(app, arrows.toolpath, arrows.hit, arrowMatrix);
    state.rendering(false);
    endRenderTo(multisampled ? passes.toolpathResolve : nullptr);
  }
  if (!multisampled)
    blitFramebuffer(passes.toolpathTarget, passes.toolpathResolve, 0, 0,
                    passes.toolpathResolve->width, passes.toolpathResolve->height, 0, 0, true,
                    false, false, false);
}

// Every line drawn from the toolpaths' own batches, one after the other.
void renderEveryLine(AppState& app, View2DPasses& passes, const std::vector<std::size_t>& drawable,
                     const ToolpathArrowsAt& arrows, const Mat4& arrowMatrix) {
  const bool multisampled = passes.toolpathTarget->samples > 1;
  {
    ToolpathPassState state;
    setScissorEnabled(false);
    setBlendEnabled(false);
    setDepthTest(false);
    renderTo(passes.toolpathTarget, ClearOp{true, true, 0, 0, 0, 0});
    state.rendering(true);
    for (std::size_t i : drawable)
      drawLineBatch(*app.renderer3d, *app.command.toolpathLines[i], arrowMatrix, false, 1, false, 0,
                    0, LineSurfaces{});
    if (arrows.toolpath >= 0) drawToolpathArrows(app, arrows.toolpath, arrows.hit, arrowMatrix);
    state.rendering(false);
    endRenderTo(multisampled ? passes.toolpathResolve : nullptr);
  }
  if (!multisampled)
    blitFramebuffer(passes.toolpathTarget, passes.toolpathResolve, 0, 0,
                    passes.toolpathResolve->width, passes.toolpathResolve->height, 0, 0, true,
                    false, false, false);
}

// What the kept picture shows: the buffer's build, the view's transform, the targets and the
// renderer drawing into them.
std::uint64_t pictureKeyOf(const AppState& app, const View2DPasses& passes) {
  const View2D& view = app.view.view2D;
  std::vector<std::uint64_t> words;
  for (double v : {view.center.x, view.center.y, view.zoom, view.rect.w, view.rect.h})
    words.push_back(bitsOf(v));
  words.push_back(static_cast<std::uint64_t>(passes.toolpaths.builds));
  for (const void* p : {static_cast<const void*>(passes.toolpathTarget.get()),
                        static_cast<const void*>(passes.toolpathResolve.get()),
                        static_cast<const void*>(passes.toolpathSpare.get()),
                        static_cast<const void*>(app.renderer3d.get())})
    words.push_back(reinterpret_cast<std::uintptr_t>(p));
  return hashWords(words);
}

// The kept picture laid over the view as the view's transform now places its content.
void drawScaledPicture(AppState& app, const View2DPasses& passes, Vec2 offset) {
  const ToolpathPicture& picture = passes.toolpaths;
  const View2D& view = app.view.view2D;
  const double s = view.zoom / picture.drawnZoom;
  const double w = static_cast<double>(passes.toolpathResolve->width);
  const double h = static_cast<double>(passes.toolpathResolve->height);
  const UiRect rect{view.rect.x + offset.x - picture.drawnOffset.x * s,
                    view.rect.y + offset.y - picture.drawnOffset.y * s, w * s, h * s};
  drawTexture(*app.renderer, framebufferTexture(passes.toolpathResolve), rect, whiteColor, 0, 1, 1,
              0);
}

}  // namespace

void drawToolpaths2D(AppState& app) {
  View2DPasses& passes = view2DPasses(app);
  ToolpathPicture& picture = passes.toolpaths;
  app.frameValues.toolpathSegments2D = 0;
  if (!app.doc) return;
  if (app.command.toolpathDrawingsStale) refreshToolpathLines(app);
  const Document& doc = *app.doc;
  const auto& lines = app.command.toolpathLines;
  std::vector<std::size_t> drawable;
  std::int64_t segments = 0;
  for (std::size_t i = 0; i < doc.toolpaths.size() && i < lines.size(); ++i) {
    const Toolpath* tp = doc.toolpaths[i].get();
    const LineBatchObject* batch = lines[i].get();
    if (!tp || !batch || !tp->visible || batch->vertices.size() < 2) continue;
    if (tp->sheet != doc.activeSheet) continue;
    if (doc.job.doubleSided && tp->side != doc.activeSide) continue;
    drawable.push_back(i);
    segments += static_cast<std::int64_t>(batch->vertices.size() / 2);
  }
  app.frameValues.toolpathSegments2D = segments;
  if (drawable.empty()) return;

  const View2D& view = app.view.view2D;
  const std::int64_t w = std::max<std::int64_t>(8, std::llround(view.rect.w));
  const std::int64_t h = std::max<std::int64_t>(8, std::llround(view.rect.h));
  // The lines are drawn with the 3D renderer, which the 3D view may not have made yet.
  ensureRenderer3D(app, static_cast<double>(w), static_cast<double>(h));
  makeToolpathTargets(passes, w, h);
  if (!passes.toolpathTimer) passes.toolpathTimer = newGpuTimer();

  const double halfW = view.rect.w / (2 * view.zoom), halfH = view.rect.h / (2 * view.zoom);
  const Mat4 arrowMatrix =
      orthoProjection(view.center.x - halfW, view.center.x + halfW, view.center.y - halfH,
                      view.center.y + halfH, -100000, 100000);
  const ToolpathArrowsAt arrows = toolpathArrowsAt(app, drawable, arrowMatrix);
  const double lastZoom = picture.lastZoom;
  picture.lastZoom = view.zoom;

  if (picture.off) {
    renderEveryLine(app, passes, drawable, arrows, arrowMatrix);
    picture.drawnBuild = -1;
    picture.pictureKey = 0;
    drawTexture(*app.renderer, framebufferTexture(passes.toolpathResolve), view.rect, whiteColor, 0,
                1, 1, 0);
    return;
  }
  const std::uint64_t linesKey = linesKeyOf(app, drawable);
  if (linesKey != picture.linesKey) {
    picture.linesKey = 0;
    buildLines(app, picture, drawable);
    picture.linesKey = linesKey;
  }
  // A still frame lays the kept picture over the view; arrows, on it or wanted, redraw it,
  // unless the picture shows the same arrows already (the pointer rests on a toolpath).
  const std::uint64_t key = pictureKeyOf(app, passes);
  const std::uint64_t withArrows =
      arrows.toolpath < 0
          ? 0
          : hashWords({key, static_cast<std::uint64_t>(arrows.toolpath),
                       static_cast<std::uint64_t>(arrows.hit.segment), bitsOf(arrows.hit.t)});
  if ((key == picture.pictureKey && arrows.toolpath < 0) ||
      (withArrows != 0 && withArrows == picture.arrowsKey)) {
    drawTexture(*app.renderer, framebufferTexture(passes.toolpathResolve), view.rect, whiteColor, 0,
                1, 1, 0);
    return;
  }
  picture.pictureKey = 0;
  picture.arrowsKey = 0;
  const Vec2 offset = originOffset(view);
  // In the frame a wheel step changed the zoom in, the kept picture is shown scaled; the next
  // frame, with the zoom at rest, draws the exact one.
  if (arrows.toolpath < 0 && picture.drawnBuild == picture.builds && view.zoom != lastZoom &&
      view.zoom != picture.drawnZoom && picture.drawnZoom > 0) {
    drawScaledPicture(app, passes, offset);
    ++picture.scaled;
    app.ui->needsFrame = true;
    return;
  }

  const Mat4 matrix = orderProjection(view);
  ++picture.renders;
  ToolpathPassState state;
  startGpuTimer(passes.toolpathTimer, 0);
  state.timing(passes.toolpathTimer);
  std::int64_t dx = 0, dy = 0;
  if (arrows.toolpath < 0 && wholePixelShift(picture, offset, view.zoom, w, h, dx, dy)) {
    shiftPicture(app, passes, matrix, dx, dy);
    ++picture.shifts;
  } else {
    picture.drawnBuild = -1;
    renderWhole(app, passes, matrix, arrows, arrowMatrix);
    picture.drawnOffset = offset;
    picture.drawnZoom = view.zoom;
  }
  stopGpuTimer(passes.toolpathTimer);
  state.timerStopped();
  app.frameValues.toolpathGpuMs2D = passes.toolpathTimer->lastMs;
  drawTexture(*app.renderer, framebufferTexture(passes.toolpathResolve), view.rect, whiteColor, 0,
              1, 1, 0);
  if (arrows.toolpath >= 0) {
    picture.arrowsKey = withArrows;
    return;
  }
  picture.drawnBuild = picture.builds;
  // Taken again: a shift swapped the targets, which the key holds.
  picture.pictureKey = pictureKeyOf(app, passes);
}

void releaseToolpathPicture(ToolpathPicture& picture) {
  if (picture.mesh) freeGpuMesh(picture.mesh);
  const std::int64_t builds = picture.builds, renders = picture.renders, shifts = picture.shifts,
                     scaled = picture.scaled;
  const bool off = picture.off;
  picture = ToolpathPicture{};
  picture.builds = builds;
  picture.renders = renders;
  picture.shifts = shifts;
  picture.scaled = scaled;
  picture.off = off;
}

}  // namespace torlen
