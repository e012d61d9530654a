#pragma once

// The designer's blocks, drawn by its window in every frame.

#include <cstdint>
#include <string>
#include <vector>
#include "dialogs/formtool/formtool.h"

#include "ui/core/core.h"

namespace torlen {

struct AppState;

// A length in the job's units (millimetres without a document).
std::string designerLength(const AppState& app, double mm, int decimals = 2);

// The bytes of what the turned mesh shows: the section points, neck length, shank diameter and
// flute count (compared whole, never by a hash).
std::string cutterMeshKey(const Tool& tool);
// Builds the designer's mesh anew (reusing its batch) when the key changed; true when built.
bool refreshCutterMesh(FormDesigner& designer);
// Renders the turned cutter into rect and turns it by dragging.
void drawCutterPreview(AppState& app, FormDesigner& designer, const UiRect& rect);

// The left column's controls below the canvas: snap and "New section", the vector, the
// preset, the size and the point rows.
void sectionControls(AppState& app, FormDesigner& designer, bool vectorFound);
// The point of the screen positions nearest the mouse within the hit radius, the later on a
// tie; -1 for none.
std::int64_t nearestCanvasPoint(const std::vector<Vec2>& screen, Vec2 mouse, double hitRadius);
struct SegmentDistance {
  double distance = 0;
  double t = 0;  // along a..b, 0..1
};
SegmentDistance distanceToSegment(Vec2 a, Vec2 b, Vec2 p);
// The section canvas in rect: draws the section against the axis and edits it by mouse.
void sectionCanvas(AppState& app, FormDesigner& designer, const UiRect& rect);
// The turned cutter, "Reset view" and the undercut sentence, side x side.
void cutterPreviewColumn(AppState& app, FormDesigner& designer, double side);

}  // namespace torlen
