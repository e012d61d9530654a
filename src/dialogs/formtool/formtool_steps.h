#pragma once

// The designer's editing steps, as its controls apply them to the working tool.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/formtool/formtool.h"
#include "ui/render/color.h"

namespace torlen {

struct AppState;

// "New section": a flat cutter of diameterField, at least (0.5, 2).
void newWorkingSection(FormDesigner& designer);
// "Profile from the selected vector": false, and nothing changed, below 2 points.
bool sectionFromVector(FormDesigner& designer, const Path& path);
// "Use this preset": the chosen preset's section, shank and (when unset) neck.
void applyFormPreset(FormDesigner& designer);
// The size field's label of the preset kind (clamped to 0..5).
std::string_view presetSizeLabel(std::int64_t kind);
// "Diameter (scales)" set to the value.
void scaleWorkingSection(FormDesigner& designer, double diameter);
// A point's r or z typed into its field.
void setSectionR(FormDesigner& designer, std::int64_t index, double r);
void setSectionZ(FormDesigner& designer, std::int64_t index, double z);
// "Remove this point": only above 2 points.
bool removeSectionPoint(FormDesigner& designer, std::int64_t index);
// "Add a point": the last point 2 mm higher, selected.
void addSectionPoint(FormDesigner& designer);
// One label of the section canvas: its text, box, colour, alignment in the box and face.
struct CanvasLabel {
  std::string text;
  UiRect box;
  Color colour;
  double align = 0;  // 0 left, 0.5 centred
  bool bold = false;
};
// The canvas's labels at the view the last frame fitted: the verdict, the diameter and "tip"
// where they stand, then the height, the neck and the shank, each moved up or down off the
// labels before it and kept inside the canvas inset by 4 px.
std::vector<CanvasLabel> sectionCanvasLabels(AppState& app, const FormDesigner& designer,
                                             const UiRect& rect);

// "OK": the shape into the source tool, the library saved, the status line, closed.
void acceptFormDesigner(AppState& app);

}  // namespace torlen
