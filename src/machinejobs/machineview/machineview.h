#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "geometry/core/core.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "simulation/scene/batches.h"
#include "state/app/state_machine.h"

namespace torlen {

// The machine side of the 3D view: the job preview (the job's program run through a GPU stock
// simulation, with its path segments), the travel envelope, the bed and the job's path as
// batches rebuilt only when their keys change, the live cut that follows the running machine,
// and the tool and touch plate to draw. Work coordinates, mm. UI thread only.

struct AppState;
struct StockSimObject;
struct Tool;

// ---- The job preview ----

// Runs the job's program, tool group by tool group, into the preview simulation (made or kept
// by the stock), fills the path segments and the per-line indices, and resets the live cut.
// Raises what the simulation raises ("Simulation framebuffer incomplete"); the preview then
// stays not ready.
void buildJobPreview(AppState& app);
// The simulated stock of the job preview; none before the first preview.
StockSimObject* jobPreviewSim(AppState& app);
// The stock rectangle's corner, then "|" width, height, top Z, bottom Z, cells and skin name.
std::string jobStockKey(AppState& app);
// The preview exists, is ready and was built for the current stock.
bool jobStockMatches(AppState& app);
// The machine view's step of each frame, before its scene is drawn: the preview built when it
// no longer matches the stock (a failure is kept in livePreviewError, not raised), then the
// live cut.
void prepareMachineView(AppState& app);

// ---- Travel, bed and path ----

// travelBox less the work offset; an invalid box stays invalid.
TravelBox travelBoxWork(AppState& app);
// The twelve edges of the travel box; none when the box is invalid.
LineBatch envelopeLines(AppState& app);
// An 18 mm slab spanning the travel in X and Y, its top 0.05 mm under the stock; none when the
// travel box is invalid.
MeshBatch bedMesh(AppState& app);
// The six faces of the box, one quad each.
void addBoxQuads(MeshBatchObject& batch, double x0, double y0, double z0, double x1, double y1,
                 double z1, std::uint32_t colour);
// The job's toolpaths as lines, rapid moves in translucent red.
LineBatch jobPathLines(AppState& app);

// ---- The live cut ----

// The last segment of the lines the controller acknowledged; -1 for none.
std::int64_t lastAckedSegment(const AppState& app);
// The distance from p to the segment and the parameter (0..1, at least lowest) where it is met.
std::pair<double, double> pointToSegment(const std::array<double, 3>& p, const PathSegment& s,
                                         double lowest);
// The segment of from.index .. last that the position lies on: the first one ahead within 0.4
// mm plus 1 % of its length (at most 2 mm), else the nearest within 5 mm; index -1 for none.
PathCursor nearestSegment(std::span<const PathSegment> segments, PathCursor from, std::int64_t last,
                          const std::array<double, 3>& p);
double pathLengthAt(std::span<const PathSegment> segments, PathCursor at);
// The per-frame step: matches the report to the path, moves the drawn tool 0.15 s behind it
// and cuts the preview's stock as far as the tool has come.
void updateLiveCut(AppState& app);
// The index in the job's lines of the line whose move the live cut follows; -1 when it does not
// follow one.
std::int64_t liveCutLine(const AppState& app);

// ---- Tool and plate ----

struct SampledPosition {
  bool valid = false;
  std::array<double, 3> work{}, machine{};
};
struct ToolMarker {
  bool valid = false;
  std::array<double, 3> pos{};
};

// The reported position 0.15 s ago, between the last two samples.
SampledPosition sampledPosition(AppState& app);
// Where to draw the tool: over the plate while probing, on the path while a job runs, else at
// the reported position.
ToolMarker toolMarker(AppState& app);
// The tool-change prompt's tool, a tool shown in place of the job's, the probe tool, else the
// tool of the line the drawing has reached.
std::shared_ptr<Tool> toolToDraw(AppState& app);
// The tool's text key for its mesh: "none" without a tool, "|outside" added when outside.
std::string toolMeshKey(const Tool* tool, bool outside);
// The tool's mesh, rebuilt when its key changes; reddish when outside the travel.
MeshBatch toolMesh(AppState& app, const Tool* tool, bool outside);
void buildToolMesh(MeshBatchObject& mesh, const Tool& tool);
// The rotation about Z of the drawn tool: 1.5 turns a second, at most 0.3 of a flute a frame.
Mat4 toolSpin(AppState& app, const Tool* tool, bool spinning, double direction);
// The beam under a laser head: 0 with a focal length, else 25 mm.
double laserBeamLength(const Tool& tool);
// The touch plate where the probing run puts it.
MeshBatch plateMesh(AppState& app);

}  // namespace torlen
