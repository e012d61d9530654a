#pragma once

// Storing calculated toolpaths and the toolpath forms' memory; loading the cutting simulation.

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <vector>

#include "geometry/core/core.h"
#include "machine/machinejob/machinejob.h"
#include "state/toolpathform/feature_keys.h"

namespace torlen {

struct AppState;
struct DocObject;
using DocObjectPtr = std::shared_ptr<DocObject>;
struct ToolpathParams;
struct Toolpath;
using ToolpathPtr = std::shared_ptr<Toolpath>;
struct StockSimObject;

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

// ---- Placement ----

// The default colour of the next toolpath: one of eight, by the document's toolpath count.
std::array<float, 3> nextToolpathColor(const AppState& app);
// The toolpaths of the calculation group of the toolpath with the id, in document order, itself
// included; empty when no toolpath has the id.
std::vector<ToolpathPtr> calcGroupMembers(const AppState& app, std::int64_t id);
// The old toolpaths give way to the new ones where the first of them stood: new ones paired by
// name, then by position, keep their partner's id and colour (and with keepVisibility its
// visible and enabled flags); unpaired old ids are remembered as replaced, moving the selection
// off them. Every new toolpath gets "editGroup", and "calcGroup" when there are several.
void replaceToolpaths(AppState& app, std::span<const ToolpathPtr> oldToolpaths,
                      std::span<const ToolpathPtr> newToolpaths, std::int64_t sheet,
                      std::int64_t side, bool keepVisibility);
// Places one result: in place of the recalculated toolpath (or its group when the count
// changed), in place of the edited form's group, or appended as new toolpaths. recalculatedId and
// editedId are 0 for none. False only when the result is dropped because its toolpath was
// replaced earlier in the run.
bool storeCalculatedToolpaths(AppState& app, std::int64_t recalculatedId, std::int64_t editedId,
                              std::span<const ToolpathPtr> toolpaths);

// ---- Sources and selection ----

struct SourceCheck {
  bool ok = false;
  std::vector<std::int64_t> ids;  // the sources in the order the operation expects
};

// The selection split into the vectors picked before the last one and the last one.
struct BoundarySplit {
  std::vector<DocObjectPtr> others;
  DocObjectPtr last;
};

// The ids of the selected top-level objects that are not avoid areas, in document order.
std::vector<std::int64_t> selectedCutIds(const AppState& app);
// The first selected top-level bitmap object that holds an image; none without one.
DocObjectPtr selectedImage(const AppState& app);
// Of the selected top-level objects in picking order that are no avoid areas and have paths:
// the last one and those before it; nothing for fewer than two.
BoundarySplit selectionWithBoundary(AppState& app);
// The source objects of a toolpath of the kind from the selection; when the selection does not
// fit, the status line says what is missing and the check fails with no ids.
SourceCheck checkToolpathSources(AppState& app, std::int64_t kind);

// ---- The cutting simulation ----

// The open job's simulation: kept while its stock box stays within half a cell (its skin
// following the sheet's material, the block restarted when that changes), else made anew at the
// simulation-resolution preset nearest the setting.
std::shared_ptr<StockSimObject> ensureStockSim(AppState& app);
// Queues the toolpaths to show, mode 0 the visible ones, 1 the selected one, 2 all: in a
// two-sided job the other side's first, then the block turned over; a new tool segment for each
// change of tool. keepStock leaves the cuts already made on the block.
void loadSimulation(AppState& app, std::uint8_t mode, bool keepStock);
// The end of the last move drawn, the start of the first before any; (0, 0, 0) with none.
Vec3 simToolPosition(const AppState& app);
// The simulation panel has become current: the 3D view with the simulation loaded.
void openSimulation(AppState& app);
// The active side changed under the shown simulation: the block turned over and the new side's
// queue loaded over the cuts already shown.
void resimulateSide(AppState& app);
// Frees the GPU preview meshes of the simulated toolpaths.
void releaseSimMeshes(AppState& app);
bool isTwoSided(const AppState& app);

// The stock left by the sheet's top-side toolpaths, turned bottom face up; all zero without any.
StockSnapshot topSideStockSnapshot(AppState& app, std::int64_t sheet);

}  // namespace torlen
