/*
 * Puts pasted components onto the destination relief's cells, and supplies small path, mask,
 * sorting and text helpers. A paste walks the component tree twice: the first pass only checks
 * that each corner lands on a usable cell, the second changes the components. Both start from the
 * cells held since the copy, so a corner is read before its cells are overwritten.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "base/errors.h"
#include "commands/components/components.h"
#include "geometry/path/path_transform.h"
#include "relief/render/render.h"
#include "state/app_state.h"
#include "state/units/units.h"

namespace torlen {

namespace {

// 2^63: the first double past the int64 cells.
constexpr double kInt64Bound = 9223372036854775808.0;

// A child's cell counts from the clip's origin too, not from its parent. Cell 10, a clip cell of
// 0.5, a clip origin of 20 and an offset of 5 give 30.
Vec2 pastedCorner(const Component& c, const PasteRecord& paste) {
  return {static_cast<double>(c.cellX) * paste.clipCell + paste.clipOx + paste.offset.x,
          static_cast<double>(c.cellY) * paste.clipCell + paste.clipOy + paste.offset.y};
}

// The destination cell of a world position: rounded halves away from zero, refused before the
// conversion when it is not finite or passes the int64 cells.
bool pastedCellUsable(double world, double origin, double cell) {
  const double q = std::round((world - origin) / cell);
  return std::isfinite(q) && q >= -kInt64Bound && q < kInt64Bound;
}

void checkPastePlacement(const Component& c, const PasteRecord& paste) {
  const Vec2 corner = pastedCorner(c, paste);
  const Relief& d = *paste.destination;
  if (!pastedCellUsable(corner.x, d.ox, d.cell) || !pastedCellUsable(corner.y, d.oy, d.cell)) {
    throw ValueError("the pasted component cannot be placed there");
  }
  for (const ComponentRef& child : c.children) checkPastePlacement(*child, paste);
}

// Whether c is left with a current source link.
bool placeChecked(Component& c, const PasteRecord& paste) {
  const Relief& d = *paste.destination;
  const Vec2 corner = pastedCorner(c, paste);
  bool linked = false;
  if (c.field && c.children.empty()) {
    linked = rescaleComponentToCell(c, corner, {d.ox, d.oy}, d.cell);
  } else {
    // A component with children keeps its own field, if it has one, and resamples it only when
    // paste.rescale is set.
    if (c.field) {
      if (paste.rescale) {
        GridWithMask scaled = resampleGridScaled(*c.field, c.mask, paste.ratio, paste.ratio, 1);
        c.field = std::move(scaled.grid);
        c.mask = std::move(scaled.mask);
      }
      c.field->cell = d.cell;
      c.field->ox = corner.x;
      c.field->oy = corner.y;
    }
    c.cellX = static_cast<std::int64_t>(std::round((corner.x - d.ox) / d.cell));
    c.cellY = static_cast<std::int64_t>(std::round((corner.y - d.oy) / d.cell));
    linked = componentCacheValid(c);
  }
  c.composedCellX = c.cellX;
  c.composedCellY = c.cellY;
  const Document& doc = *paste.doc;
  const bool layerFound =
      std::ranges::any_of(doc.layers, [&](const LayerPtr& l) { return l && l->id == c.layerId; });
  // A layer the document lacks is replaced by the active one.
  if (!layerFound) c.layerId = doc.activeLayer;
  c.sheet = doc.activeSheet + 1;
  // The children's results are dropped: the return value speaks for c alone.
  for (const ComponentRef& child : c.children) placeChecked(*child, paste);
  return linked;
}

}  // namespace

bool placePastedComponent(Component& c, const PasteRecord& paste) {
  // Checking the whole tree first means that a refusal deep inside it leaves nothing half moved.
  checkPastePlacement(c, paste);
  return placeChecked(c, paste);
}

void reverseGroupPaths(DocObject& group) {
  for (const DocObjectPtr& child : group.children) {
    if (child->kind == okPath) {
      child->path = reversePath(child->path);
    } else if (child->kind == okGroup) {
      reverseGroupPaths(*child);
    }
  }
}

// The sampler keeps its own mask and width. An empty mask gives 1 everywhere, even outside the
// grid; otherwise cells outside give 0. With a width of 4, column 1 of row 2 reads entry 9.
std::function<double(std::int64_t, std::int64_t)> componentMaskSample(const Component& c) {
  const std::int64_t width = c.field ? c.field->w : 0;
  return [mask = c.mask, width](std::int64_t col, std::int64_t row) {
    if (mask.empty()) return 1.0;
    const std::int64_t i = col + row * width;
    if (col < 0 || row < 0 || col >= width || i >= static_cast<std::int64_t>(mask.size())) {
      return 0.0;
    }
    return mask[static_cast<std::size_t>(i)] != 0 ? 1.0 : 0.0;
  };
}

// Equal keys fall back to the index, so the keys 5, 3, 5 sort as 1, 0, 2. An index past the keys
// throws.
std::function<int(std::size_t, std::size_t)> compareByKeyThenIndex(std::vector<std::int64_t> keys) {
  return [keys = std::move(keys)](std::size_t i, std::size_t j) {
    const auto a = std::pair(keys.at(i), i), b = std::pair(keys.at(j), j);
    return a < b ? -1 : (b < a ? 1 : 0);
  };
}

int compareKeyDescending(const std::pair<std::int64_t, std::int64_t>& a,
                         const std::pair<std::int64_t, std::int64_t>& b) {
  return a.second > b.second ? -1 : (a.second < b.second ? 1 : 0);
}

// Holds a pointer to app, which has to outlive the function.
std::function<std::string(double)> lengthText(const AppState& app) {
  return [state = &app](double mm) { return formatDisplayLength(*state, mm, 2); };
}

}  // namespace torlen
