#pragma once

// The drawing forms and the tools that trace, smooth and edit vectors.

#include "state/app/state_base.h"

namespace torlen {

// A point of a rectangle; bottom is the smaller y.
enum BoxAnchor : std::uint8_t {
  baCentre = 0,
  baBottomLeft = 1,
  baBottomCentre = 2,
  baBottomRight = 3,
  baMiddleLeft = 4,
  baMiddleRight = 5,
  baTopLeft = 6,
  baTopCentre = 7,
  baTopRight = 8,
};

// The drawing-tool, array-copy and text forms.
struct DrawingFormState {
  double shapeWidth = 0, shapeHeight = 0;  // rectangle and ellipse
  double circleRadius = 0;
  double cornerRadius = 0;
  std::int64_t polygonSides = 0;
  std::int64_t starPoints = 0;
  double starInnerPercent = 0;  // of the outer radius
  std::int64_t arrayColumns = 0, arrayRows = 0;
  double arrayGapX = 0, arrayGapY = 0;
  std::string textFont;
  std::string text;
  double textHeight = 0;
  bool textBold = false, textItalic = false;
  double textCharSpacing = 0, textLineSpacing = 0;  // percent
  bool textWeld = false;
  std::int64_t scaleTo =
      0;  // the Scale tool's "Scale to": 0 "Size or percent", 1 "Last selected object"
  // Where a shape typed into its form goes: the centre, or for rectangles and ellipses the
  // anchor point of its box (mm).
  double shapeX = 0, shapeY = 0;
  BoxAnchor shapeAnchor = baCentre;
};

// The Trace Image form: its settings and choices, the traced preview with the keys of the
// request shown and the one in work (not empty while a trace is in flight), the last generation
// handed out and the bitmap whose pixels the worker last got.
struct TraceImageState {
  TraceOptions settings;
  bool deleteImage = false;  // "Delete the image afterwards"
  bool groupResult = false;  // "Group the traced vectors"
  bool dimImage = false;     // "Dim the image to see the traced lines"
  std::vector<Path> previewPaths;
  std::int64_t previewCount = 0;
  std::string shownKey;
  std::string pendingKey;
  std::int64_t generation = 0;
  std::int64_t sentBitmapId = -1;
  bool applyWhenDone = false;
  bool workerStarted = false;
};

// The smooth-vectors command and its preview.
struct CurveFitState {
  CurveFitOptions options;
  bool replace = true;       // "Replace the selected vectors"
  bool initialised = false;  // the defaults were set this run
  std::string message;       // the form's last message
  // The preview: one smoothed path per target, the vertex totals before and after, the largest
  // distance of a smoothed path from its target (mm), the texts left out, the keys of the request
  // shown and of the one handed to the worker (empty when none), and the request generation.
  std::vector<Path> previewPaths;
  std::int64_t nodesBefore = 0, nodesAfter = 0;
  double largestChange = 0;
  std::int64_t textsSkipped = 0;
  std::string shownKey, pendingKey;
  std::int64_t generation = 0;
};

// The Text form: the family an edited text asked for that is not installed and the one put in
// its place, the family under the pointer in the open list, the search text of that list, the
// text box's widget id, and the UI frame the form was last drawn in (-10 before the first).
struct TextFormState {
  std::string missingFamily, fallbackFamily;
  std::string hoveredFamily, fontSearch;
  std::uint64_t textBoxId = 0;
  std::int64_t lastFrame = -10;
};

struct InteractiveToolState {
  std::uint8_t addToSelectionToggle = 0;  // the toolbar's add-to-selection toggle, as a bool
  std::uint64_t hoverValue = 0;           // what the pointer is over, for the interactive tools
  // Smart Cut: the panel's "Join the pieces that meet when done", the pieces cut since the tool
  // was opened, the counts the panel shows, and the tool's pointer value and last-cut flag.
  bool smartCutJoin = true;
  std::vector<std::int64_t> smartCutPieces;
  std::int64_t smartCutVectorsCut = 0, smartCutSectionsRemoved = 0;
  std::uint64_t smartCutPointer = 0;
  bool smartCutLastCut = false;
  bool textOnVectorPick = false;  // waiting for the click on the vector a text should follow
  FreehandStroke freehand;
  NodeEditState nodeEdit;
  FilletToolState fillet;
  SmartCutToolState smartCut;
};

}  // namespace torlen
