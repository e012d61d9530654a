/*
 * Turns a prepared CalcJob into finished toolpaths in two stages. runJobOperation rebuilds the
 * tools and the rest stock from the plain data in the job and hands them to the one calculation
 * that fits the job's kind. runCalcJob then changes a list of toolpaths in place, in a fixed
 * order: draping over the model, rest limiting, cut order, tabs, avoid areas, the floor and last
 * the Z shift. The job itself stays constant, so settings that a calculation alters or moves from
 * are copied first. Both stages rebuild height grids through jobGrid, which answers null for
 * incomplete data.
 */
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_parse.h"
#include "commands/calc/calc.h"
#include "relief/height_sampling.h"
#include "toolpaths/avoid/avoid.h"
#include "toolpaths/chamfer/chamfer.h"
#include "toolpaths/cutorder/cutorder.h"
#include "toolpaths/drillengrave/drillengrave.h"
#include "toolpaths/inlay/inlay.h"
#include "toolpaths/laser/laser.h"
#include "toolpaths/laser/laser_picture.h"
#include "toolpaths/lineops/edge_form.h"
#include "toolpaths/lineops/fluting.h"
#include "toolpaths/lineops/prism_carve.h"
#include "toolpaths/lineops/texture.h"
#include "toolpaths/machining3d/machining3d.h"
#include "toolpaths/modeltabs/modeltabs.h"
#include "toolpaths/moulding/moulding_operation.h"
#include "toolpaths/photovcarve/photo_vcarve.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/profile/profile.h"
#include "toolpaths/progress.h"
#include "toolpaths/stock/stock.h"
#include "toolpaths/threadmill/threadmill.h"
#include "toolpaths/toolpath_bounds.h"
#include "toolpaths/toolpath_moves.h"
#include "toolpaths/vcarve/vcarve.h"
#include "tools/tool_json.h"

namespace torlen {

namespace {

// The dispatcher's names for the operations the library names otherwise.
constexpr auto& inlayToolpaths = calcInlay;
constexpr auto& mouldingToolpaths = generateMoulding;

// The job carries its tools as JSON text, so each run parses tool objects of its own.
ToolPtr toolFromText(const std::string& text) { return toolFromJson(parseJson(text)); }

// The job's grid when its data holds every cell, else none.
HeightGridRef jobGrid(std::int64_t w, std::int64_t h, Vec2 origin, double cell,
                      const std::vector<float>& data) {
  // The product is taken in double so that huge sides cannot overflow the comparison. A 3 by 2
  // grid needs 6 values: with 5 there is no grid, and with 8 the first 6 are used.
  if (w <= 0 || h <= 0 || static_cast<double>(data.size()) < static_cast<double>(w) * h)
    return nullptr;
  auto grid = std::make_shared<HeightGrid>();
  grid->w = w;
  grid->h = h;
  grid->ox = origin.x;
  grid->oy = origin.y;
  grid->cell = cell;
  // The integer product fits here, because the test above has bounded it by the size of the data.
  grid->data.assign(data.begin(), data.begin() + w * h);
  return grid;
}

// Moulding sweeps the profile, the first path of the object selected last, along every other
// path; without such a path there is nothing to sweep.
std::vector<ToolpathPtr> runMoulding(const CalcJob& job, const ToolPtr& tool,
                                     const ToolPtr& clearance, ToolpathParams& params,
                                     const CutSetup& setup, const std::string& name) {
  if (job.sourceIds.empty()) return {};
  const std::int64_t profileId = job.sourceIds.back();
  std::vector<Path> rails;
  const Path* profile = nullptr;
  for (std::size_t i = 0; i < job.paths.size(); ++i) {
    // A path past the end of pathOwners has no owner and counts as a rail. With sourceIds 4, 9 and
    // owners 4, 9, 9, path 0 is a rail, path 1 the profile, and path 2 is dropped as a further
    // path of the profile object.
    if (i < job.pathOwners.size() && job.pathOwners[i] == profileId) {
      if (!profile) profile = &job.paths[i];
      continue;
    }
    rails.push_back(job.paths[i]);
  }
  // The block is moved out of params, which is the working copy made by runJobOperation, so
  // params.moulding must not be read after this.
  MouldingParams block = std::move(params.moulding);
  block.clearanceTool = block.useClearance ? clearance : nullptr;
  if (!profile) return {};
  return mouldingToolpaths(rails, *profile, tool, block, setup, name);
}

// A missing or incomplete model grid is an error here, since 3D machining has nothing to cut
// without it. runCalcJob treats the same case differently and just skips the draping.
SurfaceGrid jobSurface(const CalcJob& job) {
  SurfaceGrid surface;
  surface.grid = jobGrid(job.modelW, job.modelH, job.modelOrigin, job.modelCell, job.modelData);
  if (!surface.grid) throw ValueError("the job has no model surface");
  surface.top = job.modelTop;
  surface.bottom = job.modelBottom;
  surface.baseZ = job.modelOffset;
  return surface;
}

// params is taken by mutable reference because several cases move their block out of it, so it
// serves for one call. Cases that yield a single toolpath wrap it in a list, and the caller drops
// null entries.
std::vector<ToolpathPtr> runOperationOfKind(const CalcJob& job, const ToolPtr& tool,
                                            const ToolPtr& clearance, ToolpathParams& params,
                                            const CutSetup& setup, const std::string& name) {
  const std::vector<Path>& paths = job.paths;
  switch (job.kind) {
    case fmProfile:
      return {profileToolpath(paths, tool, params.profile, setup, name, job.pathOwners)};
    case fmPocket: {
      PocketParams block = std::move(params.pocket);
      block.clearanceTool = clearance;
      return calcPocket(paths, tool, block, setup, name);
    }
    case fmDrill:
      return {calcDrill(paths, tool, params.drill, setup, name)};
    case fmVCarve: {
      VCarveParams block = std::move(params.vcarve);
      block.clearanceTool = clearance;
      return calcVCarve(paths, tool, block, setup, name);
    }
    case fmInlay: {
      InlayParams block = std::move(params.inlay);
      block.clearanceTool = clearance;
      return inlayToolpaths(paths, tool, block, setup, name);
    }
    case fmEngrave:
      return {calcEngrave(paths, tool, params.engraveDepth, setup, name)};
    case fmLaserCut:
      return {laserCutToolpath(paths, tool, params.laserCut, setup, name, job.pathOwners)};
    case fmLaserFill:
      return {laserFillToolpath(paths, tool, params.laserFill, setup, name)};
    case fmThreadMill:
      return {calcThreadMill(paths, tool, params.threadMill, setup, name)};
    case fmChamfer:
      return {generateChamfer(paths, tool, params.chamfer, setup, name)};
    case fmFluting:
      return {calcFluting(paths, tool, params.fluting, setup, name)};
    case fmPrismCarve:
      return {calcPrismCarve(paths, tool, params.prism, setup, name)};
    case fmTexture:
      return {calcTexture(paths, tool, params.texture, job.stockRect, setup, name)};
    case fmLaserPicture:
      return {laserPictureToolpath(job.picture, tool, params.laserPicture, setup, name)};
    case fmEdgeForm:
      return {calcEdgeForm(paths, tool, params.edgeForm, setup, name)};
    case fmMoulding:
      return runMoulding(job, tool, clearance, params, setup, name);
    case fmPhotoVCarve:
      return {photoVcarveToolpath(job.picture, paths, tool, params.photoVCarve, setup, name)};
    case fmRoughing3d:
    case fmFinishing3d: {
      SurfaceGrid surface = jobSurface(job);
      const bool rough = job.kind == fmRoughing3d;
      // This has to come before machiningBoundary and the calculation, as both work from the
      // surface it is given to adjust.
      applyPastBase(surface, rough ? params.rough3d.pastBase : params.finish3d.pastBase);
      const int mode = rough ? params.rough3d.boundary : params.finish3d.boundary;
      const double offset = rough ? params.rough3d.boundaryOffset : params.finish3d.boundaryOffset;
      const PolygonSet boundary =
          machiningBoundary(mode, job.stockRect, surface, paths, offset, 0.01);
      if (rough) return {calcRoughing3d(surface, tool, params.rough3d, boundary, setup, name)};
      return {calcFinishing3d(surface, tool, params.finish3d, boundary, setup, name)};
    }
    default:
      break;
  }
  // Kinds without a case end here. A kind that has no label either reads as "the chosen kind has
  // no toolpath calculation".
  const std::string_view label = formKindLabel(job.kind);
  throw ValueError("the " + std::string(label.empty() ? "chosen" : label) +
                   " kind has no toolpath calculation");
}

// Splits one straight feed into equal pieces no longer than step, up to the cap on their number,
// and moves each end point by the surface height less top. With step 0.3, a feed of length 1
// becomes 4 pieces of 0.25. Where the planned Z is -1, the surface 12 and top 15, the piece ends
// at -1 + 12 - 15 = -4.
void writeDrapedFeed(std::vector<Move>& out, const Move& move, Vec3 from, const HeightGrid& grid,
                     double top, double step) {
  const double dx = move.x - from.x, dy = move.y - from.y;
  const double length = std::hypot(dx, dy);
  const double pieces = std::max(1.0, std::ceil(length / step));
  // A purely vertical feed has length 0 and still gives one piece. An infinite count falls back to
  // one piece as well, and the cap of 1e7 keeps the cast within range.
  const auto n = std::isfinite(pieces) ? static_cast<std::int64_t>(std::min(pieces, 1e7)) : 1;
  for (std::int64_t i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    // The last piece takes the move's own end point instead of the interpolated one, so rounding
    // cannot leave a gap before the next move.
    const Vec2 p = i == n ? Vec2{move.x, move.y} : Vec2{from.x + dx * t, from.y + dy * t};
    Move piece = move;
    piece.kind = mkFeed;
    piece.x = p.x;
    piece.y = p.y;
    piece.z = from.z + (move.z - from.z) * t + sampleHeightGrid(grid, p) - top;
    piece.cx = piece.cy = 0;
    // The dwell stays on the last piece alone; otherwise the pause would be repeated at every
    // piece.
    if (i != n) piece.dwell = 0;
    out.push_back(piece);
  }
}

}  // namespace

std::vector<ToolpathPtr> runJobOperation(const CalcJob& job) {
  CutSetup setup = copyCutSetup(job.cutSetup);
  // The limit rectangle is set even when the rest grid turns out to be incomplete, while
  // restActive is first cleared so that a value copied from the job cannot stand without its grid.
  if (job.rest) {
    setup.limitRect = job.stockRect;
    setup.restActive = false;
    if (HeightGridRef grid =
            jobGrid(job.restW, job.restH, job.restOrigin, job.restCell, job.restData))
      setRestMaterial(setup, std::move(grid), job.stockRect);
  }
  const ToolPtr tool = toolFromText(job.toolText);
  const ToolPtr clearance =
      job.clearanceToolText.empty() ? nullptr : toolFromText(job.clearanceToolText);
  // The job is constant, and runOperationOfKind moves blocks out of the parameters, so it works on
  // this copy.
  ToolpathParams params = job.params;
  const std::string name = std::move(params.name);
  std::vector<ToolpathPtr> out = runOperationOfKind(job, tool, clearance, params, setup, name);
  // Null results have to go before the loop below, which dereferences every entry.
  std::erase(out, nullptr);
  for (const ToolpathPtr& tp : out) {
    tp->sourceIds = job.sourceIds;
    tp->params = JsonValue();
  }
  return out;
}

// Lays a flat toolpath over the height grid. Rapids keep their height, plunges have their end
// point moved, and other moves are cut into draped feeds. Without a grid or moves the toolpath is
// left untouched and is not marked as projected.
void projectOntoSurface(Toolpath& toolpath, const HeightGrid* grid, double top) {
  if (!grid || toolpath.moves.empty()) return;
  // Sampling goes at twice the cell size but no finer than 0.25: a cell of 0.1 gives 0.25, a cell
  // of 0.5 gives 1.
  const double step = std::max(2 * grid->cell, 0.25);
  // Arcs are broken into straight pieces first, since the feeds written below are straight and
  // follow the surface from point to point.
  const std::vector<Move> moves = linearizedMoves(toolpath, 0.02);
  const bool laser = isLaserToolpath(toolpath);
  std::vector<Move> out;
  out.reserve(moves.size() * 2);
  // current follows the planned, undraped moves, while lastOut follows what was written. Using the
  // draped position as the start of the next feed would add the surface height twice.
  Vec3 current{toolpath.homeX, toolpath.homeY, toolpath.homeZ};
  Vec3 lastOut = current;
  for (const Move& move : moves) {
    if (move.kind == mkRapid) {
      out.push_back(move);
    } else if (move.kind == mkPlunge) {
      Move m = move;
      m.z = move.z + sampleHeightGrid(*grid, {move.x, move.y}) - top;
      out.push_back(m);
    } else {
      // A laser feed can follow a rapid with no plunge between them, and that rapid was left at
      // its planned height. A rapid to the draped start is put in so that the feed begins on the
      // surface: planned Z 0, surface 12 and top 15 give a start at -3. It is left out when the
      // last written point is already there.
      if (laser && (out.empty() || out.back().kind == mkRapid)) {
        const Vec3 start{current.x, current.y,
                         current.z + sampleHeightGrid(*grid, {current.x, current.y}) - top};
        if (std::hypot(start.x - lastOut.x, start.y - lastOut.y, start.z - lastOut.z) > 1e-9) {
          Move rapid;
          rapid.kind = mkRapid;
          rapid.x = start.x;
          rapid.y = start.y;
          rapid.z = start.z;
          out.push_back(rapid);
        }
      }
      writeDrapedFeed(out, move, current, *grid, top, step);
    }
    current = {move.x, move.y, move.z};
    if (!out.empty()) lastOut = {out.back().x, out.back().y, out.back().z};
  }
  toolpath.moves = std::move(out);
  toolpath.projected = true;
  touchToolpathMoves(toolpath);
}

// The safe and home heights move with the cuts so that the clearances stay the same. Unlike
// raisedToolpathCopy, this changes the toolpaths in place.
void shiftToolpathsZ(const CalcJob& job, std::vector<ToolpathPtr>& toolpaths) {
  if (job.zShift == 0) return;
  for (const ToolpathPtr& tp : toolpaths) {
    for (Move& m : tp->moves) m.z += job.zShift;
    tp->safeZ += job.zShift;
    tp->homeZ += job.zShift;
    touchToolpathMoves(*tp);
  }
}

// The order of the steps matters, because each works on the moves the one before it left. The list
// must hold no null entries. An empty list passes through, and the divisions by n sit inside loops
// that then do not run.
void runCalcJob(const CalcJob& job, std::vector<ToolpathPtr>& toolpaths) {
  const auto n = static_cast<double>(toolpaths.size());
  if (job.useModel) {
    if (const HeightGridRef grid =
            jobGrid(job.modelW, job.modelH, job.modelOrigin, job.modelCell, job.modelData))
      for (const ToolpathPtr& tp : toolpaths) projectOntoSurface(*tp, grid.get(), job.modelTop);
  }
  // c is the share of progress spent before cut ordering: 0.1 without rest machining and 0.6 with
  // it.
  double c = 0.1;
  if (job.rest) {
    StockSurface surface{job.stockRect.minX,
                         job.stockRect.minY,
                         job.stockRect.maxX,
                         job.stockRect.maxY,
                         job.topZ,
                         jobGrid(job.restW, job.restH, job.restOrigin, job.restCell, job.restData)};
    for (std::size_t i = 0; i < toolpaths.size(); ++i) {
      // Rest machining fills the first 0.6 of the progress evenly: the second of 4 toolpaths
      // covers 0.15 to 0.3.
      const OpSubRange range(0.6 * static_cast<double>(i) / n,
                             0.6 * static_cast<double>(i + 1) / n);
      // Toolpaths already flagged as limited to the rest stock are not limited a second time.
      if (!toolpaths[i]->restLimited) restMachineToolpath(*toolpaths[i], surface, 1e-4);
    }
    c = 0.6;
  }
  checkOpStop(c);
  for (std::size_t i = 0; i < toolpaths.size(); ++i) {
    checkOpStopRequest();
    const auto k = static_cast<double>(i);
    // The remaining progress is split evenly: with c at 0.6, the second of 4 toolpaths covers 0.7
    // to 0.8.
    const OpSubRange range(c + (1 - c) * k / n, c + (1 - c) * (k + 1) / n);
    optimizeCutOrder(*toolpaths[i], job.cutSetup.cutOrder, job.topZ);
  }
  checkOpStopRequest();
  if (!toolpaths.empty()) {
    if (!job.tabRegions.empty()) {
      std::vector<TabRegion> tabs;
      tabs.reserve(job.tabRegions.size());
      for (const ModelTabRegion& r : job.tabRegions) tabs.push_back({r.outline, r.top, r.endStrip});
      for (const ToolpathPtr& tp : toolpaths) applyModelTabs(*tp, tabs);
    }
    // Avoid areas are applied after the tabs, so they act on the moves with the tabs already in
    // them.
    for (const ToolpathPtr& tp : toolpaths) {
      const AvoidResult result = applyAvoidAreas(*tp, job.avoidAreas);
      tp->avoidLeftOut = result.leftOut;
      tp->avoidBlocked = result.blocked;
    }
    // The floor comes after the steps that rewrite moves and before the shift, because bottomZ is
    // given in unshifted heights.
    if (job.stopAtBottom)
      for (const ToolpathPtr& tp : toolpaths) clampToolpathFloor(*tp, job.cutSetup.bottomZ);
  }
  // The shift comes last because the steps above compare the moves with job heights that do not
  // include zShift.
  shiftToolpathsZ(job, toolpaths);
  for (const ToolpathPtr& tp : toolpaths) {
    // Needed even when zShift is 0, because shiftToolpathsZ then returns early although the steps
    // above may have changed the moves.
    touchToolpathMoves(*tp);
    // Here on the worker, so storing the result need not read the moves for the spoilboard.
    recordLowestCut(*tp);
  }
}

}  // namespace torlen
