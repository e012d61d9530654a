/*
 * Fades or tilts the selected childless components along a line while the dialog is open,
 * computing each grid from a saved original so that repeated changes do not add up.
 * updateFadeTiltPreview drives it: it picks the targets, reverts when they change, saves originals
 * and tops, and calls computeFadeTilt only when the key of settings, line and positions differs.
 * The preview's ids, saved and grids run parallel by index. computeFadeTilt relies on saved and
 * fadeTiltTops being filled beforehand, since it reads the originals and ends by restoring the
 * tops.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "commands/components/components.h"
#include "commands/components/fade_tilt.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/record_text.h"

namespace torlen {

namespace {

// NaN is caught first because clamp would let it through; it counts as no effect. A strength of
// 130 becomes 100.
double clampedStrength(double s) { return std::isnan(s) ? 0 : std::clamp(s, 0.0, 100.0); }

// The half cell moves from the cell's corner to its centre: cellX 3 with cells of 0.5 and an
// origin of 10 gives 3.5 * 0.5 + 10 = 11.75.
Vec2 firstCellCentre(const Relief& relief, const Component& c) {
  return {(static_cast<double>(c.cellX) + 0.5) * relief.cell + relief.ox,
          (static_cast<double>(c.cellY) + 0.5) * relief.cell + relief.oy};
}

// The largest ramp value over the visited cells: the ramp grows with the projection onto the
// line, so it is the ramp at the cell that projects farthest.
double largestRamp(const HeightGrid& grid, const std::vector<std::uint8_t>& mask, Vec2 p0,
                   double cell, Vec2 start, Vec2 end, std::uint8_t smooth) {
  // Left at its full length, since the projections are only compared with each other.
  const Vec2 d{end.x - start.x, end.y - start.y};
  double best = -std::numeric_limits<double>::infinity();
  Vec2 at{p0.x, p0.y};
  bool found = false;
  const auto consider = [&](std::int64_t x, std::int64_t y) {
    const Vec2 p{p0.x + static_cast<double>(x) * cell, p0.y + static_cast<double>(y) * cell};
    const double t = (p.x - start.x) * d.x + (p.y - start.y) * d.y;
    if (!found || t > best) {
      best = t;
      at = p;
      found = true;
    }
  };
  // Without a mask the projection is linear over a rectangle, so its maximum lies at one of the
  // four corners and the other cells need no visit.
  if (mask.empty()) {
    if (grid.w < 1 || grid.h < 1) return 0;
    consider(0, 0);
    consider(grid.w - 1, 0);
    consider(0, grid.h - 1);
    consider(grid.w - 1, grid.h - 1);
  } else {
    // With a mask the corners may be cut out, so each cell is looked at. The mask is indexed
    // without a check and must be as long as the grid's data.
    for (std::int64_t y = 0; y < grid.h; ++y) {
      const auto row = static_cast<std::size_t>(y * grid.w);
      for (std::int64_t x = 0; x < grid.w; ++x) {
        if (mask[row + static_cast<std::size_t>(x)] != 0) consider(x, y);
      }
    }
  }
  // A mask without any set cell gives 0, which leaves the base height unchanged.
  return found ? rampFraction(at, start, end, smooth) : 0;
}

// The box of the selected components grown by half its larger side.
bool lineNearSelection(AppState& app) {
  ComponentBox box;
  computeComponentBox(app, box);
  // Without a valid box there is nothing to place a line by, so the present line is accepted.
  if (!box.valid) return true;
  // A box of 100 by 40 is grown by 50 on each side. One end of the line inside is enough, because
  // the fade may well run out past the model.
  const double grow = std::max(box.maxX - box.minX, box.maxY - box.minY) / 2;
  const auto inside = [&](Vec2 p) {
    return p.x >= box.minX - grow && p.x <= box.maxX + grow && p.y >= box.minY - grow &&
           p.y <= box.maxY + grow;
  };
  return inside(app.fadeLine.start) || inside(app.fadeLine.end);
}

}  // namespace

void resetFadeTiltLine(AppState& app) {
  if (!app.relief) return;
  ComponentBox box;
  computeComponentBox(app, box);
  if (!box.valid) return;
  // The line ends a twentieth of the box's height below its lower edge, but at least 1: a box 60
  // high gives 3. Starting at the centre, it covers the lower half and a little more.
  double drop = std::max(1.0, 0.05 * (box.maxY - box.minY));
  if (std::isnan(drop)) drop = 1;
  const double cx = (box.minX + box.maxX) / 2, cy = (box.minY + box.maxY) / 2;
  app.fadeLine.start = {cx, cy};
  app.fadeLine.end = {cx, box.minY - drop};
  app.fadeLine.exists = true;
  // An empty key makes the next update compute again even when the new line equals the old one.
  app.componentDialogs.fadeTilt.key.clear();
}

// The result follows the relief's order and not the order of selection, so picking the same
// components in another order does not restart the preview.
std::vector<std::int64_t> fadeTiltTargets(AppState& app) {
  std::vector<std::int64_t> out;
  if (!app.relief) return out;
  const Relief& relief = *app.relief;
  const std::vector<std::int64_t> wanted = collectComponentIds(relief, selectedComponentIds(app));
  if (wanted.empty()) return out;
  for (const ComponentRef& c : allComponents(relief)) {
    if (!c->field || hasChildren(*c) || std::ranges::find(wanted, c->id) == wanted.end()) continue;
    if (std::ranges::find(out, c->id) == out.end()) out.push_back(c->id);
  }
  return out;
}

std::vector<std::pair<std::int64_t, double>> fadeTiltTopSnapshot(
    AppState& app, const std::vector<std::int64_t>& ids) {
  std::vector<std::pair<std::int64_t, double>> out;
  if (!app.relief) return out;
  Relief& relief = *app.relief;
  // Composed first, because the tops of groups come from their children.
  composeGroups(relief);
  struct Ancestor {
    ComponentRef group;
    std::int64_t depth = 0;
  };
  std::vector<Ancestor> ancestors;
  for (const std::int64_t id : ids) {
    const ComponentRef c = findComponent(relief, id);
    if (!c) continue;
    // The sum of top and gap is kept because the gap can be found again from it: a top of 8 with a
    // gap of 2 gives 10, and a top lowered to 5 then needs a gap of 5.
    out.emplace_back(id, componentTop(*c) + c->topGap);
    std::vector<ComponentRef> chain;
    for (ComponentRef p = findParent(relief, id); p; p = findParent(relief, p->id))
      chain.push_back(p);
    for (std::size_t k = 0; k < chain.size(); ++k) {
      const ComponentRef& group = chain[k];
      if (std::ranges::any_of(ancestors, [&](const Ancestor& a) { return a.group == group; }))
        continue;
      // The chain starts at the nearest parent, so in a chain of three that parent gets depth 3
      // and the outermost group 1.
      ancestors.push_back({group, static_cast<std::int64_t>(chain.size() - k)});
    }
  }
  // Inner groups come before the groups that hold them, since an outer top depends on the inner
  // ones. The stable sort keeps groups of equal depth in the order they were found.
  std::ranges::stable_sort(ancestors,
                           [](const Ancestor& a, const Ancestor& b) { return a.depth > b.depth; });
  for (const Ancestor& a : ancestors)
    out.emplace_back(a.group->id, componentTop(*a.group) + a.group->topGap);
  return out;
}

double componentScaleChain(AppState& app, const Component& c) {
  double scale = c.zScale;
  if (!app.relief) return scale;
  for (ComponentRef p = findParent(*app.relief, c.id); p; p = findParent(*app.relief, p->id))
    scale *= p->zScale;
  return scale;
}

// Measures the saved grids, so the result does not shrink as the preview lowers the shown ones.
// The preview's originals must have been taken; without them it is 0.
double fadeTiltMaxHeight(AppState& app) {
  if (!app.relief) return 0;
  const ComponentPreview& preview = app.componentDialogs.fadeTilt;
  double best = 0;
  for (std::size_t i = 0; i < preview.ids.size() && i < preview.saved.size(); ++i) {
    const ComponentRef c = findComponent(*app.relief, preview.ids[i]);
    const HeightGridRef& grid = preview.saved[i].field;
    if (!c || !grid) continue;
    // A mask of another size than the grid is ignored and each cell counts.
    const bool masked = c->mask.size() == grid->data.size();
    float top = -std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < grid->data.size(); ++k) {
      if (!masked || c->mask[k] != 0) top = std::max(top, grid->data[k]);
    }
    // No cell was inside the mask, or the grid is empty, so there is no top to scale.
    if (std::isinf(top)) continue;
    best = std::max(best, static_cast<double>(top) * componentScaleChain(app, *c));
  }
  return best;
}

// The drop at full ramp: a strength of 25 on a greatest height of 12 gives 3.
double fadeTiltDepth(AppState& app) {
  return clampedStrength(app.toolForms.fadeAmount) * fadeTiltMaxHeight(app) / 100;
}

std::vector<HeightGridRef> computeFadeTilt(AppState& app, const std::vector<std::int64_t>& ids) {
  std::vector<HeightGridRef> out;
  if (!app.relief) return out;
  Relief& relief = *app.relief;
  ComponentDialogState& dialogs = app.componentDialogs;
  const ComponentPreview& preview = dialogs.fadeTilt;
  composeGroups(relief);
  const double s = clampedStrength(app.toolForms.fadeAmount);
  // One height for the whole selection, so that the components tilt by the same depth whatever
  // their own heights.
  const double H = fadeTiltMaxHeight(app);
  const bool tilt = app.toolForms.fadeTiltMode == 1;
  const std::uint8_t smooth = app.toolForms.fadeSmoothBlend ? 1 : 0;
  const Vec2 start = app.fadeLine.start, end = app.fadeLine.end;

  // The cell box of the previewed components.
  std::int64_t bx0 = std::numeric_limits<std::int64_t>::max(), by0 = bx0;
  std::int64_t bx1 = std::numeric_limits<std::int64_t>::min(), by1 = bx1;
  for (std::size_t i = 0; i < ids.size() && i < preview.saved.size(); ++i) {
    const ComponentRef c = findComponent(relief, ids[i]);
    const HeightGridRef& grid = preview.saved[i].field;
    if (!c || !grid) continue;
    bx0 = std::min(bx0, c->cellX);
    by0 = std::min(by0, c->cellY);
    bx1 = std::max(bx1, c->cellX + grid->w);
    by1 = std::max(by1, c->cellY + grid->h);
  }
  // A box the relief's grids could not hold tilts each component alone.
  std::vector<float> buffer;
  std::int64_t bw = 0;
  // One zeroed buffer spans the common cell box, bw cells to a row, and is handed to each tiltGrid
  // call in turn; a component's place in it is its cell position less the box's corner.
  if (tilt && bx1 > bx0 && by1 > by0 && gridSizeUsable(bx1 - bx0, by1 - by0, relief.cell)) {
    bw = bx1 - bx0;
    buffer.assign(static_cast<std::size_t>(bw * (by1 - by0)), 0.0f);
  }

  for (std::size_t i = 0; i < ids.size(); ++i) {
    const ComponentRef c = findComponent(relief, ids[i]);
    if (!c || i >= preview.saved.size() || !preview.saved[i].field) {
      // A null entry keeps the result parallel to ids, because the caller stores it as the
      // preview's grids by index.
      out.emplace_back();
      continue;
    }
    const SavedComponentState& saved = preview.saved[i];
    const HeightGrid& grid = *saved.field;
    const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t>& mask = c->mask.size() == grid.data.size() ? c->mask : none;
    const Vec2 p0 = firstCellCentre(relief, *c);
    const double K = s > 0 ? largestRamp(grid, mask, p0, relief.cell, start, end, smooth) : 0;
    if (tilt) {
      const double d = s * H / 100;
      const double chain = componentScaleChain(app, *c);
      if (c->mode != cmAdd || buffer.empty()) {
        c->field = tiltGridAlone(grid, mask, p0, start, end, d, smooth, chain);
      } else {
        c->field = tiltGrid(grid, mask, p0, start, end, d, smooth, chain, std::span<float>(buffer),
                            bw, c->cellX - bx0, c->cellY - by0);
      }
      // The depth is in finished height, so it is divided by the whole scale chain and multiplied
      // by the component's own scale. With a base of 10, K 1, d 3, a chain of 4 and a zScale of 2
      // the base becomes 10 - 3 / 4 * 2 = 8.5. The lower limit avoids dividing by zero.
      double base = saved.baseHeight - K * d / std::max(chain, 1e-9) * c->zScale;
      // Negated so that a NaN becomes 0 too, along with negative bases.
      if (!(base >= 0)) base = 0;
      c->baseHeight = base;
    } else {
      c->field = fadeGrid(grid, mask, p0, start, end, s / 100, smooth);
      // A fade scales the base as it does the heights: K 1 and a strength of 40 take a base of 10
      // to 6.
      c->baseHeight = (1 - K * s / 100) * saved.baseHeight;
    }
    out.push_back(c->field);
  }
  // Runs after the last grid is written, because a group's top depends on the children it holds.
  restoreComponentTops(app);
  return out;
}

void updateFadeTiltPreview(AppState& app) {
  if (!app.relief) return;
  ComponentDialogState& dialogs = app.componentDialogs;
  const std::vector<std::int64_t> targets = fadeTiltTargets(app);
  if (targets != dialogs.fadeTilt.ids) {
    // Needs the old ids and originals, so it goes before the new targets are stored.
    revertFadeTiltPreview(app);
    dialogs.fadeTilt.ids = targets;
    if (!targets.empty() && (!app.fadeLine.exists || !lineNearSelection(app)))
      resetFadeTiltLine(app);
  }
  ComponentPreview& preview = dialogs.fadeTilt;
  Relief& relief = *app.relief;
  bool took = false;
  for (std::size_t i = 0; i < preview.ids.size(); ++i) {
    const ComponentRef c = findComponent(relief, preview.ids[i]);
    if (!c) continue;
    // The component still shows the grid the preview gave it, so its saved original holds. Any
    // other grid was set elsewhere and becomes the new original.
    if (i < preview.saved.size() && i < preview.grids.size() && preview.grids[i] &&
        c->field == preview.grids[i])
      continue;
    SavedComponentState saved;
    saved.field = c->field;
    saved.baseHeight = c->baseHeight;
    if (i < preview.saved.size()) {
      preview.saved[i] = std::move(saved);
    } else {
      // Pads with empty entries for components that were not found, so that the push lands at
      // index i.
      preview.saved.resize(i);
      preview.saved.push_back(std::move(saved));
    }
    if (preview.grids.size() <= i) preview.grids.resize(i + 1);
    took = true;
  }
  if (took) {
    dialogs.fadeTiltTops.clear();
    for (const auto& [id, height] : fadeTiltTopSnapshot(app, preview.ids))
      dialogs.fadeTiltTops.push_back({id, height});
    preview.key.clear();
  }
  const ToolFormDefaults& forms = app.toolForms;
  std::string key =
      fadeTiltName(forms.fadeTiltMode) + ":" + recordNumberText(forms.fadeAmount) + ":" +
      (forms.fadeSmoothBlend ? "true" : "false") + ":" + recordNumberText(app.fadeLine.start.x) +
      "," + recordNumberText(app.fadeLine.start.y) + ":" + recordNumberText(app.fadeLine.end.x) +
      "," + recordNumberText(app.fadeLine.end.y);
  // The position belongs in the key because moving a component changes its place on the ramp while
  // its grid stays the same object.
  for (const std::int64_t id : preview.ids) {
    const ComponentRef c = findComponent(relief, id);
    if (!c) continue;
    key += ":" + std::to_string(c->cellX) + "," + std::to_string(c->cellY);
  }
  if (key == preview.key) return;
  preview.key = std::move(key);
  if (preview.ids.empty()) return;
  // The components already carry these grids; they are stored to recognise the preview's own work
  // on the next call.
  std::vector<HeightGridRef> grids = computeFadeTilt(app, preview.ids);
  dialogs.fadeTilt.grids = std::move(grids);
  relief.dirty = true;
  markReliefChanged(app);
}

}  // namespace torlen
