/*
 * Carries an edit of components over to what belongs to them: the linked twin in the other side's
 * relief and the model tabs stored in the document. applyToTwinComponents repeats the operation on
 * a twin and then has alignTwin place it opposite its partner through the side flip, so the
 * partner must already have its new shape and place. applyToTwinObjects transforms the tabs and
 * snaps each to the outline of its part as the component stands at that moment. partOutline traces
 * that outline from the height grid, keeps the last result in app.componentOutlines.part and
 * returns it in the coordinates of side 0, which the tabs use too.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "base/constants.h"
#include "base/errors.h"
#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "document/stock.h"
#include "geometry/core/affine.h"
#include "geometry/core/float_text.h"
#include "geometry/polygon/polyline.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/height_sampling.h"
#include "relief/render/render.h"
#include "state/app_state.h"

namespace torlen {

// The last part outline traced. The grid is held, not only named, so that no other grid can
// take its place at the same address while the entry lives.
struct PartOutlineCache {
  // Part, cell position, z scale, relief origin, flip direction and side, joined with '|'. The
  // grid is compared on its own, by identity.
  std::string key;
  HeightGridRef grid;
  // Already flipped to side 0 coordinates for a part on side 1, which is why the flip direction
  // belongs in the key.
  std::vector<Polyline> outline;
};

namespace {

bool raisesBoth(const Component& a, const Component& b) {
  return isRaisingMode(a) && isRaisingMode(b);
}

bool visibleWithAncestors(const Relief& relief, const Component& c) {
  if (!c.visible) return false;
  // A top-level component has no ancestors: a look along the top level spares the whole walk.
  if (isTopLevel(relief, c)) return true;
  for (ComponentRef p = findParent(relief, c.id); p; p = findParent(relief, p->id)) {
    if (!p->visible) return false;
  }
  return true;
}

bool finiteAffine(const Affine2& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

// The angle is in degrees and counts only for "rotate"; sx and sy count only for "scale". An
// operation not listed becomes a move by the offset, so with a zero offset it leaves the tabs
// where they are.
Affine2 twinTabTransform(std::string_view op, double angle, double sx, double sy, Vec2 centre,
                         Vec2 offset) {
  const double toRadians = kPi / 180;
  if (op == "rotate") return rotateAbout(angle * toRadians, centre);
  if (op == "rotccw") return rotateAbout(kPi / 2, centre);
  if (op == "rotcw") return rotateAbout(-kPi / 2, centre);
  if (op == "scale") return scaleAbout(sx, sy, centre);
  if (op == "mirrorx") return scaleAbout(-1, 1, centre);
  if (op == "mirrory") return scaleAbout(1, -1, centre);
  if (op == "mirrorxy") return scaleAbout(-1, -1, centre);
  return translateAffine(offset);
}

void markTabsChanged(AppState& app) {
  app.reliefRedraw = true;
  app.command.simulationStale = true;
  app.doc->changed = true;
  markDocumentChanged(app);
}

}  // namespace

void alignTwin(AppState& app, const Component& c) {
  const LinkedComponent link = linkedComponent(app, c);
  if (!link.twin || !c.field || !link.twin->field || !app.relief) return;
  alignTwinTo(app, c, *link.relief, *link.twin,
              componentCacheValid(c) && componentCacheValid(*link.twin));
}

// Places the twin so that its centre lies where the flip maps the centre of c. With bothLinked the
// centre comes from the placed source and the twin's source origin is taken off again; otherwise
// the middle of each height grid is used.
void alignTwinTo(AppState& app, const Component& c, Relief& other, Component& twin,
                 bool bothLinked) {
  if (!c.field || !twin.field || !app.relief) return;
  Relief& live = *app.relief;
  Vec2 centre;
  Vec2 offset;
  if (bothLinked) {
    const Vec2 cells = placedSourceCentre(c);
    centre = {cells.x * live.cell + live.ox, cells.y * live.cell + live.oy};
    offset = {twin.src->ox, twin.src->oy};
  } else {
    // Half the grid plus its cell position gives the centre in cells: w 20 at cellX 10 with cell
    // 0.5 and ox 0 gives (10 + 10) * 0.5 = 10.
    centre = {
        (static_cast<double>(c.field->w) / 2 + static_cast<double>(c.cellX)) * live.cell + live.ox,
        (static_cast<double>(c.field->h) / 2 + static_cast<double>(c.cellY)) * live.cell + live.oy};
  }
  const Vec2 mapped = applyAffine(flipSideTransform(app.doc->job), centre);
  std::int64_t cellX = 0, cellY = 0;
  try {
    // Back from the mapped centre to the twin's corner cell: mapped.x 90 with other.cell 0.5, no
    // origin or offset and a twin 20 wide gives 180 - 10 = 170. A position that cellsFor rejects
    // leaves the twin untouched.
    cellX = cellsFor(
        (mapped.x - offset.x - other.ox) / other.cell - static_cast<double>(twin.field->w) / 2, 1);
    cellY = cellsFor(
        (mapped.y - offset.y - other.oy) / other.cell - static_cast<double>(twin.field->h) / 2, 1);
  } catch (const ValueError&) {
    return;
  }
  shiftComponent(twin, cellX - twin.cellX, cellY - twin.cellY);
  if (raisesBoth(c, twin)) {
    const ComponentZRange own = componentZRange(live, c);
    const ComponentZRange theirs = componentZRange(other, twin);
    // The two gaps and the two spans must add up to the thickness: 18 thick with an own gap of 2
    // and spans of 6 and 4 leaves 6 for the twin's gap.
    setComponentGap(other, twin, app.doc->job.thickness - own.gap - own.span - theirs.span);
  }
  // The twin stands in another tree, so a hidden group above c has to be folded into the twin's
  // own flag.
  twin.visible = visibleWithAncestors(live, c);
  other.dirty = true;
}

// The twins are found through the components in the live relief, so a "delete" has to come here
// while those components are still in it.
void applyToTwinComponents(AppState& app, const std::vector<std::int64_t>& ids, std::string_view op,
                           double angle, double sx, double sy) {
  if (!app.relief || !app.doc->job.doubleSided) return;
  markReliefChanged(app);
  refreshRelief(*app.relief);
  for (const std::int64_t id : collectComponentIds(*app.relief, ids)) {
    const ComponentRef c = findComponent(*app.relief, id);
    if (!c) continue;
    const LinkedComponent link = linkedComponent(app, *c);
    if (!link.twin) continue;
    Component& twin = *link.twin;
    if (op == "delete") {
      removeComponent(*link.relief, twin.id);
      link.relief->dirty = true;
      continue;
    }
    if (op == "mirrorx") {
      mirrorComponentX(twin);
    } else if (op == "mirrory") {
      mirrorComponentY(twin);
    } else if (op == "mirrorxy") {
      mirrorComponentX(twin);
      mirrorComponentY(twin);
    } else if (op == "rotate") {
      // Seen through the flip a turn runs the other way, hence the negated angle.
      rotateComponent(twin, -angle);
    } else if (op == "rotcw") {
      rotateComponent90(twin, true);
    } else if (op == "rotccw") {
      rotateComponent90(twin, false);
    } else if (op == "scale") {
      // Here sx is the height factor. Scaling zScale and baseHeight together keeps their
      // proportion; a factor that is not finite skips this, and the twin is only realigned.
      scaleComponent(twin, sx, sy);
    } else if (op == "height" && std::isfinite(sx)) {
      twin.zScale *= sx;
      twin.baseHeight *= sx;
    }
    link.relief->dirty = true;
    alignTwin(app, *c);
  }
}

void applyToTwinObjects(AppState& app, const std::vector<std::int64_t>& ids, std::string_view op,
                        double angle, double sx, double sy, Vec2 centre, Vec2 offset) {
  const std::vector<std::int64_t> parts = partIdsOf(app, ids);
  if (parts.empty()) return;
  Document& doc = *app.doc;
  const auto ofParts = [&](const ModelTab& tab) {
    return std::ranges::find(parts, tab.part) != parts.end();
  };
  if (op == "delete") {
    std::erase_if(doc.modelTabs, ofParts);
    std::int64_t& selected = app.componentSelection.selectedModelTab;
    if (selected >= static_cast<std::int64_t>(doc.modelTabs.size())) selected = -1;
    markTabsChanged(app);
    return;
  }
  Affine2 t = twinTabTransform(op, angle, sx, sy, centre, offset);
  if (doc.job.doubleSided && doc.activeSide == 1) {
    // The tabs are kept in side 0 coordinates, so an edit made on side 1 is wrapped in the flip.
    // With a flip x -> 100 - x, a move by +5 takes 30 to 70, then 75, then 25: a move by -5.
    const Affine2 flip = flipSideTransform(doc.job);
    t = mulAffine(flip, mulAffine(t, flip));
  }
  if (!finiteAffine(t)) return;
  const bool mirrors = isMirroring(t);
  for (ModelTab& tab : doc.modelTabs) {
    if (!ofParts(tab)) continue;
    const Vec2 p = applyAffine(t, {tab.x, tab.y});
    tab.x = p.x;
    tab.y = p.y;
    // A direction takes only the linear part of the transform, without the translation. It is
    // brought back to length 1 because scaling changes it, and the old direction stays when the
    // result is practically zero.
    const Vec2 d{t.a * tab.dx + t.c * tab.dy, t.b * tab.dx + t.d * tab.dy};
    const double len = std::hypot(d.x, d.y);
    if (len > 1e-9) {
      tab.dx = d.x / len;
      tab.dy = d.y / len;
    }
    if (mirrors) tab.angle = -tab.angle;
    snapModelTab(app, tab);
  }
  markTabsChanged(app);
}

std::vector<Polyline> partOutline(AppState& app, std::int64_t part) {
  if (part == 0) return modelOutline(app);
  const SidedComponent found = componentOfPart(app, part);
  if (!found.component) return {};
  const Component& c = *found.component;
  const ReliefRef relief = reliefOfSide(app, found.side);
  const JobSetup& job = app.doc->job;
  const char sep = '|';
  std::string key = std::to_string(part) + sep + std::to_string(c.cellX) + sep +
                    std::to_string(c.cellY) + sep + formatFloat(c.zScale) + sep +
                    formatFloat(relief->ox) + sep + formatFloat(relief->oy) + sep +
                    (job.flipHorizontal ? "h" : "v") + sep + std::to_string(found.side);
  std::shared_ptr<PartOutlineCache>& cache = app.componentOutlines.part;
  if (!cache) cache = std::make_shared<PartOutlineCache>();
  if (key == cache->key && cache->grid == c.field) {
    return cache->outline;
  }
  const HeightGrid& field = *c.field;
  const double cell = relief->cell;
  // One empty cell on each side lets the outline close around material that reaches the edge of
  // the grid. The origin moves back by one cell to match, so field cell (0, 0) of a grid 4 wide
  // lands at index 1 * 6 + 1 = 7.
  HeightGridRef grid = newHeightGrid(field.w + 2, field.h + 2,
                                     {relief->ox + static_cast<double>(c.cellX - 1) * cell,
                                      relief->oy + static_cast<double>(c.cellY - 1) * cell},
                                     cell);
  const bool masked = c.mask.size() == field.data.size();
  for (std::int64_t y = 0; y < field.h; ++y) {
    for (std::int64_t x = 0; x < field.w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * field.w + x);
      if (masked && c.mask[i] == 0) continue;
      // Written as a negated comparison so that a NaN height counts as empty as well.
      if (!(static_cast<double>(field.data[i]) * c.zScale > 0.01)) continue;
      grid->data[static_cast<std::size_t>((y + 1) * grid->w + x + 1)] = 1;
    }
  }
  // The cells hold 0 or 1, so level 0.5 runs between filled and empty ones. The last argument
  // follows the cell size down to a floor: cell 0.1 gives 0.025, cell 0.05 gives 0.02.
  std::vector<Polyline> outline = gridOutline(*grid, 0.5, std::max(0.25 * cell, 0.02));
  if (found.side == 1) {
    const Affine2 flip = flipSideTransform(job);
    for (Polyline& ring : outline) {
      for (Vec2& p : ring) p = applyAffine(flip, p);
    }
  }
  *cache = {std::move(key), c.field, outline};
  return outline;
}

void snapModelTab(AppState& app, ModelTab& tab) {
  const std::vector<Polyline> outline = partOutline(app, tab.part);
  const NearestOnPolylines hit = nearestPointOnPolylines(outline, {tab.x, tab.y});
  // The reach is the tab's own width, or the document's when it has none, but at least 5: width 3
  // reaches 5, width 8 reaches 8. A tab at that distance or beyond keeps its place and direction.
  const double limit = std::max(tab.width > 0 ? tab.width : app.doc->tabWidth, 5.0);
  if (!hit.found || !(hit.distance < limit)) return;
  tab.x = hit.point.x;
  tab.y = hit.point.y;
  tab.dx = hit.direction.x;
  tab.dy = hit.direction.y;
}

}  // namespace torlen
