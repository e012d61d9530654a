#pragma once

// The Form Tool Designer: a window in which the user shapes a form tool's half-section (from
// the tip up, the radius at each height), its neck, shank and flutes, on a private copy of a
// library tool. "OK" writes the shape back and saves the library; "Cancel", Escape and the
// close button leave the tool as it was. One designer per program, held by the application
// state. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "geometry/core/core.h"
#include "geometry/path/path_types.h"
#include "tools/tool.h"

namespace torlen {

struct AppState;
struct UiWindow;
struct OsWindow;
struct Renderer3DObject;
struct GpuFramebufferObject;
struct MeshBatchObject;

struct FormDesigner {
  std::shared_ptr<UiWindow> win;  // the application state's designer window
  ToolPtr source;                 // the library tool; written only by "OK"
  ToolPtr tool;                   // the working copy every control edits
  std::int64_t selected = -1;     // selected section point, -1 for none
  std::int64_t dragged = -1;      // point being dragged on the canvas, -1 for none
  bool snapHalfMm = true;
  double diameterField = 20;  // mm, mirrors the working tool's diameter
  std::int64_t presetKind = 0;
  double presetDiameter = 20;
  double presetSize = 6;
  double presetNeckDiameter = 8;
  double presetSideAngle = 14;  // degrees
  double scale = 0;             // canvas pixels per mm; 0 refits in the next frame
  double axisX = 0, baseY = 0;  // canvas position of the axis and of the tip line
  Vec2 dragStart;               // section point the drag started at
  bool guides = false;          // Shift holds the drag to 45-degree steps
  double guideAngle = 0;        // radians

  // The turned preview: its camera angles (radians), the spin about the cutter's axis, the UI
  // time of its last frame and the drag that turns it.
  double yaw = 0.7;
  double pitch = 0.35;  // within -1.4 .. 1.4
  double spin = 0;
  double lastTime = 0;
  bool turning = false;
  Vec2 lastMouse;
  // Its GPU objects, all of the OS window gpuWindow's context; the renderer lives for the run.
  std::shared_ptr<Renderer3DObject> renderer;
  std::shared_ptr<GpuFramebufferObject> msaaTarget, resolveTarget;
  std::shared_ptr<MeshBatchObject> mesh;
  std::string meshKey;  // the bytes of the shape mesh was built for
  std::weak_ptr<OsWindow> gpuWindow;
};

// Makes the designer (closed) in the application state.
void initFormToolDesigner(AppState& app);
// The designer, made on first use.
FormDesigner& formDesigner(AppState& app);

// Opens the designer on a library tool: a copy made a Form Tool, given a plain section when it
// has none and a shank when its top is thinner than 1 mm.
void openFormToolDesigner(AppState& app, const ToolPtr& tool);
// openFormToolDesigner for a tool; nothing for none ("Design profile..." of the tool editor).
void designToolProfile(AppState& app, const ToolPtr& tool);
// Makes a Form Tool from the selected vector, appends it to the library and opens the
// designer on it; false (with a status sentence when nothing is selected) when there is no
// usable vector.
bool formToolFromVector(AppState& app);
// The first path of more than one vertex among the selected objects' paths.
std::optional<Path> selectedVectorPath(const AppState& app);

// One frame of the designer's window while it is open.
void formToolDesignerWindow(AppState& app);
std::shared_ptr<UiWindow> formToolWindow(AppState& app);
// "Form Tool Designer: <working tool's name>", or "Form Tool Designer" without one.
std::string formToolWindowTitle(const AppState& app);
// Frees the preview's GPU objects; called with their window's context current.
void releaseFormToolPreview(AppState& app);

// The working section after an edit: r at least 0 (0 when not a number), every z shifted so
// the lowest is 0 (a z that is not a number becomes 0), then the tool's diameter and flute
// length refitted and mirrored into diameterField.
void normalizeWorkingSection(FormDesigner& designer);
// A point placed on the canvas: r at least 0; both rounded to 0.5 mm with snap, else 0.01 mm;
// an r below 0.35 mm goes onto the axis. Coordinates that are not finite become 0.
Vec2 snapSectionPoint(Vec2 point, bool snap);

}  // namespace torlen
