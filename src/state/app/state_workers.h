#pragma once

// The records of the worker threads and of the caches that hold GPU objects. Their types belong
// to the commands, views and panels above the state, which make each record on first use; the
// state only owns them, so that they live and go with it.

#include <memory>

namespace torlen {

struct CommandWorkerModule;
struct ReachWorkerModule;
struct TraceWorkerModule;
struct SmoothWorkerModule;
struct AutosaveWorkerModule;

// The worker threads with their slots. A record joins its thread when it goes, before the slots
// the thread reads.
struct WorkerModules {
  std::shared_ptr<CommandWorkerModule> command;  // commands/calc
  std::shared_ptr<ReachWorkerModule> reach;      // commands/toolpaths
  std::shared_ptr<TraceWorkerModule> trace;      // commands/edit, with the trace generation
  std::shared_ptr<SmoothWorkerModule> smooth;    // commands/edit/vectors
  std::shared_ptr<AutosaveWorkerModule> autosave;  // commands/files
};

struct SceneCache3D;
struct View2DPasses;
struct FontPreviewCache;
struct ProbeIllustrationCache;
struct ToolpathMeshCache;

// The caches that hold GPU objects, none before their first use. The shell frees their GPU
// objects while the window's context is current, before it drops the state.
struct GpuCaches {
  std::shared_ptr<SceneCache3D> scene3D;                      // views/view3d
  std::shared_ptr<View2DPasses> passes2D;                     // views/view2d
  std::shared_ptr<FontPreviewCache> fontPreviews;             // panels/drawing
  std::shared_ptr<ProbeIllustrationCache> probeIllustration;  // panels
  std::shared_ptr<ToolpathMeshCache> toolpathMeshes;          // commands/tools/relief3d
};

}  // namespace torlen
