#pragma once

// The records the pointer tools keep in the application state between frames: the component
// handle drag, the 45-degree guide, the text tool's placing and curve flags and the fade or tilt
// direction line. The operations on them live in commands/tools/.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/core/core.h"
#include "geometry/edit/freehand.h"
#include "geometry/path/path.h"
#include "relief/relief.h"

namespace torlen {

struct UiWindow;

// One dragged component as it stood at the press.
struct ComponentDragItem {
  std::int64_t id = 0;
  HeightGrid grid;
  std::vector<std::uint8_t> mask;
  std::int64_t cellX = 0, cellY = 0;
  double zScale = 1;
  double level = 0;  // base level from componentZRange
  double baseHeight = 0;
  double cachedTop = 0;
  double heights[2] = {0, 0};  // componentHeightPair: its own and its twin's
  CellBounds cellBounds;       // set mask cells only when masked
  SourceLinkRef source;        // null when the kept source is not current
};

// A leaf of a dragged component, its twin on the other side and the twin's base at the press.
struct ComponentTwinBase {
  std::int64_t componentId = 0;
  std::int64_t twinId = 0;
  double twinBaseHeight = 0;
};

struct DirtyCellRect {
  bool valid = false;
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A component handle drag in either view; idle while items is empty. Handles 0..7 are the box
// handles in boxHandlePoints order, 8 height, 9 base, 10 rotate.
struct ComponentDrag {
  std::int64_t handle = 0;
  Rect box;  // world mm at the press, with the selected vectors' box when they move along
  double zMin = 0, zMax = 0;
  Vec2 anchor;
  double scaleX = 1, scaleY = 1;
  double heightFactor = 1;
  double baseDelta = 0;  // mm
  double angle = 0;      // degrees
  double appliedAngle = 0;
  bool coarsePending = false;
  double baseReadout = 0;  // mm
  double appliedBaseDelta = 0;
  bool twinsFollow = false;
  std::vector<ComponentTwinBase> twins;
  bool vectorsAlong = false;
  bool dragAsGroup = false;
  Vec2 pressPoint;    // screen px
  double planeZ = 0;  // mm: the plane the 3D view follows the pointer on
  std::vector<ComponentDragItem> items;
  double appliedScaleX = 1, appliedScaleY = 1;  // -1 forces the next step to rebuild
  double appliedHeightFactor = 1;
  std::int64_t previewStep = 1;  // 1, 2, 4 or 8
  double lastPreviewMs = 0;
  DirtyCellRect dirtyRect;
};

// The relief's highlight texture as last painted: the key of its last full repaint ("" forces
// the next), the relief cells whose heights the 3D view must upload again, and whether the
// fit-model tool runs.
struct ReliefHighlightState {
  std::string key;
  DirtyCellRect dirtyRect;
  bool fitModelMode = false;
};

// The Fit Model to Material tool's values as its dialog edits them: the share of the model's
// height kept (percent), the model's height when the tool opened (mm), "Keep details up to"
// (mm) and the zero plane (mm), with the dialog's result flag and list.
struct FitModelState {
  double fitPercent = 100;
  double fitHeight = 0;
  double fitDetail = 3;
  double fitPlane = 0;
  bool fitInitialised = false;
  bool resultReady = false;
  std::vector<std::string> results;
  bool linkedParts = false;  // some shown component has a twin on the other side
  bool active = false;       // the tool is open: its dialog shows
  // The live preview: the components fitted, each one's grid, mask and base height before it,
  // its smoothed grid (for smoothKey's detail) and the grid it was given; the zero plane before
  // it (NaN: none), whether it started, and the key of the values last previewed.
  std::vector<std::int64_t> ids;
  std::vector<HeightGridRef> savedGrids;
  std::vector<std::vector<std::uint8_t>> savedMasks;
  std::vector<double> savedBases;
  std::vector<HeightGridRef> smoothed;
  std::string smoothKey;
  std::vector<HeightGridRef> fitted;
  double startPlane = 0;
  bool startPlaneSet = false;
  bool started = false;
  std::string key;
  std::vector<std::int64_t> recalcIds;  // after an apply: the 3D toolpaths to recalculate
  std::shared_ptr<UiWindow> window;
};

// The sculpt stroke under way (the brush is the Sculpting form's): where its last dab went and
// the component's own value under its first dab.
struct SculptState {
  Vec2 lastDab;
  double strokeLevel = 0;
  Vec2 brushCentre;  // the brush on the relief in the 3D view, work mm
  bool brushOverRelief = false;
};

// A model tab height drag: the tab as it was at the press.
struct ModelTabHeightDrag {
  double startBottom = 0, startTop = 0;  // its z range on the active side at the press
};

struct HeightFieldSurfaceObject;

// The relief close-up of the 3D view: a finer height field over the region near the camera,
// its inner area (inside it the close-up replaces the relief), the key it was built for, and
// the hold-off of its rebuild after the relief changed.
struct ReliefCloseUpState {
  std::shared_ptr<HeightFieldSurfaceObject> surface;
  bool shown = false;
  Vec2 innerMin, innerMax;
  std::string key;
  std::int64_t generation = -1;  // relief generation last seen
  double changedAt = 0;          // ms of the close-up clock when it last changed
  bool deferred = false;         // a relief-editing drag held the rebuild back
  std::int64_t rebuilds = 0;
};

struct StockSimObject;

// The stock close-up of the preview: the one shown and the one being brought up to the
// preview's drawn moves, their keys and inner areas.
struct StockCloseUpState {
  std::shared_ptr<StockSimObject> shown, pending;
  bool visible = false;  // the shown one is complete this frame
  Vec2 innerMin, innerMax, pendingInnerMin, pendingInnerMax;
  std::string key, pendingKey;
};

// The guide along a Shift-locked direction, drawn by the views while shown.
struct ConstraintGuide {
  bool shown = false;
  Vec2 origin;
  double z = 0;      // stock-top height for the 3D view
  double angle = 0;  // radians
};

// What the text tool keeps beside its form's settings and the editing state: where the click
// that placed a new text landed, whether the text follows a curve, and whether the user is
// picking a curve for it.
struct TextToolFlags {
  Vec2 startPoint;  // world mm of the placing click
  std::int64_t align = 0;
  bool hasCurve = false;
  Path curve;
  double curvePos = 0;  // mm along the curve
  bool hasCurvePos = false;
  double curveOffset = 0;
  bool pickingCurve = false;
};

// The lines, arcs and curves of the last finished freehand vector and the points sampled for it.
struct FreehandCounts {
  std::int64_t lines = 0, arcs = 0, curves = 0, points = 0;
};

// The dimension tool's settings. kind: 0 aligned length, 1 height, 2 width, 3 angle, 4 note.
struct DimensionSettings {
  std::uint8_t kind = 0;
  double textHeight = 5;       // mm
  double arrowSize = 3;        // mm
  std::int64_t decimals = -1;  // -1: the job's own length format
  std::string noteText;
};

// What the click and drag drawing tools keep between frames.
struct DrawingToolState {
  Path bezierPath;             // the Bezier curve being drawn
  bool bezierPulling = false;  // the newest node's handles follow the pointer
  Path shapePreview;           // the outline a shape tool shows while it drags
  FreehandSettings freehandSettings;
  bool freehandSettingsReady = false;
  FreehandCounts lastFreehandCounts;
  DimensionSettings dimension;
};

// What the text tool keeps beside TextToolFlags and the editing state.
struct TextPlacingState {
  bool created = false;  // the edited text was created at a click
  std::string key;       // textSettingsKey of what the edited text was last built from
  double curveGrab = 0;  // mm along the curve where the grabber was taken
};

// The fade or tilt direction line of the Fade / Tilt page, world mm.
struct FadeDirectionLine {
  bool exists = false;
  Vec2 start, end;
};

}  // namespace torlen
