/*
 * Chooses the drawing form for the active feature and starts the Smart Cut and Fillet tools. The
 * choice has two levels: drawDrawingForm handles the shape, text and click tools itself and sends
 * the vector tools on to drawVectorToolForm. The start functions set the 2D tool and the feature
 * together, because the forms of these two tools close when the 2D tool no longer fits.
 */
#include "commands/end_tool.h"
#include "commands/tools/draw/draw.h"
#include "commands/tools/tool_forms.h"
#include "document/object_query.h"
#include "panels/drawing/drawing.h"
#include "panels/form_frame.h"
#include "panels/panels.h"
#include "panels/transform_subforms.h"
#include "state/app_state.h"
#include "state/dock/dock_ids.h"
#include "ui/widgets/widgets.h"

namespace torlen {

bool drawDrawingForm(AppState& app) {
  switch (app.dock.activeFeature) {
    case fkRect:
    case fkCircle:
    case fkEllipse:
    case fkPolygon:
    case fkStar:
      shapeForm(app);
      return true;
    case fkFillet:
      filletForm(app);
      return true;
    case fkFreehand:
      freehandForm(app);
      return true;
    case fkSmartCut:
      smartCutForm(app);
      return true;
    case fkText:
      textForm(app);
      return true;
    case fkTraceBitmap:
      traceImageForm(app);
      return true;
    case fkSmoothVectors:
      smoothVectorsForm(app);
      return true;
    default:
      // The two levels must agree: a feature that isVectorToolFeature accepts but
      // drawVectorToolForm has no case for would draw nothing and still return true, which keeps
      // the page from drawing too.
      if (!isVectorToolFeature(app.dock.activeFeature)) return false;
      drawVectorToolForm(app);
      return true;
  }
}

bool selectionPresent(const AppState& app) {
  const Rect box = selectionBounds(*app.doc);
  // Equal edges count as present, so a single horizontal line, with minY equal to maxY, is a valid
  // selection. Only a box whose minimum lies beyond its maximum is empty.
  return box.minX <= box.maxX && box.minY <= box.maxY;
}

void drawVectorToolForm(AppState& app) {
  const FeatureKey feature = app.dock.activeFeature;
  const Rect selection =
      feature == fkMove || feature == fkScale ? selectionBounds(*app.doc) : Rect{};
  switch (feature) {
    case fkPolyline:
      pathDrawingForm(app);
      break;
    case fkMove:
      moveSelectionForm(app, selection);
      break;
    case fkScale:
      scaleSelectionForm(app, selection);
      break;
    case fkRotate:
      rotateSelectionForm(app);
      break;
    case fkMirror:
      mirrorSelectionForm(app);
      break;
    case fkAlign:
      // False asks for the vector version of a form that the component panel opens with true.
      alignForm(app, false);
      break;
    case fkArray:
      arrayCopyForm(app);
      break;
    case fkCircularArray:
      circularArrayForm(app);
      break;
    case fkOffset:
      offsetVectorsForm(app);
      break;
    case fkAvoidArea:
      avoidAreaForm(app);
      break;
    case fkMeasure:
      measureForm(app);
      break;
    case fkDimension:
      dimensionForm(app);
      break;
    case fkNest:
      nestingForm(app);
      break;
    default:
      break;
  }
}

void startSmartCut(AppState& app) {
  // Both must match. After a switch to Pan the form is still open but the 2D tool is dtPan, so
  // choosing Smart Cut again passes this test and starts the tool afresh with its counters at 0.
  if (app.dock.activeFeature == fkSmartCut && app.view.drawTool == dtSmartCut) return;
  // Must come before the new tool and feature are set, since it ends whatever tool is active.
  endTool(app);
  smartCutDefaults(app);
  InteractiveToolState& tools = app.interactiveTools;
  tools.smartCutPieces.clear();
  tools.smartCutSectionsRemoved = 0;
  tools.smartCutVectorsCut = 0;
  app.view.drawTool = dtSmartCut;
  app.dock.activeFeature = fkSmartCut;
  app.hover.drawPoints.clear();
  showPanel(app, kDrawingPanelId);
}

// Follows the same order as startSmartCut: end the old tool, fill in the defaults, then set the 2D
// tool and feature as a pair. Fillet settings stay under filletDefaults, and only the count of
// corners done is reset here.
void startFillet(AppState& app) {
  if (app.dock.activeFeature == fkFillet && app.view.drawTool == dtFillet) return;
  endTool(app);
  filletDefaults(app);
  app.view.drawTool = dtFillet;
  app.interactiveTools.fillet.filletCount = 0;
  app.dock.activeFeature = fkFillet;
  app.hover.drawPoints.clear();
  showPanel(app, kDrawingPanelId);
}

// Polyline and Bezier share one feature key, so the 2D tool decides which help text appears; the
// buttons are the same for both.
void pathDrawingForm(AppState& app) {
  UiContext& ui = *app.ui;
  if (app.view.drawTool == dtBezier)
    formHeader(app, "Draw Bezier Curve",
               "Click to add a corner, click and drag to add a smooth node and pull out its "
               "handles. Hold Shift to keep to horizontal, vertical or 45 degrees. Click the first "
               "node to close; click the last node again, double-click, press Enter or Finish to "
               "leave it open. Backspace removes the last node, Esc cancels.");
  else
    formHeader(app, "Draw Polyline",
               "Click to add points. Hold Shift to keep each segment horizontal, vertical or at 45 "
               "degrees. Click the first point to close; click the last point again, "
               "double-click, press Enter or Finish to leave it open. Backspace removes the last "
               "point, Esc cancels.");
  // One count serves all three buttons in the frame: removing needs 1 point, finishing open needs
  // 2 and finishing closed needs 3.
  const std::int64_t n = drawnPointCount(app);
  space(ui, 6 * ui.scale);
  row(ui, rowPx(ui), {-1, -1});
  const bool removeLast = button(ui, "Remove last point", bkNormal, icNone, 0, n == 0);
  const bool finishClosed = button(ui, "Finish closed", bkNormal, icNone, 0, n < 3);
  endRow(ui);
  const FormFooter footer = formFooter(app, "Finish", true, n < 2);
  // The commands wait until the footer is drawn, so no button is enabled or disabled by a count
  // that changed halfway through the form.
  if (removeLast) removeLastDrawnPoint(app);
  if (finishClosed) finishDrawnPath(app, true);
  if (footer.actionClicked) finishDrawnPath(app, false);
  if (footer.closeClicked) endTool(app);
}

}  // namespace torlen
