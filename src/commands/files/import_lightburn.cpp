/*
 * Turns the text of a laser project into document objects and, when the tool list holds a laser,
 * into laser toolpaths. One import record travels through the whole run: converting the shapes
 * fills it with the layers used, the pairs of cut index and object, and the tab fractions, and the
 * toolpath half reads them back. The objects join the document before any plan is made, because
 * plans refer to them by id. Plans are then sorted and calculated one by one, and one that is
 * refused costs its own toolpaths but not the rest of the import.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "commands/calc/calc.h"
#include "commands/files/files.h"
#include "commands/files/files_steps.h"
#include "commands/objects.h"
#include "document/object_query.h"
#include "geometry/core/scalar.h"
#include "geometry/polygon/polyline.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/toolpathform/toolpath_params.h"

namespace torlen {

namespace {

// LightBurn's layer colours by cut index, 0xRRGGBB.
constexpr std::array<std::uint32_t, 32> kLightBurnPalette = {
    0x000000, 0x0000FF, 0xFF0000, 0x00E000, 0xD0D000, 0xFF8000, 0x00E0E0, 0xFF00FF,
    0xB4B4B4, 0x0000A0, 0xA00000, 0x00A000, 0xA0A000, 0xC08000, 0x00A0FF, 0xA000A0,
    0x808080, 0x7D87B9, 0xBB7784, 0x4A6FE3, 0xD33F6A, 0x8CD78C, 0xF0B98D, 0xF6C4E1,
    0xFA9ED4, 0x500A78, 0xB45A00, 0x004754, 0x86FA88, 0xFFDB66, 0xF36926, 0x0C96D9,
};

// One laser toolpath to be made: ordered by (priority, index, k); k is 0 for the layer, then
// 1, 2 ... for its sub-layers.
struct LaserLayerPlan {
  // Priority and index are the parent layer's even in a sub-layer's plan, so that a sub-layer
  // sorts right behind the layer it belongs to.
  std::int64_t priority = 0;
  std::int64_t index = 0;
  std::int64_t k = 0;
  // A copy with its own sub-layer list emptied; each of those has a plan of its own.
  LbrnCutSetting setting;
  // The objects drawn with the layer's cut index; a layer and its sub-layers work on the same
  // list.
  std::vector<std::int64_t> ids;
};

DocObjectPtr lightBurnPathObject(const Path& path, const std::string& name, std::int64_t layer) {
  auto obj = std::make_shared<DocObject>();
  obj->kind = okPath;
  obj->path = path;
  obj->name = name;
  obj->layer = layer;
  return obj;
}

// Shapes on a layer of any other kind are still imported; they just get no plan.
bool makesLaserToolpath(LbrnLayerKind kind) {
  return kind == lkCut || kind == lkScan || kind == lkScanCut || kind == lkOffset;
}

// The text that tells a sub-layer's toolpath from its parent's. It is empty for a kind without a
// toolpath, which addPlan has turned away before it asks.
std::string subLayerKindText(LbrnLayerKind kind) {
  switch (kind) {
    case lkCut:
      return "Line";
    case lkScan:
      return "Fill";
    case lkScanCut:
      return "Fill+Line";
    case lkOffset:
      return "Offset Fill";
    default:
      return {};
  }
}

// The lower bound of 1 matters to addLaserCutTabs, which divides by the count.
std::int64_t boundedTabCount(std::int64_t count) {
  return std::clamp<std::int64_t>(count, 1, kMaxLightBurnTabs);
}

// Starts from the defaults and lets a length replace its default when it is above zero, so a zero
// or negative value in the project keeps the default. Switches, passes, offset and tab power are
// copied as they are. The order of cutting comes from the project-wide settings, not from the
// layer.
LaserCutParams laserCutFromSetting(const LbrnCutSetting& s, const LbrnOptimize& order) {
  LaserCutParams p = defaultLaserCutParams();
  p.passes = s.numPasses;
  p.zOffset = s.zOffset;
  p.wobble = s.wobbleEnable;
  if (s.wobbleStep > 0) p.wobbleStep = s.wobbleStep;
  if (s.wobbleSize > 0) p.wobbleSize = s.wobbleSize;
  p.perforate = s.perforate;
  if (s.perfLen > 0) p.perfCut = s.perfLen;
  if (s.perfSkip > 0) p.perfSkip = s.perfSkip;
  p.tabs = s.tabsEnabled;
  if (s.tabSize > 0) p.tabSize = s.tabSize;
  p.tabCount = boundedTabCount(s.tabCount);
  // Keeps the range from running backwards: with both numbers within bounds, a count of 6 and a
  // maximum of 3 give 6 for both.
  p.tabCountMax = std::max(boundedTabCount(s.tabCountMax), p.tabCount);
  p.tabsBySpacing = s.tabsUseSpacing;
  if (s.tabSpacing > 0) p.tabSpacing = s.tabSpacing;
  p.tabPower = s.tabCutPower;
  p.skipInnerTabs = s.skipInnerTabs;
  p.innerFirst = order.innerToOuter;
  p.shortestTravel = order.reduceTravel;
  p.allowReverse = order.allowReverse;
  p.bestStart = order.optimalEntryPoint;
  p.startAtCorner = order.chooseCorners;
  p.removeOverlaps = order.removeOverlaps;
  if (order.overlapDist > 0) p.overlapDist = order.overlapDist;
  return p;
}

// The kind picks the shape of the fill: an offset layer becomes rings, the others become lines,
// and a combined fill and cut layer is a line fill with the outline switched on.
LaserFillParams laserFillFromSetting(const LbrnCutSetting& s) {
  LaserFillParams p = defaultLaserFillParams();
  p.angle = wrapDegrees(s.angle);
  p.bidirectional = s.bidir;
  p.crosshatch = s.crossHatch;
  p.outline = s.kind == lkScanCut;
  p.zOffset = s.zOffset;
  p.pattern = s.kind == lkOffset ? lfRings : lfLines;
  p.passes = s.numPasses;
  p.angleStep = s.angleIncrement;
  p.eachShape = s.scanOpt == "individual";
  p.floodFill = s.floodFill;
  p.rampLength = s.rampLength;
  p.rampOuter = s.rampOuter;
  p.minPower = s.minPower;
  return p;
}

// Leaves the cut's automatic tabs alone unless the project places tabs on at least one object of
// the plan. From then on the whole cut uses listed positions, so the objects without tabs of their
// own need theirs written out as well, or they would be cut with none.
void addLaserCutTabs(LaserCutParams& cut, const LaserLayerPlan& plan, const LightBurnImport& import,
                     const Document& doc) {
  if (!plan.setting.tabsEnabled) return;
  const auto entryOf = [&](std::int64_t id) {
    return std::find_if(import.tabs.begin(), import.tabs.end(),
                        [&](const LightBurnTabs& t) { return t.object && t.object->id == id; });
  };
  const bool anyGiven = std::any_of(plan.ids.begin(), plan.ids.end(), [&](std::int64_t id) {
    return entryOf(id) != import.tabs.end();
  });
  if (!anyGiven) return;
  cut.manualTabs = true;
  for (const std::int64_t id : plan.ids) {
    bool given = false;
    for (const LightBurnTabs& t : import.tabs) {
      if (!t.object || t.object->id != id) continue;
      given = true;
      for (const double f : t.fractions) cut.tabPositions.push_back({id, f});
    }
    if (given) continue;
    const DocObjectPtr obj = objectById(doc, id);
    // An object that is gone from the document, or whose outline has two points or fewer, gets no
    // tabs.
    if (!obj || flattenObjectOutline(*obj).size() <= 2) continue;
    // Each tab sits in the middle of an equal share of the outline: a count of 4 gives the
    // fractions 0.125, 0.375, 0.625 and 0.875, so none falls on the start point.
    for (std::int64_t i = 0; i < cut.tabCount; ++i) {
      cut.tabPositions.push_back(
          {id, (static_cast<double>(i) + 0.5) / static_cast<double>(cut.tabCount)});
    }
  }
}

// Works from the ids the objects have now, so it has to run after they were added to the document.
// A layer that no object uses makes no plan.
std::vector<LaserLayerPlan> laserLayerPlans(const LbrnProject& project,
                                            const LightBurnImport& import) {
  std::vector<LaserLayerPlan> plans;
  for (const LbrnCutSetting& layer : project.cutSettings) {
    std::vector<std::int64_t> ids;
    for (const auto& [index, obj] : import.objectPairs) {
      if (index == layer.index && obj) ids.push_back(obj->id);
    }
    if (ids.empty()) continue;
    const auto addPlan = [&](const LbrnCutSetting& setting, std::int64_t k) {
      if (!makesLaserToolpath(setting.kind)) return;
      LaserLayerPlan plan{layer.priority, layer.index, k, setting, ids};
      // A sub-layer takes its name and output switch from the parent: a fill under a layer called
      // "Box" becomes "Box Fill".
      if (k > 0) {
        plan.setting.name = layer.name + " " + subLayerKindText(setting.kind);
        plan.setting.doOutput = layer.doOutput;
      }
      plan.setting.subLayers.clear();
      plans.push_back(std::move(plan));
    };
    addPlan(layer, 0);
    for (std::size_t k = 0; k < layer.subLayers.size(); ++k)
      addPlan(layer.subLayers[k], static_cast<std::int64_t>(k) + 1);
  }
  // Priority 0 with index 2 comes before priority 1 with index 0, and within one layer the main
  // plan comes before its sub-layers. Equal keys keep the order of the project.
  std::stable_sort(plans.begin(), plans.end(),
                   [](const LaserLayerPlan& a, const LaserLayerPlan& b) {
                     return std::tie(a.priority, a.index, a.k) < std::tie(b.priority, b.index, b.k);
                   });
  return plans;
}

// The index of the first laser in the tool list, or -1 when there is none; callers must test for
// that before they use it as an index.
std::int64_t firstLaserTool(const AppState& app) {
  for (std::size_t i = 0; i < app.tools.size(); ++i) {
    if (app.tools[i] && app.tools[i]->kind == tkLaser) return static_cast<std::int64_t>(i);
  }
  return -1;
}

// The toolpaths of one plan; none when the calculation refuses the plan.
std::vector<ToolpathPtr> makeLaserToolpaths(AppState& app, const LaserLayerPlan& plan,
                                            std::int64_t toolIndex, const LbrnOptimize& order,
                                            const LightBurnImport& import) {
  const LbrnCutSetting& s = plan.setting;
  const Tool& tool = *app.tools[static_cast<std::size_t>(toolIndex)];
  // A copy of the toolpath form, so whatever the project does not say keeps the form's value and
  // the form itself stays unchanged.
  ToolpathParams params = app.toolpathForm;
  params.name = s.name;
  params.toolIdx = toolIndex;
  params.ratesCustom = false;
  // The tool's rate for the current material is the starting point. Each value the project gives
  // replaces one part of it and marks the rates as custom.
  params.rates = findToolRate(tool, currentMaterialName(app));
  if (s.maxPower > 0) {
    params.rates.power = s.maxPower;
    params.ratesCustom = true;
  }
  if (s.speed > 0) {
    params.rates.feedRate = rateFromMmMin(s.speed, tool.feedUnits);
    params.ratesCustom = true;
  }
  // The interval is the distance between fill lines, so a plain cut ignores it.
  if (s.kind != lkCut && s.interval > 0) {
    params.rates.stepover = s.interval;
    params.ratesCustom = true;
  }
  FormKind kind = fmLaserFill;
  if (s.kind == lkCut) {
    kind = fmLaserCut;
    params.laserCut = laserCutFromSetting(s, order);
    addLaserCutTabs(params.laserCut, plan, import, *app.doc);
  } else {
    params.laserFill = laserFillFromSetting(s);
  }
  try {
    std::vector<ToolpathPtr> made = makeToolpathsNow(app, kind, params, plan.ids);
    // A layer with output switched off still gets its toolpaths, but disabled.
    for (const ToolpathPtr& t : made) t->enabled = s.doOutput;
    return made;
  } catch (const ValueError&) {
    // Only this plan is dropped; the caller counts zero toolpaths for it and goes on. Other kinds
    // of exception pass through.
    return {};
  }
}

}  // namespace

Rgb lightBurnLayerColour(std::int64_t index) {
  const std::uint32_t c =
      kLightBurnPalette[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, 31))];
  return {static_cast<float>((c >> 16) & 0xFF) / 255.0f,
          static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f};
}

// Finds the document layer for a cut index by name and adds one when no name matches. The answer
// is kept in the import record, so later shapes with the same index skip the search.
std::int64_t layerForCutIndex(std::int64_t index, LightBurnImport& import) {
  const auto cached = import.layers.find(index);
  if (cached != import.layers.end()) return cached->second;
  const auto setting = import.settings.find(index);
  const std::string name =
      setting != import.settings.end() ? setting->second.name : defaultCutName(index);
  Document& doc = *import.app->doc;
  // Searched from the back, so the last of several layers with the same name is taken.
  for (auto it = doc.layers.rbegin(); it != doc.layers.rend(); ++it) {
    if (*it && (*it)->name == name) {
      import.layers[index] = (*it)->id;
      return (*it)->id;
    }
  }
  const LayerPtr added = addLayer(doc, name);
  // A layer that was already in the document keeps its own colour.
  added->color = lightBurnLayerColour(index);
  import.layers[index] = added->id;
  return added->id;
}

// Calls itself for the children of groups. Besides returning the objects it fills the import
// record, and it may add layers to the document.
std::vector<DocObjectPtr> lightBurnShapesToObjects(const std::vector<LbrnShape>& shapes,
                                                   LightBurnImport& import) {
  std::vector<DocObjectPtr> out;
  for (const LbrnShape& shape : shapes) {
    if (shape.grouped) {
      auto group = std::make_shared<DocObject>();
      group->kind = okGroup;
      group->name = shape.name;
      group->children = lightBurnShapesToObjects(shape.children, import);
      // The group's own paths become children beside the nested ones, and the group is paired with
      // the cut index as one object. Without own paths it takes the layer of its first child.
      if (!shape.paths.empty()) {
        group->layer = layerForCutIndex(shape.cutIndex, import);
        for (const Path& p : shape.paths)
          group->children.push_back(lightBurnPathObject(p, shape.name, group->layer));
        import.objectPairs.emplace_back(shape.cutIndex, group);
      } else if (!group->children.empty()) {
        group->layer = group->children.front()->layer;
      }
      out.push_back(group);
      continue;
    }
    DocObjectPtr firstClosed;
    for (const Path& p : shape.paths) {
      DocObjectPtr obj =
          lightBurnPathObject(p, shape.name, layerForCutIndex(shape.cutIndex, import));
      import.objectPairs.emplace_back(shape.cutIndex, obj);
      if (!firstClosed && p.closed) firstClosed = obj;
      out.push_back(std::move(obj));
    }
    // Tabs are measured along the first closed path of the shape; a shape with open paths only
    // gets none.
    if (shape.tabs.empty() || !firstClosed) continue;
    const Polyline outline = flattenObjectOutline(*firstClosed);
    double length = polylineLength(outline, true);
    // Written as a negated test so that a length that is not a number is caught too; the floor
    // keeps the division below from dividing by zero.
    if (!(length >= 1e-9)) length = 1e-9;
    // A tab is kept as a fraction of the outline: a point that falls 30 along a length of 120
    // becomes 0.25.
    LightBurnTabs tabs{firstClosed, {}};
    for (const Vec2 q : shape.tabs)
      tabs.fractions.push_back(projectOntoPolyline(outline, q, true).first / length);
    import.tabs.push_back(std::move(tabs));
  }
  return out;
}

// Returns false when the text cannot be read or the shapes are not added. A missing laser tool or
// a refused plan still counts as a successful import.
bool importLightBurnShapes(AppState& app, std::string_view text, const std::string& name,
                           Vec2 point, bool atPoint) {
  LbrnProject project;
  try {
    project = importLbrn2(text);
  } catch (const ValueError& e) {
    showStatus(app, "Import failed: " + shownText(e.what()));
    return false;
  }
  LightBurnImport import;
  import.app = &app;
  // When two settings share an index, the later one is kept.
  for (const LbrnCutSetting& s : project.cutSettings) import.settings[s.index] = s;
  const std::vector<DocObjectPtr> objects = lightBurnShapesToObjects(project.shapes, import);
  if (!addImportedShapes(app, objects, name, point, atPoint)) return false;

  const std::int64_t laserTool = firstLaserTool(app);
  const LbrnOptimize order = project.hasOptimize ? project.optimize : defaultLbrnOptimize();
  std::size_t handled = 0, made = 0;
  for (const LaserLayerPlan& plan : laserLayerPlans(project, import)) {
    // Counted before the tool test, so the status can say that toolpaths were wanted but no laser
    // was there to make them.
    ++handled;
    if (laserTool < 0) continue;
    made += makeLaserToolpaths(app, plan, laserTool, order, import).size();
  }
  // A group counts as one vector here, however many paths it holds.
  std::string status = "Imported " + std::to_string(objects.size()) + " vectors on " +
                       std::to_string(import.layers.size()) + " layers";
  if (made > 0) status += " and " + std::to_string(made) + " laser toolpaths";
  status += " from " + name;
  if (laserTool < 0 && handled > 0)
    status += " (no laser tool in the Tool Database, so no toolpaths)";
  showStatus(app, status);
  return true;
}

}  // namespace torlen
