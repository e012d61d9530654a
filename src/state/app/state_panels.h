#pragma once

// The guides, the pass editor and the panels' own windows.

#include "state/app/state_base.h"

namespace torlen {

// A guide line being dragged: its index in the document's guides (-1 while one pulled out of a
// ruler is not added yet), its direction, whether it came out of a ruler, and whether the
// pointer is over its ruler, where a release deletes it.
struct GuideState {
  std::int64_t draggedGuide = -1;
  bool guideDragVertical = false;
  bool guideDragNew = false;
  bool guideOverRuler = false;
};
// The Edit Passes window's selection, drag and menu, with what Cancel puts back. Indexes are
// into the depth list of the frame they were set in; every use checks them against the current
// list.
struct PassEditorState {
  std::int64_t selected = -1;
  std::int64_t dragged = -1;
  FeatureKey kind = fkNone;  // the form the window was opened for
  PassPlan snapshot;
  FinishPass finishSnapshot;
  bool hasFinishSnapshot = false;
  std::int64_t menuPass = -1;
  double menuDepth = 0;
};
// The floating windows of the side panels.
struct PanelWindowsState {
  PassEditorState passEditor;
  std::shared_ptr<UiWindow> passEditorWindow;
  std::shared_ptr<UiWindow> machiningTimeWindow;
};

}  // namespace torlen
