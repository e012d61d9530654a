#pragma once

// What the side panel's tab pages keep between frames: the Vector Properties fields, the first
// use of the circular array, the sheet and layer shown in Sheets and Layers, the Component
// Tree's drag and the Toolpaths page's caches.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct Tool;

// The Component Tree's press and drag; componentId 0 when nothing is pressed.
struct TreeDragState {
  std::int64_t componentId = 0;
  Vec2 press;  // pixels
  bool dragging = false;
};

struct CircularArraySettings {
  std::int64_t count = 0;  // not above 1: not used yet
  bool rotate = false;
  double angle = 0;                 // degrees
  double centreX = 0, centreY = 0;  // mm
};

// The cut bounds of the toolpath measured last, by its id and the revision of its moves.
struct CutBoundsCache {
  std::int64_t id = 0;
  std::uint64_t movesRevision = 0;
  std::size_t moveCount = 0;
  Box3 box;
};

// The tools the project's toolpaths use that the library lacks, with what they were found for.
struct MissingToolsCache {
  bool valid = false;
  std::uint64_t key = 0;
  std::vector<std::shared_ptr<Tool>> tools;
};

struct SidePagesState {
  std::string vecPropsKey;  // the selection the size and position fields were filled for
  Vec2 vecPropsSize, vecPropsPos;
  bool vecPropsKeepRatio = true;
  int vecPropsLink = 0;  // 0 Width, 1 Height: the field edited last
  CircularArraySettings circularArray;
  Vec2 scaleValues;  // the Scale form's size values, mm
  bool scaleInPercent = false;
  std::int64_t selectedSheet = 0;
  std::int64_t selectedLayerId = 0;
  std::string newLayerName;
  TreeDragState treeDrag;
  std::map<std::int64_t, UiRect> treeRowRects;  // the name item of each tree row drawn, pixels
  std::int64_t propsComponentId = 0;
  CutBoundsCache cutBounds;
  MissingToolsCache missingTools;
};

}  // namespace torlen
