/*
 * Keeps a preview of the chosen model standing in the reliefs while the panel is open, and makes
 * it a real import once the user selects something else. On each round a changed settings key
 * requests a new calculation, a drag is taken over as the new position, and a changed selection
 * commits. The preview goes in without an undo step, so the planes it changes and the ids it takes
 * are saved first. They go back when it is discarded, and also just before a commit records its
 * undo step. Of the three stored keys, one names the last request, one the result on show and one
 * the placement sizes.
 */
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <utility>

#include "base/utf8.h"
#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "document/selection.h"
#include "document/torlenfile.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "state/app_state.h"

namespace torlen {

namespace {

namespace fs = std::filesystem;

// Compares the ending without regard to case, so "A.TorlenClip" counts. The cast to unsigned char
// is needed because tolower is undefined for negative values.
bool endsWithClipExtension(const std::string& path) {
  constexpr std::string_view kClip = ".torlenclip";
  if (path.size() < kClip.size()) return false;
  for (std::size_t i = 0; i < kClip.size(); ++i) {
    const char c = static_cast<char>(
        std::tolower(static_cast<unsigned char>(path[path.size() - kClip.size() + i])));
    if (c != kClip[i]) return false;
  }
  return true;
}

// A clip's name, read once per path, size and modification time: a cache of the file's own
// contents, not application state.
std::string clipName(const std::string& path) {
  using Key = std::tuple<std::string, std::uintmax_t, std::int64_t>;
  // Size and time are part of the key, so a clip that was saved again is read again. The map has
  // no lock and must stay on one thread.
  static std::map<Key, std::string> names;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  // The time is asked for only when the size could be read. After an error in either, the cache is
  // neither searched nor filled.
  const auto time = ec ? fs::file_time_type{} : fs::last_write_time(path, ec);
  const Key key{path, ec ? 0 : size, time.time_since_epoch().count()};
  if (!ec) {
    const auto it = names.find(key);
    if (it != names.end()) return it->second;
  }
  std::string name;
  try {
    const nlohmann::ordered_json clip = loadTorlenJson(path, "clip");
    const auto it = clip.find("name");
    if (it != clip.end() && it->is_string())
      name = std::string(trimAsciiSpace(it->get<std::string>()));
  } catch (const std::exception&) {
    // An unreadable clip imports under its file name.
  }
  // A missing, blank or non-text name ends up here as well.
  if (name.empty()) name = fs::path(path).stem().string();
  if (!ec) {
    // The whole cache is dropped at 64 entries, which bounds it without tracking which entry is
    // oldest.
    if (names.size() >= 64) names.clear();
    names[key] = name;
  }
  return name;
}

// The preview itself must not count, or it would make its own plane look taken and be placed by
// it.
bool standsOnPlane(const Relief& relief, const Component& c, std::int64_t sheet,
                   const ModelImportSettings& s) {
  if (!c.field || !isRaisingMode(c)) return false;
  if (&c == s.preview[0].get() || &c == s.preview[1].get()) return false;
  return componentSheet(relief, c) == sheet;
}

// The values stored with the component. Width and position come from the finished result, the rest
// from the panel's current settings.
nlohmann::ordered_json importParams(const AppState& app, const ModelImportResult& result) {
  const ModelImportSettings& s = app.files.modelImport;
  nlohmann::ordered_json params;
  params["fitWidth"] = result.fitWidth;
  params["x"] = result.x;
  params["y"] = result.y;
  params["up"] = viewSideName(static_cast<std::uint8_t>(s.upAxis));
  params["turn"] = s.quarterTurns;
  params["slice"] = s.slice;
  return params;
}

// The flag alone is not enough: a lower part whose mask covers no cell would make an empty
// component.
bool hasLowerPart(const ModelImportResult& result) {
  return result.hasLowerPart &&
         std::any_of(result.bottomRaster.mask.begin(), result.bottomRaster.mask.end(),
                     [](std::uint8_t m) { return m != 0; });
}

}  // namespace

std::string importDisplayName(const std::string& path) {
  if (endsWithClipExtension(path)) return clipName(path);
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The height of the slice plane when nothing else decides it. A model of 12 with 4 below the slice
// has 8 above it, so the base is 8 and its top is level with the surface. On double-sided stock of
// thickness 20 half of the spare 8 is added, giving 12 and a gap of 4 on either side.
double defaultImportBaseZ(const AppState& app, const ModelPlacement& placement) {
  const double d = placement.modelHeight - placement.lowerHeight;
  const JobSetup& job = app.doc->job;
  if (job.doubleSided && !app.files.modelImport.keepAtTop)
    return d + (job.thickness - placement.modelHeight) * 0.5;
  return d;
}

// Tells whether the active sheet has no raising component besides the preview. A double-sided job
// needs both sides to be free, because the model's two parts share one base height.
bool planeIsFree(AppState& app) {
  if (!app.relief || !app.doc) return true;
  const std::int64_t sheet = app.doc->activeSheet;
  const ModelImportSettings& s = app.files.modelImport;
  std::vector<ReliefRef> reliefs{app.relief};
  if (app.doc->job.doubleSided) reliefs.push_back(reliefOfSide(app, 1 - app.doc->activeSide));
  for (const ReliefRef& relief : reliefs) {
    if (!relief) continue;
    for (const ComponentRef& c : relief->components)
      if (standsOnPlane(*relief, *c, sheet, s)) return false;
  }
  return true;
}

// A plane that other components already stand on comes first, so that the model lines up with
// them. On a free plane the depth set in the panel is used if it is finite, and the default is the
// last resort.
double importBaseZ(AppState& app, const ModelPlacement& placement) {
  if (!planeIsFree(app) && app.relief && !app.relief->legacyHeights) {
    // A changed relief is composed before its plane height is read.
    if (app.relief->dirty) composeRelief(*app.relief);
    const double plane = planeHeight(*app.relief, app.doc->activeSheet);
    // Not a number means the sheet has no plane height; the default then applies, since the
    // panel's depth is for free planes.
    if (!std::isnan(plane)) return plane;
  }
  const ModelImportSettings& s = app.files.modelImport;
  if (planeIsFree(app) && s.placePlane && std::isfinite(s.planeDepth)) return s.planeDepth;
  return defaultImportBaseZ(app, placement);
}

// Makes the components but does not add them to a relief; the caller does that. Making them
// already takes ids, and for a model in two parts a part number too.
ImportedComponents buildImportedComponents(AppState& app, const ModelImportResult& result,
                                           const std::string& name) {
  const ModelPlacement& p = result.placement;
  const double base = importBaseZ(app, p);
  const nlohmann::ordered_json params = importParams(app, result);
  const std::int64_t up = static_cast<std::int64_t>(app.files.modelImport.upAxis);
  ImportedComponents out;
  out.top = newMeshComponent(*app.relief, result.topRaster, name, result.fitWidth,
                             {result.x, result.y}, base, up);
  out.top->params.set(params);
  // The distance from the stock surface down to the model's top: a base of 12 with 8 above the
  // slice gives 4.
  out.top->topGap = base - (p.modelHeight - p.lowerHeight);
  if (app.doc->job.doubleSided && hasLowerPart(result)) {
    const ReliefRef other = reliefOfSide(app, 1 - app.doc->activeSide);
    out.other = newMeshComponent(*other, result.bottomRaster, name, result.fitWidth,
                                 {result.x, result.y}, base, up);
    nlohmann::ordered_json otherParams = params;
    otherParams["otherSide"] = true;
    out.other->params.set(std::move(otherParams));
    // The same distance seen from the other side: thickness 20 less base 12 less lower part 4
    // gives 4.
    out.other->topGap = app.doc->job.thickness - base - p.lowerHeight;
    // The shared number ties the two halves together; a model with one half takes none.
    const std::int64_t part = app.doc->nextPart++;
    out.top->part = part;
    out.other->part = part;
  }
  return out;
}

void addImportedModel(AppState& app, const ComponentRef& top, const ComponentRef& other,
                      const std::string& name, std::int64_t triangles) {
  // The components took their ids before this step: it records each relief's id counter as
  // it was before them, so that Undo gives the reliefs back as they were.
  const ReliefRef otherRelief = other ? reliefOfSide(app, 1 - app.doc->activeSide) : nullptr;
  const std::int64_t topNext = app.relief->nextId;
  const std::int64_t otherNext = otherRelief ? otherRelief->nextId : 0;
  // With a top id of 7 and a counter at 8, the step records 7.
  if (top) app.relief->nextId = std::min(topNext, top->id);
  if (otherRelief) otherRelief->nextId = std::min(otherNext, other->id);
  pushModelUndo(app, "Import model", false, false, other != nullptr);
  // Without this the next component would get an id that the imported one already has.
  app.relief->nextId = topNext;
  if (otherRelief) otherRelief->nextId = otherNext;
  if (top) addComponent(*app.relief, top, true);
  app.relief->dirty = true;
  if (other) {
    addComponent(*otherRelief, other, true);
    otherRelief->dirty = true;
  }
  deselectAll(*app.doc);
  if (top) selectComponent(app, top->id, false);
  markReliefChanged(app);
  app.doc->changed = true;
  std::string message = "Imported " + name + " (" + std::to_string(triangles) + " triangles)";
  if (other) message += ", the part under the slice plane on the other side";
  showStatus(app, message);
}

}  // namespace torlen

namespace torlen {

namespace {

bool importPanelOpen(const AppState& app) { return app.dock.activeFeature == fkImportMesh; }

// Held to 0 or 1 because the result is used as an index into arrays of two.
std::int64_t activeSide(const AppState& app) {
  return std::clamp<std::int64_t>(app.doc->activeSide, 0, 1);
}

// The relief of each side as the preview uses it: the live one for the active side.
ReliefRef sideRelief(AppState& app, std::int64_t side) {
  return side == activeSide(app) ? app.relief : app.sideReliefs[static_cast<std::size_t>(side)];
}

// Carries just what the base height and the offsets are worked out from; mesh sizes and profiles
// stay empty.
ModelPlacement currentPlacement(const ModelImportSettings& s) {
  ModelPlacement p;
  p.key = s.placementKey;
  p.scaledWidth = s.scaledWidth;
  p.scaledLength = s.scaledLength;
  p.modelHeight = s.modelHeight;
  p.lowerHeight = s.lowerHeight;
  p.triangles = s.triangles;
  return p;
}

// The middle of the component's grid in world units: 10 cells wide, starting at cell 4, with cells
// of 0.5 and an origin of 1, gives (5 + 4) * 0.5 + 1 = 5.5. Without a field it is the corner of
// the start cell.
Vec2 gridCentre(const Relief& relief, const Component& c) {
  const double w = c.field ? static_cast<double>(c.field->w) : 0;
  const double h = c.field ? static_cast<double>(c.field->h) : 0;
  return {(w / 2 + static_cast<double>(c.cellX)) * relief.cell + relief.ox,
          (h / 2 + static_cast<double>(c.cellY)) * relief.cell + relief.oy};
}

// Saves once per preview. Rebuilding calls this again while the planes are already changed, and
// saving those would lose the originals.
void savePlanes(AppState& app) {
  ModelImportSettings& s = app.files.modelImport;
  if (s.planesSaved) return;
  for (std::int64_t side = 0; side < 2; ++side) {
    const ReliefRef r = sideRelief(app, side);
    s.savedPlanes[static_cast<std::size_t>(side)] = r ? r->planes : std::vector<double>{};
    s.savedLinkedPlanes[static_cast<std::size_t>(side)] =
        r ? r->linkedPlanes : std::vector<double>{};
  }
  s.planesSaved = true;
}

// The planes of both sides as the preview found them; the current ones are handed back.
std::array<std::pair<std::vector<double>, std::vector<double>>, 2> restorePlanes(AppState& app) {
  ModelImportSettings& s = app.files.modelImport;
  std::array<std::pair<std::vector<double>, std::vector<double>>, 2> current;
  // Nothing was saved, so nothing changes and the caller gets empty lists, which it must not write
  // back.
  if (!s.planesSaved) return current;
  for (std::int64_t side = 0; side < 2; ++side) {
    const ReliefRef r = sideRelief(app, side);
    if (!r) continue;
    const auto i = static_cast<std::size_t>(side);
    current[i] = {r->planes, r->linkedPlanes};
    // A side whose planes did not change is not marked for another composition.
    if (r->planes != s.savedPlanes[i] || r->linkedPlanes != s.savedLinkedPlanes[i]) {
      r->planes = s.savedPlanes[i];
      r->linkedPlanes = s.savedLinkedPlanes[i];
      r->dirty = true;
      app.reliefRedraw = true;
    }
  }
  return current;
}

// Like savePlanes, keeps the first values until the preview ends, although each rebuild takes more
// ids.
void saveIds(AppState& app) {
  ModelImportSettings& s = app.files.modelImport;
  if (s.idsSaved) return;
  for (std::int64_t side = 0; side < 2; ++side) {
    const ReliefRef r = sideRelief(app, side);
    s.savedNextIds[static_cast<std::size_t>(side)] = r ? r->nextId : 0;
  }
  s.savedNextPart = app.doc->nextPart;
  s.idsSaved = true;
}

// Gives the ids the preview took back (none that a component still holds); the ids before
// are handed back.
std::array<std::int64_t, 2> restoreIds(AppState& app) {
  ModelImportSettings& s = app.files.modelImport;
  std::array<std::int64_t, 2> current{};
  if (!s.idsSaved) return current;
  for (std::int64_t side = 0; side < 2; ++side) {
    const ReliefRef r = sideRelief(app, side);
    if (!r) continue;
    const auto i = static_cast<std::size_t>(side);
    current[i] = r->nextId;
    // Never goes below an id still in use: a saved counter of 5 with a component of id 9 gives 10.
    // Zero means the side had no relief when the ids were saved.
    std::int64_t next = s.savedNextIds[i];
    for (const ComponentRef& c : allComponents(*r)) next = std::max(next, c->id + 1);
    if (next > 0) r->nextId = next;
  }
  return current;
}

// Takes the preview out of the reliefs without a commit: the planes it moved and the ids and
// part number it took go back.
void discardImportPreview(AppState& app) {
  ModelImportSettings& s = app.files.modelImport;
  // The components have to leave first; restoreIds would otherwise count their ids as still in use
  // and keep the counter up.
  removeImportedModel(app);
  restorePlanes(app);
  restoreIds(app);
  if (s.idsSaved) app.doc->nextPart = s.savedNextPart;
  s.planesSaved = false;
  s.idsSaved = false;
  s.planeOwned = false;
}

bool hasPreview(const ModelImportSettings& s) { return s.preview[0] || s.preview[1]; }

}  // namespace

// Stores the sizes under the key they were calculated for. That key can differ from the one of the
// components on show, so updateModelImportPreview checks both before it uses the sizes.
void takeImportPlacement(AppState& app, const ModelPlacement& placement) {
  ModelImportSettings& s = app.files.modelImport;
  s.placementKey = placement.key;
  s.scaledWidth = placement.scaledWidth;
  s.scaledLength = placement.scaledLength;
  s.modelHeight = placement.modelHeight;
  s.lowerHeight = placement.lowerHeight;
  s.triangles = placement.triangles;
  s.naturalWidth = placement.meshWidth;
  s.naturalLength = placement.meshLength;
  s.naturalHeight = placement.meshHeight;
  s.columnTops = placement.topProfile;
  s.columnBottoms = placement.bottomProfile;
  s.placementError = placement.error;
}

// True when the preview on the active side was made with exactly the settings in force now; a
// commit depends on this.
bool importIsCurrent(AppState& app) {
  const ModelImportSettings& s = app.files.modelImport;
  return !s.path.empty() && app.doc && s.preview[static_cast<std::size_t>(activeSide(app))] &&
         buildModelKey(app, s.path) == s.appliedKey;
}

// Replaces the old preview with a finished result. The ids are saved before the new components
// take theirs, and whether the plane is free is decided before they stand on it.
void rebuildImportedModel(AppState& app, const ModelImportResult& result) {
  ModelImportSettings& s = app.files.modelImport;
  removeImportedModel(app);
  syncRelief(app);
  saveIds(app);
  const bool free = planeIsFree(app);
  const std::string name = importDisplayName(s.path);
  const ImportedComponents made = buildImportedComponents(app, result, name);
  const std::int64_t side = activeSide(app);
  const std::int64_t sheet = app.doc->activeSheet;
  if (free) {
    savePlanes(app);
    for (std::int64_t k = 0; k < 2; ++k) {
      const ReliefRef r = sideRelief(app, k);
      if (!r) continue;
      // Clears the sheet's plane heights on both sides; savePlanes has kept the old ones just
      // before.
      setPlaneHeight(*r, sheet, std::numeric_limits<double>::quiet_NaN());
      setLinkedPlaneHeight(*r, sheet, std::numeric_limits<double>::quiet_NaN());
    }
  }
  addComponent(*app.relief, made.top, true);
  if (made.other) {
    const ReliefRef other = reliefOfSide(app, 1 - side);
    addComponent(*other, made.other, true);
    other->dirty = true;
  }
  // Has to happen before importBaseZ is asked again below, or the new components would count as
  // strangers occupying the plane.
  s.preview = {};
  s.preview[static_cast<std::size_t>(side)] = made.top;
  s.preview[static_cast<std::size_t>(1 - side)] = made.other;
  s.builtSide = side;
  // The key the result was calculated for, not a new one: if a setting changed in the meantime,
  // the preview is seen as outdated.
  s.appliedKey = result.placement.key;
  const ModelPlacement& p = result.placement;
  // The result's position is a corner: 20 with a width of 60 gives a centre of 50.
  s.modelCentre = {result.x + p.scaledWidth / 2, result.y + p.scaledLength / 2};
  // The reference from which followDraggedImport measures a drag.
  s.componentCentre = gridCentre(*app.relief, *made.top);
  const double base = importBaseZ(app, p);
  s.lastTopOffset = base - (p.modelHeight - p.lowerHeight);
  s.lastBottomOffset = app.doc->job.thickness - base - p.lowerHeight;
  s.builtFitWidth = result.fitWidth;
  // A plane that other components stand on is not the preview's to move later.
  s.planeOwned = free;
  deselectAll(*app.doc);
  selectComponent(app, made.top->id, false);
  app.relief->dirty = true;
  app.reliefRedraw = true;
}

// Takes the preview out, puts planes and ids back, records the undo step on that state and adds
// the same components again. Returns false, changing nothing, when the preview does not match the
// current settings.
bool commitModelImport(AppState& app) {
  if (!importIsCurrent(app)) return false;
  ModelImportSettings& s = app.files.modelImport;
  const std::int64_t side = activeSide(app);
  // Held here because removing the preview empties the stored pointers.
  const ComponentRef top = s.preview[static_cast<std::size_t>(side)];
  const ComponentRef other = s.preview[static_cast<std::size_t>(1 - side)];
  removeImportedModel(app);
  // The undo step holds the reliefs as they were before the preview: their planes too.
  const auto applied = restorePlanes(app);
  const bool restored = s.planesSaved;
  const bool idsRestored = s.idsSaved;
  const std::array<std::int64_t, 2> nextIds = restoreIds(app);
  addImportedModel(app, top, other, importDisplayName(s.path), s.triangles);
  if (idsRestored) {
    for (std::int64_t k = 0; k < 2; ++k) {
      const ReliefRef r = sideRelief(app, k);
      // Ids used up during the preview are not given out again after the commit.
      if (r) r->nextId = std::max(r->nextId, nextIds[static_cast<std::size_t>(k)]);
    }
  }
  if (restored) {
    for (std::int64_t k = 0; k < 2; ++k) {
      const ReliefRef r = sideRelief(app, k);
      if (!r) continue;
      const auto i = static_cast<std::size_t>(k);
      // The planes as the preview had set them return after the undo step, so that Undo leads back
      // to the planes from before it.
      r->planes = applied[i].first;
      r->linkedPlanes = applied[i].second;
      r->dirty = true;
    }
  }
  s.planesSaved = false;
  s.idsSaved = false;
  s.planeOwned = false;
  // With the panel still open and a path chosen, the next update therefore asks for a new preview.
  s.requestedKey.clear();
  return true;
}

// Selecting anything but the preview, or nothing, accepts the model. An outdated preview or a view
// drag in progress holds this back until a later call.
void commitImportOnSelectionChange(AppState& app) {
  if (!importPanelOpen(app) || !app.doc) return;
  ModelImportSettings& s = app.files.modelImport;
  const std::int64_t side = activeSide(app);
  const ComponentRef preview = s.preview[static_cast<std::size_t>(side)];
  if (side != s.builtSide || !preview || !importIsCurrent(app) || app.pointer.viewDrag != 0) return;
  // Copied first, because the commit selects the imported component; the user's own choice is put
  // back at the end.
  const ComponentSelectionState kept = app.componentSelection;
  if (kept.ids == std::vector<std::int64_t>{preview->id}) return;
  if (!commitModelImport(app)) return;
  endTool(app);
  app.componentSelection.ids = kept.ids;
  app.componentSelection.primary = kept.primary;
}

// With the panel closed, throws away what is left of a preview. With it open, requests a
// calculation for changed settings and otherwise just shifts the planes when the base height has
// changed.
void updateModelImportPreview(AppState& app) {
  ModelImportSettings& s = app.files.modelImport;
  if (!app.doc) return;
  if (!importPanelOpen(app)) {
    if (hasPreview(s)) discardImportPreview(app);
    s.requestedKey.clear();
    return;
  }
  // A preview built for one side is not carried over to the other; it is discarded and built anew.
  if (activeSide(app) != s.builtSide && hasPreview(s)) discardImportPreview(app);
  if (s.path.empty()) return;
  const std::string key = buildModelKey(app, s.path);
  if (key != s.requestedKey && !app.calcQueue.modelImportPending) {
    // The key is noted only after a successful start, so a refused request is tried again on the
    // next call.
    if (startModelImport(app, s.path, true, {}, false)) s.requestedKey = key;
  }
  // Shifting makes sense only when the components and the sizes both belong to the current
  // settings and the plane is the preview's own.
  if (key != s.appliedKey || key != s.placementKey || !s.planeOwned) return;
  const ModelPlacement p = currentPlacement(s);
  // Stock thickness is not in the key, so a change of it is handled here without a new
  // calculation. In the centred case of a model of 12 with 4 below the slice, going from 20 to 24
  // moves the base from 12 to 14 and both offsets from 4 to 6.
  const double base = importBaseZ(app, p);
  const double t = base - (p.modelHeight - p.lowerHeight);
  const double b = app.doc->job.thickness - base - p.lowerHeight;
  const std::int64_t side = activeSide(app);
  const std::int64_t sheet = app.doc->activeSheet;
  if (s.preview[static_cast<std::size_t>(side)] && std::abs(t - s.lastTopOffset) > 1e-9) {
    // Moves the plane by the difference, so an offset going from 4 to 6 adds 2 to whatever height
    // it has.
    setPlaneHeight(*app.relief, sheet, planeHeight(*app.relief, sheet) + t - s.lastTopOffset);
    app.relief->dirty = true;
  }
  const ReliefRef other = sideRelief(app, 1 - side);
  if (other && s.preview[static_cast<std::size_t>(1 - side)] &&
      std::abs(b - s.lastBottomOffset) > 1e-9)
    setPlaneHeight(*other, sheet, planeHeight(*other, sheet) + b - s.lastBottomOffset);
  s.lastTopOffset = t;
  s.lastBottomOffset = b;
}

// Moves stored keys along with a changed position, so that a drag does not start a new
// calculation. While an import is pending the requested key stays old, because that result is for
// the old position and a new request has to follow.
void renameModelKey(AppState& app, const std::string& oldKey) {
  ModelImportSettings& s = app.files.modelImport;
  const std::string key = buildModelKey(app, s.path);
  if (s.appliedKey == oldKey) s.appliedKey = key;
  if (s.placementKey == oldKey) s.placementKey = key;
  if (s.requestedKey == oldKey && !app.calcQueue.modelImportPending) s.requestedKey = key;
}

// Detects a drag by comparing the component's centre with the stored one, then shifts the model's
// centre equally and remembers it as the user's placement.
void followDraggedImport(AppState& app) {
  if (!importPanelOpen(app) || !app.doc || !app.relief) return;
  ModelImportSettings& s = app.files.modelImport;
  const std::int64_t side = activeSide(app);
  const ComponentRef preview = s.preview[static_cast<std::size_t>(side)];
  if (side != s.builtSide || !preview) return;
  const Vec2 centre = gridCentre(*app.relief, *preview);
  const double dx = centre.x - s.componentCentre.x, dy = centre.y - s.componentCentre.y;
  if (std::hypot(dx, dy) < 1e-9) return;
  // Must be built before the placement fields change, since they are part of the key.
  const std::string oldKey = buildModelKey(app, s.path);
  s.modelCentre = {s.modelCentre.x + dx, s.modelCentre.y + dy};
  s.componentCentre = centre;
  s.lastPlacedPath = s.path;
  s.placed = true;
  s.lastPlacedPosition = s.modelCentre;
  renameModelKey(app, oldKey);
}

// Makes the preview count as outdated and lets the next update request it again; the components
// stay in place until then.
void forgetModelImportKeys(AppState& app) {
  app.files.modelImport.appliedKey.clear();
  app.files.modelImport.requestedKey.clear();
  app.redrawRequest = true;
}

// A drag is taken over before a commit can happen, because the commit removes the preview that the
// drag is measured on.
void takeModelImports(AppState& app) {
  updateModelImportPreview(app);
  followDraggedImport(app);
  commitImportOnSelectionChange(app);
}

}  // namespace torlen
