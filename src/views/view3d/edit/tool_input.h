#pragma once

// The vector tools of the 2D view driven in the 3D view: every pointer position is first taken
// onto the stock-top plane, then handed to the same editing operations as the 2D view's. The
// drawing tools, Smart Cut, Fillet and the Text tool's caret: their hover previews and pointer
// shapes, their presses, their drags with the release. A pointer whose ray runs level or meets
// the plane behind the eye gives no point: a press there does nothing. UI thread only.

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct View3DFrame;

// The pointer (window pixels) is on the grip of the edited text's caret.
bool isOverTextCaret(AppState& app, const UiRect& view, Vec2 pointer);

// Every frame before the press dispatch, while the design is editable: the drawing tools'
// overlays, the Fillet and Smart Cut previews and the pointer shape.
void drawingToolHover3D(AppState& app, const View3DFrame& frame);
// A left press without Alt with a drawing tool, Smart Cut (with showVectors3D) or Fillet (with
// showVectors3D), no drag running.
void drawingToolPress3D(AppState& app, const View3DFrame& frame);
// The step of dkDrawShape, dkSmartCut or dkTextCaret in every frame, with its release; false for
// another drag.
bool drawingToolDragStep3D(AppState& app, const View3DFrame& frame, std::uint8_t drag);
// The Text tool's selection drag while its flag is set.
void textSelectionDrag3D(AppState& app, const View3DFrame& frame);

}  // namespace torlen
