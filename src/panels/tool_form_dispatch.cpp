/*
 * Chooses the form to draw for the tool in app.dock.activeFeature and supplies the heading for
 * each tool. drawToolForm is the way in: it runs dispatch, which offers the active key to one
 * group of forms after another until one answers true. A false result means that no group took the
 * key. An exception from a form leaves the tool before it travels on to the caller.
 */
#include <exception>
#include <string>

#include "commands/end_tool.h"
#include "panels/components/components.h"
#include "panels/drawing/drawing.h"
#include "panels/form_frame.h"
#include "panels/modeling/modeling_forms.h"
#include "panels/panels.h"
#include "panels/toolpathform/toolpathform.h"
#include "panels/toolpaths/toolpaths.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

bool componentToolForms(AppState& app) { return componentForms(app); }

// Returns true once a form has been drawn, and false without drawing so that dispatch goes on to
// the next group. The vector tool table is asked first, so a key marked there gets
// drawVectorToolForm even if the switch lists it as well.
bool drawingToolForm(AppState& app) {
  const FeatureKey key = app.dock.activeFeature;
  if (isVectorToolFeature(key)) {
    drawVectorToolForm(app);
    return true;
  }
  switch (key) {
    case fkRect:
    case fkCircle:
    case fkEllipse:
    case fkPolygon:
    case fkStar:
    case fkText:
    case fkFillet:
    case fkTraceBitmap:
    case fkSmoothVectors:
    case fkFreehand:
    case fkSmartCut:
      drawDrawingForm(app);
      return true;
    default:
      return false;
  }
}

namespace {

// The order decides who gets a key that two groups could take: drawing, components, the two panels
// named here, modeling, then toolpaths.
bool dispatch(AppState& app) {
  // The context is set before the forms it applies to run. "modeling" replaces it once the drawing
  // forms have declined, and stays in place for the save, preview and toolpath forms too.
  if (app.ui) app.ui->labelContext = "drawing";
  if (drawingToolForm(app)) return true;
  if (app.ui) app.ui->labelContext = "modeling";
  if (componentToolForms(app)) return true;
  // This copy also serves the toolpath test further down, so that test uses the key as it was
  // before modelingForm ran.
  const FeatureKey key = app.dock.activeFeature;
  switch (key) {
    case fkSaveToolpaths:
      saveToolpathsPanel(app);
      return true;
    case fkPreview:
      previewToolpathsPanel(app);
      return true;
    default:
      break;
  }
  if (modelingForm(app)) return true;
  if (isToolpathFeature(key)) {
    toolpathForm(app);
    return true;
  }
  return false;
}

}  // namespace

bool isVectorToolFeature(std::int64_t key) {
  // The range tests come first because && stops at the first false: a negative key, or one at or
  // past kFeatureKeyCount, gives false without indexing the table.
  return key >= 0 && key < kFeatureKeyCount && kVectorToolFeatures[static_cast<std::size_t>(key)];
}

std::string_view toolFormTitle(FeatureKey key) {
  switch (key) {
    case fkRect:
      return "Draw Rectangle";
    case fkCircle:
      return "Draw Circle";
    case fkEllipse:
      return "Draw Ellipse";
    case fkPolygon:
      return "Draw Polygon";
    case fkStar:
      return "Draw Star";
    case fkPolyline:
      return "Draw Polyline";
    case fkText:
      return "Create Text";
    case fkMove:
      return "Move Selection";
    case fkScale:
      return "Scale Selection";
    case fkRotate:
      return "Rotate Selection";
    case fkMirror:
      return "Mirror Selection";
    case fkAlign:
      return "Align Vectors";
    case fkArray:
      return "Array Copy";
    case fkCircularArray:
      return "Circular Array Copy";
    case fkOffset:
      return "Offset Vectors";
    case fkMeasure:
      return "Measure";
    case fkCreateShape:
      return "Create Shape";
    case fkImportMesh:
      return "Import 3D Model";
    case fkSaveToolpaths:
      return "Save Toolpaths";
    case fkPreview:
      return "Preview Toolpaths";
    case fkFillet:
      return "Fillet Corners";
    case fkTraceBitmap:
      return "Trace Image";
    case fkSweep:
      return "Two Rail Sweep";
    case fkExtrude:
      return "Extrude";
    case fkDimension:
      return "Dimension";
    case fkNest:
      return "Nesting";
    case fkBitmapComponent:
      return "Component from Image";
    case fkSculpt:
      return "Sculpting";
    case fkCompSize:
      return "Component Size";
    case fkCompMove:
      return "Move Components";
    case fkCompAlign:
      return "Align Components";
    case fkCompRotate:
      return "Rotate Components";
    case fkCompMirror:
      return "Mirror Components";
    case fkCompCut:
      return "Cut Component by Vectors";
    case fkRope:
      return "Rope";
    case fkSmoothVectors:
      return "Smooth Vectors";
    case fkSmoothComponents:
      return "Smooth Components";
    case fkAvoidArea:
      return "Avoid Area";
    case fkReduceHeight:
      return "Reduce Height";
    case fkFreehand:
      return "Draw Freehand";
    case fkSmartCut:
      return "Smart Cut";
    case fkModelTabs:
      return "Tabs";
    case fkTiltFade:
      return "Fade Components";
    // The toolpath kinds, as their form titles them.
    case fkProfile:
    case fkPocket:
    case fkDrill:
    case fkVCarve:
    case fkEngrave:
    case fkRough3D:
    case fkFinish3D:
    case fkFluting:
    case fkPrism:
    case fkInlay:
    case fkTexture:
    case fkLaserCut:
    case fkLaserFill:
    case fkLaserPicture:
    case fkEdgeForm:
    case fkMoulding:
    case fkThreadMill:
    case fkChamfer:
    case fkPhotoVCarve:
      return toolpathFormTitle(key);
    // These keys have no heading, so a caller must expect an empty view. The switch has no
    // default, which lets a compiler warn when a new key is missing; the return after it catches
    // values that match no case.
    case fkNone:
    case fkJobSetup:
    case fkComponentEdit:
      return "";
  }
  return "";
}

// Returns whether a form was drawn. A failure never comes back as false: it leaves as an
// exception.
bool drawToolForm(AppState& app) {
  try {
    return dispatch(app);
  } catch (...) {
    // A form that raises in every frame would report its error in every frame and might never
    // reach its Close: the tool is left, so the panel shows its sections again. When leaving
    // raises too, the form is closed anyway and the first error is the one reported.
    const std::exception_ptr first = std::current_exception();
    // The inner try keeps a second error from replacing the saved one. Setting the key to fkNone
    // directly is the fallback that needs no further call.
    try {
      endTool(app);
    } catch (...) {
      app.dock.activeFeature = fkNone;
    }
    std::rethrow_exception(first);
  }
}

}  // namespace torlen
