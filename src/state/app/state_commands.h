#pragma once

// What the commands keep between frames: their state, marker drags, relief undo and nesting.

#include "state/app/state_base.h"

namespace torlen {

struct SelectedOutlineCache;
struct ComponentRectCache;

// A measured depth below the material bottom and what it was measured on.
struct SpoilboardDepth {
  std::uint64_t movesRevision = 0;
  std::size_t moveCount = 0;
  double bottomZ = 0;
  double depth = 0;
};
// What the toolpath commands keep between frames.
// The program's own clipboard: what the last Copy that copied anything took.
struct ClipboardContents {
  std::vector<DocObjectPtr> objects;     // the selected top-level objects, same ids, in order
  std::vector<ComponentRef> components;  // the outermost selected components, groups composed
  std::vector<ComponentRef> twins;       // their other-side twins and those of their descendants
  std::vector<ModelTab> modelTabs;       // the tabs of their parts
  double originX = 0, originY = 0;       // the live relief's origin when components were copied
  double cell = 0;
  JobSetup job;
  std::int64_t side = 0;
};
struct CommandState {
  // Owned by the UI thread; Copy replaces it as a whole.
  ClipboardContents clipboard;
  bool clipboardImportable = false;  // the system clipboard holds something Paste can import
  // Toolpaths this calculation run took out by replacing a group; a later result for one of
  // them is dropped. Emptied when a calculation starts.
  std::vector<std::int64_t> replacedToolpathIds;
  std::int64_t selectedToolpathId = 0;   // 0 none
  std::int64_t saveToolpathsChoice = 0;  // Save Toolpaths: 0 visible, 1 selected, 2 all
  // Set when the toolpath list changes: its 2D drawings and 3D geometry are built again and the
  // loaded cutting simulation is out of date.
  bool toolpathDrawingsStale = true;
  // The GPU lines of each toolpath of the document, in document order.
  std::vector<std::shared_ptr<LineBatchObject>> toolpathLines;
  bool toolpathGeometryStale = false;
  // The swept preview mesh of each toolpath, parallel to toolpathLines (none where it has none).
  std::vector<std::shared_ptr<SweptToolMesh>> toolpathMeshes;
  // Toolpaths whose meshes outlive a refresh that drops them, and the meshes so kept until
  // releaseDeferredMeshes.
  std::vector<std::shared_ptr<Toolpath>> keepToolpathMeshes;
  std::vector<std::shared_ptr<SweptToolMesh>> deferredToolpathMeshes;
  // The direction arrows near the pointer, refilled when what they show changes
  // (toolpathArrowsKey).
  std::shared_ptr<ArrowBatchObject> toolpathArrows;
  // What the views draw of each toolpath, renewed by the views' cache refresh; made by the
  // first refresh.
  std::shared_ptr<ToolpathPreviews> toolpathPreviews;
  struct ArrowsKey {
    const void* moves = nullptr;  // the toolpath's move index
    std::int64_t segment = -1;
    double t = 0, perMm = 0, size = 0;
    std::uint32_t colour = 0;
    bool operator==(const ArrowsKey&) const = default;
  } toolpathArrowsKey;
  bool simulationStale = false;
  // Stored toolpaths that may cut into the spoilboard and are still to be asked about, in the
  // order they were stored, without repeats.
  std::vector<std::int64_t> spoilboardCheckIds;
  // How far each toolpath cuts below its material, by id; an entry answers while the moves
  // revision, move count and material bottom are those it was measured with.
  std::unordered_map<std::int64_t, SpoilboardDepth> spoilboardDepths;
  double lastCalcSeconds = 0;  // the duration of the last calculation
  double lastCalcMs = 0;
  // The tool-reach check under way, at most one; it holds the GPU simulation of the stock the
  // toolpaths before its toolpath leave until it is handed to the reach worker.
  std::shared_ptr<ReachCheck> reachCheck;
  // The toolpath form's tab and lead position editing, with the position picked (-1 none).
  bool editingTabs = false, editingLeads = false;
  std::int64_t selectedTab = -1, selectedLead = -1;
  // The selected vectors' outlines of this frame, which the lead markers share; made by the
  // first frame that asks (commands/tools/markers/leads).
  std::shared_ptr<SelectedOutlineCache> selectedOutlines;
  // The components' rectangles the reference outlines worked out last (commands/tools/markers/
  // reference_outline).
  std::shared_ptr<ComponentRectCache> componentRects;
};
struct FileChooserValues {};
// The drags of the form markers in the views: the tab position, lead and model tab being dragged
// (-1 none), the grab offsets in world mm, and the grabbed part of the fade or tilt direction.
struct MarkerDragState {
  std::int64_t hoverTab = -1;
  Vec2 tabGrab;
  std::int64_t hoverLead = -1;
  std::uint8_t draggedLeadEnd = 0;  // 0 in, 1 out
  Vec2 leadGrab;
  std::int64_t slidingTab = -1;
  std::int64_t fadeDragPart = -1;  // 0 start, 1 end, 2 the line
  Vec2 fadeGrab;
  std::uint8_t cursor = 0;   // the CursorShape a marker mode asks for this frame; 0 the arrow
  ModelTab tabAtDragStart;   // the model tab as its handle drag found it
  std::string tabUndoLabel;  // the handle drag's step, recorded at its first change
};
// A change that moved the start point of a vector by a fraction of its length, under the undo
// serial of the step that recorded it.
struct VectorShift {
  std::int64_t serial = 0;
  std::int64_t vectorId = 0;
  double shift = 0;
};
// The 3D model's undo and redo steps, the start-point shifts that undo and redo replay;
// lastModelUndoTime is the wall clock (seconds since 1970) of
// the last push, merged or not.
struct ReliefUndoState {
  std::vector<ReliefSnapshot> modelUndo;  // oldest first
  std::vector<ReliefSnapshot> modelRedo;
  std::vector<VectorShift> vectorShifts;
  double lastModelUndoTime = 0;
};
// The job being set up and built (named apart from the controller link's JobState).
struct ActiveJobState {};
struct NestSession;
// The kept nesting settings and the nest that runs or ran last (commands/edit/nest).
struct NestState {
  NestSettings settings;
  std::shared_ptr<NestSession> session;  // none before the first nest
};

}  // namespace torlen
