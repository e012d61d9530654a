/*
 * Measures how the relief sits between the top and bottom of the material, and puts the result
 * into warnings and into the starting values of the fit tool. The measures refresh the relief
 * first, then go through the visible components in a raising mode and combine their gaps and
 * heights with the job thickness. Gaps are positive downwards from the stock top. modelTopGap
 * feeds the excess, the warning and beginFitModel, so a change there reaches all three.
 */
#include "commands/tools/relief3d/model_measures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "commands/components/components.h"
#include "commands/components/fit_model.h"
#include "commands/end_tool.h"
#include "commands/tools/pick/pick.h"
#include "document/document.h"
#include "document/units.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "state/app_state.h"

namespace torlen {

namespace {

bool noTopGaps(const Relief& relief) { return relief.legacyHeights; }

bool hasComponents(const AppState& app) { return app.relief && !app.relief->components.empty(); }

double jobThickness(const AppState& app) { return app.doc ? app.doc->job.thickness : 0; }

}  // namespace

std::string formatDocLength(const AppState& app, double mm) {
  const JobSetup job = app.doc ? app.doc->job : JobSetup{};
  return formatLength(job, mm, job.units == unInches ? 3 : 2);
}

std::vector<ComponentRef> shownComponents(const AppState& app) {
  std::vector<ComponentRef> out;
  if (!app.relief) return out;
  for (const ComponentRef& c : app.relief->components)
    if (c->visible && !c->hidden && c->field) out.push_back(c);
  return out;
}

double modelTopGap(AppState& app) {
  if (!app.relief || noTopGaps(*app.relief)) return 0;
  Relief& relief = *app.relief;
  refreshRelief(relief);
  double g = std::numeric_limits<double>::infinity();
  for (const ComponentRef& c : shownComponents(app))
    if (isRaisingMode(*c)) g = std::min(g, c->topGap);
  // Still infinite when no shown component raises the surface; the gap then starts from 0.
  if (!std::isfinite(g)) g = 0;
  const double t = materialGap(relief);
  // The material gap wins when it is lower by more than 0.0001, so rounding noise does not replace
  // the component value: with g 0, a t of -0.5 is returned, a t of -0.00005 is not.
  return t < g - 0.0001 ? t : g;
}

std::pair<double, double> modelExcess(AppState& app) {
  if (!hasComponents(app)) return {0, 0};
  Relief& relief = *app.relief;
  refreshRelief(relief);
  const double thickness = jobThickness(app);
  double below = std::max(0.0, relief.modelTop - thickness), above = 0;
  for (const ComponentRef& c : shownComponents(app)) {
    if (!isRaisingMode(*c)) continue;
    const double d = componentZRange(relief, *c).gap;
    const double h = componentHeights(app, *c);
    // A component of height 15 with gap 5 reaches 20 deep, which is 2 below a material 18 thick. A
    // gap of -1.5 counts as 1.5 above the top.
    below = std::max(below, h + d - thickness);
    above = std::max(above, -d);
  }
  if (!noTopGaps(relief)) above = std::max(above, -modelTopGap(app));
  return {below, above};
}

std::string modelFitWarning(AppState& app) {
  if (!hasComponents(app)) return {};
  Relief& relief = *app.relief;
  refreshRelief(relief);
  const double thickness = jobThickness(app);
  double depth = relief.modelTop;
  for (const ComponentRef& c : relief.components)
    if (c->visible && !c->hidden && isRaisingMode(*c))
      depth = std::max(depth, componentHeights(app, *c) + c->topGap);
  std::string out;
  // The 0.02 tolerance keeps a model that fits but for rounding from raising a warning; the gap
  // test below uses the same margin.
  if (depth > thickness + 0.02)
    out = "The model is " + formatDocLength(app, depth) + " deep but the material is only " +
          formatDocLength(app, thickness) + " thick, so its bottom " +
          formatDocLength(app, depth - thickness) + " will not be carved.";
  const double gap = modelTopGap(app);
  if (gap < -0.02) {
    if (!out.empty()) out += " ";
    out += "Part of the model stands " + formatDocLength(app, -gap) +
           " above the top of the material; the toolpaths cut it flat there.";
  }
  return out;
}

void beginFitModel(AppState& app) {
  FitModelState& fit = app.fitModel;
  // The detail setting gets its default once and then keeps its value when the tool is opened
  // again, unlike the fields reset below.
  if (!fit.fitInitialised) {
    fit.fitInitialised = true;
    fit.fitDetail = 3;
  }
  if (app.dock.activeFeature == fkReduceHeight) endTool(app);
  // Comes before the measuring, so the starting values are not taken from a previewed relief.
  revertFitPreview(app);
  std::vector<std::int64_t> ids;
  for (const ComponentRef& c : shownComponents(app)) ids.push_back(c->id);
  fit.linkedParts = !ids.empty() && hasLinkedTwin(app, ids);
  fit.fitPercent = 100;
  fit.fitHeight = 0;
  fit.fitPlane = 0;
  if (app.relief) {
    refreshRelief(*app.relief);
    const double gap = modelTopGap(app);
    // Height from the model's base to its top surface: modelTop 20 with a gap of 2 gives 18, and
    // with a gap of -1 gives 21.
    fit.fitHeight = std::max(0.0, app.relief->modelTop - gap);
    if (!noTopGaps(*app.relief)) {
      const double plane = planeHeight(*app.relief, app.doc ? app.doc->activeSheet : 0);
      fit.fitPlane = std::isfinite(plane) ? plane + std::max(0.0, -gap) : 0;
    }
  }
  fit.resultReady = false;
  fit.results.clear();
  fit.recalcIds.clear();
  fit.active = true;
  app.redrawRequest = true;
  app.reliefHighlight.fitModelMode = true;
  app.view.activeView = 1;
  // An empty key differs from the fit-mode key, so the next highlight refresh repaints in the fit
  // colours.
  app.reliefHighlight.key.clear();
}

}  // namespace torlen
