#include <exception>
#include <string>

#include "commands/end_tool.h"
#include "panels/drawing/drawing.h"
#include "panels/form_frame.h"
#include "panels/panels.h"
#include "panels/toolpathform/toolpathform.h"
#include "panels/toolpaths/toolpaths.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

// The component tools' forms are not in the program yet: each is drawn as a stand-in.
bool componentToolForms(AppState& app) {
  switch (app.dock.activeFeature) {
    case fkCompSize:
    case fkCompMove:
    case fkCompAlign:
    case fkCompRotate:
    case fkCompMirror:
    case fkCompCut:
    case fkSmoothComponents:
    case fkReduceHeight:
    case fkTiltFade:
      unavailableForm(app, toolFormTitle(app.dock.activeFeature));
      return true;
    default:
      return false;
  }
}

bool drawingToolForm(AppState& app) {
  const FeatureKey key = app.dock.activeFeature;
  // Of the vector tools only the path drawing form is in the program yet.
  if (key == fkPolyline) {
    drawVectorToolForm(app);
    return true;
  }
  if (isVectorToolFeature(key)) {
    unavailableForm(app, toolFormTitle(key));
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
      if (!drawDrawingForm(app)) unavailableForm(app, toolFormTitle(key));
      return true;
    default:
      return false;
  }
}

namespace {

bool dispatch(AppState& app) {
  if (app.ui) app.ui->labelContext = "drawing";
  if (drawingToolForm(app)) return true;
  if (app.ui) app.ui->labelContext = "modeling";
  if (componentToolForms(app)) return true;
  const FeatureKey key = app.dock.activeFeature;
  switch (key) {
    case fkSaveToolpaths:
      saveToolpathsPanel(app);
      return true;
    case fkPreview:
      previewToolpathsPanel(app);
      return true;
    case fkCreateShape:
    case fkImportMesh:
    case fkSweep:
    case fkExtrude:
    case fkBitmapComponent:
    case fkSculpt:
    case fkRope:
    case fkModelTabs:
      unavailableForm(app, toolFormTitle(key));
      return true;
    default:
      break;
  }
  if (isToolpathFeature(key)) {
    toolpathForm(app);
    return true;
  }
  return false;
}

}  // namespace

bool isVectorToolFeature(std::int64_t key) {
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
      return "Align Selection";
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
    case fkProfile:
      return "Profile Toolpath";
    case fkPocket:
      return "Pocket Toolpath";
    case fkDrill:
      return "Drilling Toolpath";
    case fkVCarve:
      return "V-Carve Toolpath";
    case fkEngrave:
      return "Quick Engrave Toolpath";
    case fkRough3D:
      return "3D Roughing Toolpath";
    case fkFinish3D:
      return "3D Finishing Toolpath";
    case fkSaveToolpaths:
      return "Save Toolpaths";
    case fkPreview:
      return "Preview Toolpaths";
    case fkFillet:
      return "Fillet Corners";
    case fkFluting:
      return "Fluting Toolpath";
    case fkPrism:
      return "Prism Toolpath";
    case fkInlay:
      return "Inlay Toolpath";
    case fkTraceBitmap:
      return "Trace Image";
    case fkSweep:
      return "Two Rail Sweep";
    case fkExtrude:
      return "Extrude";
    case fkTexture:
      return "Texture Toolpath";
    case fkDimension:
      return "Dimension";
    case fkNest:
      return "Nesting";
    case fkBitmapComponent:
      return "Component from Image";
    case fkSculpt:
      return "Sculpting";
    case fkCompSize:
      return "Size Component";
    case fkCompMove:
      return "Move Component";
    case fkCompAlign:
      return "Align Components";
    case fkCompRotate:
      return "Rotate Component";
    case fkCompMirror:
      return "Mirror Component";
    case fkCompCut:
      return "Cut Component";
    case fkLaserCut:
      return "Laser Cut Toolpath";
    case fkLaserFill:
      return "Laser Fill Toolpath";
    case fkLaserPicture:
      return "Laser Picture Toolpath";
    case fkEdgeForm:
      return "Edge Form Toolpath";
    case fkMoulding:
      return "Moulding Toolpath";
    case fkRope:
      return "Rope";
    case fkThreadMill:
      return "Thread Milling Toolpath";
    case fkChamfer:
      return "Chamfer Toolpath";
    case fkPhotoVCarve:
      return "Photo V-Carve Toolpath";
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
      return "Tilt and Fade";
    case fkNone:
    case fkJobSetup:
    case fkComponentEdit:
      return "";
  }
  return "";
}

void unavailableForm(AppState& app, std::string_view title) {
  if (!app.ui) return;
  formHeader(app, title, "");
  paragraph(*app.ui, std::string(title) + " is not available yet", true, 0, {});
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}

bool drawToolForm(AppState& app) {
  try {
    return dispatch(app);
  } catch (...) {
    // A form that raises in every frame would report its error in every frame and might never
    // reach its Close: the tool is left, so the panel shows its sections again. When leaving
    // raises too, the form is closed anyway and the first error is the one reported.
    const std::exception_ptr first = std::current_exception();
    try {
      endTool(app);
    } catch (...) {
      app.dock.activeFeature = fkNone;
    }
    std::rethrow_exception(first);
  }
}

}  // namespace torlen
