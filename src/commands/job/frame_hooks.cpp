/*
 * Measures what is selected, formats it as a status text and gives the background job's progress.
 * The text is built from the measured extent, so both agree on what counts as selected.
 */
#include <algorithm>
#include <string>

#include "commands/edit/edit.h"
#include "commands/job/job.h"
#include "commands/objects.h"
#include "document/object_query.h"
#include "document/units.h"
#include "state/app_state.h"
#include "toolpaths/progress.h"

namespace torlen {

SelectionExtent selectionExtent(AppState& app) {
  SelectionExtent out;
  if (!app.doc) return out;
  Rect box = selectionBounds(*app.doc);
  // A box with its minimum above its maximum means no vectors; one of zero width or depth still
  // counts.
  bool any = box.minX <= box.maxX && box.minY <= box.maxY;
  if (app.relief && !selectedComponentIds(app).empty()) {
    ComponentBox parts;
    computeComponentBox(app, parts);
    if (parts.valid) {
      // Vectors from 0 to 10 and components from 5 to 30 give 0 to 30, a width of 30.
      box = any ? Rect{std::min(box.minX, parts.minX), std::min(box.minY, parts.minY),
                       std::max(box.maxX, parts.maxX), std::max(box.maxY, parts.maxY)}
                : Rect{parts.minX, parts.minY, parts.maxX, parts.maxY};
      any = true;
      out.components = true;
      out.height = parts.zMax - parts.zMin;
    }
  }
  if (!any) return out;
  out.any = true;
  out.width = box.maxX - box.minX;
  out.depth = box.maxY - box.minY;
  return out;
}

std::string selectionSizeText(AppState& app) {
  const SelectionExtent e = selectionExtent(app);
  // This also guards the document used below, since the extent is empty without one.
  if (!e.any) return {};
  const JobSetup& job = app.doc->job;
  std::string text =
      "Selected: " + formatLength(job, e.width, 2) + " x " + formatLength(job, e.depth, 2);
  if (e.components) text += " x " + formatLength(job, e.height, 2);
  return text;
}

double commandJobProgress() { return std::clamp(opProgress(), 0.0, 1.0); }

}  // namespace torlen
