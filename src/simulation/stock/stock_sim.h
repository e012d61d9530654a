#pragma once

// The GPU stock simulation: the stock as a height field in a depth texture, cut segment by
// segment with the true shape of each tool. A cell's depth d stands for the height
// zBottom + d * (zTop - zBottom): 1.0 is uncut stock, 0.0 the bottom. UI thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/core/core.h"
#include "gpu/gpu.h"
#include "simulation/heightfield/heightfield.h"
#include "toolpaths/avoid/avoid.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"

namespace torlen {

// The instance record of the segment mesh: 40 bytes of float32. Alpha 1 cuts, 0 travels.
struct SimSegment {
  float x0 = 0, y0 = 0, z0 = 0;
  float x1 = 0, y1 = 0, z1 = 0;
  float r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(SimSegment) == 40);

struct SimToolGroup {
  std::shared_ptr<Tool> tool;
  std::int64_t start = 0;
  std::int64_t count = 0;
  std::vector<std::int32_t> sourceMoves;
};

struct QueuedMove {
  Vec3 start;
  Vec3 end;
  std::int64_t sourceMove = 0;
  std::int64_t segment = -1;
  bool travel = false;
};

// A GPU copy of the height field and colours taken at drawnAt (-1: a free slot). It owns its GPU
// objects; the underside arrays are shared with the sim, which replaces them and never changes
// them in place.
struct SimCheckpoint {
  std::int64_t drawnAt = -1;
  GpuFramebuffer framebuffer;
  GpuTexture depthTexture;
  GpuTexture colourTexture;
  std::shared_ptr<std::vector<float>> undersideHeights;
  std::shared_ptr<std::vector<std::uint8_t>> undersideColours;
  bool flipped = false;
};

struct StockSimObject {
  StockSimObject() = default;
  StockSimObject(const StockSimObject&) = delete;
  StockSimObject& operator=(const StockSimObject&) = delete;
  ~StockSimObject();

  bool connectTravel = false;
  std::map<std::int64_t, double> dwellLengths;
  Vec3 lastEnd;
  bool hasLastEnd = false;
  Vec3 home;
  double lastToolRadius = 0;
  double lastSafeZ = 0;
  std::vector<AvoidArea> avoidAreas;
  std::int64_t cols = 0, rows = 0;
  Vec2 origin;
  double cell = 0;
  double zTop = 0, zBottom = 0;
  GpuFramebuffer simFramebuffer;
  GpuTexture depthTexture;
  GpuTexture colourTexture;
  GpuShader cutShader;
  std::string cutDepthLayout;               // the cut programs' depth declaration
  std::array<GpuShader, 6> kindCutShaders;  // the cut pass for one plain kind, made on first use
  GpuMesh segmentMesh;
  std::vector<SimSegment> segments;
  // When a segment longer than kSimPieceLength was cut into pieces, segmentMesh holds pieces and
  // this gives each segment's first (count + 1 entries); empty when it holds the segments.
  std::vector<std::int64_t> pieceStarts;
  std::int64_t instancesSinceFinish = 0;  // drawn since the last wait for the GPU
  std::vector<double> cumulativeLengths;
  std::vector<float> zOffsets;
  std::vector<SimToolGroup> groups;
  bool uploaded = false;
  std::int64_t drawnCount = 0;
  std::uint8_t skin = 0;
  HeightFieldSurface surface;
  bool showToolpathColours = true;
  bool recordCutColours = false;
  std::vector<SimCheckpoint> checkpoints;
  std::int64_t checkpointInterval = 0;
  std::int64_t maxCheckpoints = 1;
  bool showShank = false;
  bool noCheckpoints = false;
  std::int64_t generation = 0;
  double reach = 0;
  Vec2 skinOffset;
  GpuFramebuffer skinFramebuffer;
  GpuTexture skinTexture;
  GpuShader skinShader;
  GpuFramebuffer flippedSkinFramebuffer;
  GpuTexture flippedSkinTexture;
  bool flippedSkinAcrossColumns = false;  // how the mirrored copy was mirrored
  GpuMesh triangleMesh;
  GpuMesh partialMesh;
  std::vector<std::uint8_t> dirtyTileFlags;
  bool dirtyTilesPending = false;
  GpuTexture sceneDepthTexture;
  GpuFramebuffer sceneDepthFramebuffer;
  std::shared_ptr<std::vector<float>> undersideHeights;
  std::shared_ptr<std::vector<std::uint8_t>> undersideColours;
  GpuTexture undersideHeightTexture, undersideColourTexture;
  std::int64_t undersideGeneration = 0, undersideTextureGeneration = 0;
  std::int64_t flipIndex = -1;
  bool flipAcrossColumns = false;
  bool flipped = false;
};
using StockSim = std::shared_ptr<StockSimObject>;

// Raises ValueError for a width or height that is not a positive finite number, Z values that
// are not finite, a grid larger than the GPU's largest texture, or an incomplete framebuffer
// ("Simulation framebuffer incomplete"). The new sim is not restarted.
StockSim newStockSim(Vec2 origin, double width, double height, double zBottom, double zTop,
                     std::int64_t resolution);
// The cell size and the cells along a side that newStockSim gives a stock: max(width, height) /
// max(resolution, 64), and the nearest whole number of cells (halves away from zero), at least 8.
double stockSimCell(double width, double height, std::int64_t resolution);
std::int64_t stockSimCellsAlong(double length, double cell);
void releaseStockSimGpu(StockSimObject& sim);
void destroyStockSim(StockSim& sim);
StockSim copyStockSim(const StockSim& sim);
StockSim sinkStockSim(StockSim& sim);

void restartStockSim(StockSimObject& sim);
void clearSimMoves(StockSimObject& sim);
std::int64_t simMoveCount(const StockSimObject& sim);
bool isSimDone(const StockSimObject& sim);
double simProgress(const StockSimObject& sim);
// The cut pass reads float32: a cutting segment longer than this (mm, in xy) is drawn as pieces
// no longer than it, over only the part of it that can reach the grid.
constexpr double kSimPieceLength = 256;
// The driver queues draws without bound: advanceStockSim waits for the GPU after this many
// segments (or pieces) have been drawn since the last wait.
constexpr std::int64_t kSimInstancesPerFinish = 16384;

// Draws up to n more segments (all that remain when n < 0); returns how many it drew.
std::int64_t advanceStockSim(StockSimObject& sim, std::int64_t n);
StockSim newStockSimPatch(const StockSimObject& sim, Vec2 origin, std::int64_t cols,
                          std::int64_t rows, double cell);
void markSegmentsDirty(StockSimObject& sim, std::int64_t first, std::int64_t n);
void flushDirtyTiles(StockSimObject& sim);

// Shared by the passes that cut (the advance and the partial segment): the segment upload with
// the checkpoint interval, the group holding a segment, the cut program's fixed uniforms, and
// the instances that cut one segment (its pieces when it is long) with a tool.
void uploadSegments(StockSimObject& sim);
const SimToolGroup* simGroupAt(const StockSimObject& sim, std::int64_t i);
void beginCutState(const StockSimObject& sim);
std::vector<SimSegment> segmentInstances(const StockSimObject& sim, const SimSegment& segment,
                                         const Tool& tool);
constexpr std::int64_t kSimVerticesPerSegment = 12;  // 2 x STRIPS strips of two triangles

// The material skin: the pattern of the sim's skin, one texel per cell sampled at its corner
// (skinOffset mm from the stock's corner), drawn when it is missing. An error while making its
// target frees what was just made and passes on.
void drawSkin(StockSimObject& sim);
// Changes the skin and frees the drawn skin and its mirrored copy; nothing when it is the same
// and drawn. The caller restarts the simulation to show it.
void setSimSkin(StockSimObject& sim, std::uint8_t skin);
// The skin as the top is drawn: mirrored (across columns or rows) while the stock is turned over.
GpuTexture simSkinTexture(StockSimObject& sim);
// The skin's cols x rows RGBA8 texels, rows from row 0 up.
std::vector<std::uint8_t> readSkinPixels(StockSimObject& sim);

// The underside's height texture (world z per cell, tfR32F) and colour texture (RGBA8, or nil),
// new references; both nil without an underside.
struct UndersideTextures {
  GpuTexture heights;
  GpuTexture colours;
};
UndersideTextures undersideTextures(StockSimObject& sim);

struct SimGpuState {
  GpuRect viewport;
  bool blend = false;
  bool scissor = false;
};
SimGpuState saveGpuState();
void restoreGpuState(const SimGpuState& state);

// Uses the cut program for the tool (one for its kind when it neither undercuts nor cuts with its
// shank, else the general one) with the tool's shape in its uniforms; keeps its reach in the sim.
void setToolUniforms(StockSimObject& sim, const Tool& tool);

// The largest coordinate the move queue takes, mm: a move to or from a point beyond it, or one
// that is not a number, queues nothing and leaves the tool where it was.
constexpr double kSimMaxCoordinate = 1e6;

// The move queue. With avoid areas set on the sim and travel connected, travel is routed round
// them as G-code output routes it; a job whose travel would still meet an area is refused with
// output's message (ValueError) and the queue is left as it was.
std::vector<QueuedMove> queueToolpathMoves(StockSimObject& sim, const Toolpath& toolpath,
                                           const std::array<float, 3>& colour);
void queueToolpath(StockSimObject& sim, const Toolpath& toolpath,
                   const std::array<float, 3>& colour);
void finishSimTravel(StockSimObject& sim);
Vec3 segmentStart(const StockSimObject& sim, std::int64_t i);
Vec3 segmentEnd(const StockSimObject& sim, std::int64_t i);
double segmentLength(const StockSimObject& sim, std::int64_t i);
void ensureCumulativeLengths(StockSimObject& sim);
double totalPathLength(StockSimObject& sim);
double pathLengthAt(StockSimObject& sim, std::int64_t i, double fraction);
struct SegmentPosition {
  std::int64_t index = 0;
  double fraction = 0;
};
SegmentPosition segmentAtLength(StockSimObject& sim, double length);
double segmentDwellLength(const StockSimObject& sim, std::int64_t i);
bool isTravelSegment(const StockSimObject& sim, std::int64_t i);
std::int64_t groupOfSegment(const StockSimObject& sim, std::int64_t i);
std::int64_t groupStart(const StockSimObject& sim, std::int64_t g);
std::shared_ptr<Tool> toolOfSegment(const StockSimObject& sim, std::int64_t i);
bool groupToolUndercuts(const StockSimObject& sim, std::int64_t g);
std::int64_t groupMovesDone(const StockSimObject& sim, std::int64_t g);
std::int64_t sourceMoveOfSegment(const StockSimObject& sim, std::int64_t g, std::int64_t i);

}  // namespace torlen
