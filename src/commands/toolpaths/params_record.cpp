/*
 * Builds the JSON record a calculated toolpath carries and writes it to all toolpaths of one
 * calculation. The record joins the operation block of toolpathParamsBase with the form values of
 * toolpathFormJson and the form's name. editToolpath later reads it to fill the form again, so the
 * key names and types must match what its readers accept.
 */
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/toolpaths/toolpath_commands.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "state/toolpathform/toolpath_params.h"
#include "toolpaths/params/params_json.h"
#include "toolpaths/toolpath.h"
#include "toolpaths/toolpath_bounds.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

// The clearance tool a stored block names: a copy of the library's, none without one.
ToolPtr storedClearanceTool(const AppState& app, const ToolpathParams& form) {
  // The index counts from 1, with 0 for none, so 3 names library index 2.
  if (form.clearanceToolIdx < 1) return nullptr;
  return cloneTool(*toolAt(app, form.clearanceToolIdx - 1));
}

// {"op", "p"} of the kind, {"op", "depth"} for Engrave, {} for a kind that is no operation.
nlohmann::ordered_json toolpathParamsBase(const AppState& app, const ToolpathParams& form,
                                          std::int64_t kind) {
  nlohmann::ordered_json base = nlohmann::ordered_json::object();
  if (!isToolpathFeature(kind)) return base;
  base["op"] = formKindKey(kind);
  // Engrave has its single value beside "op" instead of in a "p" block; storedFormReadable accepts
  // the missing block and takes the top-level "depth".
  if (kind == fkEngrave) {
    base["depth"] = form.engraveDepth;
    return base;
  }
  switch (kind) {
    case fkPocket: {
      // The tool goes into a copy of the block, as the form itself is not to change. Without a
      // chosen clearance tool the block keeps whatever it already held.
      PocketParams block = form.pocket;
      if (ToolPtr tool = storedClearanceTool(app, form)) block.clearanceTool = tool;
      base["p"] = pocketParamsToJson(block);
      break;
    }
    case fkVCarve: {
      VCarveParams block = form.vcarve;
      if (ToolPtr tool = storedClearanceTool(app, form)) block.clearanceTool = tool;
      base["p"] = vCarveParamsToJson(block);
      break;
    }
    case fkInlay: {
      InlayParams block = form.inlay;
      if (ToolPtr tool = storedClearanceTool(app, form)) block.clearanceTool = tool;
      base["p"] = inlayParamsToJson(block);
      break;
    }
    default:
      base["p"] = formParamsToJson(form, kind);
      break;
  }
  return base;
}

}  // namespace

// Holds the same choices as formStateJson, but with the integer "kind" that storedFormReadable
// insists on and without "p", which stands beside this object in the record.
nlohmann::ordered_json toolpathFormJson(const AppState& app, const ToolpathParams& form,
                                        std::int64_t kind) {
  const ToolPtr tool = toolAt(app, form.toolIdx);
  ToolPtr clearance;
  if (form.clearanceToolIdx >= 1) clearance = toolAt(app, form.clearanceToolIdx - 1);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["toolIdx"] = form.toolIdx;
  out["clearanceToolIdx"] = form.clearanceToolIdx;
  out["kind"] = kind;
  out["toolId"] = tool->id;
  out["toolName"] = tool->name;
  out["clearanceToolId"] = clearance ? clearance->id : 0;
  out["clearanceToolName"] = clearance ? clearance->name : std::string();
  out["project"] = form.project;
  out["rest"] = form.rest;
  out["keepTabs"] = form.keepTabs;
  out["rates"] = rateToJson(form.rates);
  out["ratesCustom"] = form.ratesCustom;
  return out;
}

// The order of the toolpaths matters, since the position of each is stored as its "calcIndex". The
// entries must not be null.
void writeToolpathParams(const AppState& app, std::span<const ToolpathPtr> toolpaths,
                         std::int64_t kind, const ToolpathParams& form) {
  const nlohmann::ordered_json base = toolpathParamsBase(app, form, kind);
  const nlohmann::ordered_json formJson = toolpathFormJson(app, form, kind);
  // Every object built before any toolpath changes, so a writer's error leaves them all as
  // they were.
  std::vector<nlohmann::ordered_json> records;
  records.reserve(toolpaths.size());
  for (std::size_t i = 0; i < toolpaths.size(); ++i) {
    nlohmann::ordered_json record = base;
    record["form"] = formJson;
    record["name"] = form.name;
    // Three toolpaths get 0, 1 and 2, by which storeCalculatedToolpaths finds the matching result
    // when one of them is recalculated. A toolpath calculated alone needs no index.
    if (toolpaths.size() != 1) record["calcIndex"] = static_cast<std::int64_t>(i);
    records.push_back(std::move(record));
  }
  for (std::size_t i = 0; i < toolpaths.size(); ++i) {
    Toolpath& toolpath = *toolpaths[i];
    toolpath.params.set(std::move(records[i]));
    toolpath.spoilBoard = form.askCutStop;
    // A toolpath without moves is not marked as projected, but it can still count as rested when
    // restEmptied is set. Thread milling gets neither mark, and laser toolpaths are not marked as
    // rested.
    const bool hasMoves = !toolpath.moves.empty();
    toolpath.projected = form.project && hasMoves && kind != fkThreadMill;
    toolpath.rested = (hasMoves || toolpath.restEmptied) && form.rest &&
                      !isLaserToolpath(toolpath) && kind != fkThreadMill;
  }
}

}  // namespace torlen
