// "Export": every object's outlines as SVG, DXF or a LightBurn project with one cut setting per
// layer from the laser toolpaths that cut it.

#include <algorithm>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "base/file_io.h"
#include "commands/files/files.h"
#include "commands/files/files_steps.h"
#include "commands/objects.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "geometry/core/affine.h"
#include "geometry/path/path_transform.h"
#include "geometry/polygon/polyline.h"
#include "state/app_state.h"
#include "toolpaths/laser/laser_params.h"
#include "toolpaths/toolpath_bounds.h"
#include "tools/tool.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/svg/svg.h"

namespace torlen {

namespace {

// LightBurn projects hold at most 30 layers.
constexpr std::size_t kLbrnLayerLimit = 30;

// Gives an empty string when the params are no object, hold no "op" or hold one that is not a
// string. The type is checked before get, which would throw on a number or null, so the callers
// can compare the result directly and treat such a toolpath as neither cut nor fill.
std::string exportToolpathOp(const Toolpath& toolpath) {
  const nlohmann::ordered_json& params = toolpath.params.get();
  if (!params.is_object()) return "";
  const auto at = params.find("op");
  return at != params.end() && at->is_string() ? at->get<std::string>() : "";
}

// Hands back a reference, either into the toolpath's own params or to one static null value when
// "p" is absent. The static keeps the fallback reference valid after the return; the other one
// must not outlive or survive a change of the params it points into.
const nlohmann::ordered_json& exportToolpathBlock(const Toolpath& toolpath) {
  static const nlohmann::ordered_json kNone;
  const nlohmann::ordered_json& params = toolpath.params.get();
  if (!params.is_object()) return kNone;
  const auto at = params.find("p");
  return at != params.end() ? *at : kNone;
}

// An empty object counts as no params too, so lbrnOptimize and lbrnLayers pass over such a
// toolpath before reading its op.
bool exportHasParams(const Toolpath& toolpath) {
  const nlohmann::ordered_json& params = toolpath.params.get();
  return params.is_object() && !params.empty();
}

// A setting with every field zero or empty but the layer's number, its name, one pass and
// output on.
LbrnCutSetting blankCutSetting(std::int64_t index, const std::string& name) {
  // cutSettingFromToolpath overwrites just the fields of its own op, so the tab and perforation
  // values set here are what a fill setting ends up with. Fields not assigned here keep the
  // struct's own initial values.
  LbrnCutSetting s;
  s.index = index;
  s.name = name;
  s.kind = lkCut;
  s.bidir = false;
  s.perfLen = 0;
  s.perfSkip = 0;
  s.tabSize = 0;
  s.tabCount = 0;
  s.tabCountMax = 0;
  s.tabSpacing = 0;
  s.numPasses = 1;
  s.doOutput = true;
  return s;
}

// The layer an object counts as on: its own, else the first (as every view places it).
std::int64_t exportLayerId(const Document& doc, const DocObject& object) {
  // Falls back to the stored id when the lookup finds no layer, so the result can be an id that
  // matches no layer of the document.
  const LayerPtr layer = layerById(doc, object.layer);
  return layer ? layer->id : object.layer;
}

std::vector<Path> exportMovedPaths(const std::vector<Path>& paths, const Affine2& m) {
  std::vector<Path> out;
  out.reserve(paths.size());
  for (const Path& path : paths) out.push_back(transformPath(path, m));
  return out;
}

// Lowers ASCII letters alone, independent of the locale: "Plate.DXF" gives ".dxf". A path without
// an extension gives an empty string, which exportVectors then refuses.
std::string exportExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// "; layer 31 was merged into layer 30" or "; layers 31 to 32 were merged into layer 30".
std::string mergedLayersNote(std::int64_t merged) {
  // The numbers count exported layers, those that had shapes, not positions in the document's
  // layer list.
  if (merged <= 0) return "";
  const std::string first = std::to_string(kLbrnLayerLimit + 1);
  if (merged == 1) return "; layer " + first + " was merged into layer 30";
  return "; layers " + first + " to " + std::to_string(kLbrnLayerLimit + merged) +
         " were merged into layer 30";
}

}  // namespace

bool cutSettingFromToolpath(const Toolpath& toolpath, LbrnCutSetting& setting) {
  const std::string op = exportToolpathOp(toolpath);
  // Returns before the setting is touched, so after false the caller's setting is unchanged and
  // can be offered the next toolpath.
  if (op != "lasercut" && op != "laserfill") return false;
  // Speed and power come from the tool, not from the op's params; a toolpath without a tool gives
  // zero for both. A disabled toolpath still yields a setting, with its output off.
  setting.speed = toolpath.tool ? feedRateMmMin(*toolpath.tool) : 0;
  setting.maxPower = toolpath.tool ? toolpath.tool->power : 0;
  setting.doOutput = toolpath.enabled;
  if (op == "lasercut") {
    const LaserCutParams p = laserCutParamsFromJson(exportToolpathBlock(toolpath));
    setting.kind = lkCut;
    setting.numPasses = p.passes;
    setting.zOffset = p.zOffset;
    setting.wobbleEnable = p.wobble;
    setting.wobbleStep = p.wobbleStep;
    setting.wobbleSize = p.wobbleSize;
    setting.perforate = p.perforate;
    setting.perfLen = p.perfCut;
    setting.perfSkip = p.perfSkip;
    setting.tabsEnabled = p.tabs;
    setting.tabSize = p.tabSize;
    setting.tabCount = p.tabCount;
    setting.tabCountMax = p.tabCountMax;
    setting.tabsUseSpacing = p.tabsBySpacing;
    setting.tabSpacing = p.tabSpacing;
    setting.tabCutPower = p.tabPower;
    setting.skipInnerTabs = p.skipInnerTabs;
    return true;
  }
  const LaserFillParams p = laserFillParamsFromJson(exportToolpathBlock(toolpath));
  // Rings win over the outline flag: a ring pattern with outline set is still lkOffset. The
  // outline only decides between lkScanCut and lkScan for the other patterns.
  setting.kind = p.pattern == lfRings ? lkOffset : p.outline ? lkScanCut : lkScan;
  setting.zOffset = p.zOffset;
  // The line interval is the tool's stepover, so like speed it falls to zero without a tool.
  setting.interval = toolpath.tool ? toolpath.tool->stepover : 0;
  setting.angle = p.angle;
  setting.crossHatch = p.crosshatch;
  setting.bidir = p.bidirectional;
  setting.numPasses = p.passes;
  setting.angleIncrement = p.angleStep;
  setting.floodFill = p.floodFill;
  setting.scanOpt = p.eachShape ? "individual" : "mergeAll";
  setting.rampLength = p.rampLength;
  setting.rampOuter = p.rampOuter;
  setting.minPower = p.minPower;
  return true;
}

LbrnOptimize lbrnOptimize(const AppState& app) {
  LbrnOptimize options = defaultLbrnOptimize();
  // These options apply to the project as a whole, not per layer, so one toolpath has to decide:
  // the first laser cut with params in document order, whether enabled or not. Without one the
  // defaults stand.
  for (const ToolpathPtr& toolpath : app.doc->toolpaths) {
    if (!toolpath || !isLaserToolpath(*toolpath) || !exportHasParams(*toolpath) ||
        exportToolpathOp(*toolpath) != "lasercut")
      continue;
    const LaserCutParams p = laserCutParamsFromJson(exportToolpathBlock(*toolpath));
    options.innerToOuter = p.innerFirst;
    options.reduceTravel = p.shortestTravel;
    options.allowReverse = p.allowReverse;
    options.chooseCorners = p.startAtCorner;
    options.optimalEntryPoint = p.bestStart;
    options.removeOverlaps = p.removeOverlaps;
    options.overlapDist = p.overlapDist;
    break;
  }
  return options;
}

std::vector<LbrnExportLayer> lbrnLayers(const AppState& app,
                                        const std::vector<DocObjectPtr>& objects,
                                        std::int64_t* mergedLayers) {
  const Document& doc = *app.doc;
  // Shapes and tab points must both go through this same shift, or the tabs would sit off their
  // outlines.
  const Affine2 m = translateAffine(originOffset(doc.job));
  std::vector<LbrnExportLayer> layers;
  std::vector<std::optional<std::size_t>> orderKeys;  // none: after every toolpath
  std::int64_t merged = 0;
  for (const LayerPtr& layer : doc.layers) {
    if (!layer) continue;
    std::vector<const DocObject*> onLayer;
    std::vector<Path> shapes;
    for (const DocObjectPtr& object : objects) {
      if (!object || exportLayerId(doc, *object) != layer->id) continue;
      const std::vector<Path> paths = objectPaths(*object);
      if (paths.empty()) continue;
      onLayer.push_back(object.get());
      for (Path& path : exportMovedPaths(paths, m)) shapes.push_back(std::move(path));
    }
    // Layers without shapes are skipped before the limit is tested, so they use up neither a layer
    // number nor one of the 30 places.
    if (shapes.empty()) continue;
    // From the 31st layer with shapes on, the paths join the last exported layer and are cut with
    // its setting; the toolpaths of the merged layer are not looked at. With 33 such layers merged
    // ends at 3.
    if (layers.size() == kLbrnLayerLimit) {
      std::vector<Path>& last = layers.back().paths;
      last.insert(last.end(), shapes.begin(), shapes.end());
      ++merged;
      continue;
    }
    LbrnExportLayer out;
    // The index is the position among exported layers, counted from 0 without gaps.
    out.cut = blankCutSetting(static_cast<std::int64_t>(layers.size()), layer->name);
    out.paths = std::move(shapes);
    std::optional<std::size_t> orderKey;
    bool hasSetting = false;
    std::vector<TabPosition> tabPositions;
    for (std::size_t k = 0; k < doc.toolpaths.size(); ++k) {
      const ToolpathPtr& toolpath = doc.toolpaths[k];
      if (!toolpath || !isLaserToolpath(*toolpath) || !exportHasParams(*toolpath)) continue;
      // A toolpath belongs to the layer when at least one of its source objects is on it, so one
      // toolpath can supply settings to several layers. Ids that no longer resolve to an object
      // are ignored.
      const bool cutsLayer =
          std::any_of(toolpath->sourceIds.begin(), toolpath->sourceIds.end(), [&](auto id) {
            const DocObjectPtr source = objectById(doc, id);
            return source && exportLayerId(doc, *source) == layer->id;
          });
      if (!cutsLayer) continue;
      // The first laser cut with a non-empty list of manual tabs supplies the positions for the
      // whole layer; later lists are not added to it.
      if (tabPositions.empty() && exportToolpathOp(*toolpath) == "lasercut") {
        const LaserCutParams p = laserCutParamsFromJson(exportToolpathBlock(*toolpath));
        if (p.tabs && p.manualTabs) tabPositions = p.tabPositions;
      }
      // The first toolpath that converts becomes the layer's main setting and fixes its rank;
      // later ones become sub-layers under the same index and name, in document order. A failed
      // conversion leaves hasSetting false, so the next toolpath can still be the main one.
      if (hasSetting) {
        LbrnCutSetting sub = blankCutSetting(out.cut.index, out.cut.name);
        if (cutSettingFromToolpath(*toolpath, sub)) out.cut.subLayers.push_back(std::move(sub));
      } else if (cutSettingFromToolpath(*toolpath, out.cut)) {
        hasSetting = true;
        orderKey = k;
      }
    }
    if (!tabPositions.empty()) {
      // Walks onLayer in the order the shapes were gathered and adds one entry per path, so
      // tabs[i] belongs to paths[i]. Skipping an entry for a path without tabs would shift all
      // later ones.
      for (const DocObject* object : onLayer) {
        const Polyline outline = flattenObjectOutline(*object);
        // A tab's t is a fraction of the closed outline's length: t 0.25 on a 200 mm outline lies
        // 50 mm along it. The point is found in document coordinates and shifted afterwards.
        const double length = polylineLength(outline, true);
        std::vector<Vec2> points;
        if (outline.size() >= 3)
          for (const TabPosition& tab : tabPositions)
            if (tab.id == object->id)
              points.push_back(applyAffine(m, pointOnPolylineAt(outline, tab.t * length, true)));
        // The object's points all go to its first closed path with more than two vertices. For an
        // open path, a ring and a second ring the entries are empty, the points, empty.
        bool given = false;
        for (const Path& path : objectPaths(*object)) {
          const bool first = !given && path.closed && path.verts.size() > 2;
          out.tabs.push_back(first ? points : std::vector<Vec2>{});
          given = given || first;
        }
      }
    }
    layers.push_back(std::move(out));
    orderKeys.push_back(orderKey);
  }
  // Priorities rank the layers by their first laser toolpath, layers without one last.
  std::vector<std::size_t> order(layers.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto key = [&](std::size_t i) {
    return orderKeys[i] ? *orderKeys[i] : std::numeric_limits<std::size_t>::max();
  };
  // The sort must be stable: layers sharing a first toolpath, or having none, compare equal and
  // keep their document order. With keys none, 4 and 1 the order becomes 2, 1, 0, so the third
  // layer gets priority 0 and the first gets 2. Only the priority changes; the layers stay in
  // place and keep their indexes.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  for (std::size_t rank = 0; rank < order.size(); ++rank)
    layers[order[rank]].cut.priority = static_cast<std::int64_t>(rank);
  if (mergedLayers) *mergedLayers = merged;
  return layers;
}

bool exportVectors(AppState& app, const std::string& path) {
  const Document& doc = *app.doc;
  const std::vector<DocObjectPtr> objects = doc.objects;
  std::vector<Path> paths;
  for (const DocObjectPtr& object : objects)
    if (object)
      for (Path& p : objectPaths(*object)) paths.push_back(std::move(p));
  // Tested before the extension, so an empty document reports "Nothing to export" even for an
  // unsupported format.
  if (paths.empty()) {
    showStatus(app, "Nothing to export");
    return false;
  }
  const std::string ext = exportExtension(path);
  if (ext != ".svg" && ext != ".dxf" && ext != ".lbrn2") {
    showStatus(app, "Unsupported export format: " + ext);
    return false;
  }
  // Stays 0 for SVG and DXF, which keeps the merge note out of their status message.
  std::int64_t merged = 0;
  // In each branch the file's text is built as an argument, before writeFileAtomic is entered, so
  // an error while building it leaves the target untouched.
  try {
    if (ext == ".svg") {
      const std::vector<Path> moved =
          exportMovedPaths(paths, translateAffine(originOffset(doc.job)));
      writeFileAtomic(path, exportSvg(moved, doc.job.width, doc.job.height));
    } else if (ext == ".dxf") {
      writeFileAtomic(path, exportDxf(paths, "0"));
    } else {
      const std::vector<LbrnExportLayer> layers = lbrnLayers(app, objects, &merged);
      writeFileAtomic(path, exportLbrn2(layers, lbrnOptimize(app)));
    }
  } catch (const std::runtime_error& e) {
    showStatus(app, std::string("Export failed: ") + e.what());
    return false;
  }
  // Counts paths, not objects: one object with an outline and two holes adds 3.
  showStatus(app,
             "Exported " + std::to_string(paths.size()) + " vectors" + mergedLayersNote(merged));
  return true;
}

}  // namespace torlen
