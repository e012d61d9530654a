#pragma once

// The views' pointer, hover and mode state.

#include "state/app/state_base.h"

namespace torlen {

// The 2D view's centre, scale and rectangle, and the mode flags of the views.
struct ViewPointerState {
  View2D view2D;                 // centre (0, 0) and 2 pixels per mm at start
  std::int64_t activeView = 0;   // 0 the 2D view, 1 the 3D view, 2 the Machine view
  DrawTool drawTool = dtSelect;  // the interactive tool of both views
  bool show3dDebug = false;      // View > 3D Debug Info
  // The component last picked in the 2D view, and what the frame remembers of the picks: the
  // object selected last, the component picked last, and which of the two came last.
  std::int64_t pickedComponent = 0;
  // Set by every change of the design's vectors: the 2D and 3D views rebuild what they draw of
  // them.
  bool vectorsChanged2D = false, vectorsChanged3D = false;
  std::int64_t rememberedSelection = 0, rememberedComponent = 0;
  bool componentPickedLast = false;
  // Where the pointer is over the 3D view, with whether it is over something and whether its
  // height is known.
  Vec3 pointer3d;
  bool pointer3dOver = false, pointer3dHasZ = false;
  double drawTime2D = 0;  // running average of the 2D view's frame, ms
};

// What the 3D view's navigation keeps between frames: the pointer's hover pick, the smooth
// wheel zoom, the rotate gesture's pivot, and the orbit drag's pivot and cube click.
struct View3DInputState {
  bool wheelZoomActive = false;
  Vec3 wheelZoomPivot;
  double wheelZoomPending = 0;  // natural logarithm of the zoom factor still to apply
  Vec2 wheelZoomPointer;        // window px where the pivot was taken
  Vec3 gesturePivot;
  bool gesturePivotValid = false;
};

// The pending picks of the active tool.
struct PendingList {};

// The hovered node or object.
struct HoverState {
  std::int64_t hoveredIndex = 0;  // -1: none
  // The drawing in progress: its points, and its preview path when previewShown.
  std::vector<Vec2> drawPoints;
  Path drawPreview;
  bool previewShown = false;
};

}  // namespace torlen
