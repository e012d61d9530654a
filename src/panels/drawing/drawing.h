#pragma once

// The Drawing tab page of the side panel and the drawing forms: the dispatcher the tab pages ask
// first, the commands that start Smart Cut and Fillet Corners, and the forms of the drawing
// tools. Each form draws itself anew every frame while its feature is active; its values live in
// the application state.

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// The most objects one Array Copy or Circular Array Copy may add: (copies - 1) x the selected
// top-level objects; above it Apply is refused in the status line with no undo step.
inline constexpr std::int64_t kMaxArrayObjects = 100000;

// Draws the form of the active feature and returns true when it has one; else draws nothing
// and returns false, and the page draws its own content.
bool drawDrawingForm(AppState& app);
// The forms of the vector tools (path drawing, the transforms, offset and avoid areas,
// measuring and nesting). The selection's box, a walk over every selected path, is taken once a
// frame for the forms that show it (Move, Scale) and handed to them; the others take it only
// when Apply is clicked. Apply acts only while the box is not empty.
void drawVectorToolForm(AppState& app);

// Start their tool with its first-use defaults and zeroed counters, and show its form; nothing
// while the tool is already the active one.
void startSmartCut(AppState& app);
void startFillet(AppState& app);

// Draw Polyline or Draw Bezier Curve: take back the last point, finish open or closed.
void pathDrawingForm(AppState& app);
void freehandForm(AppState& app);
// Smart Cut and Fillet Corners end themselves (endTool) in a frame in which the 2D tool is
// neither their own nor Pan.
void smartCutForm(AppState& app);
void filletForm(AppState& app);
// Rectangle, Circle, Ellipse, Polygon and Star by typed sizes and position; "Create" adds the
// shape, named after the active feature, and keeps the form open.
void shapeForm(AppState& app);
// Create Text, or Edit Text while a text object is edited: the text, its font from a searchable
// list of families written in their own faces, style, size, alignment, spacing, welding and
// the curve it follows.
void textForm(AppState& app);
// Trace Image: the settings of the trace of the selected image, its live preview and progress,
// and "Apply".
void traceImageForm(AppState& app);
// Smooth Vectors: the fitting settings, the preview's node counts and "Apply", which keeps the
// form open.
void smoothVectorsForm(AppState& app);

// The transform forms; each Apply is one command and keeps the form open. Array Copy and
// Circular Array Copy refuse more than kMaxArrayObjects new objects.
void moveSelectionForm(AppState& app, const Rect& selection);
void scaleSelectionForm(AppState& app, const Rect& selection);
void rotateSelectionForm(AppState& app);
void mirrorSelectionForm(AppState& app);
void arrayCopyForm(AppState& app);
void circularArrayForm(AppState& app);
// Offset Vectors ("Offset" keeps the form open) and Avoid Area (make, update or turn back).
void offsetVectorsForm(AppState& app);
// Whether the selection's box is not empty.
bool selectionPresent(const AppState& app);
void avoidAreaForm(AppState& app);
// The readings between two clicked points, and the Dimension tool's settings.
void measureForm(AppState& app);
void dimensionForm(AppState& app);
// The Nesting form: its settings and Nest, or while a nest runs its progress with Stop and
// Cancel.
void nestingForm(AppState& app);

// The page, once per section the shell asks for (the whole page with no section named):
// "File Operations", "2D View Control", "Create Vectors", "Transform Vectors", "Edit Objects"
// and, while something is selected, "Vector Properties".
void drawingPage(AppState& app);
// "Create Vectors": the tiles that choose a drawing tool.
void createVectorsSection(AppState& app);
// "Transform Vectors": the tiles that open a transform form.
void transformVectorsSection(AppState& app);

// Frees the font previews' GPU textures and drops their cache; at exit, while the context is
// current.
void releaseFontPreviews(AppState& app);

}  // namespace torlen
