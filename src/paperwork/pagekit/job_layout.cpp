/*
 * Draws a plan of one sheet side onto a page: stock, 3D model pictures, vectors, toolpaths and a
 * caption. drawJobLayout reserves room on the page and calls drawJobLayoutAt, which first gathers
 * the bounds of everything to be fitted, then derives a LayoutMap from them and paints through it
 * from back to front. toolpathPlanLines turns a toolpath into polylines, thinned for long
 * programs, while area toolpaths are reduced to a rectangle. Model pictures are kept in
 * app.sheetPictures between calls.
 */
#include "paperwork/pagekit/job_layout.h"

#include <algorithm>
#include <cmath>

#include "document/document.h"
#include "document/object_query.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "document/units.h"
#include "geometry/path/flatten.h"
#include "state/app_state.h"
#include "toolpaths/toolpath_bounds.h"
#include "toolpaths/toolpath_moves.h"
#include "views/view2d/pictures.h"

namespace torlen {
namespace {

constexpr PageColor kOutlineGrey{0.72, 0.75, 0.79};
constexpr PageColor kStockFill{0.97, 0.95, 0.90};
constexpr PageColor kStockOutline{0.12, 0.13, 0.15};
constexpr PageColor kVectorGrey{0.35, 0.38, 0.42};
constexpr PageColor kCaptionGrey{0.42, 0.45, 0.50};
constexpr PageColor kDatumX{0.85, 0.15, 0.15};
constexpr PageColor kDatumY{0.15, 0.65, 0.25};
// Toolpaths of this many chords or more are thinned, towards kThinPoints points.
constexpr std::size_t kThinFrom = 40000;
constexpr std::size_t kThinPoints = 20000;

// Job coordinates (Y up) onto the page (Y down).
struct LayoutMap {
  Rect bounds;
  double scale = 1;
  double offsetX = 0, offsetY = 0;

  Vec2 operator()(double x, double y) const {
    // Y is measured down from the top of the bounds. With maxY 100, scale 0.5 and offsetY 10, job
    // Y 100 lands at 10 and job Y 0 at 60.
    return {(x - bounds.minX) * scale + offsetX, (bounds.maxY - y) * scale + offsetY};
  }
};

// The comparisons are negated so that a NaN edge also counts as empty. A rectangle of zero width
// does not.
bool rectEmpty(const Rect& r) { return !(r.minX <= r.maxX) || !(r.minY <= r.maxY); }

void addRect(Rect& to, const Rect& r) {
  to.minX = std::min(to.minX, r.minX);
  to.minY = std::min(to.minY, r.minY);
  to.maxX = std::max(to.maxX, r.maxX);
  to.maxY = std::max(to.maxY, r.maxY);
}

// Only a layer that is found and switched off hides its content; a document without layers or an
// unknown id shows it.
bool layerShown(const Document& doc, std::int64_t layer) {
  if (doc.layers.empty()) return true;
  const LayerPtr l = layerById(doc, layer);
  return !l || l->visible;
}

// A component's 1-based sheet, with 0 or one past the sheets standing for the active sheet.
std::int64_t componentSheet(const Document& doc, const Component& c) {
  // The result is 0-based. With 3 sheets, 2 gives index 1, while 0 and 4 give the active sheet.
  const auto count = static_cast<std::int64_t>(doc.sheetNames.size());
  if (c.sheet <= 0 || c.sheet > count) return doc.activeSheet;
  return c.sheet - 1;
}

void drawMapped(PageCursor& cursor, const LayoutMap& map, const Polyline& points, double width,
                PageColor color, bool closed) {
  if (points.size() < 2) return;
  std::vector<Vec2> page;
  page.reserve(points.size());
  for (Vec2 p : points) page.push_back(map(p.x, p.y));
  drawPagePath(*cursor.doc, cursor.page, page, width, color, closed, false);
}

std::string jobSummary(const JobSetup& job, std::size_t components) {
  std::string text = formatLength(job, job.width, 1) + " x " + formatLength(job, job.height, 1) +
                     " x " + formatLength(job, job.thickness, 1);
  text += "   datum: " + std::string(originName(job.origin));
  text += "   Z zero: " + std::string(zZeroName(job.zZero));
  if (components > 0) text += "   3D models: " + std::to_string(components);
  return text;
}

// Draws the outlines of the visible objects on this sheet, leaving out bitmaps. The side only
// matters in a double-sided job.
void drawVectors(const AppState& app, PageCursor& cursor, const LayoutMap& map, SheetSide ss) {
  const Document& doc = *app.doc;
  for (const DocObjectPtr& object : doc.objects) {
    if (!object || object->kind == okBitmap || object->sheet != ss.sheet) continue;
    if (doc.job.doubleSided && object->side != ss.side) continue;
    if (!layerShown(doc, object->layer)) continue;
    for (const Path& path : objectPaths(*object))
      drawMapped(cursor, map, flattenPath(path, 0.1), 0.15, kVectorGrey, path.closed);
  }
}

void drawAreaToolpath(PageCursor& cursor, const LayoutMap& map, const Toolpath& tp) {
  const Box3 box = toolpathCutBounds(tp);
  if (!(box.minX <= box.maxX)) return;
  // Top left and bottom right on the page: the largest job Y comes first because the map flips Y.
  const Vec2 a = map(box.minX, box.maxY), b = map(box.maxX, box.minY);
  const PageColor color = toolpathColor(tp);
  PageDoc& doc = *cursor.doc;
  drawPageLine(doc, cursor.page, a.x, a.y, b.x, a.y, 0.3, color, 1);
  drawPageLine(doc, cursor.page, b.x, a.y, b.x, b.y, 0.3, color, 1);
  drawPageLine(doc, cursor.page, b.x, b.y, a.x, b.y, 0.3, color, 1);
  drawPageLine(doc, cursor.page, a.x, b.y, a.x, a.y, 0.3, color, 1);
}

}  // namespace

// Kinds that drawJobLayoutAt shows as a rectangle around their cut instead of line by line. The
// match is on the exact text of opKind.
bool isAreaToolpathKind(std::string_view kind) {
  return kind == "Texture" || kind == "3D Roughing" || kind == "3D Finishing" ||
         kind == "Laser Picture";
}

PageColor toolpathColor(const Toolpath& tp) {
  return {static_cast<double>(tp.color[0]), static_cast<double>(tp.color[1]),
          static_cast<double>(tp.color[2])};
}

// Plan view of the cutting moves, with arcs split into chords. Each rapid ends the current
// polyline, so rapids themselves are not drawn. Long toolpaths keep only every step-th end point,
// plus the last one of each run.
std::vector<Polyline> toolpathPlanLines(const Toolpath& tp) {
  constexpr double kChord = 0.05;
  // The number of chords: the moves themselves unless arcs are split.
  std::size_t n = tp.moves.size();
  if (std::any_of(tp.moves.begin(), tp.moves.end(),
                  [](const Move& m) { return m.kind == mkArcCW || m.kind == mkArcCCW; })) {
    // One arc can yield many chords, so they are counted in a pass of their own before the
    // thinning step is chosen.
    n = 0;
    LinearizedMoveCursor counter(tp, kChord);
    for (IndexedMove m; counter.next(m);) ++n;
  }
  // 39999 chords give step 1 and keep everything; 40000 give 2 and 100000 give 5, each about 20000
  // points.
  const std::size_t step = n < kThinFrom ? 1 : n / kThinPoints;
  std::vector<Polyline> out;
  Polyline line;
  // Starts at the home position, so a toolpath that opens with a cutting move is drawn from there.
  Vec2 previous{tp.homeX, tp.homeY};
  // A cutting move's end point that thinning passed over; the run's last one is always drawn,
  // so that a short run between rapids is never lost.
  bool pending = false;
  const auto endRun = [&] {
    if (pending) line.push_back(previous);
    pending = false;
    // A run needs two points to be a line. The clear below makes the moved-from vector usable for
    // the next run.
    if (line.size() > 1) out.push_back(std::move(line));
    line.clear();
  };
  LinearizedMoveCursor cursor(tp, kChord);
  std::size_t i = 0;
  for (IndexedMove im; cursor.next(im); ++i) {
    const Move& m = im.move;
    const Vec2 end{m.x, m.y};
    if (m.kind == mkRapid) {
      endRun();
    } else {
      if (line.empty()) line.push_back(previous);
      // i counts rapids too and runs over the whole toolpath. With step 5, a run covering i = 11
      // to 13 hits no multiple of 5; endRun then adds the end of 13, leaving one straight line.
      pending = i % step != 0;
      if (!pending) line.push_back(end);
    }
    previous = end;
  }
  endRun();
  return out;
}

// The active side uses app.relief. The other side of a double-sided job uses its stored relief, or
// app.relief if none is stored.
ReliefRef sideRelief(const AppState& app, std::int64_t side) {
  if (app.doc && app.doc->job.doubleSided && side != app.doc->activeSide) {
    const std::size_t k = side != 0 ? 1 : 0;
    if (app.sideReliefs[k]) return app.sideReliefs[k];
  }
  return app.relief;
}

// Components to show on this sheet side: visible, with a height field, on the right sheet and on a
// shown layer. Without a relief the list is empty, so a non-empty one tells the caller that the
// relief exists.
std::vector<ComponentRef> sheetSideComponents(const AppState& app, SheetSide ss) {
  std::vector<ComponentRef> out;
  const ReliefRef relief = sideRelief(app, ss.side);
  if (!relief || !app.doc) return out;
  for (const ComponentRef& c : relief->components) {
    if (!c || !c->visible || !c->field) continue;
    if (componentSheet(*app.doc, *c) != ss.sheet) continue;
    if (!layerShown(*app.doc, c->layerId)) continue;
    out.push_back(c);
  }
  return out;
}

// Converts cells to job coordinates. With ox 0, a cell of 0.5, cellX 20 and a field 100 wide, X
// runs from 10 to 60.
Rect componentFootprint(const Relief& relief, const Component& c) {
  if (!c.field || c.field->w <= 0 || c.field->h <= 0) return {};
  const double x = relief.ox + c.cellX * relief.cell, y = relief.oy + c.cellY * relief.cell;
  return {x, y, x + c.field->w * relief.cell, y + c.field->h * relief.cell};
}

// The cache holds one entry per component id, and its key tells whether the picture is still
// current; a changed key replaces the entry. Null means there is no key or no four-channel image.
PageImage componentPicture(AppState& app, const Component& c) {
  const std::string key = componentPictureKey(c);
  if (key.empty()) return nullptr;
  const auto found = app.sheetPictures.find(c.id);
  if (found != app.sheetPictures.end() && found->second.key == key) return found->second.image;
  const ImagePtr image = componentPictureImage(app, c, kSheetPictureSize);
  if (!image || image->channels != 4) return nullptr;
  PageImage page = newPageImage(image->width, image->height, image->pixels);
  app.sheetPictures[c.id] = {key, page};
  return page;
}

void drawJobLayoutAt(AppState& app, PageCursor& cursor, SheetSide ss,
                     std::span<const ToolpathPtr> toolpaths, double boxX, double boxY, double boxW,
                     double boxH, bool drawToolpaths, std::string_view caption) {
  if (!app.doc) return;
  const JobSetup job = sheetJobSetup(*app.doc, ss.sheet);
  const ReliefRef relief = sideRelief(app, ss.side);
  const std::vector<ComponentRef> components = sheetSideComponents(app, ss);

  Rect bounds = stockRect(job);
  // Cuts and models may reach past the stock, so they widen the bounds before the scale is fixed;
  // otherwise they would run out of the box.
  if (drawToolpaths) {
    for (const ToolpathPtr& tp : toolpaths) {
      const Box3 box = toolpathCutBounds(*tp);
      if (box.minX <= box.maxX) addRect(bounds, {box.minX, box.minY, box.maxX, box.maxY});
    }
  }
  for (const ComponentRef& c : components) {
    const Rect r = componentFootprint(*relief, *c);
    if (!rectEmpty(r)) addRect(bounds, r);
  }
  const double bw = bounds.maxX - bounds.minX, bh = bounds.maxY - bounds.minY;
  // Bounds without area would divide by zero in the scale below, so nothing is drawn, not even the
  // frame.
  if (!(bw > 0) || !(bh > 0)) return;

  PageDoc& doc = *cursor.doc;
  drawPageRect(doc, cursor.page, boxX, boxY, boxW, boxH, false, kOutlineGrey, 0.25);
  const double ph = boxH - kLayoutCaptionBand;
  LayoutMap map;
  map.bounds = bounds;
  // The tighter direction sets the scale, with 5 left free on each side. For bounds of 600 by 400
  // in a box 190 wide with ph 100, it is min(90 / 400, 180 / 600) = 0.225; the plan is 135 by 90
  // and starts 27.5 from the left and 5 from the top.
  map.scale = std::min((ph - 10) / bh, (boxW - 10) / bw);
  map.offsetX = boxX + (boxW - bw * map.scale) / 2;
  map.offsetY = boxY + (ph - bh * map.scale) / 2;

  const Rect stock = stockRect(job);
  const Vec2 s0 = map(stock.minX, stock.maxY), s1 = map(stock.maxX, stock.minY);
  drawPageRect(doc, cursor.page, s0.x, s0.y, s1.x - s0.x, s1.y - s0.y, true, kStockFill, 0);
  drawPageRect(doc, cursor.page, s0.x, s0.y, s1.x - s0.x, s1.y - s0.y, false, kStockOutline, 0.3);

  for (const ComponentRef& c : components) {
    const Rect r = componentFootprint(*relief, *c);
    if (rectEmpty(r)) continue;
    // A model without a picture is skipped here, though its footprint has already counted in the
    // bounds.
    if (const PageImage picture = componentPicture(app, *c)) {
      const Vec2 a = map(r.minX, r.maxY), b = map(r.maxX, r.minY);
      drawPageImage(doc, cursor.page, picture, a.x, a.y, b.x - a.x, b.y - a.y);
    }
  }
  drawVectors(app, cursor, map, ss);

  if (drawToolpaths) {
    for (const ToolpathPtr& tp : toolpaths) {
      if (isAreaToolpathKind(tp->opKind)) {
        drawAreaToolpath(cursor, map, *tp);
        continue;
      }
      for (const Polyline& line : toolpathPlanLines(*tp))
        drawMapped(cursor, map, line, 0.12, toolpathColor(*tp), false);
    }
    // Marks the job's zero point with a cross reaching 3 page units each way, drawn last so that
    // it lies over the toolpaths.
    const Vec2 d = map(0, 0);
    drawPageLine(doc, cursor.page, d.x - 3, d.y, d.x + 3, d.y, 0.3, kDatumX, 0);
    drawPageLine(doc, cursor.page, d.x, d.y - 3, d.x, d.y + 3, 0.3, kDatumY, 0);
  }

  drawPageLine(doc, cursor.page, boxX, boxY + ph, boxX + boxW, boxY + ph, 0.15, kOutlineGrey, 0);
  // An empty caption means the job summary; a given one is fitted to the box width less 2.5 at
  // either end.
  const std::string text = caption.empty() ? jobSummary(job, components.size())
                                           : fitPageText(doc, caption, boxW - 5, 7.5, 0);
  drawPageText(doc, cursor.page, boxX + 2.5, boxY + ph + 5, text, 7.5, 0, kCaptionGrey);
}

void drawJobLayout(AppState& app, PageCursor& cursor, SheetSide ss,
                   std::span<const ToolpathPtr> toolpaths, double height) {
  // The page break has to come before cursor.y is read below, because a new page moves the cursor.
  // The test uses the same height plus 4 that is added afterwards.
  if (sheetBlockNeedsPage(cursor, cursor.y + height + 4)) newSheetPage(app, cursor);
  drawJobLayoutAt(app, cursor, ss, toolpaths, kSheetMargin, cursor.y,
                  cursor.pageWidth - 2 * kSheetMargin, height, true, "");
  cursor.y += height + 4;
}

}  // namespace torlen
