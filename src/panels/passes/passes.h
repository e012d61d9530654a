#pragma once

// The pass plan editors of the toolpath forms: where a form's depth passes live, the edits of
// the plan, the passes rest machining leaves out, the one-line summary, the pass diagram, the
// Edit Passes window and the finishing pass block.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"
#include "state/toolpathform/feature_keys.h"
#include "toolpaths/params/operation_params.h"
#include "tools/tool.h"

namespace torlen {

struct AppState;

// What the pass views need of one form, made afresh every frame; plan and finish point into the
// form's parameters, so edits go straight into them.
struct PassContext {
  FeatureKey kind = fkNone;
  bool hasPasses = false;
  double startDepth = 0;  // mm below the material top
  double cutDepth = 0;    // the depth of the last pass
  double passDepth = 0;   // used by pmFromPassDepth
  PassPlan* plan = nullptr;
  FinishPass* finish = nullptr;  // none for operations without a finishing pass
  ToolPtr tool;                  // the form's library tool; may be missing
};

// By the form's key: Profile, Pocket, Fluting and Prism from their sections (a section pass
// depth of 0 or less is the cutting data's), 3D Roughing while the side's relief has components;
// any other key has no passes.
PassContext passContext(AppState& app, FeatureKey kind);

// The depth list of a plan, or the engine's refusal of it (its message, the list empty). The
// pass views make their list through this, so no refusal leaves the frame.
struct PassDepthList {
  std::vector<double> depths;
  std::string refusal;
};
PassDepthList passDepthList(const PassContext& pass);

// ---- Plan edits ----

// pmByHand with the given depths shallower than the cut depth by more than 0.0001, in order.
void setPassDepths(const PassContext& pass, std::span<const double> depths);
// d lies more than 0.05 inside the start and cut depths and more than 0.05 from every pass.
bool canAddPassAt(const PassContext& pass, std::span<const double> depths, double d);
// Adds d when canAddPassAt holds and selects the new pass; otherwise nothing changes.
void addPassAt(AppState& app, const PassContext& pass, std::span<const double> depths, double d);
// Removes pass i (never the last, the cut depth) and clears the selection; other i do nothing.
void deletePass(AppState& app, const PassContext& pass, std::span<const double> depths,
                std::int64_t i);
// Splits the thickest pass (the first of equally thick ones) at its middle and selects it.
void addPassInThickest(AppState& app, const PassContext& pass, std::span<const double> depths);
// Each pass's depth minus the one before (the start depth for the first).
std::vector<double> passThicknesses(double startDepth, std::span<const double> depths);
// One flag per pass: rest machining left it out of the toolpath the form edits (no feed or arc
// move within 0.001 of its depth). All false unless the form edits a calculated, rested,
// unprojected toolpath with rest on and projection off, whose moves are there and current.
std::vector<bool> clearedPasses(const AppState& app, std::span<const double> depths);
// "4 passes of 2.50 mm", "3 passes, last 1.00 mm", "5 passes of up to 2.00 mm", with
// " + finishing pass" when the context has one that is on (a Profile on the line has none).
std::string passSummary(const AppState& app, const PassContext& pass,
                        std::span<const double> depths);
// The summary of the form's plan, or the engine's refusal ("Pass depth: more than 10000 passes").
std::string passSummaryLine(const AppState& app, const PassContext& pass);
// A depth or thickness as the pass views show it: 2 decimals in mm ("2.50 mm"), 4 in inches.
std::string passLengthText(const AppState& app, double mm);
// The cut runs on the line: a Profile whose "Machine vectors" is "On the line".
bool cutsOnLine(const AppState& app, FeatureKey kind);

// ---- Views ----

// The picture of the cut with its pass lines (widget "passdiagram"): select, drag (Shift: no
// rounding), double-click to add, right-click for the "passdiagram" menu.
void drawPassDiagram(AppState& app, const PassContext& pass, std::span<const double> depths,
                     const std::vector<bool>& cleared, const UiRect& rect);
// Opens "Edit Passes" for the form of kind, as its "Edit the passes" link does: nothing selected
// and Cancel's copy of the plan and finishing pass taken.
void openPassEditor(AppState& app, FeatureKey kind);
// The window, each frame; closes itself when the form switches or has no passes.
void drawPassEditor(AppState& app);
// "Separate finishing pass" with its allowance (up to the tool's radius) and direction; on the
// line only the tick box and why there is no finishing pass.
void finishingPassBlock(AppState& app, FinishPass& finish, const Tool& tool, bool onLine);
// lengthField with no extra text; true when the value changed.
bool lengthFieldPlain(AppState& app, std::string_view label, double& valueMm, double minMm,
                      double maxMm, int decimals, double labelWidth, bool disabled);

}  // namespace torlen
