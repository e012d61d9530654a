/*
 * Prepares the state behind the tool pages and opens them. Default values are written once,
 * guarded by a ready flag or by a size that is still zero, so values changed since then survive
 * reopening. Opening sets the active feature and, where the page needs it, shows a panel; the
 * modeling pages also switch the active view. Text placement and curve following are handed on to
 * the text tool.
 */
#include "commands/tools/tool_forms.h"

#include "commands/components/fade_tilt.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/text/text.h"
#include "document/document.h"
#include "document/selection.h"
#include "document/stock.h"
#include "imaging/trace/trace.h"
#include "state/app_state.h"
#include "state/dock/dock.h"

namespace torlen {

namespace {

constexpr std::int64_t kDrawingPanel = 0;
constexpr std::int64_t kModelingPanel = 1;

void openModelingTool(AppState& app, FeatureKey form) {
  app.dock.activeFeature = form;
  showPanel(app, kModelingPanel);
  app.view.activeView = 1;
}

}  // namespace

void toggleAddToSelection(AppState& app) {
  std::uint8_t& on = app.interactiveTools.addToSelectionToggle;
  on = on ? 0 : 1;
  showStatus(app, on ? "Add to selection on: tap or click vectors and components to add them, or "
                       "to take them out again"
                     : "Add to selection off");
}

void dimensionDefaults(DimensionSettings& settings) {
  // A height above 0 marks the settings as already filled.
  if (settings.textHeight > 0) return;
  settings.kind = 0;
  settings.textHeight = 5;
  settings.arrowSize = 3;
  settings.decimals = 2;
  settings.noteText.clear();
}

void openAvoidArea(AppState& app) {
  ToolFormDefaults& forms = app.toolForms;
  if (!forms.avoidAreaReady) {
    forms.avoidClearance = 3;
    forms.avoidAreaReady = true;
  }
  if (app.doc) {
    // The first selected avoid area overwrites the form; with none selected the last values stay.
    for (const DocObjectPtr& object : selectedObjects(*app.doc)) {
      if (!object->avoid) continue;
      forms.avoidClearance = object->clearance;
      forms.avoidPassOver = object->passOver;
      break;
    }
  }
  app.dock.activeFeature = fkAvoidArea;
  showPanel(app, kDrawingPanel);
}

void smartCutDefaults(AppState& app) {
  if (app.toolForms.smartCutReady) return;
  SmartCutToolState& smartCut = app.interactiveTools.smartCut;
  smartCut.smartCutBy = 0;
  smartCut.smartCutSelfCross = 1;
  app.interactiveTools.smartCutJoin = true;
  app.toolForms.smartCutReady = true;
}

void filletDefaults(AppState& app) {
  if (app.toolForms.filletReady) return;
  FilletToolState& fillet = app.interactiveTools.fillet;
  // The units count only on the first call. The values are in mm: 3.175 is 1/8 inch and 6.35 is
  // 1/4 inch.
  const bool inches = app.doc && app.doc->job.units == unInches;
  fillet.cornerKind = ckRound;
  fillet.filletRadius = inches ? 3.175 : 3;
  fillet.chamferSize = inches ? 3.175 : 3;
  fillet.cutterDiameter = inches ? 6.35 : 6;
  app.toolForms.filletReady = true;
}

void openTraceImage(AppState& app) {
  if (!app.toolForms.traceReady) {
    app.traceImage.settings = defaultTraceOptions();
    app.traceImage.groupResult = true;
    app.traceImage.dimImage = true;
    app.toolForms.traceReady = true;
  }
  app.view.drawTool = dtSelect;
  app.dock.activeFeature = fkTraceBitmap;
  // Either panel will do for this page, so the drawing panel is brought up only when neither is
  // shown.
  if (!panelShown(app, resolvePanel(app, kDrawingPanel)) &&
      !panelShown(app, resolvePanel(app, kModelingPanel)))
    showPanel(app, kDrawingPanel);
}

void openRope(AppState& app) {
  // A width of 0 or less stands for a rope not set up yet.
  if (app.sweepPicks.rope.width <= 0) app.sweepPicks.rope = ropeDefaults();
  app.dock.activeFeature = fkRope;
}

void openSmoothComponents(AppState& app) {
  ToolFormDefaults& forms = app.toolForms;
  if (!forms.smoothReady) {
    forms.smoothStrength = 50;
    forms.smoothKeepOutline = true;
    forms.smoothReady = true;
  }
  revertSmoothPreview(app);
  openModelingTool(app, fkSmoothComponents);
}

void openReduceHeight(AppState& app) {
  ToolFormDefaults& forms = app.toolForms;
  if (!forms.reduceReady) {
    forms.reduceHeightPercent = 70;
    forms.reduceKeepDetail = 3;
    forms.reduceReady = true;
  }
  revertReduceHeightPreview(app);
  openModelingTool(app, fkReduceHeight);
}

void openFadeTilt(AppState& app, bool tilt) {
  ToolFormDefaults& forms = app.toolForms;
  if (!forms.fadeTiltReady) {
    forms.fadeAmount = 50;
    forms.fadeSmoothBlend = true;
    forms.fadeTiltReady = true;
  }
  revertFadeTiltPreview(app);
  // The mode changes only after the revert, which therefore still runs under the former mode.
  forms.fadeTiltMode = tilt ? 1 : 0;
  app.fadeLine.exists = false;
  resetFadeTiltLine(app);
  openModelingTool(app, fkTiltFade);
}

bool followSelectedVector(AppState& app) {
  if (app.doc) {
    for (const DocObjectPtr& object : selectedObjects(*app.doc)) {
      // A single vertex gives no curve to follow, so such paths are passed over and the first
      // usable one wins.
      if (object->kind != okPath || object->path.verts.size() < 2) continue;
      setTextCurve(app, object->path);
      return true;
    }
  }
  // Leaves the choice to the next canvas click, which textToolClick handles.
  app.textTool.pickingCurve = true;
  showStatus(app, "Click the vector the text should follow");
  return false;
}

void createTextAtPlace(AppState& app) {
  if (!app.doc) return;
  Vec2 place = app.textTool.startPoint;
  // A start point of exactly (0, 0) counts as not set and gives way to the stock's centre: a stock
  // from (0, 0) to (600, 400) gives (300, 200).
  if (place.x == 0 && place.y == 0) {
    const Rect stock = stockRect(app.doc->job);
    place = {(stock.minX + stock.maxX) / 2, (stock.minY + stock.maxY) / 2};
  }
  // An open edit has to end first, or createOrUpdateText would change that text instead of adding
  // one.
  endTextEdit(app);
  beginTextAt(app, place);
}

double traceFraction(AppState& app) {
  // Converted before dividing, so 250 gives 0.25 and not 0.
  return static_cast<double>(traceProgressThousandths(app)) / 1000.0;
}

}  // namespace torlen
