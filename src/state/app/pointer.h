#pragma once

// The 2D view's own state and the pointer fields that the views, the editing tools, the guide
// lines and the context menus share: which drag runs, where it began, and what the last right
// click found. None of it is saved.

#include <cstdint>
#include <memory>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"

namespace torlen {

struct UiWindow;

// Where the 2D view looks: world millimetres (y up) to screen pixels (y down).
struct View2D {
  Vec2 center;      // the world point shown at the middle of rect
  double zoom = 0;  // screen pixels per world millimetre; always positive once made
  UiRect rect;      // written by the shell every frame before the view is drawn
};

// What a drag of the 2D view does; the value of viewDrag while the 2D view drives it. The 3D
// view keeps its own values in the same byte.
enum View2DDrag : std::uint8_t {
  dsNone = 0,
  dsPan = 1,
  dsBoxSelect = 2,
  dsMoveVectors = 3,
  dsScaleVectors = 4,
  dsRotateVectors = 5,
  dsToolDrag = 6,
  dsMoveNode = 7,
  dsMoveComponents = 11,
  dsScaleComponents = 13,
  dsTabMarker = 17,
  dsLeadMarker = 18,
  dsMoveTab = 19,
  dsTabHandle = 20,
  dsSmartCut = 25,
  dsRotateComponents = 27,
  dsGuide = 30,
  dsRulerClick = 31,
  dsTextOnCurve = 32,
  dsFadeHandle = 34,
};

// The drags of the 3D view, in the same byte as the 2D view's.
enum View3DDrag : std::uint8_t {
  dkOrbit = 8,
  dkPan = 9,
  dkSculpt = 10,
  dkMoveSelection = 12,
  dkScaleComponents = 14,
  dkComponentHeight = 15,
  dkComponentBase = 16,
  dkTabMove = 19,
  dkTabHandle = 20,
  dkMoveVectors = 21,
  dkScaleVectors = 22,
  dkNodeDrag = 23,
  dkDrawShape = 24,
  dkSmartCut = 26,
  dkRotateVectors = 28,
  dkRotateComponents = 29,
  dkTextCaret = 33,
  dkTiltHandle = 35,
};

// The view that started the drag in viewDrag; only that view continues and ends it.
enum DragView : std::uint8_t { dvNone = 0, dv2D = 1, dv3D = 2 };

// A dragged component's cell position when a component move began.
struct ComponentDragStart {
  std::int64_t componentId = 0;
  std::int64_t cellX = 0, cellY = 0;
};

// The last right click on a ruler.
struct RulerMenu {
  bool vertical = false;  // vertical guide lines come from the top ruler
  double pos = 0;         // world mm, snapped to the ruler's ticks
  std::vector<Guide> guides;
};

struct PointerState {
  std::uint8_t viewDrag = 0;  // a View2DDrag of the 2D view or a drag of the 3D view; 0 none
  DragView dragView = dvNone;
  Vec2 dragPressPoint;       // screen px when the drag began
  Vec2 dragLastPoint;        // screen px at the drag's previous frame
  Vec2 dragStart;            // world mm under the pointer when the drag began
  bool undoPending = false;  // the drag's first change records its undo step and clears it
  std::vector<DocObjectPtr>
      dragStartCopies;  // the selected vectors as a move, scale or rotate began
  std::vector<ComponentDragStart> componentDragStarts;
  std::int64_t pickedHandle =
      0;                       // box handle 0-11; in a node drag 0 the node, 1 and 2 its controls
  Vec2 scaleGrabOffset;        // world mm: pointer minus the grabbed handle at the press
  double lastRotateAngle = 0;  // degrees
  Vec2 viewPointer;            // world mm, updated only while over the 2D view
  bool mouseOverView = false;
  Vec2 mouseWorld;             // world mm, every frame
  double pickRadiusWorld = 0;  // 8 screen px in mm at the current zoom
  std::int64_t primaryComponent = 0;
  bool textDragSelect = false;
  Vec2 menuPoint;  // world mm of the last right click
  bool menuPointSet = false;
  std::int64_t menuPathId = 0;
  std::int64_t menuVectorId = 0;  // Node Edit: the path under a right click that hit no node
  double menuPickRadius = 0;      // mm
  std::vector<Guide> menuGuides;
  std::int64_t menuGuideIndex = -1;
  bool mouldingCornerPick = false;
  bool ropeCrossingPick = false;
  RulerMenu rulerMenu;
  std::int64_t menuLead = 0;              // index into the Profile form's lead positions
  std::shared_ptr<UiWindow> guideDialog;  // made with the state
  std::int64_t guideDialogIndex = -1;     // -1: a new guide line
  bool guideDialogVertical = false;
  double guideDialogPos = 0;  // mm
};

// Starts a drag of one view.
inline void beginViewDrag(PointerState& pointer, DragView view, std::uint8_t drag) {
  pointer.viewDrag = drag;
  pointer.dragView = drag == 0 ? dvNone : view;
}
// The running drag when that view started it, else 0.
inline std::uint8_t viewDragOf(const PointerState& pointer, DragView view) {
  return pointer.dragView == view ? pointer.viewDrag : std::uint8_t{0};
}
// Ends the running drag when that view started it; true when it did.
inline bool endViewDrag(PointerState& pointer, DragView view) {
  if (pointer.dragView != view || pointer.viewDrag == 0) return false;
  pointer.viewDrag = 0;
  pointer.dragView = dvNone;
  return true;
}

}  // namespace torlen
