/*
 * Draws one form for five basic shapes and creates the typed shape as a vector. The dock's active
 * feature selects the texts, the fields and the path builder, so a new shape needs a case in each
 * of the three switches. The values live in one shared state: rectangle and ellipse use the same
 * width and height, while circle, polygon and star use the same radius. A size typed for one
 * therefore shows up in the others.
 */
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "commands/tools/draw/draw.h"
#include "geometry/path/shapes.h"
#include "panels/anchor_picker.h"
#include "panels/drawing/drawing.h"
#include "panels/form_frame.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kShapeMax = 100000;  // mm

struct ShapeTexts {
  std::string_view name, title, description;
};

// A feature without its own case gets the rectangle's texts, although typedShapePath gives it no
// path. The views point to string literals, so they stay valid after the return.
ShapeTexts shapeTexts(FeatureKey feature) {
  switch (feature) {
    case fkCircle:
      return {"Circle", "Draw Circle",
              "Drag from the centre in the 2D view or enter a radius and click Create."};
    case fkEllipse:
      return {"Ellipse", "Draw Ellipse",
              "Drag a box in the 2D view or enter a size and click Create."};
    case fkPolygon:
      return {"Polygon", "Draw Polygon",
              "Drag from the centre in the 2D view (Shift = 45 degree steps) or click Create."};
    case fkStar:
      return {"Star", "Draw Star",
              "Drag from the centre in the 2D view (Shift = 45 degree steps) or click Create."};
    default:
      return {"Rectangle", "Draw Rectangle",
              "Drag in the 2D view (Shift = square, Alt = from centre) or enter a size and click "
              "Create."};
  }
}

// A label in a 100 s column and the integer field beside it.
void countRow(AppState& app, std::string_view text, std::string_view id, std::int64_t& value) {
  UiContext& ui = *app.ui;
  row(ui, rowPx(ui), {100 * ui.scale, -1});
  label(ui, text, 0, 0, false, false, {});
  // The limits 3 and 100 are the ones typedShapePath clamps to; change them together.
  intField(ui, id, value, 3, 100);
  endRow(ui);
}

// The box of width x height whose anchor point lies on (x, y).
Rect anchoredBox(const DrawingFormState& form) {
  const double w = form.shapeWidth, h = form.shapeHeight;
  // Builds the box around (x, y), then moves it until its anchor lies there. For 40 x 20 at (100,
  // 50) anchored at the minimum corner, the centred box starts at (80, 40), the shift is (20, 10)
  // and the result runs from (100, 50) to (140, 70).
  const Rect centred{form.shapeX - w / 2, form.shapeY - h / 2, form.shapeX + w / 2,
                     form.shapeY + h / 2};
  const Vec2 shift = Vec2{form.shapeX, form.shapeY} - anchorPoint(centred, form.shapeAnchor);
  return {centred.minX + shift.x, centred.minY + shift.y, centred.maxX + shift.x,
          centred.maxY + shift.y};
}

// Builds the path from the typed values alone, without touching the document. The anchor matters
// for rectangle and ellipse; the other shapes are centred on the typed position.
Path typedShapePath(FeatureKey feature, const DrawingFormState& form) {
  const Vec2 centre{form.shapeX, form.shapeY};
  switch (feature) {
    case fkRect: {
      const Rect box = anchoredBox(form);
      if (form.cornerRadius > 0)
        return roundedRectPath(box.minX, box.minY, form.shapeWidth, form.shapeHeight,
                               form.cornerRadius);
      return rectPath(box.minX, box.minY, form.shapeWidth, form.shapeHeight);
    }
    case fkEllipse: {
      const Rect box = anchoredBox(form);
      // The ellipse is built from its centre, which differs from the typed position unless the
      // anchor is the middle, so it is taken back from the box.
      return ellipsePath({(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2},
                         form.shapeWidth / 2, form.shapeHeight / 2);
    }
    case fkCircle:
      return circlePath(centre, form.circleRadius);
    case fkPolygon:
      return regularPolygonPath(
          centre, form.circleRadius,
          static_cast<int>(std::clamp<std::int64_t>(form.polygonSides, 3, 100)), 0);
    case fkStar:
      // The inner radius is stored as a percentage of the outer one: 40% of 50 gives 20, and it
      // follows when the outer radius changes.
      return starPath(centre, form.circleRadius, form.starInnerPercent * form.circleRadius / 100,
                      static_cast<int>(std::clamp<std::int64_t>(form.starPoints, 3, 100)), 0);
    default:
      return Path();
  }
}

}  // namespace

void shapeForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const double column = 100 * s;
  const FeatureKey feature = app.dock.activeFeature;
  DrawingFormState& form = app.drawingForms;
  const ShapeTexts texts = shapeTexts(feature);
  formHeader(app, texts.title, texts.description);
  switch (feature) {
    case fkRect:
      lengthField(app, "Width", form.shapeWidth, 0.01, kShapeMax, 3, column);
      lengthField(app, "Height", form.shapeHeight, 0.01, kShapeMax, 3, column);
      lengthField(app, "Corner radius", form.cornerRadius, 0, kShapeMax, 3, column);
      break;
    case fkCircle: {
      lengthField(app, "Radius", form.circleRadius, 0.01, kShapeMax, 3, column);
      // The diameter is not stored but derived each frame, after the radius field, so it shows a
      // radius just typed. A radius of 12.5 shows 25, and typing 30 sets the radius to 15.
      double diameter = 2 * form.circleRadius;
      if (lengthField(app, "Diameter", diameter, 0.01, kShapeMax, 3, column))
        form.circleRadius = diameter / 2;
      break;
    }
    case fkEllipse:
      lengthField(app, "Width", form.shapeWidth, 0.01, kShapeMax, 3, column);
      lengthField(app, "Height", form.shapeHeight, 0.01, kShapeMax, 3, column);
      break;
    case fkPolygon:
      countRow(app, "Sides", "sides", form.polygonSides);
      lengthField(app, "Radius", form.circleRadius, 0.01, kShapeMax, 3, column);
      break;
    case fkStar:
      countRow(app, "Points", "points", form.starPoints);
      lengthField(app, "Outer radius", form.circleRadius, 0.01, kShapeMax, 3, column);
      numberRow(ui, "Inner radius", form.starInnerPercent, 1, 99, 5, 1, "%", column);
      break;
    default:
      break;
  }
  separator(ui);
  label(ui, "Centre / anchor position", 0, 0, false, true, {});
  lengthField(app, "X", form.shapeX, -kShapeMax, kShapeMax, 3, column);
  lengthField(app, "Y", form.shapeY, -kShapeMax, kShapeMax, 3, column);
  // Shown just for the two shapes whose path goes through anchoredBox.
  if (feature == fkRect || feature == fkEllipse) anchorPicker(app, form.shapeAnchor);
  const FormFooter footer = formFooter(app, "Create", true, false);
  if (footer.actionClicked) {
    const Path path = typedShapePath(feature, form);
    // Named after the feature, not the 2D tool: the view may have been switched to another tool
    // while the form stayed open.
    if (!path.verts.empty()) createVectorObject(app, path, texts.name, true);
  }
  if (footer.closeClicked) endTool(app);
}

}  // namespace torlen
