#pragma once

// Storing calculated toolpaths, the toolpath forms' memory, loading the cutting simulation, and
// the upkeep of the toolpath list each frame: out-of-date flags and the background check of the
// tool's reach.

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/calc/calc.h"
#include "geometry/core/core.h"
#include "machine/machinejob/machinejob.h"
#include "state/toolpathform/feature_keys.h"
#include "state/toolpathform/toolpath_params.h"

namespace torlen {

struct AppState;
struct DocObject;
using DocObjectPtr = std::shared_ptr<DocObject>;
struct Tool;
using ToolPtr = std::shared_ptr<Tool>;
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

// ---- Form commands ----

// The toolpath form's buttons. Calculate: the form's job handed to the calculation worker, the
// form's values remembered for the kind; "Still calculating <label>; please wait" while one
// runs. Save for later: the form stored in its toolpath, out of date, and the form left.
bool calculateFromForm(AppState& app, std::int64_t kind);
bool saveToolpathForLater(AppState& app, std::int64_t kind);
// Pocket, V-Carve, Prism, Inlay and Laser Fill, and the 3D kinds and Texture with a boundary of
// selected vectors, work on closed vectors only.
bool usesClosedVectors(const AppState& app, std::int64_t kind);
// Hand-placed tabs and leads of the Profile (and Laser Cut) form.
void setTabPositions(AppState& app);
void automaticTabs(AppState& app);
void automaticLeads(AppState& app);
void editLeadPositions(AppState& app);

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

// The eight colours toolpaths take in turn, red, green and blue in 0..1.
inline constexpr std::array<std::array<float, 3>, 8> toolpathPalette = {{
    {0.20f, 0.55f, 0.95f},
    {0.95f, 0.45f, 0.15f},
    {0.25f, 0.70f, 0.35f},
    {0.80f, 0.25f, 0.70f},
    {0.90f, 0.75f, 0.10f},
    {0.15f, 0.70f, 0.75f},
    {0.85f, 0.30f, 0.30f},
    {0.45f, 0.40f, 0.85f},
}};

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

// The placement of one calculation's result: recalculatedId is the op's toolpath, editedId the
// toolpath its form edited.
bool storeCalculatedToolpaths(AppState& app, const CalcOp& op,
                              std::span<const ToolpathPtr> toolpaths);

// ---- Recalculation lists ----

// A toolpath's stored settings read back into form values.
struct OpSettings {
  bool valid = false;  // it can be recalculated from them
  FormKind kind = fmNone;
  ToolpathParams params;
  std::vector<std::int64_t> sourceIds;  // the sources the document still holds, in stored order
};

// What a batch calculates at once and the ids that wait for toolpaths of the batch.
struct CalcSplit {
  std::vector<ToolpathPtr> now;
  std::vector<std::int64_t> deferredIds;
};

// opSourceHash of an op whose toolpath is gone.
inline constexpr std::int64_t kNoSourceHash = INT64_MIN;

// The form values, kind and sources a calculated toolpath stored; not valid without a "form"
// object or with a kind that has no parameter block. The stored tools are looked up in the
// library, a missing one adopted for this run only (adoptProjectTool).
OpSettings toolpathOpParams(AppState& app, const Toolpath& toolpath);
// Reads the kind's parameter block (Engrave: depth) into params; false for a kind without one.
bool readOpBlock(ToolpathParams& params, std::int64_t kind, const nlohmann::ordered_json& block,
                 double depth);
// The library index of the stored tool, and the one-based index of the clearance tool (0 none).
std::int64_t formToolIndex(AppState& app, const Toolpath& toolpath,
                           const nlohmann::ordered_json& form);
std::int64_t formClearanceToolIndex(AppState& app, const Toolpath& toolpath,
                                    const nlohmann::ordered_json& form);
// The tool the stored settings mean (name equal, id too when above 0): the toolpath's own, else
// one of the document's toolpaths', else the embedded clearance tool; none without a match.
ToolPtr findFormTool(const AppState& app, const Toolpath& toolpath, std::int64_t id,
                     std::string_view name);
// The toolpaths that cut the stock before this one: the top side's of its sheet for a bottom
// toolpath of a two-sided job, then the enabled ones before its calculation group.
std::vector<ToolpathPtr> predecessorToolpaths(const AppState& app, const Toolpath& toolpath);
// A projected or rested toolpath that follows another of the list is deferred.
CalcSplit splitCalcList(const AppState& app, std::span<const ToolpathPtr> list);
// The op's toolpath in the document (none when gone), or a temporary one for a new toolpath.
ToolpathPtr opToolpath(const AppState& app, const CalcOp& op);
// The hash of the op's inputs now: 0 for a 3D toolpath off the active sheet or while the model
// is edited, kNoSourceHash when its toolpath is gone.
std::int64_t opSourceHash(AppState& app, const CalcOp& op);

// ---- Results and their messages ----

// A move other than a rapid, or rest machining found nothing left.
bool hasCuts(const Toolpath& toolpath);
bool anyHasCuts(std::span<const ToolpathPtr> toolpaths);
// Stores one result: the params record, stock keys, the document placement, source hashes and
// the spoilboard candidates; the document and spoilboardCheckIds stay as they were when nothing
// is stored. False for an empty list or a dropped result.
bool storeCalcResult(AppState& app, const CalcOp& op, std::span<const ToolpathPtr> toolpaths);
// "Calculated <n> toolpath(s) in <s.ss> s, machining time <duration>", followed by
// "; Engrave 3: nothing left to cut (rest machining)" for those rest machining emptied; only
// that note when every one came out empty.
void reportCalculated(AppState& app, std::span<const ToolpathPtr> toolpaths, double seconds);
// "No toolpath made: ..." (or "Not recalculated: ..." for existing toolpaths) with its window.
void reportNoCuts(AppState& app, std::span<const ToolpathParams> forms, bool existing);
// How far (mm) the toolpath cuts below its sheet's material bottom; 0 when it does not.
double measureSpoilboardCut(AppState& app, const Toolpath& toolpath);
// Asks "Cut into the spoilboard?" about the listed toolpaths that still cut below the bottom.
void askSpoilboard(AppState& app);
// The form's calculation on the UI thread, for a new toolpath.
std::vector<ToolpathPtr> computeToolpathsNow(AppState& app, FormKind kind,
                                             const ToolpathParams& form,
                                             const std::vector<std::int64_t>& sourceIds);
// Calculates the open form's toolpaths on the spot and stores them; refused with "Still
// calculating <label>; please wait" while a calculation runs.
bool calculateNow(AppState& app, FormKind kind);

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

// The simulation's block lies on the rectangle and the top and bottom z: its origin and z
// within 1e-9 mm, its width and depth within half a cell.
bool simStockMatches(const StockSimObject& sim, const Rect& rect, double top, double bottom);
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
// The preview of a toolpath just calculated: the ticked toolpaths queued (the new one alone when
// it is not ticked), those before it cut at once, so that the block is the stock the new
// toolpath starts from, and its own cut playing from there. The selection becomes the toolpath;
// the view is left for the simulation panel to choose.
void previewCalculatedToolpath(AppState& app, std::int64_t toolpathId);
// The simulation panel has become current: the 3D view with the simulation loaded.
void openSimulation(AppState& app);
// The Preview Toolpaths form is the simulation's form.
bool isSimulationForm(std::int64_t tool);
// The form became the active tool: openSimulation.
void enterSimulation(AppState& app);
// The form is no longer the active tool: playback, stepping, run-to-end and seeking stop and
// the 3D view no longer shows the simulated stock; what is loaded stays for the next visit.
void leaveSimulationForm(AppState& app);
// The design changed under the form: its GPU state released, the form left (closeSimulation).
void stopSimulation(AppState& app);
// Only the selection changed: the loaded queue stays, cuts and playback where they stand, and
// the 3D view is drawn again.
void refreshSimulation(AppState& app);
// The active side changed under the shown simulation: the block turned over and the new side's
// queue loaded over the cuts already shown.
void resimulateSide(AppState& app);
// Frees the GPU preview meshes of the simulated toolpaths.
void releaseSimMeshes(AppState& app);
bool isTwoSided(const AppState& app);

// The stock left by the sheet's top-side toolpaths, turned bottom face up; all zero without any.
StockSnapshot topSideStockSnapshot(AppState& app, std::int64_t sheet);

// ---- More form commands ----

// The Moulding form's "Reverse Rail" (the vectors selected before the last) and "Reverse
// Profile" (the last), under one undo step; "Select the drive rail(s), then the profile vector
// last (Shift-click)" with fewer than two selected.
void reverseRailOrProfile(AppState& app, bool profile);
// The moulding's corners all go back to their automatic kind.
void resetCorners(AppState& app);
// The list's "Recalc": the toolpath calculated again from its stored form; false without one or
// while a calculation runs.
bool recalculateToolpath(AppState& app, const Toolpath& toolpath);
// The Inlay Wizard's female and male toolpaths: calculateInlayPair of the two records on their
// objects, each one Inlay job; false ("Still calculating ...") while a calculation runs.
bool addInlayToolpaths(AppState& app, const ToolpathParams& female, const ToolpathParams& male,
                       const std::vector<std::int64_t>& femaleIds,
                       const std::vector<std::int64_t>& maleIds);
// The Inlay Wizard's two Inlay jobs, calculated as "inlay".
bool calculateInlayPair(AppState& app, const ToolpathParams& first, const ToolpathParams& second,
                        const std::vector<std::int64_t>& firstIds,
                        const std::vector<std::int64_t>& secondIds);
// The toolpaths sharing the toolpath's "editGroup", in list order, else the toolpath alone; none
// when no toolpath has the id.
std::vector<ToolpathPtr> toolpathsOfEditGroup(const AppState& app, std::int64_t toolpathId);

// ---- Upkeep each frame ----

// Sets needsCalc of every toolpath whose inputs hash differently from its sourceHash (a
// sourceHash of 0 adopts them), else from its params' "needsCalc"; then of every projected or
// rested toolpath after one that needs it. 3D toolpaths of other sheets keep their flag; the
// whole step waits while the live relief is being recomposed and a 3D toolpath exists.
void updateNeedsCalc(AppState& app);
// Keys every enabled toolpath with a tool and moves by what its reach depends on (itself, the
// toolpaths before it on its sheet and side, the stock); where the key is new, either stores a
// clear result under it or, when the toolpath cuts below its tool's reach, places a check of it
// with the rest stock those toolpaths leave: one at a time, never while a calculation runs.
void scheduleReachCheck(AppState& app);
// Drives the placed check one step: the rest stock simulated a batch a frame on the GPU, the
// request handed to the reach worker, and its result stored in the toolpath under the key.
void pollReachCheck(AppState& app);

}  // namespace torlen
