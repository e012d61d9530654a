/*
 * Turns the shown objects' paths into coloured line segments for the 3D views and rebuilds them
 * only when their inputs change. refreshVectorOverlay picks the batch and stored key of the view,
 * compares a new key with the old one and calls buildVectorOverlay if needed. The key and the
 * builder walk the same list from shownObjects. An input newly read by the builder must therefore
 * also reach the key, or the overlay can go stale.
 */
#include "views/view3d/design_overlays.h"

#include <farmhash.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "document/change_counters.h"
#include "document/document.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "geometry/path/flatten.h"
#include "geometry/polygon/hatch.h"
#include "simulation/scene/batches.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "ui/core/context.h"

namespace torlen {
namespace {

// Red sits in the lowest byte and alpha, fixed at 255, in the highest: 224, 48, 154 packs to
// 0xFF9A30E0.
constexpr std::uint32_t rgba8(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return r | g << 8 | b << 16 | 0xFFu << 24;
}
constexpr std::uint32_t kSelected = rgba8(224, 48, 154);
constexpr std::uint32_t kAvoidOverlay = rgba8(224, 30, 30);

// Channels are cut, not rounded, so 0.5 becomes 127. A value that is not finite becomes 0 before
// the cast.
std::uint32_t byteColour(double r, double g, double b) {
  auto byte = [](double v) {
    return static_cast<std::uint32_t>(
        std::trunc((std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0) * 255));
  };
  return rgba8(byte(r), byte(g), byte(b));
}

bool isAvoidObject(const DocObject& o) { return hasAvoid(o); }

// The objects the overlay shows: no bitmaps, on the active sheet (and side of a two-sided job),
// on a visible layer or none.
std::vector<const DocObject*> shownObjects(const Document& doc) {
  // The pointers are borrowed from the document, so the list must not outlive a change to its
  // objects.
  std::vector<const DocObject*> out;
  for (const DocObjectPtr& o : doc.objects) {
    if (!o || o->kind == okBitmap || o->sheet != doc.activeSheet) continue;
    if (doc.job.doubleSided && o->side != doc.activeSide) continue;
    const LayerPtr layer = layerById(doc, o->layer);
    if (layer && !layer->visible) continue;
    out.push_back(o.get());
  }
  return out;
}

// Returns 0 without a simulated stock, which leaves the lift in buildVectorOverlay at its minimum.
double simCell(const AppState& app) {
  return app.simulation.stock ? app.simulation.stock->cell : 0;
}

// The inputs in binary, appended in place and fingerprinted at the end.
class KeyWriter {
 public:
  // Copies the raw bytes of the value, so only plain data belongs here: a string's bytes would
  // hold a pointer, and padding could make equal inputs differ.
  template <typename T>
  void put(const T& value) {
    const std::size_t at = data_.size();
    data_.resize(at + sizeof(T));
    std::memcpy(data_.data() + at, &value, sizeof(T));
  }
  // The length follows the hash, so inputs of different sizes get different keys even if their
  // hashes are equal.
  std::string text() const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(util::Fingerprint64(data_.data(), data_.size())));
    return std::string(hex) + ":" + std::to_string(data_.size());
  }

 private:
  std::string data_;
};

}  // namespace

// A job of 600 by 400 gives 6, one of 100 by 50 is raised to 2, and one of 3000 is held at 10.
double avoidHatchSpacing(const JobSetup& job) {
  return std::clamp(std::max(job.width, job.height) / 100, 2.0, 10.0);
}

// With 3 on and 2 off, the points (0,0), (4,0), (4,4) give a dash to (3,0). The gap uses the last
// 1 mm of the first side and 1 mm of the second, and the next dash runs from (4,1) to (4,4). A
// dash that crosses a corner comes out as two pieces.
std::vector<DashPiece> dashPolyline(const std::vector<Vec2>& points, double on, double off) {
  std::vector<DashPiece> out;
  // Written as negations so that NaN is refused too. A zero dash with a zero gap would never
  // advance the loop below; a zero gap alone is fine and draws without breaks.
  if (!(on > 0) || !(off >= 0)) return out;
  bool drawing = true;
  double left = on;  // of the current dash or gap
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Vec2 a = points[i - 1], b = points[i];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    double at = 0;
    // The tolerance absorbs rounding left over from the steps and skips repeated points, whose
    // zero length would be divided by.
    while (length - at > 1e-12) {
      const double step = std::min(left, length - at);
      const double t0 = at / length, t1 = (at + step) / length;
      if (drawing)
        out.push_back({{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0},
                       {a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1}});
      at += step;
      left -= step;
      if (left <= 1e-12) {
        drawing = !drawing;
        left = drawing ? on : off;
      }
    }
  }
  return out;
}

std::string vectorOverlayKey(const AppState& app, bool simulationView) {
  KeyWriter key;
  if (!app.doc) return "none";
  const Document& doc = *app.doc;
  key.put(stockTopZ(doc.job));
  key.put(doc.job.width);
  key.put(doc.job.height);
  key.put(doc.activeSide);
  key.put(doc.activeSheet);
  key.put(app.settings.darkTheme);
  // Every edit of a path advances the objects counter, so no vertex needs reading here.
  key.put(objectsCounter(doc));
  for (const DocObject* o : shownObjects(doc)) {
    key.put(o->id);
    key.put(o->selected);
    key.put(isAvoidObject(*o));
    key.put(o->layer);
    if (const LayerPtr layer = layerById(doc, o->layer)) key.put(layer->color);
    // Closes the object's record, whose length varies because the colour is written only when the
    // layer is found.
    key.put(';');
  }
  std::string text = key.text();
  if (simulationView) {
    char cell[40];
    // Seventeen digits tell any two different doubles apart, so even the smallest change of cell
    // size changes the key.
    std::snprintf(cell, sizeof cell, "|%.17g", simCell(app));
    text += cell;
  }
  return text;
}

void buildVectorOverlay(AppState& app, std::shared_ptr<LineBatchObject>& slot,
                        bool simulationView) {
  if (!slot) slot = newLineBatch();
  LineBatchObject& batch = *slot;
  // Cleared before the document test, so that closing the document empties the overlay instead of
  // leaving old lines.
  clearLineBatch(batch);
  if (!app.doc) return;
  const Document& doc = *app.doc;
  const double z = stockTopZ(doc.job);
  const double cell = simCell(app);
  // Half a cell, but at least 0.05: a cell of 0.4 lifts the lines by 0.2.
  const double h = simulationView ? z + std::max(0.05, 0.5 * cell) : z;
  const bool dark = app.settings.darkTheme;
  const Color text = app.ui ? app.ui->theme.textColor : Color{0, 0, 0, 1};
  for (const DocObject* o : shownObjects(doc)) {
    const bool avoid = isAvoidObject(*o);
    if (simulationView && !avoid) continue;
    std::uint32_t c = byteColour(text.r, text.g, text.b);
    if (const LayerPtr layer = layerById(doc, o->layer)) {
      const Rgb& l = layer->color;
      // In the dark theme a nearly black layer, with all three channels below 0.2, is drawn light
      // grey to stay visible.
      c = dark && l[0] < 0.2 && l[1] < 0.2 && l[2] < 0.2 ? rgba8(0xDD, 0xDD, 0xDD)
                                                         : byteColour(l[0], l[1], l[2]);
    }
    if (o->selected) c = kSelected;
    const std::uint32_t avoidColour = o->selected ? kSelected : kAvoidOverlay;
    const std::vector<Path> paths = objectPaths(*o);
    std::vector<bool> flags;
    if (avoid) {
      // The flags match the paths by index. They stay empty for other objects, hence the size
      // tests below.
      flags = pathAvoidFlags(*o, false);
      std::vector<Polyline> rings;
      for (std::size_t i = 0; i < paths.size() && i < flags.size(); ++i) {
        // An open path has no inside to hatch, but it is still dashed further down.
        if (!flags[i] || !paths[i].closed) continue;
        Polyline ring = flattenPath(paths[i], 0.02);
        if (ring.size() > 2) rings.push_back(std::move(ring));
      }
      if (!rings.empty()) {
        const Vec2 origin{0, 0};  // the work origin
        for (const LineSegment& s :
             hatchLines(rings, avoidHatchSpacing(doc.job), std::numbers::pi / 4, origin,
                        Rect{1, 1, 0, 0}, 4000))
          addLine(batch, {s.a.x, s.a.y, h}, {s.b.x, s.b.y, h}, avoidColour);
      }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
      Polyline points = flattenPath(paths[i], 0.02);
      if (points.size() < 2) continue;
      if (i < flags.size() && flags[i]) {
        // Repeating the first point lets the dash pattern cover the closing side as well.
        if (paths[i].closed) points.push_back(points.front());
        for (const DashPiece& d : dashPolyline(points, 3, 2))
          addLine(batch, {d.a.x, d.a.y, h}, {d.b.x, d.b.y, h}, avoidColour);
        continue;
      }
      if (simulationView) continue;
      for (std::size_t k = 1; k < points.size(); ++k)
        addLine(batch, {points[k - 1].x, points[k - 1].y, z}, {points[k].x, points[k].y, z}, c);
      // Adds the closing side only when the flattened path does not already end at its start.
      if (paths[i].closed &&
          std::hypot(points.back().x - points.front().x, points.back().y - points.front().y) > 1e-6)
        addLine(batch, {points.back().x, points.back().y, z},
                {points.front().x, points.front().y, z}, c);
    }
  }
}

void refreshVectorOverlay(AppState& app, bool simulationView) {
  View3DState& v = app.view3D;
  std::shared_ptr<LineBatchObject>& slot = simulationView ? v.simVectorBatch : v.vectorBatch;
  std::string& stored = simulationView ? v.simVectorKey : v.vectorKey;
  // The flag belongs to the normal view alone; a simulation refresh neither obeys nor clears it,
  // so the request waits for the right view.
  const bool forced = !simulationView && v.vectorForceRebuild;
  const std::string key = vectorOverlayKey(app, simulationView);
  if (slot && key == stored && !forced) return;
  buildVectorOverlay(app, slot, simulationView);
  stored = key;
  if (!simulationView) v.vectorForceRebuild = false;
  v.vectorRebuilds += 1;
}

}  // namespace torlen
