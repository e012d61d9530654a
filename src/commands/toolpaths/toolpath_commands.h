#pragma once

// Storing calculated toolpaths and the toolpath forms' memory.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>

#include "state/toolpathform/feature_keys.h"

namespace torlen {

struct AppState;
struct ToolpathParams;
struct Toolpath;
using ToolpathPtr = std::shared_ptr<Toolpath>;

// ---- Form state ----

// The kind's name without its "fk" in ASCII lower case ("profile", "rough3d" ...); empty for a
// value outside the kinds.
std::string formKindKey(std::int64_t kind);
// The operation parameters of the kind written by its operation's writer; Engrave gives
// {"depth": ...}; a kind without a parameter record gives an empty object.
nlohmann::ordered_json formParamsToJson(const ToolpathParams& params, std::int64_t kind);
// The form state object of the values as "lastForms" keeps it: the tool and clearance tool by
// index, id and name, the flags, the rates and the operation parameters.
nlohmann::ordered_json formStateJson(const AppState& app, const ToolpathParams& params,
                                     std::int64_t kind);
// Remembers the toolpath form's values for the kind, for the run and under "lastForms" in the
// settings, which are saved only when the kind's stored object changes. Nothing for a kind that
// is no toolpath form.
void saveFormState(AppState& app, std::int64_t kind);

// ---- Stored settings ----

// The "form" object a calculated toolpath keeps: tool indices, the kind, the tools' ids and
// names, the flags and the form's rates.
nlohmann::ordered_json toolpathFormJson(const AppState& app, const ToolpathParams& form,
                                        std::int64_t kind);
// Each toolpath of one calculation's result gets a params object of its own ("op", "p" or
// Engrave's "depth", "form", "name", and "calcIndex" when the result is not one toolpath), the
// form's spoilboard choice, and its projected and rested flags. A Pocket, V-Carve or Inlay "p"
// names a copy of the clearance tool. Nothing changes when a writer fails.
void writeToolpathParams(const AppState& app, std::span<const ToolpathPtr> toolpaths,
                         std::int64_t kind, const ToolpathParams& form);

}  // namespace torlen
