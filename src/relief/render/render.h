#pragma once

// Rendering of components from their sources, resampling of fields, component transforms, the
// fit of a relief to its material, and component trees frozen for background evaluation.

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "geometry/core/core.h"
#include "relief/relief.h"

namespace torlen {

// A source rendered onto a target cell lattice. The empty patch is 1 x 1, height 0, mask 0.
struct SourcePatch {
  std::int64_t w = 1;
  std::int64_t h = 1;
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::vector<float> data = {0.0f};
  std::vector<std::uint8_t> mask = {0};
  bool tooLarge = false;
};

// A one-dimensional resampling filter: the taps of target cell i are entries offsets[i] to
// offsets[i + 1] - 1 of indices and weights.
struct FilterTaps {
  std::vector<std::int64_t> offsets;
  std::vector<std::int64_t> indices;
  std::vector<double> weights;
};

// Target cells [x0, x1) x [y0, y1) that may be written.
struct CellClip {
  std::int64_t x0 = std::numeric_limits<std::int64_t>::min();
  std::int64_t y0 = std::numeric_limits<std::int64_t>::min();
  std::int64_t x1 = std::numeric_limits<std::int64_t>::max();
  std::int64_t y1 = std::numeric_limits<std::int64_t>::max();
};
inline constexpr CellClip kUnboundedClip{};

struct GridWithMask {
  HeightGridRef grid;
  std::vector<std::uint8_t> mask;  // empty when no mask was asked for
};

struct PlacedGrid {
  HeightGridRef grid;
  std::vector<std::uint8_t> mask;
  std::int64_t cellX = 0;
  std::int64_t cellY = 0;
};

// A component frozen for another thread. A leaf holds its source: a linked leaf shares the
// link's immutable source, an unlinked leaf a copy of its field and mask. A group holds none.
struct EvalNode {
  CombineMode mode = cmAdd;
  double zScale = 1;
  double zOffset = 0;
  std::vector<EvalNode> children;
  ReliefSourceRef source;
  double m[4] = {0, 0, 0, 0};
  double centreX = 0;
  double centreY = 0;
  double z = 1;
  double base = 0;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool selected = false;
};

// 0 x 0 is the empty result; sel is empty or one selection byte per cell.
struct EvalPatch {
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::int64_t w = 0;
  std::int64_t h = 0;
  std::vector<float> data;
  std::vector<std::uint8_t> mask;
  std::vector<std::uint8_t> sel;
};

struct EvalGrid {
  HeightGridRef grid;
  std::vector<std::uint8_t> selection;  // columns · rows bytes, 1 = selected
};

// Source rendering. The placement maps source cells s to target cells p = m·(s - c)/cell + t.
SourcePatch renderSourcePatch(const ReliefSource& source, const double m[4], Vec2 t, double cell,
                              double z, double base, const CellClip& clip);
// Renders and installs the component's field, mask, cells and a new link; false (nothing
// changed) when the patch passes the size limits.
bool renderComponentFromSource(Component& c, const ReliefSourceRef& source, const double m[4],
                               Vec2 t, double z, double base, double cell, Vec2 reliefOrigin);
// Makes a leaf with a field and no valid link its own source; whether the component then has a
// current kept source.
bool ensureSourceLink(Component& c);
Vec2 componentCentre(const Component& c);
Vec2 placedSourceCentre(const Component& c);
double componentNativeCell(const Component& c);

// Grid resampling. A mapping takes a target cell centre to a source sample position (the
// integer k is the centre of source cell k).
using CellMapFn = Vec2 (*)(const void* context, Vec2 target);
GridWithMask resampleGridMappedWith(const HeightGrid& grid, const std::vector<std::uint8_t>& mask,
                                    std::int64_t newW, std::int64_t newH, CellMapFn map,
                                    const void* context, std::int64_t step, bool clampEdges,
                                    bool wantMask);
template <typename Mapping>
GridWithMask resampleGridMapped(const HeightGrid& grid, const std::vector<std::uint8_t>& mask,
                                std::int64_t newW, std::int64_t newH, const Mapping& mapping,
                                std::int64_t step, bool clampEdges, bool wantMask) {
  const CellMapFn map = [](const void* context, Vec2 p) {
    return (*static_cast<const Mapping*>(context))(p);
  };
  return resampleGridMappedWith(grid, mask, newW, newH, map, &mapping, step, clampEdges, wantMask);
}
// OverflowError "height grid too large (<w> x <h>)" past the grid limits, ValueError for a
// factor that is not positive and finite.
GridWithMask resampleGridScaled(const HeightGrid& grid, const std::vector<std::uint8_t>& mask,
                                double sx, double sy, std::int64_t step);
PlacedGrid rotateGrid(const HeightGrid& grid, const std::vector<std::uint8_t>& mask,
                      std::int64_t cellX, std::int64_t cellY, double angle, std::int64_t step);

// Component transforms, in relief cells. A group is transformed through its leaves about its
// centre and composed again. A fallback past the grid limits raises OverflowError with the
// component unchanged; a factor, angle or matrix entry that is not finite changes nothing.
bool transformComponent(Component& c, const double t[4], Vec2 pivot, Vec2 offset);
void rotateComponent90(Component& c, bool anticlockwise);
void rotateComponent(Component& c, double angle);
void mirrorComponentX(Component& c);
void mirrorComponentY(Component& c);
void scaleComponent(Component& c, double sx, double sy);

// Relief resolution and placement. On any error the relief and its components are unchanged.
void fitReliefToMaterial(Relief& relief, double width, double height, Vec2 origin,
                         std::int64_t resolution);
// Puts the component's field on the lattice of the cell size and origin with its corner at
// corner; whether the component is left with a current source link.
bool rescaleComponentToCell(Component& c, Vec2 corner, Vec2 origin, double cell);
void shiftRelief(Relief& relief, Vec2 d);
void setReliefCellCount(Relief& relief, std::int64_t columns, std::int64_t rows);

// Frozen components. Freezing runs on the thread that owns the relief, rendering on any thread.
EvalNode freezeComponent(const Relief& relief, const Component& c, double zOffset,
                         const std::vector<std::int64_t>& ids, bool inheritedSelected,
                         std::int64_t dx, std::int64_t dy);
std::vector<EvalNode> freezeComponentsInRect(Relief& relief, const Rect& rect,
                                             const std::vector<std::int64_t>& ids);
EvalPatch renderEvalNode(const EvalNode& node, Vec2 origin, double cell, std::int64_t columns,
                         std::int64_t rows);
EvalGrid renderEvalNodes(const std::vector<EvalNode>& nodes, Vec2 origin, double cell,
                         std::int64_t columns, std::int64_t rows);
HeightGridRef renderEvalNodesGrid(const std::vector<EvalNode>& nodes, Vec2 origin, double cell,
                                  std::int64_t columns, std::int64_t rows);
Rect visibleComponentsBounds(const Relief& relief, const Rect& rect);
Rect reliefWorldRect(const Relief& relief);
Rect componentWorldRect(const Relief& relief, const Component& c);
double finestCellInRect(const Relief& relief, const Rect& rect);

}  // namespace torlen
