/*
 * Turns the toolpath form into what a calculation runs on: starting values, private tool copies
 * with cutting data, the cut set-up and the simulation grid size. The form picks tools by index
 * into app.tools, and applyToolRates refreshes its rates for the current material. toolWithRates
 * and dupToolpathParams then detach the tools from the library, while calcOptionsFor gathers the
 * form's heights, the job and the preferences.
 */
#include "state/toolpathform/toolpath_params.h"

#include "base/errors.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "state/app_state.h"
#include "state/stores/stores.h"

namespace torlen {

namespace {

// An empty pointer stays empty; otherwise the shared tool is replaced by a deep copy that only
// this record holds.
void cloneClearanceTool(std::shared_ptr<Tool>& tool) {
  if (tool) tool = cloneTool(*tool);
}

}  // namespace

ToolpathParams startingToolpathParams() {
  ToolpathParams p;
  p.safeZ = 5.0;
  p.homeZ = 20.0;
  p.rest = true;
  p.keepTabs = true;
  p.profile = defaultProfileParams();
  p.pocket = defaultPocketParams();
  p.drill = defaultDrillParams();
  p.vcarve = defaultVCarveParams();
  p.rough3d = defaultRoughingParams();
  p.finish3d = defaultFinishingParams();
  p.engraveDepth = 0.5;
  p.fluting = defaultFlutingParams();
  p.edgeForm = defaultEdgeFormParams();
  p.threadMill = defaultThreadMillParams();
  p.prism = defaultPrismParams();
  p.inlay = defaultInlayParams();
  p.laserCut = defaultLaserCutParams();
  p.laserFill = defaultLaserFillParams();
  p.laserPicture = defaultLaserPictureParams();
  return p;
}

ToolpathParams dupToolpathParams(const ToolpathParams& params) {
  // The plain copy still shares its clearance tools with the source, so each one is cloned below.
  // A group that gains such a pointer needs the same step here.
  ToolpathParams copy = params;
  cloneClearanceTool(copy.pocket.clearanceTool);
  cloneClearanceTool(copy.vcarve.clearanceTool);
  cloneClearanceTool(copy.inlay.clearanceTool);
  cloneClearanceTool(copy.moulding.clearanceTool);
  return copy;
}

std::string currentMaterialName(const AppState& app) {
  return app.doc ? sheetMaterial(*app.doc, app.doc->activeSheet) : std::string();
}

void applyToolRates(AppState& app) {
  const ToolPtr tool = toolAt(app, app.toolpathForm.toolIdx);
  app.toolpathForm.rates = findToolRate(*tool, currentMaterialName(app));
  app.toolpathForm.ratesCustom = false;
}

ToolPtr toolWithRates(const AppState& app, std::int64_t toolIndex, const ToolRate& rate,
                      bool useRate) {
  // toolAt's fallback would cut with a tool the user never chose.
  if (toolIndex < 0 || toolIndex >= static_cast<std::int64_t>(app.tools.size()))
    throw ValueError("the chosen tool is no longer in the Tool Database");
  ToolPtr tool = cloneTool(*app.tools[toolIndex]);
  // The lookup has to run before rates is emptied below, because the rate for the material is
  // found in the copy's own list.
  applyToolRate(*tool, useRate ? rate : findToolRate(*tool, currentMaterialName(app)));
  tool->rates.clear();
  tool->price = 0;
  tool->lifeHours = 0;
  return tool;
}

CutSetup calcOptionsFor(const AppState& app) {
  const JobSetup job = app.doc ? app.doc->job : JobSetup{};
  const ToolpathParams& form = app.toolpathForm;
  CutSetup setup;
  setup.safeZ = form.safeZ;
  setup.homeX = form.homeX;
  setup.homeY = form.homeY;
  setup.homeZ = form.homeZ;
  setup.topZ = 0;
  // A 12 mm job runs from 0 down to -12; without a document the default JobSetup supplies the
  // thickness.
  setup.bottomZ = -job.thickness;
  setup.tolerance = 0.01;
  setup.cutOrder = app.settings.pathOpt;
  setup.limitRect = stockRect(job);
  setup.restActive = false;
  setup.inMaterial = {};
  return setup;
}

std::int64_t simCellsFor(const JobSetup& job) {
  switch (job.resolution) {
    case rsStandard:
      return 1536;
    case rsHigh:
      return 2048;
    case rsVeryHigh:
      return 4096;
    default:
      return 768;
  }
}

}  // namespace torlen
