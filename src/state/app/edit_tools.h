#pragma once

// The state of the node editing, fillet and Smart Cut tools: what is picked, the tools'
// settings, and the hover previews the views draw before a click. None of it is saved.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/core/core.h"
#include "geometry/edit/corner_features.h"
#include "geometry/path/path.h"

namespace torlen {

// The node picked in node editing; the object and the index are written as one pair.
struct NodeEditState {
  std::int64_t nodeEditObjectId = 0;
  std::int64_t pickedNode = -1;  // vertex index; -1 none
  Vec2 nodeDragStart;            // world mm of the grabbed node or control point at the press
};

// The fillet tool's settings and the corner under the pointer, filled every frame.
struct FilletToolState {
  CornerKind cornerKind = ckRound;
  double filletRadius = 3;         // mm
  double chamferSize = 3;          // mm along each side
  double cutterDiameter = 6;       // mm; dog-bones and T-bones take half of it
  std::int64_t filletCount = 0;    // corners changed while the tool is open
  std::int64_t hoverObjectId = 0;  // 0 none
  std::int64_t hoverCorner = -1;   // vertex under the pointer; -1 on a fillet arc or none
  std::int64_t hoverSegment = -1;  // fillet arc under the pointer; -1 none
  // The changed corner, or for a fillet arc the three points through the sharp corner.
  Path hoverPreview;
  Vec2 hoverCornerPoint;
  double hoverSize = 0;      // the size a click would really use
  bool hoverFits = false;    // the size had to be made smaller to fit
  std::string hoverMessage;  // why the corner cannot be changed; empty otherwise
};

// What the cached crossings of Smart Cut were computed for.
struct SmartCutCacheKey {
  std::int64_t objectId = 0;  // 0: nothing cached
  std::int64_t undoSerial = 0;
  std::int64_t objectCount = 0;
  std::int64_t by = 0;
  std::uint8_t selfCross = 0;
  std::uint64_t pathHash = 0;
  std::vector<std::int64_t> selectedIds;  // only with "Cut by: Selected vectors"

  friend bool operator==(const SmartCutCacheKey&, const SmartCutCacheKey&) = default;
};

// A press of Smart Cut and the drag that follows it. The counts it compares against are
// smartCutSectionsRemoved and smartCutVectorsCut of the interactive tools.
struct SmartCutStroke {
  std::int64_t countAtStart = 0;
  bool active = false;
  Vec2 lastPoint;  // world mm
};

// Smart Cut's settings, the hover preview and the one-entry crossing cache.
struct SmartCutToolState {
  std::uint8_t smartCutTakeOut = 0;    // 0 a click takes out a section, 1 cuts into pieces
  std::uint8_t smartCutSelfCross = 0;  // a vector is also cut where it crosses itself
  std::int64_t smartCutBy = 0;         // 1 the selected vectors cut; else the visible ones
  std::int64_t smartCutHoverId = 0;    // 0 none
  Path smartCutHoverSection;
  std::vector<Vec2> smartCutHoverCrossings;
  SmartCutCacheKey cacheKey;
  std::vector<double> cachedParams;
  SmartCutStroke smartCutStroke;
};

}  // namespace torlen
