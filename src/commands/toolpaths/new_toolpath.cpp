#include "commands/toolpaths/new_toolpath.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "base/errors.h"
#include "base/json_fields.h"
#include "commands/end_tool.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/document.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "state/toolpathform/toolpath_params.h"
#include "tools/tool.h"
#include "tools/tool_json.h"

namespace torlen {

namespace {

// The tool kinds each toolpath form takes, by form value minus fkProfile (21) up to
// fkPhotoVCarve (56); bit k is the ToolKind of value k (tools/tool.h), tried from the lowest.
// 0x23 End Mill, Ball Nose, Radiused End Mill; 0x41 End Mill, Drill; 0x04 V-Bit; 0x0B End Mill,
// Ball Nose, Tapered Ball Nose; 0x200 Laser; 0x80 Thread Mill; 0 the form keeps its tool.
constexpr std::int64_t kFirstMaskedForm = fkProfile;
constexpr std::array<std::uint16_t, 36> kToolKindMasks = {
    0x23, 0x23, 0x41, 0x04, 0x23, 0x23, 0x0B, 0,     0,     0,      // 21 Profile .. 30
    0x0B, 0x04, 0x04, 0,    0,    0,    0x23, 0,     0,     0,      // 31 Fluting .. 40
    0,    0,    0,    0,    0,    0,    0,    0x200, 0x200, 0x200,  // 41 .. 50 Laser Picture
    0,    0,    0,    0x80, 0x04, 0x04,                             // 51 Edge Form .. 56
};

bool indexInLibrary(const AppState& app, std::int64_t index) {
  return index >= 0 && index < static_cast<std::int64_t>(app.tools.size());
}

// The stored tool by id, then name, else the stored index; an index of the wrong type or outside
// the library reads as 0, where toolAt's fallback also lands.
std::int64_t storedToolIndex(AppState& app, const nlohmann::ordered_json& entry,
                             std::int64_t storedIndex, std::string_view idKey,
                             std::string_view nameKey) {
  if (!indexInLibrary(app, storedIndex)) storedIndex = 0;
  return toolIndexFor(app, storedIndex, jsonInt(entry, idKey, 0), jsonString(entry, nameKey),
                      nullptr);
}

ToolChoice choiceFromSettings(AppState& app, std::int64_t kind,
                              const nlohmann::ordered_json& entry) {
  ToolChoice choice;
  choice.set = 1;
  choice.toolIdx = storedToolIndex(app, entry, jsonInt(entry, "toolIdx", 0), "toolId", "toolName");
  const std::int64_t clearance = jsonInt(entry, "clearanceToolIdx", 0);
  if (clearance > 0 && clearance <= static_cast<std::int64_t>(app.tools.size()))
    choice.clearanceToolIdx =
        storedToolIndex(app, entry, clearance - 1, "clearanceToolId", "clearanceToolName") + 1;
  choice.project = jsonBool(entry, "project", false);
  choice.rest = jsonBool(entry, "rest", true);
  choice.keepTabs = jsonBool(entry, "keepTabs", true);
  choice.ratesCustom = jsonBool(entry, "ratesCustom", false);
  // Custom rates without a readable rate object follow the tool again.
  if (choice.ratesCustom) {
    const auto rates = entry.find("rates");
    if (rates != entry.end() && rates->is_object())
      choice.rates = rateFromJson(*rates);
    else
      choice.ratesCustom = false;
  }
  const auto block = entry.find("p");
  if (block != entry.end() && block->is_object()) {
    ToolpathParams params = app.toolpathForm;
    try {
      if (readOpBlock(params, kind, *block, jsonReal(*block, "depth", 0.5)))
        app.toolpathForm = std::move(params);
    } catch (const ValueError&) {
      // A block edited by hand into something the reader refuses is left out.
    }
  }
  return choice;
}

}  // namespace

std::uint16_t toolKindMask(std::int64_t kind) {
  if (!isToolpathFeature(kind)) return 0;
  return kToolKindMasks[static_cast<std::size_t>(kind - kFirstMaskedForm)];
}

bool restoreFormState(AppState& app, std::int64_t kind) {
  if (!isToolpathFeature(kind)) return false;
  ToolChoice& memory = app.formCache.choices[static_cast<std::size_t>(kind)];
  if (!memory.set && app.formCache.readStoredChoices) {
    const nlohmann::ordered_json& forms = app.settings.lastForms.get();
    if (forms.is_object()) {
      const auto entry = forms.find(formKindKey(kind));
      if (entry != forms.end() && entry->is_object())
        memory = choiceFromSettings(app, kind, *entry);
    }
  }
  if (!memory.set) return false;
  ToolpathParams& form = app.toolpathForm;
  form.toolIdx = memory.toolIdx;
  form.clearanceToolIdx = memory.clearanceToolIdx;
  form.project = memory.project;
  form.rest = memory.rest;
  form.keepTabs = memory.keepTabs;
  form.ratesCustom = memory.ratesCustom;
  if (memory.ratesCustom) form.rates = memory.rates;
  return true;
}

void pickDefaultTool(AppState& app, std::int64_t kind) {
  ToolpathParams& form = app.toolpathForm;
  form.ratesCustom = false;
  form.project = false;
  form.rest = true;
  form.keepTabs = true;
  form.clearanceToolIdx = 0;
  const std::uint16_t mask = toolKindMask(kind);
  if (mask == 0 || app.tools.empty()) return;
  if (mask & (1u << toolAt(app, form.toolIdx)->kind)) {
    // toolAt shows the first tool for an index outside the library: that is the tool kept.
    if (!indexInLibrary(app, form.toolIdx)) form.toolIdx = 0;
    return;
  }
  for (unsigned k = 0; k < 16; ++k) {
    if (!(mask & (1u << k))) continue;
    for (std::size_t i = 0; i < app.tools.size(); ++i) {
      if (app.tools[i]->kind == k) {
        form.toolIdx = static_cast<std::int64_t>(i);
        return;
      }
    }
  }
}

void startToolpathOfKind(AppState& app, std::int64_t kind, std::string_view name) {
  if (isToolpathFeature(app.dock.activeFeature)) saveFormState(app, app.dock.activeFeature);
  endTabEditing(app);
  endLeadEditing(app);
  app.dock.activeFeature = static_cast<FeatureKey>(kind);
  app.dock.lastShownFeature = fkNone;
  ToolpathParams& form = app.toolpathForm;
  form.toolpathId = 0;
  const std::size_t count = app.doc ? app.doc->toolpaths.size() : 0;
  form.name = std::string(name) + " " + std::to_string(count + 1);
  form.askCutStop = sbAsk;
  if (!restoreFormState(app, kind)) pickDefaultTool(app, kind);
  if (kind == fkThreadMill) pickThreadMill(app);
  if (!form.ratesCustom) applyToolRates(app);
}

}  // namespace torlen
