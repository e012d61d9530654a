/*
 * Answers Escape with a chain of cases in which the first that applies takes the press, so the
 * order of the branches is the order in which things are given up. cancelDrag stands at the head
 * and resets the state that the different drags share, after taking back what the drag had
 * recorded. The remaining functions only hand keys on to the drawing and node tools.
 */
#include "commands/tools/escape.h"

#include "commands/end_tool.h"
#include "commands/tools/draw/draw.h"
#include "commands/tools/nodes/node_commands.h"
#include "commands/tools/take_back_step.h"
#include "document/selection.h"
#include "document/undo.h"
#include "state/app_state.h"
#include "state/toolpathform/feature_keys.h"
#include "ui/core/core.h"

namespace torlen {

namespace {

// Drags that change nothing of the document or the 3D model while they run.
bool dragRecordsNothing(std::uint8_t drag) {
  switch (drag) {
    case dsPan:
    case dsBoxSelect:
    case dsToolDrag:
    case 24:  // the 3D view's drawing-tool drag
    case dsRulerClick:
    case dsTextOnCurve:
      return true;
    default:
      return false;
  }
}

// A drawing tool or one of the two editing tools that also end with Escape.
bool endsWithEscape(DrawTool tool) {
  return isDrawingTool(tool) || tool == dtSmartCut || tool == dtFillet;
}

void clearSelectionOfBoth(AppState& app) {
  // Vectors and components keep separate selections, and both must go for nothing to stay
  // selected.
  if (app.doc) deselectAll(*app.doc);
  app.componentSelection.ids.clear();
  app.componentSelection.primary = 0;
}

}  // namespace

bool cancelDrag(AppState& app) {
  PointerState& pointer = app.pointer;
  const std::uint8_t drag = pointer.viewDrag;
  if (drag == 0) return false;
  // Settled before the resets below, which clear the very flags it is read from.
  bool recorded = false;
  if (drag == dsSmartCut)
    recorded = app.interactiveTools.smartCut.smartCutStroke.active;
  else if (!dragRecordsNothing(drag))
    recorded = !pointer.undoPending;
  if (recorded && app.doc) takeBackLastStep(app);
  app.interactiveTools.smartCut.smartCutStroke.active = false;
  app.drawTools.bezierPulling = false;
  app.drawTools.shapePreview = Path();
  app.interactiveTools.freehand = {};
  pointer.dragStartCopies.clear();
  pointer.componentDragStarts.clear();
  pointer.undoPending = false;
  app.componentDrag = {};
  app.constraintGuide.shown = false;
  // Zero means that no drag runs, so a further call returns false.
  pointer.viewDrag = 0;
  pointer.dragView = dvNone;
  return true;
}

void handleEscapeKey(AppState& app) {
  if (!app.ui || !keyPressed(*app.ui, keyEscape, 0, false)) return;
  DrawingToolState& tools = app.drawTools;
  const DrawTool mode = app.view.drawTool;
  const FeatureKey form = app.dock.activeFeature;
  // The work is done inside the condition; a true answer ends the chain, hence the empty branch.
  if (cancelDrag(app)) {
  } else if (mode == dtBezier && !tools.bezierPath.verts.empty()) {
    tools.bezierPath = Path();
    tools.bezierPulling = false;
  } else if (mode == dtFreehand && strokeStarted(app.interactiveTools.freehand)) {
    app.interactiveTools.freehand = {};
  } else if (!app.hover.drawPoints.empty()) {
    // The list is shared, so this also drops a first Measure or Arc click. The tool itself stays
    // on until the next press.
    app.hover.drawPoints.clear();
  } else if (endsWithEscape(mode)) {
    endTool(app);
  } else if (app.pointer.ropeCrossingPick) {
    app.pointer.ropeCrossingPick = false;
  } else if (app.pointer.mouldingCornerPick) {
    app.pointer.mouldingCornerPick = false;
  } else if (app.textTool.pickingCurve) {
    app.textTool.pickingCurve = false;
  } else if (isToolpathFeature(form)) {
    endTool(app);
    // A toolpath form also gives up the vector selection, a step the case for other forms does not
    // take.
    if (app.doc) deselectAll(*app.doc);
  } else if (form != fkNone) {
    endTool(app);
  } else if (mode != dtSelect) {
    app.view.drawTool = dtSelect;
  } else {
    clearSelectionOfBoth(app);
  }
  // Reached from every branch, so even a press that found nothing to clear is used up.
  consumeKey(*app.ui, keyEscape);
}

void pathToolKeys(AppState& app) { handleDrawingKeys(app); }

void editingShortcuts(AppState& app) {
  handleNodeKeys(app);
  handleNodePointerKeys(app);
}

}  // namespace torlen
