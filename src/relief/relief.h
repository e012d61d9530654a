#pragma once

// The relief of a job side: a tree of components, each with its own float32 height grid and
// coverage mask, placed on the relief by whole cells and composed into one height grid.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json_value.h"
#include "geometry/core/core.h"

namespace torlen {

// w x h float32 heights (mm), row-major; cell (x, y) covers ox + x·cell .. ox + (x+1)·cell.
struct HeightGrid {
  std::int64_t w = 0;
  std::int64_t h = 0;
  double ox = 0;
  double oy = 0;
  double cell = 0;
  std::vector<float> data;
};
using HeightGridRef = std::shared_ptr<HeightGrid>;

enum CombineMode : std::uint8_t { cmAdd, cmSubtract, cmMergeHigh, cmMergeLow, cmMultiply };

// A high-resolution source grid shared by every component linked to it. Never changed in place
// once made: an operation that changes one makes a new one.
struct ReliefSource {
  HeightGrid grid;
  std::vector<std::uint8_t> mask;
  double cx = 0;
  double cy = 0;
};
using ReliefSourceRef = std::shared_ptr<const ReliefSource>;

// A component's placement of a source; shared by clones and, like the source, never changed
// in place.
struct SourceLink {
  ReliefSourceRef source;
  double m[4] = {0, 0, 0, 0};  // mm per source cell, row order
  double ox = 0;
  double oy = 0;
  double z = 1;
  double base = 0;
  std::uint64_t hash = 1;  // gridMaskHash of the field and mask when linked; never 0
};
using SourceLinkRef = std::shared_ptr<const SourceLink>;

struct Component;
using ComponentRef = std::shared_ptr<Component>;

struct Component {
  std::int64_t id = 0;
  std::string name;
  std::string kind;
  bool visible = true;
  CombineMode mode = cmAdd;
  HeightGridRef field;
  // Empty (every cell counts) or one byte per field cell; 0 = not part of the component.
  std::vector<std::uint8_t> mask;
  std::int64_t cellX = 0;
  std::int64_t cellY = 0;
  JsonValue params;  // the builder's parameters; copies never see another's change
  double zOffset = 0;
  double zScale = 1;
  double topGap = 0;
  std::uint8_t heightAnchor = 0;
  double baseHeight = 0;
  std::int64_t layerId = 0;
  bool hidden = false;
  std::int64_t sheet = 0;  // sheet index + 1; 0 = the relief's active sheet
  std::vector<ComponentRef> children;
  bool expanded = false;
  std::int64_t composedCellX = 0;
  std::int64_t composedCellY = 0;
  double cachedTop = 0;
  double zShift = 0;
  std::int64_t part = 0;
  SourceLinkRef src;
};

struct Relief {
  std::int64_t width = 0;
  std::int64_t height = 0;
  double cell = 0;
  double ox = 0;
  double oy = 0;
  double modelTop = 0;
  bool legacyHeights = false;
  std::vector<double> planes;        // per sheet; NaN = not set
  std::vector<double> linkedPlanes;  // imposed from outside; never stored
  std::int64_t activeSheet = 0;
  std::vector<ComponentRef> components;
  HeightGridRef composed;
  bool dirty = true;
  std::int64_t nextId = 1;
  std::int64_t generation = 0;
  std::int64_t composedMaxKey = 0;
  double composedMax = 0;
};
using ReliefRef = std::shared_ptr<Relief>;

// A copy of a relief as a 3D-model undo step keeps it: stamp is the step's undo serial,
// validitySerial 0 until the step moves to the redo list, joined when it is taken back with the
// document step before it, side the side copied and otherSide the other side's copy.
struct ReliefSnapshot {
  std::string label;
  std::uint64_t stamp = 0;
  std::int64_t validitySerial = 0;
  bool joined = false;
  std::int64_t side = 0;
  std::vector<ReliefSnapshot> otherSide;
  std::int64_t width = 0;
  std::int64_t height = 0;
  double cell = 0;
  double ox = 0;
  double oy = 0;
  std::int64_t nextId = 1;
  std::vector<double> planes;
  std::vector<ComponentRef> components;
};

struct CellBounds {
  bool nonEmpty = false;
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ComponentZRange {
  double gap = 0;
  double span = 0;
  double scale = 1;
};

// The largest grid the program makes or reads: 32768 cells on a side, 134,217,728 in all.
inline constexpr std::int64_t kMaxGridSide = 32768;
inline constexpr std::int64_t kMaxReliefCells = 134217728;
// Whether a grid of w x h cells of that size can be made and read back.
bool gridSizeUsable(std::int64_t w, std::int64_t h, double cell);

// A zero grid (every cell set to fill when fill is not 0). OverflowError "height grid too
// large (<w> x <h>)" past the grid limits; ValueError "height grid size is invalid (<w> x <h>,
// cell <cell>)" for a side below 1 or a cell that is not a positive finite size.
HeightGridRef newHeightGrid(std::int64_t w, std::int64_t h, Vec2 origin, double cell,
                            float fill = 0);
// A component with every member at its default.
ComponentRef newComponent();
// A relief for a material: max(width, height) / max(resolution, 16) per cell, at least 2 x 2
// cells. Raises newHeightGrid's errors, with nothing made.
ReliefRef newRelief(double materialWidth, double materialHeight, Vec2 origin,
                    std::int64_t resolution);
ReliefSnapshot snapshotRelief(const Relief& relief, std::string label, std::uint64_t stamp);

// Tree operations, depth first in stacking order.
ComponentRef findComponent(const Relief& relief, std::int64_t id);
ComponentRef findParent(const Relief& relief, std::int64_t id);
// Whether c itself (by address) is one of the relief's top-level components.
bool isTopLevel(const Relief& relief, const Component& c);
std::vector<ComponentRef> allComponents(const Relief& relief);
bool hasChildren(const Component& c);
bool isEmptyRelief(const Relief& relief);
void addComponent(Relief& relief, ComponentRef component, bool keepTopGap);
void removeComponent(Relief& relief, std::int64_t id);
// Moves by whole cells, children too. OverflowError "component shift overflows".
void shiftComponent(Component& c, std::int64_t dx, std::int64_t dy);
// Deep copy with new field, mask and children; params is a value and the source link is
// shared, never changed in place.
ComponentRef cloneComponent(const Component& c);
// A clone with fresh ids from nextId: the clone first, then depth first, last child first.
// OverflowError "component ids exhausted".
ComponentRef duplicateComponent(Relief& relief, const Component& c);
void collectLeafIds(const Component& c, std::vector<std::int64_t>& out);
std::vector<std::int64_t> collectComponentIds(const Relief& relief,
                                              const std::vector<std::int64_t>& ids);

// Queries.
double componentTop(const Component& c);
CellBounds componentCellBounds(const Component& c);
ComponentZRange componentZRange(Relief& relief, const Component& c);
std::int64_t componentSheet(const Relief& relief, const Component& c);
double planeHeight(const Relief& relief, std::int64_t i);
double linkedPlaneHeight(const Relief& relief, std::int64_t i);
bool setSheetValue(std::vector<double>& list, std::int64_t i, double value);
bool isRaisingMode(const Component& c);
std::pair<double, double> gridValueRange(const HeightGrid& grid);
Rect gridWorldRect(const HeightGrid& grid);
std::uint64_t gridMaskHash(const HeightGrid& grid, const std::vector<std::uint8_t>& mask);
bool componentCacheValid(const Component& c);
bool isIdentityLink(const Component& c);
void convertLegacyHeights(Relief& relief, double margin);

}  // namespace torlen
