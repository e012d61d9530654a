#pragma once

// The Inlay operation, the fit check of a plug in its pocket on height grids, and the search for
// settings that fit. Lengths in mm; depths below the material top.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/inlay/inlay_depths.h"
#include "toolpaths/params/params.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct Tool;

// ---- The operation ----

// Each point (x, y) becomes (minX + maxX - x, y) over the bounds of all the polylines, each
// polyline reversed so that its winding keeps its sense.
std::vector<Polyline> mirrorPolylines(std::span<const Polyline> polylines);
// Every point moved by (dx, dy).
std::vector<Polyline> translatePolylines(std::span<const Polyline> polylines, double dx, double dy);

// The female pocket (kind 0) or the male plug (kind 1) of the closed vectors: the region and
// depths handed to V-Carve for a cone tool or to Pocket for a flat one, every toolpath named
// name + " (Female)" or " (Male)" with the op kind "Inlay". One empty toolpath when the vectors
// hold no closed region. Errors of the offsets and of the carving operation, OpStopped
// included, pass on.
std::vector<ToolpathPtr> calcInlay(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                                   const InlayParams& params, const CutSetup& setup,
                                   const std::string& name);

// A set-up with every field zero and no rest-material test.
void initCutSetup(CutSetup& setup);

// ---- The fit check ----

// Heights over a rectangle: node (i, j) at (x0 + i cell, y0 + j cell), stored row by row.
struct FitGrid {
  double x0 = 0, y0 = 0;
  double cell = 0;
  std::int64_t nx = 0, ny = 0;
  std::vector<double> cells;
};
inline double gridNodeX(const FitGrid& g, std::int64_t i) {
  return g.x0 + static_cast<double>(i) * g.cell;
}
inline double gridNodeY(const FitGrid& g, std::int64_t j) {
  return g.y0 + static_cast<double>(j) * g.cell;
}
inline double gridValue(const FitGrid& g, std::int64_t i, std::int64_t j) {
  return g.cells[static_cast<std::size_t>(j * g.nx + i)];
}

// The most nodes a fit grid holds; the check coarsens its cell to stay below.
inline constexpr double kMaxFitGridNodes = 4000000;

// nx = trunc((x1 - x0) / cell) + 1 by ny likewise, every node fill. ValueError for a rectangle
// or cell that is not finite, a cell not above 0, or more than kMaxFitGridNodes nodes.
FitGrid newFitGrid(double x0, double y0, double x1, double y1, double cell, double fill);
// Lowers the grid under the cutting moves of each toolpath with its tool's disc or cone.
void carveToolpathsIntoGrid(FitGrid& grid, std::span<const ToolpathPtr> toolpaths);
// One flag per node: inside the polygons by the non-zero rule.
std::vector<bool> rasterizePolygons(std::span<const Polyline> polygons, const FitGrid& grid);

// The outcome of one fit check (see checkInlayFit).
struct InlayFitResult {
  bool valid = false;
  FitGrid pocketHeights;  // the female board after cutting, 0 at the surface
  FitGrid maleHeights;    // underside of the pressed-in plug; +infinity where there is none
  std::vector<bool> insideMask;
  double seat = 0;         // how far the plug's face drops until it first touches
  double surfaceFill = 0;  // fraction of the design filled at the surface
  double glueGap = 0;
  double backing = 0;  // plug backing above the uncut board once pressed in
  bool restsOnWalls = false;
  double pocketDepth = 0;
  double maleDepth = 0;
  double targetSeat = 0;
  bool fits = false;
  std::vector<bool> hitMask;  // the plug cuts into the pocket here at the target seat
  std::int64_t hitCount = 0;
  bool coneMode = false;
  double coverage = 0;        // fraction of the design the pocket tool reached
  std::vector<bool> gapMask;  // a gap shows at the surface
  std::int64_t gapCount = 0;
};
inline void resetInlayFitResult(InlayFitResult& r) { r = InlayFitResult{}; }
inline InlayFitResult dupInlayFitResult(const InlayFitResult& r) { return r; }

// Cuts both halves of the design with calcInlay into height grids, turns the plug over, presses
// it in and measures the result into out. A cell of 0 or less is span / 600 within
// [0.05, 0.5]; past kMaxFitGridNodes the cell is coarsened. The kind and mirror of the params
// are ignored. A design without closed regions, or halves that never meet, leave out not valid.
// Errors of the operations, OpStopped included, pass on.
void checkInlayFit(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                   const std::shared_ptr<Tool>& clearance, const InlayParams& params,
                   const CutSetup& setup, double cell, InlayFitResult& out);

// One row (clamped into the grid) of the pocket and plug heights; two empty rows for a result
// that is not valid.
std::pair<std::vector<double>, std::vector<double>> sectionProfiles(const InlayFitResult& result,
                                                                    std::int64_t row);

// ---- The settings search ----

struct InlaySearchResult {
  bool found = false;               // the last setting tried fits
  std::int64_t candidateIndex = 0;  // candidate of the last try
  InlayParams params;               // the last setting tried
  std::int64_t tries = 0;
  InlayFitResult fit;  // the check of the last try
};
inline void resetInlaySearchResult(InlaySearchResult& r) { r = InlaySearchResult{}; }

// The inputs a search shares between its tries.
struct InlaySearchJob {
  std::vector<Path> paths;
  std::vector<std::shared_ptr<Tool>> candidates;
  std::shared_ptr<Tool> clearance;
  CutSetup setup;
  double coarseCell = 0;
};

struct InlayShapeMatch {
  bool sameShape = false;
  bool maleMirrored = false;
  double areaDiff = 0;    // differing area as a fraction of the female's
  double femaleArea = 0;  // mm squared
};

// Tries settings on the fit check until one fits or maxTries are used: a cone tool (the first
// candidate) alone, adjusting its gaps and depth; else every candidate as an end mill over a
// list of side gaps. Without polygons or candidates the result stays reset.
void searchInlaySettings(std::span<const Path> paths,
                         std::span<const std::shared_ptr<Tool>> candidates,
                         const std::shared_ptr<Tool>& clearance, const InlayParams& base,
                         const CutSetup& setup, std::int64_t maxTries, InlaySearchResult& out);
// One try at the coarse cell, confirmed at the automatic cell when it fits; returns found.
bool tryInlaySetting(InlaySearchResult& result, std::int64_t candidateIndex,
                     const InlayParams& params, const InlaySearchJob& job);
// Design-aware starting settings for the tool.
InlayParams suggestInlayParams(std::span<const Polyline> polygons, const Tool& tool,
                               const InlayParams& base);
// The two copies compared with their boxes' low corners aligned, the male both as drawn and
// mirrored; sameShape when the differing area is at most tolerance of the female's.
InlayShapeMatch compareInlayShapes(std::span<const Polyline> female, std::span<const Polyline> male,
                                   double tolerance);
// The symmetric difference of the male moved onto the female's box corner, as a fraction of
// femaleArea.
double shapeDifference(std::span<const Polyline> female, const Rect& femaleBox, double femaleArea,
                       std::span<const Polyline> male);
// The radius of the largest circle inside the polygons, read off their medial axis; 0 for none.
double maxInscribedRadius(std::span<const Polyline> polygons);

}  // namespace torlen
