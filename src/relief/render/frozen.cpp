/*
 * Takes a snapshot of the component tree as plain nodes, then renders those nodes to height and
 * selection grids without going back to the relief. Freezing walks down the tree, turning cell
 * positions into world positions and handing down selection and the shift of moved groups.
 * Rendering builds back up: leaves become patches clipped to the target, groups merge their
 * children's patches, and the top-level nodes are merged into the final grid. A node's mode,
 * zScale and zOffset are applied by whoever merges it, so renderEvalNode returns heights without
 * them.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "relief/compose.h"
#include "relief/render/render_steps.h"

namespace torlen {
namespace {

bool frozenTakesPart(const Component& c) { return c.visible && !c.hidden && c.field; }

// The comparisons are strict, so rectangles that only share an edge do not overlap: spans 0 to 5
// and 5 to 9 give false.
bool rectsOverlap(const Rect& a, const Rect& b) {
  return a.maxX > b.minX && a.minX < b.maxX && a.maxY > b.minY && a.minY < b.maxY;
}

// v is rounded once to float32 before it is combined, as composition does.
float frozenValue(const EvalNode& node, float height) {
  return static_cast<float>(static_cast<double>(height) * node.zScale + node.zOffset);
}

}  // namespace

Rect reliefWorldRect(const Relief& relief) {
  return {relief.ox, relief.oy, relief.ox + static_cast<double>(relief.width) * relief.cell,
          relief.oy + static_cast<double>(relief.height) * relief.cell};
}

// The size is read from c.field, so it must be set; the callers here test frozenTakesPart first.
Rect componentWorldRect(const Relief& relief, const Component& c) {
  const double cell = relief.cell;
  return {static_cast<double>(c.cellX) * cell + relief.ox,
          static_cast<double>(c.cellY) * cell + relief.oy,
          static_cast<double>(c.cellX + c.field->w) * cell + relief.ox,
          static_cast<double>(c.cellY + c.field->h) * cell + relief.oy};
}

Rect visibleComponentsBounds(const Relief& relief, const Rect& rect) {
  Rect out;
  for (const ComponentRef& c : relief.components) {
    if (!frozenTakesPart(*c)) continue;
    const Rect r = componentWorldRect(relief, *c);
    if (!rectsOverlap(r, rect)) continue;
    out.minX = std::min(out.minX, r.minX);
    out.minY = std::min(out.minY, r.minY);
    out.maxX = std::max(out.maxX, r.maxX);
    out.maxY = std::max(out.maxY, r.maxY);
  }
  return out;
}

// Returns infinity when no component that takes part overlaps rect, so a caller must expect a cell
// size that is not finite.
double finestCellInRect(const Relief& relief, const Rect& rect) {
  double best = std::numeric_limits<double>::infinity();
  for (const ComponentRef& c : relief.components) {
    if (!frozenTakesPart(*c) || !rectsOverlap(componentWorldRect(relief, *c), rect)) continue;
    const double v = componentNativeCell(*c);
    if (v < best) best = v;
  }
  return best;
}

EvalNode freezeComponent(const Relief& relief, const Component& c, double zOffset,
                         const std::vector<std::int64_t>& ids, bool inheritedSelected,
                         std::int64_t dx, std::int64_t dy) {
  const double cell = relief.cell;
  EvalNode node;
  node.mode = c.mode;
  node.zScale = c.zScale;
  node.zOffset = zOffset;
  // The component's own rectangle comes from its stored cells; dx and dy, in relief cells, add the
  // movement of the groups above it.
  const Rect r = componentWorldRect(relief, c);
  const double mx = static_cast<double>(dx) * cell;
  const double my = static_cast<double>(dy) * cell;
  node.minX = r.minX + mx;
  node.minY = r.minY + my;
  node.maxX = r.maxX + mx;
  node.maxY = r.maxY + my;
  node.selected = inheritedSelected || std::ranges::find(ids, c.id) != ids.end();
  if (hasChildren(c)) {
    // Children keep the cells they had when the group was last composed, so the group's movement
    // since then is handed down. A group composed at column 10 and now at 13 shifts its children
    // by 3 more cells.
    const std::int64_t ex = dx + c.cellX - c.composedCellX;
    const std::int64_t ey = dy + c.cellY - c.composedCellY;
    for (const ComponentRef& child : c.children) {
      if (!frozenTakesPart(*child)) continue;
      node.children.push_back(
          freezeComponent(relief, *child, child->zShift, ids, node.selected, ex, ey));
    }
    return node;
  }
  const Vec2 centre = componentCentre(c);
  // A linked leaf renders from its source at full detail. The link's offset is in world units, so
  // it is divided by the field's cell to join the centre, which is in cells, before both are
  // scaled to the relief's cell.
  if (componentCacheValid(c)) {
    const SourceLink& link = *c.src;
    node.source = link.source;
    std::copy(link.m, link.m + 4, node.m);
    node.z = link.z;
    node.base = link.base;
    node.centreX = (centre.x + link.ox / c.field->cell) * cell + relief.ox + mx;
    node.centreY = (centre.y + link.oy / c.field->cell) * cell + relief.oy + my;
    return node;
  }
  // Sculpting writes fields in place, so an unlinked leaf takes copies.
  const HeightGrid& f = *c.field;
  // The copied source has a cell of 1, so the diagonal of m carries the relief's cell size and one
  // field cell spans one relief cell. z and base keep their defaults of 1 and 0.
  node.source = sourceFromField(f, c.mask);
  node.m[0] = cell;
  node.m[3] = cell;
  node.centreX =
      (static_cast<double>(c.cellX) + static_cast<double>(f.w) / 2) * cell + relief.ox + mx;
  node.centreY =
      (static_cast<double>(c.cellY) + static_cast<double>(f.h) / 2) * cell + relief.oy + my;
  return node;
}

std::vector<EvalNode> freezeComponentsInRect(Relief& relief, const Rect& rect,
                                             const std::vector<std::int64_t>& ids) {
  // This must come before the loop, which reads the fields, cells and links of the components; it
  // is also why the relief is not const here.
  refreshRelief(relief);
  std::vector<EvalNode> nodes;
  for (const ComponentRef& c : relief.components) {
    if (!frozenTakesPart(*c) || !rectsOverlap(componentWorldRect(relief, *c), rect)) continue;
    nodes.push_back(freezeComponent(relief, *c, c->zShift, ids, false, 0, 0));
  }
  return nodes;
}

EvalPatch renderEvalNode(const EvalNode& node, Vec2 origin, double cell, std::int64_t columns,
                         std::int64_t rows) {
  EvalPatch out;
  if (node.children.empty()) {
    // A group whose children were all left out while freezing also arrives here, with no source,
    // and gives the empty patch.
    if (!node.source) return out;
    const ReliefSource& src = *node.source;
    const auto n = static_cast<std::size_t>(src.grid.w * src.grid.h);
    if (src.grid.w < 1 || src.grid.h < 1 || src.grid.data.size() < n || src.mask.size() < n) {
      return out;
    }
    // The centre in target cells: a centre at 12 with origin 2 and cell 0.5 lands at 20.
    const Vec2 t{(node.centreX - origin.x) / cell, (node.centreY - origin.y) / cell};
    SourcePatch patch =
        renderSourcePatch(src, node.m, t, cell, node.z, node.base, CellClip{0, 0, columns, rows});
    // The renderer's empty result is a 1 x 1 patch with mask 0; it becomes 0 x 0 here, which the
    // merging code tests for.
    if (patch.tooLarge || (patch.w == 1 && patch.h == 1 && patch.mask[0] == 0)) return out;
    out.x0 = patch.x0;
    out.y0 = patch.y0;
    out.w = patch.w;
    out.h = patch.h;
    out.data = std::move(patch.data);
    out.mask = std::move(patch.mask);
    if (node.selected) out.sel = out.mask;
    return out;
  }
  std::vector<EvalPatch> parts;
  std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = x0;
  std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = x1;
  bool anySel = node.selected;
  for (const EvalNode& child : node.children) {
    EvalPatch p = renderEvalNode(child, origin, cell, columns, rows);
    if (p.w == 0 || p.h == 0) {
      // An empty part still takes a slot, because the merge below pairs parts[i] with
      // node.children[i].
      parts.emplace_back();
      continue;
    }
    x0 = std::min(x0, p.x0);
    y0 = std::min(y0, p.y0);
    x1 = std::max(x1, p.x0 + p.w);
    y1 = std::max(y1, p.y0 + p.h);
    anySel = anySel || !p.sel.empty();
    parts.push_back(std::move(p));
  }
  // The bounds still hold their inverted starting values when no child gave a patch.
  if (x1 < x0) return out;
  out.x0 = x0;
  out.y0 = y0;
  out.w = x1 - x0;
  out.h = y1 - y0;
  out.data.assign(static_cast<std::size_t>(out.w * out.h), 0.0f);
  out.mask.assign(out.data.size(), 0);
  // Allocated only when something is selected. The write to out.sel below needs node.selected or a
  // child's sel, and either one has already set anySel.
  if (anySel) out.sel.assign(out.data.size(), 0);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const EvalPatch& p = parts[i];
    const EvalNode& child = node.children[i];
    for (std::int64_t y = 0; y < p.h; ++y) {
      for (std::int64_t x = 0; x < p.w; ++x) {
        const auto from = static_cast<std::size_t>(x + y * p.w);
        if (p.mask[from] == 0) continue;
        const auto to = static_cast<std::size_t>(x + p.x0 - x0 + (y + p.y0 - y0) * out.w);
        // Children are combined in list order over a start of 0, each with its own mode. Cells
        // with mask 0 are skipped, so they neither change the height nor mark the group as
        // covering that cell.
        out.data[to] = combineHeights(child.mode, out.data[to], frozenValue(child, p.data[from]));
        out.mask[to] = 1;
        if (node.selected || (!p.sel.empty() && p.sel[from] != 0)) out.sel[to] = 1;
      }
    }
  }
  return out;
}

EvalGrid renderEvalNodes(const std::vector<EvalNode>& nodes, Vec2 origin, double cell,
                         std::int64_t columns, std::int64_t rows) {
  EvalGrid out;
  out.grid = newHeightGrid(columns, rows, origin, cell, 0);
  out.selection.assign(out.grid->data.size(), 0);
  for (const EvalNode& node : nodes) {
    const EvalPatch p = renderEvalNode(node, origin, cell, columns, rows);
    for (std::int64_t y = 0; y < p.h; ++y) {
      const std::int64_t gy = y + p.y0;
      if (gy < 0 || gy >= rows) continue;
      for (std::int64_t x = 0; x < p.w; ++x) {
        const std::int64_t gx = x + p.x0;
        const auto from = static_cast<std::size_t>(x + y * p.w);
        if (gx < 0 || gx >= columns || p.mask[from] == 0) continue;
        const auto to = static_cast<std::size_t>(gx + gy * columns);
        out.grid->data[to] =
            combineHeights(node.mode, out.grid->data[to], frozenValue(node, p.data[from]));
        // Selection is only ever set: a later node that covers the cell unselected does not clear
        // it.
        if (!p.sel.empty() && p.sel[from] != 0) out.selection[to] = 1;
      }
    }
  }
  return out;
}

HeightGridRef renderEvalNodesGrid(const std::vector<EvalNode>& nodes, Vec2 origin, double cell,
                                  std::int64_t columns, std::int64_t rows) {
  return renderEvalNodes(nodes, origin, cell, columns, rows).grid;
}

}  // namespace torlen
