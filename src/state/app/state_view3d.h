#pragma once

// The 3D view, its model tools and the simulation.

#include "state/app/state_base.h"

namespace torlen {

// What the 3D view keeps beside each toolpath: its GPU batch, then the lists the view fills.
struct ToolpathViewObj {
  std::shared_ptr<LineBatchObject> batch;  // the scene's LineBatch
};

// The previews of the 3D view's model tools.
struct ModelToolsState {
  std::vector<ToolpathViewObj> toolpathViews;
};

// The cutting simulation shown in the 3D view.
// The GPU preview mesh of a simulated toolpath.
struct SimToolpathMesh {
  std::shared_ptr<Toolpath> toolpath;
  std::shared_ptr<StaticMeshObject> mesh;
};

// The cutting simulation of the open job and its playback.
struct SimulationState {
  std::shared_ptr<StockSimObject> stock;
  std::string notice;        // shown by the Preview Toolpaths panel when not empty
  double speed = 0;          // moves drawn per step; 0 or less: not set yet
  bool speedScaled = false;  // the speed was rescaled for a new resolution
  std::vector<std::shared_ptr<Toolpath>> toolpaths;  // being simulated, in queue order
  std::vector<std::int64_t> ids;                     // theirs
  std::int64_t cursor = -1;                          // where playback stands; -1 none
  double cursorTime = 0;
  Vec3 toolPos;  // the tool as shown
  bool playing = false;
  bool stepping = false;  // playing one move at a time
  bool shown = false;
  bool loaded = false;    // the queue matches the toolpaths
  std::uint8_t mode = 0;  // 0 the visible toolpaths, 1 the selected one, 2 all
  std::vector<SimToolpathMesh> meshes;
  bool pendingStep = false;  // a display step waits for the next frame
  // The last "Previous toolpath" press: UI clock seconds and the toolpath it went to.
  double lastPreviousTime = -1e300;
  std::int64_t lastPreviousIndex = -1;
  // Seconds at the end of each queued segment, for the queue generation it was built for.
  std::vector<double> timeTable;
  std::int64_t timeTableGeneration = -1;
};

// What a height-field surface reports after it was drawn, in the order the 3D debug overlay
// prints them; all zero when it was not drawn.
struct View3DSurfaceFigures {
  std::int64_t blocks = 0;
  std::int64_t tilesOnScreen = 0, tiles = 0;
  std::int64_t finestLevel = 0, finestSpacing = 0, coarsestSpacing = 0;  // level-of-detail steps
  std::int64_t vertices = 0, triangles = 0;
  std::int64_t blocksSimplified = 0, blocksWaiting = 0;
};

// The 3D view's figures of its last frame, read by the 3D debug overlay.
struct View3DStats {
  std::int64_t samples = 0;  // of the multisampled target; 0 when single-sampled
  double cpuMs = 0;          // the 3D pass on the CPU, smoothed
  double gpuMs = 0;          // the frame timer's last result
  std::int64_t toolpathSegments = 0;
  View3DSurfaceFigures stockSurface;
  bool undersideHidden = false;
  View3DSurfaceFigures reliefSurface;
  std::int64_t simMovesDrawn = 0, simMovesQueued = 0;
  std::int64_t simWidth = 0, simHeight = 0;  // cells
};

// What the 3D view keeps from one frame to the next. Pointer positions are window pixels,
// lengths millimetres. The drag byte is PointerState's, shared with the 2D view.
struct View3DState {
  UiRect view3DRect;  // stored at the start of every frame
  // How far the view's targets were made smaller after graphics memory ran out, for the rest
  // of the run: 0 not at all, 1 without multisampling, 2 also at half the size each way.
  std::uint8_t gpuMemoryStep = 0;
  bool pointerOver3D = false;
  Vec2 hoverPickPointer{-1, -1};  // where hoverPoint was picked; (-1, -1) forces a new pick
  Vec3 hoverPoint;
  bool hoverOnModel = false;  // hoverPoint came from drawn geometry, not the stock-top plane
  Vec2 dragStart, dragLast;   // pointer pixels of a 3D drag
  Vec3 orbitPivot;
  bool cubeClickPending = false, cubeDoubleClick = false;
  bool showMaterialBlock = true;  // the translucent block over the model
  // The live relief's surface (its base Z is where the relief's zero is drawn) and the other
  // side's, with the rectangle the current side is clipped to while the other side is shown.
  std::shared_ptr<HeightFieldSurfaceObject> reliefSurface;
  bool reliefSurfaceDirty = true;
  // RGBA8, one texel per live relief cell: the colours the relief surface is drawn in.
  std::shared_ptr<GpuTextureObject> reliefHighlight;
  std::shared_ptr<HeightFieldSurfaceObject> otherSideSurface;
  bool otherSideShown = false;
  std::array<double, 4> otherSideClip{};  // min x, min y, max x, max y
  std::shared_ptr<StockSimObject> otherSideSim;
  bool otherSideSimShown = false;
  std::array<double, 4> otherSideSimClip{};
  // One line batch per toolpath of the document, in document order.
  std::vector<std::shared_ptr<LineBatchObject>> toolpathBatches;
  bool toolpathBatchesDirty = true;
  // The scene was drawn once, and once with the preview's stock: the first of each compiles
  // programs and builds buffers. preparingShown: the frame before such a draw showed
  // "Preparing the 3D view..." instead.
  bool sceneDrawn = false, simSceneDrawn = false, preparingShown = false;
  // The vectors on the material, and the variant drawn while the simulation is shown.
  std::shared_ptr<LineBatchObject> vectorBatch, simVectorBatch;
  std::string vectorKey, simVectorKey;
  bool vectorForceRebuild = false;
  std::int64_t vectorRebuilds = 0;  // times either vector batch was rebuilt
  bool simToolPosValid = false;     // SimulationState's toolPos is the tool to draw
  // Playback: the segment cut part of the way (-1 none) and its fraction, the dwell being waited
  // out after a cut segment, the seek and run-to-end requests, the segment budget of a GPU step
  // (0 or less counts as 1), a request to replace the simulation timer, and the wall-clock
  // milliseconds of the last measured step with their running average.
  std::int64_t simPartialIndex = -1;
  double simPartialFraction = 0;
  std::int64_t simDwellIndex = -1;
  double simDwellLeft = 0;
  bool simRunToEnd = false;
  bool simSeekRequest = false;
  std::int64_t simSeekIndex = 0;
  double simSeekFraction = 0;
  std::int64_t simBudget = 0;
  bool simTimerReset = false;
  double simStepMs = 0, simStepMsAverage = 0;
  // The machine job's simulated stock, whether it is shown, and whether a job is loaded into
  // the machine view.
  std::shared_ptr<StockSimObject> jobSim;
  bool jobSimShown = false;
  bool jobShown = false;
  View3DStats stats;
};

}  // namespace torlen
