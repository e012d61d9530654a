/*
 * Links the toolpath form to the list of passes that the editor shows and changes. A context is
 * built first: it gathers the depths of the chosen feature and points to its plan inside the form,
 * so edits through it change the form itself. The depths are then computed from the plan, and each
 * edit works on a copy of that list and stores it back as a hand-set plan. The rest turns depths
 * into thicknesses, cleared flags and text.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/constants.h"
#include "base/errors.h"
#include "document/document.h"
#include "panels/passes/passes.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "toolpaths/generators/pass_depths.h"

namespace torlen {

namespace {

// A section's own pass depth, else the cutting data's.
double sectionPassDepth(const ToolpathParams& form, double own) {
  return own > 0 ? own : form.rates.passDepth;
}

// Tests one side only, so the smaller value must come first; a much larger first value also
// passes.
bool equalWithin(double a, double b) { return a > b - 0.000001; }

}  // namespace

// The returned plan and finish pointers refer to app.toolpathForm and last only as long as it
// does. Features without finishing settings leave finish unset, and hasPasses is set only once a
// plan was found.
PassContext passContext(AppState& app, FeatureKey kind) {
  ToolpathParams& form = app.toolpathForm;
  PassContext pass;
  pass.kind = kind;
  switch (kind) {
    case fkProfile:
      pass.startDepth = form.profile.startDepth;
      pass.cutDepth = form.profile.cutDepth;
      pass.passDepth = sectionPassDepth(form, form.profile.passDepth);
      pass.plan = &form.profile.passes;
      pass.finish = &form.profile.finish;
      break;
    case fkPocket:
      pass.startDepth = form.pocket.startDepth;
      pass.cutDepth = form.pocket.cutDepth;
      pass.passDepth = sectionPassDepth(form, form.pocket.passDepth);
      pass.plan = &form.pocket.passes;
      pass.finish = &form.pocket.finish;
      break;
    case fkFluting:
      pass.startDepth = form.fluting.startDepth;
      pass.cutDepth = form.fluting.cutDepth;
      pass.passDepth = sectionPassDepth(form, form.fluting.passDepth);
      pass.plan = &form.fluting.passes;
      break;
    case fkPrism:
      pass.startDepth = form.prism.startDepth;
      pass.cutDepth = form.prism.depth;
      pass.passDepth = sectionPassDepth(form, form.prism.passDepth);
      pass.plan = &form.prism.passes;
      break;
    case fkRough3D: {
      if (!app.relief || app.relief->components.empty()) return pass;
      const double stock = std::max(currentStockTopZ(app) - currentStockBottomZ(app), 0.0);
      const double cut = app.relief->modelTop + form.rough3d.pastBase - form.rough3d.allowance;
      // The cut reaches to the model's depth but never below the stock: with stock 20, model top
      // 15, past base 2 and allowance 0.5 it is 16.5. A result that is not finite becomes 0.
      pass.cutDepth = std::isfinite(cut) ? std::max(0.0, std::min(stock, cut)) : 0;
      pass.passDepth = form.rates.passDepth;
      pass.plan = &form.rough3d.passes;
      break;
    }
    default:
      return pass;
  }
  pass.hasPasses = true;
  pass.tool = toolAt(app, form.toolIdx);
  return pass;
}

PassDepthList passDepthList(const PassContext& pass) {
  PassDepthList out;
  if (!pass.plan) return out;
  // A plan the engine rejects becomes a message with no depths, so callers test refusal before
  // using the list. Other kinds of exception pass through.
  try {
    out.depths = passDepths(pass.startDepth, pass.cutDepth, pass.passDepth, *pass.plan);
  } catch (const ValueError& e) {
    out.depths.clear();
    out.refusal = e.what();
  }
  return out;
}

// Stores the list as hand-set. The depths must not be a view of the plan's own list, because that
// list is cleared before they are read.
void setPassDepths(const PassContext& pass, std::span<const double> depths) {
  if (!pass.plan) return;
  pass.plan->mode = pmByHand;
  pass.plan->depths.clear();
  // The plan keeps only the passes above the cut depth. The final pass is left out, so a later
  // change of cut depth does not leave the old one behind.
  for (double d : depths)
    if (d < pass.cutDepth - 0.0001) pass.plan->depths.push_back(d);
}

bool canAddPassAt(const PassContext& pass, std::span<const double> depths, double d) {
  // The negated test also turns away NaN. The 0.05 margins here and below keep a new pass from
  // being a sliver.
  if (!(d > pass.startDepth + 0.05 && d < pass.cutDepth - 0.05)) return false;
  return std::none_of(depths.begin(), depths.end(),
                      [&](double p) { return std::abs(p - d) <= 0.05; });
}

void addPassAt(AppState& app, const PassContext& pass, std::span<const double> depths, double d) {
  if (!canAddPassAt(pass, depths, d)) return;
  std::vector<double> list(depths.begin(), depths.end());
  list.push_back(d);
  std::sort(list.begin(), list.end());
  setPassDepths(pass, list);
  // The exact search finds d because the very same value was put in the list.
  app.panelWindows.passEditor.selected = std::find(list.begin(), list.end(), d) - list.begin();
}

void deletePass(AppState& app, const PassContext& pass, std::span<const double> depths,
                std::int64_t i) {
  const auto n = static_cast<std::int64_t>(depths.size());
  // The last pass is the cut depth and cannot be deleted.
  if (i < 0 || i >= n - 1) return;
  std::vector<double> list(depths.begin(), depths.end());
  list.erase(list.begin() + i);
  setPassDepths(pass, list);
  app.panelWindows.passEditor.selected = -1;
}

void addPassInThickest(AppState& app, const PassContext& pass, std::span<const double> depths) {
  if (depths.empty()) return;
  const std::vector<double> thick = passThicknesses(pass.startDepth, depths);
  std::size_t best = 0;
  // A later pass wins only if it is clearly thicker, so ties go to the uppermost. From start 0,
  // depths 2, 6, 10 have thicknesses 2, 4, 4; the second is split at 4, giving 2, 4, 6, 10.
  for (std::size_t i = 1; i < thick.size(); ++i)
    if (thick[i] > thick[best] + 0.000000001) best = i;
  const double above = best == 0 ? pass.startDepth : depths[best - 1];
  const double d = (above + depths[best]) / 2;
  std::vector<double> list(depths.begin(), depths.end());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(best), d);
  setPassDepths(pass, list);
  app.panelWindows.passEditor.selected = static_cast<std::int64_t>(best);
}

std::vector<double> passThicknesses(double startDepth, std::span<const double> depths) {
  std::vector<double> out;
  out.reserve(depths.size());
  double previous = startDepth;
  for (double d : depths) {
    out.push_back(d - previous);
    previous = d;
  }
  return out;
}

// Flags the passes for which the calculated toolpath has no cutting move at their depth. Whenever
// that cannot be told, for a new, stale, projected or uncalculated toolpath, no pass is flagged.
std::vector<bool> clearedPasses(const AppState& app, std::span<const double> depths) {
  std::vector<bool> cleared(depths.size(), false);
  const ToolpathParams& form = app.toolpathForm;
  if (form.toolpathId == 0 || !form.rest || form.project || !app.doc) return cleared;
  const auto found =
      std::find_if(app.doc->toolpaths.begin(), app.doc->toolpaths.end(),
                   [&](const ToolpathPtr& tp) { return tp && tp->id == form.toolpathId; });
  if (found == app.doc->toolpaths.end()) return cleared;
  const Toolpath& tp = **found;
  if (!tp.rested || tp.projected || tp.movesStale || tp.needsCalc != 0 || tp.moves.empty())
    return cleared;
  const nlohmann::ordered_json& params = tp.params.get();
  if (params.is_object()) {
    const auto flag = params.find("needsCalc");
    // The parameters can carry their own request for recalculation, which makes the moves just as
    // unreliable as the field checked above.
    if (flag != params.end() && flag->is_boolean() && flag->get<bool>()) return cleared;
  }
  const double top = currentStockTopZ(app);
  std::vector<double> cuts;
  // Only feeds and arcs count as cutting; heights become depths below the stock top.
  for (const Move& m : tp.moves)
    if (m.kind == mkFeed || m.kind == mkArcCW || m.kind == mkArcCCW) cuts.push_back(top - m.z);
  std::sort(cuts.begin(), cuts.end());
  for (std::size_t i = 0; i < depths.size(); ++i) {
    const auto near = std::lower_bound(cuts.begin(), cuts.end(), depths[i] - 0.001);
    // The first cut at or below depth - 0.001 must also lie within depth + 0.001. For a pass at 3,
    // cuts at 2 and 5 find 5, so the pass is flagged as cleared.
    cleared[i] = near == cuts.end() || *near > depths[i] + 0.001;
  }
  return cleared;
}

std::string passLengthText(const AppState& app, double mm) {
  char text[64];
  if (app.settings.inches)
    std::snprintf(text, sizeof text, "%.4f in", mm / kMmPerInch);
  else
    std::snprintf(text, sizeof text, "%.2f mm", mm);
  return text;
}

bool cutsOnLine(const AppState& app, FeatureKey kind) {
  return kind == fkProfile && app.toolpathForm.profile.side == csOnLine;
}

std::string passSummary(const AppState& app, const PassContext& pass,
                        std::span<const double> depths) {
  const auto n = depths.size();
  if (n == 0) return {};
  std::string text = std::to_string(n) + (n == 1 ? " pass" : " passes");
  const std::vector<double> thick = passThicknesses(pass.startDepth, depths);
  const double largest = *std::max_element(thick.begin(), thick.end());
  const double smallest = *std::min_element(thick.begin(), thick.end());
  const double last = thick.back();
  const auto length = [&](double mm) { return passLengthText(app, mm); };
  bool restEqual = true;
  // With one or two passes there is nothing to compare above the last, so the rest counts as
  // equal.
  if (n > 2) {
    const double restMax = *std::max_element(thick.begin(), thick.end() - 1);
    const double restMin = *std::min_element(thick.begin(), thick.end() - 1);
    restEqual = equalWithin(restMin, restMax);
  }
  // Thicknesses 3, 3, 3 read "3 passes of 3.00 mm"; 3, 3, 1 read "3 passes, last 1.00 mm"; 2, 4, 4
  // read "3 passes of up to 4.00 mm".
  if (equalWithin(smallest, largest))
    text += " of " + length(largest);
  else if (last < largest - 0.000001 && restEqual)
    text += ", last " + length(last);
  else
    text += " of up to " + length(largest);
  if (pass.finish && pass.finish->enabled && pass.finish->allowance > 0.000000001 &&
      !cutsOnLine(app, pass.kind))
    text += " + finishing pass";
  return text;
}

// Gives the refusal text in place of a summary, so the line is never blank for a rejected plan
// that carries a message.
std::string passSummaryLine(const AppState& app, const PassContext& pass) {
  const PassDepthList list = passDepthList(pass);
  if (!list.refusal.empty()) return list.refusal;
  return passSummary(app, pass, list.depths);
}

}  // namespace torlen
