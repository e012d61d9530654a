/*
 * Turns the settings stored in a toolpath back into form parameters, and settles what a
 * calculation depends on. Reading starts from the stored "form" object, which gives the tools,
 * flags and kind; the kind then decides how the "p" block is read. Tools are looked up by id and
 * name and handed on to get an index in the tool list. The later functions find the toolpaths cut
 * before a given one, put off those that must wait for them, and hash the sources of a
 * calculation.
 */
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/json_fields.h"
#include "commands/calc/calc.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/document.h"
#include "document/object_query.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "state/toolpathform/toolpath_params.h"
#include "toolpaths/chamfer/chamfer_params.h"
#include "toolpaths/laser/laser_params.h"
#include "toolpaths/machining3d/finishing3d.h"
#include "toolpaths/machining3d/roughing3d.h"
#include "toolpaths/moulding/moulding_params.h"
#include "toolpaths/params/params_json.h"
#include "toolpaths/photovcarve/photo_params.h"
#include "toolpaths/threadmill/thread_params.h"
#include "toolpaths/toolpath.h"
#include "toolpaths/toolpath_bounds.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

// Gives an empty object when the node is no object or lacks the key, so callers can read fields
// without testing first. A value that is found is returned whatever its type, so callers that need
// an object still check. The result refers into node, which must outlive it.
const nlohmann::ordered_json& storedObject(const nlohmann::ordered_json& node,
                                           std::string_view key) {
  // Static because a reference to it is returned.
  static const nlohmann::ordered_json kNoObject = nlohmann::ordered_json::object();
  if (!node.is_object()) return kNoObject;
  const auto found = node.find(key);
  if (found == node.end()) return kNoObject;
  return *found;
}

// The name must always agree, but an id of 0 or less means none is known: id 0 with the right name
// matches tool 12, while id 7 does not.
bool toolMatches(const Tool& tool, std::int64_t id, std::string_view name) {
  return tool.name == name && (id <= 0 || tool.id == id);
}

// Temporary toolpaths get their opKind from formKindLabel, so these texts must stay equal to the
// labels of the two 3D kinds.
bool isModelOpKind(const std::string& opKind) {
  return opKind == "3D Roughing" || opKind == "3D Finishing";
}

}  // namespace

// Fills only the part of params that belongs to the kind. An unknown kind returns false and leaves
// params untouched.
bool readOpBlock(ToolpathParams& params, std::int64_t kind, const nlohmann::ordered_json& block,
                 double depth) {
  switch (kind) {
    case fkProfile:
      params.profile = profileParamsFromJson(block);
      return true;
    case fkPocket:
      params.pocket = pocketParamsFromJson(block);
      return true;
    case fkDrill:
      params.drill = drillParamsFromJson(block);
      return true;
    case fkVCarve:
      params.vcarve = vCarveParamsFromJson(block);
      return true;
    case fkEngrave:
      // Engraving has no block of its own here; its one setting is the depth passed in.
      params.engraveDepth = depth;
      return true;
    case fkRough3D:
      params.rough3d = roughingParamsFromJson(block);
      return true;
    case fkFinish3D:
      params.finish3d = finishingParamsFromJson(block);
      return true;
    case fkFluting:
      params.fluting = flutingParamsFromJson(block);
      return true;
    case fkPrism:
      params.prism = prismCarveParamsFromJson(block);
      return true;
    case fkInlay:
      params.inlay = inlayParamsFromJson(block);
      return true;
    case fkTexture:
      params.texture = textureParamsFromJson(block);
      return true;
    case fkLaserCut:
      params.laserCut = laserCutParamsFromJson(block);
      return true;
    case fkLaserFill:
      params.laserFill = laserFillParamsFromJson(block);
      return true;
    case fkLaserPicture:
      params.laserPicture = laserPictureParamsFromJson(block);
      return true;
    case fkEdgeForm:
      params.edgeForm = edgeFormParamsFromJson(block);
      return true;
    case fkMoulding:
      params.moulding = mouldingParamsFromJson(block);
      return true;
    case fkThreadMill:
      params.threadMill = threadMillParamsFromJson(block);
      return true;
    case fkChamfer:
      params.chamfer = chamferParamsFromJson(block);
      return true;
    case fkPhotoVCarve:
      params.photoVCarve = photoVCarveParamsFromJson(block);
      return true;
    default:
      return false;
  }
}

// Looks in the toolpath itself, then in the document's other toolpaths in list order, then at the
// clearance tool embedded in the "p" block. The first match wins, and null means that none was
// found.
ToolPtr findFormTool(const AppState& app, const Toolpath& toolpath, std::int64_t id,
                     std::string_view name) {
  if (toolpath.tool && toolMatches(*toolpath.tool, id, name)) return toolpath.tool;
  if (app.doc)
    for (const ToolpathPtr& other : app.doc->toolpaths)
      if (other && other->tool && toolMatches(*other->tool, id, name)) return other->tool;
  const nlohmann::ordered_json& block = storedObject(toolpath.params.get(), "p");
  if (block.is_object() && block.contains("clearanceTool")) {
    ToolPtr embedded = toolFromJson(block["clearanceTool"]);
    if (embedded && toolMatches(*embedded, id, name)) return embedded;
  }
  return nullptr;
}

std::int64_t formToolIndex(AppState& app, const Toolpath& toolpath,
                           const nlohmann::ordered_json& form) {
  const std::int64_t id = jsonInt(form, "toolId");
  const std::string name = jsonString(form, "toolName");
  const std::int64_t stored = jsonInt(form, "toolIdx");
  const ToolPtr tool = findFormTool(app, toolpath, id, name);
  return adoptProjectTool(app, stored, id, name, tool.get());
}

std::int64_t formClearanceToolIndex(AppState& app, const Toolpath& toolpath,
                                    const nlohmann::ordered_json& form) {
  const std::int64_t stored = jsonInt(form, "clearanceToolIdx");
  // The stored clearance index counts from 1, with 0 for no tool, while the tool list counts from
  // 0. A stored 3 is therefore passed on as 2, and an answer of 2 comes back as 3.
  if (stored < 1) return 0;
  const std::int64_t id = jsonInt(form, "clearanceToolId");
  const std::string name = jsonString(form, "clearanceToolName");
  const ToolPtr tool = findFormTool(app, toolpath, id, name);
  return adoptProjectTool(app, stored - 1, id, name, tool.get()) + 1;
}

// Rebuilds the form settings a toolpath was made with. Every early return leaves valid unset, so
// callers must test it before using the parameters.
OpSettings toolpathOpParams(AppState& app, const Toolpath& toolpath) {
  OpSettings out;
  const nlohmann::ordered_json& stored = toolpath.params.get();
  const nlohmann::ordered_json& form = storedObject(stored, "form");
  // A "form" that is no object is read like a missing one.
  if (!stored.is_object() || !stored.contains("form") || !form.is_object()) return out;
  // Starts from the form as it is now, so a setting that is not read below keeps its current
  // value.
  ToolpathParams params = app.toolpathForm;
  params.toolIdx = formToolIndex(app, toolpath, form);
  params.clearanceToolIdx = formClearanceToolIndex(app, toolpath, form);
  params.project = jsonBool(form, "project", false);
  params.rest = jsonBool(form, "rest", true);
  params.keepTabs = jsonBool(form, "keepTabs", true);
  params.askCutStop = toolpath.spoilBoard;
  params.name = jsonString(stored, "name", toolpath.name);
  // Custom rates come from the stored form. Otherwise they are looked up again for the current
  // material, so they follow a change of tool or material; a tool with no entry for that material
  // gives default rates.
  params.ratesCustom = jsonBool(form, "ratesCustom", false);
  if (params.ratesCustom) {
    params.rates = rateFromJson(storedObject(form, "rates"));
  } else {
    const ToolPtr tool = toolAt(app, params.toolIdx);
    const std::string material = currentMaterialName(app);
    params.rates = toolRateIndex(*tool, material) >= 0 ? findToolRate(*tool, material) : ToolRate{};
  }
  // A missing kind reads as -1 and is refused. The range is checked before the cast to FormKind
  // below.
  const std::int64_t kind = jsonInt(form, "kind", -1);
  if (kind < 0 || kind >= kFeatureKeyCount) return out;
  if (!readOpBlock(params, kind, storedObject(stored, "p"), jsonReal(stored, "depth", 0.5)))
    return out;
  out.valid = true;
  out.kind = static_cast<FormKind>(kind);
  out.params = std::move(params);
  // Sources since deleted from the document are dropped, and the rest keep their order.
  for (const std::int64_t id : toolpath.sourceIds)
    if (app.doc && objectById(*app.doc, id)) out.sourceIds.push_back(id);
  return out;
}

// The enabled toolpaths on the same sheet that are cut before this one. For side 1 of a two-sided
// job, those of side 0 come first, wherever they stand in the list.
std::vector<ToolpathPtr> predecessorToolpaths(const AppState& app, const Toolpath& toolpath) {
  std::vector<ToolpathPtr> out;
  if (!app.doc) return out;
  const Document& doc = *app.doc;
  const bool twoSided = doc.job.doubleSided;
  if (twoSided && toolpath.side == 1)
    for (const ToolpathPtr& t : doc.toolpaths)
      if (t && t->enabled && t->sheet == toolpath.sheet && t->side == 0) out.push_back(t);
  // The walk stops at the first member of the toolpath's own group, so members of one group never
  // precede each other. With A in group 1 and B and C in group 2, C has only A before it.
  const std::int64_t group = calcGroupOf(toolpath);
  for (const ToolpathPtr& t : doc.toolpaths) {
    if (!t) continue;
    if (calcGroupOf(*t) == group) break;
    if (t->enabled && t->sheet == toolpath.sheet && (!twoSided || t->side == toolpath.side))
      out.push_back(t);
  }
  return out;
}

// Puts off a projected or rest toolpath while one before it is in the same list, since its result
// depends on theirs. If 4 comes before rest toolpath 5, the list 4, 5 gives 4 now and 5 deferred,
// but 5 alone is calculated now. Entries must not be null.
CalcSplit splitCalcList(const AppState& app, std::span<const ToolpathPtr> list) {
  std::vector<std::int64_t> ids;
  ids.reserve(list.size());
  for (const ToolpathPtr& t : list) ids.push_back(t->id);
  CalcSplit split;
  for (const ToolpathPtr& t : list) {
    bool waits = false;
    if (isProjectedOrRested(*t)) {
      for (const ToolpathPtr& before : predecessorToolpaths(app, *t))
        if (std::find(ids.begin(), ids.end(), before->id) != ids.end()) waits = true;
    }
    if (waits)
      split.deferredIds.push_back(t->id);
    else
      split.now.push_back(t);
  }
  return split;
}

// A nonzero id gives the document's own toolpath, or null if it has gone. Id 0 builds a temporary
// one, never added to the document, with just the kind, sources, sheet and side.
ToolpathPtr opToolpath(const AppState& app, const CalcOp& op) {
  if (op.toolpathId != 0) {
    if (!app.doc) return nullptr;
    for (const ToolpathPtr& t : app.doc->toolpaths)
      if (t && t->id == op.toolpathId) return t;
    return nullptr;
  }
  ToolpathPtr temporary = std::make_shared<Toolpath>();
  temporary->opKind = std::string(formKindLabel(op.kind));
  temporary->sourceIds = op.sourceIds;
  temporary->sheet = op.sheet;
  temporary->side = op.side;
  return temporary;
}

std::int64_t opSourceHash(AppState& app, const CalcOp& op) {
  const ToolpathPtr t = opToolpath(app, op);
  if (!t) return kNoSourceHash;
  // The 3D kinds return 0 without hashing while their sheet is not the active one or the relief is
  // marked dirty. A toolpath that no longer exists has already returned kNoSourceHash.
  if (isModelOpKind(t->opKind)) {
    if (t->sheet != app.doc->activeSheet) return 0;
    if (app.relief && app.relief->dirty) return 0;
  }
  return toolpathSourceHash(app, *t, 0);
}

}  // namespace torlen
