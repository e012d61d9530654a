/*
 * Turns the open toolpath form into JSON and remembers it per toolpath kind, both in the run's
 * form cache and in the settings' "lastForms". saveFormState fills the cache slot first, then
 * builds the entry with formStateJson, which nests the operation's own block from formParamsToJson
 * under "p". The entry is filed under the text key of formKindKey, the same key restoreFormState
 * looks up when the cache slot is still unset.
 */
#include <nlohmann/json.hpp>

#include "commands/toolpaths/toolpath_commands.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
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
#include "tools/tool_json.h"

namespace torlen {

// Drops the first two characters of the feature's key text and lowers the rest, so a text such as
// "fkVCarve" would become "vcarve". A text of two characters or fewer gives an empty key.
std::string formKindKey(std::int64_t kind) {
  const std::string_view name = featureKeyText(kind);
  if (name.size() <= 2) return {};
  std::string key(name.substr(2));
  for (char& c : key) {
    // Lowered by hand for A to Z, so the stored key does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Writes the block of the one operation the kind names and leaves the other operations' values
// out. A kind without a block gives an empty object rather than null, because the readers of "p"
// accept nothing but an object.
nlohmann::ordered_json formParamsToJson(const ToolpathParams& params, std::int64_t kind) {
  switch (kind) {
    case fkProfile:
      return profileParamsToJson(params.profile);
    case fkPocket:
      return pocketParamsToJson(params.pocket);
    case fkDrill:
      return drillParamsToJson(params.drill);
    case fkVCarve:
      return vCarveParamsToJson(params.vcarve);
    case fkEngrave:
      return nlohmann::ordered_json{{"depth", params.engraveDepth}};
    case fkRough3D:
      return roughingParamsToJson(params.rough3d);
    case fkFinish3D:
      return finishingParamsToJson(params.finish3d);
    case fkFluting:
      return flutingParamsToJson(params.fluting);
    case fkPrism:
      return prismCarveParamsToJson(params.prism);
    case fkInlay:
      return inlayParamsToJson(params.inlay);
    case fkTexture:
      return textureParamsToJson(params.texture);
    case fkLaserCut:
      return laserCutParamsToJson(params.laserCut);
    case fkLaserFill:
      return laserFillParamsToJson(params.laserFill);
    case fkLaserPicture:
      return laserPictureParamsToJson(params.laserPicture);
    case fkEdgeForm:
      return edgeFormParamsToJson(params.edgeForm);
    case fkThreadMill:
      return threadMillParamsToJson(params.threadMill);
    case fkMoulding:
      return mouldingParamsToJson(params.moulding);
    case fkChamfer:
      return chamferParamsToJson(params.chamfer);
    case fkPhotoVCarve:
      return photoVCarveParamsToJson(params.photoVCarve);
    default:
      return nlohmann::ordered_json::object();
  }
}

nlohmann::ordered_json formStateJson(const AppState& app, const ToolpathParams& params,
                                     std::int64_t kind) {
  const ToolPtr tool = toolAt(app, params.toolIdx);
  ToolPtr clearance;
  // clearanceToolIdx counts from 1, with 0 for no clearance tool, while toolIdx counts from 0: a
  // clearanceToolIdx of 3 names library index 2.
  if (params.clearanceToolIdx >= 1) clearance = toolAt(app, params.clearanceToolIdx - 1);
  nlohmann::ordered_json state = nlohmann::ordered_json::object();
  state["toolIdx"] = params.toolIdx;
  state["toolId"] = tool->id;
  state["toolName"] = tool->name;
  state["clearanceToolIdx"] = params.clearanceToolIdx;
  state["clearanceToolId"] = clearance ? clearance->id : 0;
  state["clearanceToolName"] = clearance ? clearance->name : std::string();
  state["project"] = params.project;
  state["rest"] = params.rest;
  state["keepTabs"] = params.keepTabs;
  state["rates"] = rateToJson(params.rates);
  state["ratesCustom"] = params.ratesCustom;
  state["p"] = formParamsToJson(params, kind);
  return state;
}

void saveFormState(AppState& app, std::int64_t kind) {
  // The kind is used directly as an index into the cached choices below, so it has to be checked
  // first.
  if (!isToolpathFeature(kind)) return;
  const ToolpathParams params = app.toolpathForm;
  ToolChoice& memory = app.formCache.choices[static_cast<std::size_t>(kind)];
  // Marks the slot as filled; from then on restoreFormState takes the cached choice and no longer
  // reads the settings entry.
  memory.set = 1;
  memory.toolIdx = params.toolIdx;
  memory.clearanceToolIdx = params.clearanceToolIdx;
  memory.rates = params.rates;
  memory.ratesCustom = params.ratesCustom;
  memory.project = params.project;
  memory.rest = params.rest;
  memory.keepTabs = params.keepTabs;

  nlohmann::ordered_json state = formStateJson(app, params, kind);
  nlohmann::ordered_json forms = app.settings.lastForms.get();
  // Stored settings of another JSON type are replaced by an object, since a string key can be
  // assigned in nothing else but an object or null. Entries of the other kinds are kept.
  if (!forms.is_object()) forms = nlohmann::ordered_json::object();
  const std::string key = formKindKey(kind);
  const auto found = forms.find(key);
  // An entry equal to the stored one ends here, so closing an untouched form does not save the
  // settings again.
  if (found != forms.end() && *found == state) return;
  forms[key] = std::move(state);
  app.settings.lastForms.set(std::move(forms));
  saveSettings(app);
}

}  // namespace torlen
