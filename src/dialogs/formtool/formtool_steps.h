#pragma once

// The designer's editing steps, as its controls apply them to the working tool.

#include <cstdint>
#include <string_view>

#include "dialogs/formtool/formtool.h"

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
// "OK": the shape into the source tool, the library saved, the status line, closed.
void acceptFormDesigner(AppState& app);

}  // namespace torlen
