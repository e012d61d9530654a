/*
 * Gathers everything a calculation needs into one CalcJob, with the stock top at height zero, and
 * describes the earlier toolpaths whose remaining stock must be simulated first. prepareCalcJob is
 * the entry: it points the document at the target toolpath's side and sheet, lets fillCalcJob do
 * the gathering, and puts the document back, also when an exception passes through. The simulated
 * stock is not known at that moment, so setJobStockGrid adds it to the job later. The helpers read
 * the active side, sheet and relief from the shared AppState, which is why the switch must come
 * before them.
 */
#include <nlohmann/json.hpp>

#include "commands/calc/calc.h"
#include "document/object_query.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "geometry/path/flatten.h"
#include "state/app_state.h"
#include "tools/tool_json.h"

namespace torlen {

namespace {

// In fillCalcJob these kinds alone receive tab regions, and then only with keepTabs set.
bool isTabbedKind(FormKind kind) {
  return kind == fmProfile || kind == fmPocket || kind == fmRoughing3d || kind == fmFinishing3d;
}

bool is3dKind(FormKind kind) { return kind == fmRoughing3d || kind == fmFinishing3d; }

// The last toolpath with the id, or none.
ToolpathPtr lastToolpathWithId(const AppState& app, std::int64_t id) {
  ToolpathPtr found;
  // Id 0 stands for no toolpath, so it never matches, not even a toolpath stored with id 0.
  if (id == 0 || !app.doc) return found;
  for (const ToolpathPtr& tp : app.doc->toolpaths)
    if (tp && tp->id == id) found = tp;
  return found;
}

// The result is a text snapshot of the tool, so later edits of the tool do not reach a job already
// built.
std::string toolTextFor(const AppState& app, std::int64_t index, const ToolRate& rate,
                        bool useRate) {
  const ToolPtr tool = toolWithRates(app, index, rate, useRate);
  return toolToJson(*tool).dump();
}

}  // namespace

// An unknown kind gives an empty view. The views point at string literals, so callers may keep
// them.
std::string_view formKindLabel(int kind) {
  switch (kind) {
    case fmProfile:
      return "Profile";
    case fmPocket:
      return "Pocket";
    case fmDrill:
      return "Drill";
    case fmVCarve:
      return "V-Carve";
    case fmEngrave:
      return "Engrave";
    case fmRoughing3d:
      return "3D Roughing";
    case fmFinishing3d:
      return "3D Finishing";
    case fmFluting:
      return "Fluting";
    case fmPrismCarve:
      return "Prism Carve";
    case fmInlay:
      return "Inlay";
    case fmTexture:
      return "Texture";
    case fmLaserCut:
      return "Laser Cut";
    case fmLaserFill:
      return "Laser Fill";
    case fmLaserPicture:
      return "Laser Picture";
    case fmEdgeForm:
      return "Edge Form";
    case fmMoulding:
      return "Moulding";
    case fmThreadMill:
      return "Thread Mill";
    case fmChamfer:
      return "Chamfer";
    case fmPhotoVCarve:
      return "Photo V-Carve";
    default:
      return {};
  }
}

// Unknown ids and avoid objects contribute nothing. The order of ids and of paths within an object
// is kept, because jobPathOwners counts on it.
std::vector<Path> jobSourcePaths(const AppState& app, const std::vector<std::int64_t>& ids) {
  std::vector<Path> out;
  for (const std::int64_t id : ids) {
    const DocObjectPtr object = objectById(*app.doc, id);
    if (!object || object->avoid) continue;
    for (Path& p : pathsWithoutAvoid(*object)) out.push_back(std::move(p));
  }
  return out;
}

// Runs parallel to jobSourcePaths: entry i is the id of the object that path i came from. Ids {7,
// 9} with two paths and one path give {7, 7, 9}. Both functions must skip the same objects, or
// every later path would get the wrong owner.
std::vector<std::int64_t> jobPathOwners(const AppState& app, const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> out;
  for (const std::int64_t id : ids) {
    const DocObjectPtr object = objectById(*app.doc, id);
    if (!object || object->avoid) continue;
    out.insert(out.end(), pathsWithoutAvoid(*object).size(), id);
  }
  return out;
}

// An avoid object becomes one area holding all its closed outlines, with its own clearance and
// passOver. An avoid group therefore counts as a whole and its children are not visited; only a
// plain group is searched child by child.
void collectAvoidAreas(const DocObject& object, std::vector<AvoidArea>& areas) {
  if (object.avoid) {
    AvoidArea area;
    for (const Path& p : objectPaths(object)) {
      if (!p.closed) continue;
      Polyline outline = flattenPath(p, 0.01);
      // An outline of fewer than three points encloses nothing and is dropped; an object left
      // without outlines adds no area.
      if (outline.size() > 2) area.polygons.push_back(std::move(outline));
    }
    if (area.polygons.empty()) return;
    area.clearance = object.clearance;
    area.passOver = object.passOver;
    areas.push_back(std::move(area));
    return;
  }
  if (object.kind == okGroup)
    for (const DocObjectPtr& child : object.children)
      if (child) collectAvoidAreas(*child, areas);
}

std::vector<AvoidArea> jobAvoidAreas(const AppState& app, std::int64_t side, std::int64_t sheet) {
  std::vector<AvoidArea> areas;
  const bool twoSided = app.doc->job.doubleSided;
  // The side counts only on a double-sided job; otherwise objects of the sheet are taken whatever
  // side they carry.
  for (const DocObjectPtr& object : app.doc->objects)
    if (object && object->sheet == sheet && (!twoSided || object->side == side))
      collectAvoidAreas(*object, areas);
  return areas;
}

SurfaceGrid modelSurfaceOfJob(AppState& app, bool topAtZero) {
  // The relief is brought up to date first, since the emptiness test and the grid below read it.
  syncRelief(app);
  const JobSetup job = app.doc->job;
  const double top = topAtZero ? 0.0 : stockTopZ(job);
  const double bottom = topAtZero ? -job.thickness : stockBottomZ(job);
  Relief& relief = *app.relief;
  // Without a relief the surface is a flat grid over the stock rectangle at the height of the
  // stock top, so callers need no separate case.
  if (isEmptyRelief(relief)) {
    const Rect r = stockRect(job);
    return flatSurfaceGrid(r.maxX - r.minX, r.maxY - r.minY, {r.minX, r.minY}, relief.cell, top,
                           top, bottom);
  }
  return reliefSurfaceGrid(relief, top, bottom, 0);
}

RestSimSetup makeRestSimSetup(const AppState& app, std::vector<ToolpathPtr> toolpaths,
                              std::int64_t flipIndex, bool topAtZero, std::int64_t cells) {
  const JobSetup& job = app.doc->job;
  RestSimSetup setup;
  setup.needsSim = true;
  setup.toolpaths = std::move(toolpaths);
  setup.flipIndex = flipIndex;
  setup.flipHorizontal = job.flipHorizontal;
  const Rect r = stockRect(job);
  setup.origin = {r.minX, r.minY};
  setup.width = job.width;
  setup.height = job.height;
  setup.bottomZ = stockBottomZ(job);
  setup.topZ = stockTopZ(job);
  // A count of zero or less asks for the job's usual cell count.
  setup.cells = cells > 0 ? cells : simCellsFor(job);
  // Moves the whole stock so that its top lies at 0. With a stock top of 18 and a thickness of 18,
  // topZ is 0, bottomZ is -18 and zOffset is -18.
  if (topAtZero) {
    setup.topZ = 0;
    setup.bottomZ = -job.thickness;
    setup.zOffset = -stockTopZ(job);
  }
  return setup;
}

// Needs a job already filled, since useModel and rest decide where the grid goes. Both can be set,
// and then both parts describe the same grid; a null grid leaves the job as it was.
void setJobStockGrid(CalcJob& job, const HeightGrid* grid) {
  if (!grid) return;
  if (job.useModel) {
    job.modelW = grid->w;
    job.modelH = grid->h;
    job.modelOrigin = {grid->ox, grid->oy};
    job.modelCell = grid->cell;
    job.modelData = grid->data;
    job.modelTop = job.topZ;
  }
  if (job.rest) {
    job.restW = grid->w;
    job.restH = grid->h;
    job.restOrigin = {grid->ox, grid->oy};
    job.restCell = grid->cell;
    job.restData = grid->data;
  }
}

void fillCalcJob(AppState& app, FormKind kind, const ToolpathParams& params,
                 const std::vector<std::int64_t>& sourceIds, std::int64_t toolpathId,
                 RestSimSetup& rest, CalcJob& job) {
  const Document& doc = *app.doc;
  job.kind = kind;
  job.params = params;
  // The pointers are cleared in the job's copy of the settings; the tools travel as text in
  // toolText and clearanceToolText instead.
  job.params.pocket.clearanceTool = nullptr;
  job.params.vcarve.clearanceTool = nullptr;
  job.params.inlay.clearanceTool = nullptr;
  job.params.moulding.clearanceTool = nullptr;
  job.sourceIds = sourceIds;
  job.cutSetup = calcOptionsFor(app);

  job.toolText = toolTextFor(app, params.toolIdx, params.rates, params.ratesCustom);
  // The clearance index counts from one, 0 meaning none: a value of 3 reads tool 2.
  if (params.clearanceToolIdx > 0)
    job.clearanceToolText = toolTextFor(app, params.clearanceToolIdx - 1, ToolRate{}, false);

  job.paths = jobSourcePaths(app, sourceIds);
  job.pathOwners = jobPathOwners(app, sourceIds);
  job.stockRect = stockRect(doc.job);
  // Heights in the job are measured from the stock top, and zShift keeps where that top really
  // lies. The rest simulation below is set up with its top at 0 to match.
  job.topZ = 0.0;
  job.zShift = stockTopZ(doc.job);
  job.rest = params.rest && kind != fmThreadMill;
  job.stopAtBottom = params.askCutStop == sbStop;
  job.toolpathId = toolpathId;

  const ToolpathPtr target = lastToolpathWithId(app, toolpathId);
  const std::int64_t side = target ? target->side : doc.activeSide;
  const std::int64_t sheet = doc.activeSheet;
  job.avoidAreas = jobAvoidAreas(app, side, sheet);
  if (params.keepTabs && isTabbedKind(kind))
    job.tabRegions = modelTabRegions(app, side, sheet, true);

  if (kind == fmLaserPicture || kind == fmPhotoVCarve) {
    // The first source that is a bitmap with data supplies the picture; later ones are ignored.
    for (const std::int64_t id : sourceIds) {
      const DocObjectPtr object = objectById(doc, id);
      if (!object || object->kind != okBitmap || !object->bitmap) continue;
      job.picture = pictureFromBitmap(object->bitmap, object->origin, object->size);
      break;
    }
    job.useModel = params.project;
  } else if (is3dKind(kind)) {
    // The model comes from the relief here. With useModel off, setJobStockGrid cannot overwrite it
    // with the simulated stock, though it still fills the rest fields.
    job.useModel = false;
    const SurfaceGrid surface = modelSurfaceOfJob(app, true);
    if (surface.grid) {
      job.modelW = surface.grid->w;
      job.modelH = surface.grid->h;
      job.modelOrigin = {surface.grid->ox, surface.grid->oy};
      job.modelCell = surface.grid->cell;
      job.modelData = surface.grid->data;
    }
    job.modelTop = surface.top;
    job.modelBottom = surface.bottom;
    job.modelOffset = surface.baseZ;
  } else {
    job.useModel = params.project && kind != fmThreadMill;
  }

  // A job that neither follows the surface nor cuts only the rest needs no earlier stock, so rest
  // stays as the caller passed it and no stock key is set.
  if (!job.useModel && !job.rest) return;
  std::int64_t restSide = doc.activeSide;
  std::int64_t restSheet = doc.activeSheet;
  std::int64_t group = 0;
  // The toolpath being edited supplies the group only when there is no target; the target below
  // overrides it. With neither, the group is 0.
  if (const ToolpathPtr edited = lastToolpathWithId(app, params.toolpathId))
    group = calcGroupOf(*edited);
  if (target) {
    restSide = target->side;
    restSheet = target->sheet;
    group = calcGroupOf(*target);
  }
  // The other side's toolpaths come first and lead counts them, so it is also the index where the
  // stock is flipped: two from the other side and three earlier ones give a list of five with lead
  // 2.
  std::vector<ToolpathPtr> list = otherSideToolpaths(app, restSide, restSheet);
  const auto lead = static_cast<std::int64_t>(list.size());
  for (ToolpathPtr& tp : toolpathsBeforeGroup(app, restSide, restSheet, group))
    list.push_back(std::move(tp));
  // The key must be taken before the list is moved away. Passing 0 cells makes the setup use the
  // same simCellsFor count that went into the key.
  job.stockKey = stockKey(list, lead, doc.job.flipHorizontal, simCellsFor(doc.job));
  rest = makeRestSimSetup(app, std::move(list), lead, true, 0);
}

void prepareCalcJob(AppState& app, FormKind kind, const ToolpathParams& params,
                    const std::vector<std::int64_t>& sourceIds, std::int64_t toolpathId,
                    RestSimSetup& rest, CalcJob& job) {
  job = CalcJob{};
  Document& doc = *app.doc;
  std::int64_t targetSide = doc.activeSide;
  std::int64_t targetSheet = doc.activeSheet;
  if (const ToolpathPtr target = lastToolpathWithId(app, toolpathId)) {
    targetSide = target->side;
    targetSheet = target->sheet;
  }
  // The call repeats itself with the target side active, so the second pass skips this branch and
  // can still switch the sheet. Only sides 0 and 1 have a slot in sideReliefs.
  if (doc.job.doubleSided && targetSide != doc.activeSide && (targetSide == 0 || targetSide == 1)) {
    const std::int64_t currentSide = doc.activeSide;
    const ReliefRef targetRelief = reliefOfSide(app, targetSide);
    const ReliefRef kept = app.relief;
    if (currentSide == 0 || currentSide == 1)
      app.sideReliefs[static_cast<std::size_t>(currentSide)] = kept;
    doc.activeSide = targetSide;
    app.relief = targetRelief;
    try {
      prepareCalcJob(app, kind, params, sourceIds, toolpathId, rest, job);
    } catch (...) {
      // Callers catch some errors and go on working with the document, so side and relief must be
      // back before the exception leaves.
      doc.activeSide = currentSide;
      app.relief = kept;
      throw;
    }
    doc.activeSide = currentSide;
    app.relief = kept;
    return;
  }
  if (targetSheet != doc.activeSheet && targetSheet >= 0 &&
      targetSheet < static_cast<std::int64_t>(doc.sheetNames.size())) {
    const std::int64_t previous = doc.activeSheet;
    // applySheetStock writes into doc.job, so the whole setup is copied first and restored
    // together with the sheet index.
    const JobSetup previousJob = doc.job;
    doc.activeSheet = targetSheet;
    applySheetStock(doc, doc.job, targetSheet);
    try {
      fillCalcJob(app, kind, params, sourceIds, toolpathId, rest, job);
    } catch (...) {
      doc.activeSheet = previous;
      doc.job = previousJob;
      throw;
    }
    doc.activeSheet = previous;
    doc.job = previousJob;
    return;
  }
  fillCalcJob(app, kind, params, sourceIds, toolpathId, rest, job);
}

}  // namespace torlen
