#pragma once

// The components' dialogs, selection, edits and the clipboard.

#include "state/app/state_base.h"
#include "state/app/state_drawing.h"

namespace torlen {

struct ModelOutlineCache;
struct PartOutlineCache;

// What a live preview took from a component: its grid, mask, cell offsets and base height.
struct SavedComponentState {
  HeightGridRef field;
  std::vector<std::uint8_t> mask;
  std::int64_t cellX = 0, cellY = 0;
  double baseHeight = 0;
};

// One tool's live preview: the components it shows, what each held before, the grid each was
// given (a component still holding that very grid still shows the preview) and the key of the
// values previewed.
struct ComponentPreview {
  std::vector<std::int64_t> ids;
  std::vector<SavedComponentState> saved;
  std::vector<HeightGridRef> grids;
  std::string key;
};

struct TopGapRecord {
  std::int64_t id = 0;
  double topGap = 0, top = 0;
};
struct ComponentTopRecord {
  std::int64_t id = 0;
  double height = 0;
};

// The live previews of the Smooth, Reduce height and Fade/Tilt tools, with what reverting them
// needs.
struct ComponentDialogState {
  ComponentPreview smooth;
  ComponentPreview reduceHeight;
  std::vector<HeightGridRef> reduceBaseGrids;
  std::vector<TopGapRecord> reduceGaps;
  std::string reduceDetailKey;
  ComponentPreview fadeTilt;
  std::vector<ComponentTopRecord> fadeTiltTops;  // components first, then ancestors, deepest first
};
// The outlines last traced of the model and of one part, each with what it was traced from;
// made by the first trace.
struct ComponentOutlineCaches {
  std::shared_ptr<ModelOutlineCache> model;  // commands/components/side_reliefs
  std::shared_ptr<PartOutlineCache> part;    // commands/components/twins
};
// The size fields' proportions: keepProportions links them, proportionsSkipZ leaves Z out.
struct ComponentSelectionState {
  std::vector<std::int64_t> ids;       // the selected components, in picking order
  std::int64_t primary = 0;            // the selected component; 0 for none
  std::int64_t selectedModelTab = -1;  // index into the document's model tabs; -1 none
  std::int64_t tabHandle = -1;         // the grabbed handle of a model tab drag; 10 and up turn it
  bool keepProportions = false;
  bool proportionsSkipZ = false;
};
// What the component panel's size section and the component forms keep between frames. The
// keep-proportions flags are ComponentSelectionState's.
struct ComponentPanelEdits {
  // The Component Properties size section: the key its buffers were loaded for, size and
  // position (mm), and the row edited last for the proportions.
  std::string key;
  double sizeX = 0, sizeY = 0, height = 0;
  double posX = 0, posY = 0;
  int lastEdited = -1;
  // Component Size: the three fields (mm, or percent in percent mode), the selection they were
  // loaded for with its size at that key, and the field key (selection key and mode digit).
  double width = 0, depth = 0, depthZ = 0;
  int formLastEdited = -1;
  std::string selectionKey;
  double selWidth = 0, selDepth = 0, selHeight = 0;
  std::string fieldKey;
  bool percent = false;
  // Move Components, Rotate Components and Cut Component by Vectors.
  double moveX = 0, moveY = 0;
  bool moveRelative = false;
  BoxAnchor moveAnchor = baCentre;
  double rotateAngle = 0;    // degrees; 0 shows as 90
  std::int64_t cutMode = 0;  // 0 move to a new component, 1 copy, 2 delete
  // The assembly view's size of the selection (mm), the key it was measured for, and this
  // frame's key, kept for its storage.
  std::string assemblyKey, keyBuffer;
  double assemblyWidth = 0, assemblyDepth = 0, assemblyHeight = 0;
};

}  // namespace torlen
