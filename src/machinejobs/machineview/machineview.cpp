/*
 * Turns the loaded job and the controller's reports into what the machine view draws: the stock as
 * cut so far, the path, the travel box, the bed, the tool and the probe plate. buildJobPreview
 * re-reads the program into a chain of path segments and queues the same moves in a stock
 * simulation. prepareMachineView rebuilds that preview when the stock no longer matches, then lets
 * updateLiveCut place the reported position on the chain and advance the simulation to it. The
 * marker and tool queries read the cursors it leaves behind, so they belong after it in a frame.
 * Meshes and line batches are cached in app.machine under text keys and refilled in place when a
 * key changes.
 */
#include "machinejobs/machineview/machineview.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "commands/toolpaths/toolpath_commands.h"
#include "document/material.h"
#include "document/stock.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/machinejob/program_lines.h"
#include "machinejobs/jobfiles/program_analysis.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/probing/probing.h"
#include "post/readback/gcode_reader.h"
#include "simulation/stock/checkpoints.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/stock_sim.h"
#include "simulation/toolmodel/toolmodel.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "state/stores/stores.h"
#include "toolpaths/toolpath_bounds.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_profile.h"

namespace torlen {

namespace {

// Colours are packed with red in the low byte, then green, blue and alpha, the layout toolMesh
// takes apart again when it recolours a tool.
constexpr std::uint32_t kEnvelopeColour = 90u | 140u << 8 | 220u << 16 | 160u << 24;
constexpr std::uint32_t kRapidColour = 230u | 60u << 8 | 60u << 16 | 120u << 24;
constexpr std::uint32_t kBedColour = 190u | 160u << 8 | 112u << 16 | 255u << 24;
constexpr std::uint32_t kPlateColour = 172u | 175u << 8 | 181u << 16 | 255u << 24;
// The drawing trails the reports by this much, so it can move smoothly between them.
constexpr double kTrail = 0.15;
// The most simulation moves one advanceStockSim call may cut here, so a preview that is far behind
// catches up over several frames instead of holding up one.
constexpr std::int64_t kCatchUpMoves = 6000;

// The current sheet's stock, as the cutting simulation takes it.
JobSetup previewJobSetup(const AppState& app) { return app.doc ? app.doc->job : defaultJobSetup(); }

// Without a UI the clock stands at 0, which gives toolSpin a time step of 0.
double machineViewClock(const AppState& app) { return app.ui ? app.ui->time : 0; }

// A paused or stopping job still counts, because its tool is still somewhere on the path.
bool jobRunningState(JobState job) {
  return job == jsRunning || job == jsPaused || job == jsStopping;
}

// The grid of the preview: the setting within the sizes the GPU is offered.
std::int64_t previewCells(const AppState& app) {
  const std::span<const SimResolutionPreset> presets = simResolutionPresets();
  // Starting at 16 keeps the upper bound of the clamp from falling below its lower bound, even
  // with an empty preset list.
  std::int64_t largest = 16;
  for (const SimResolutionPreset& p : presets) largest = std::max(largest, p.size);
  return std::clamp<std::int64_t>(app.settings.simResolution, 16, largest);
}

double segmentLength(const PathSegment& s) {
  const double dx = s.to[0] - s.from[0], dy = s.to[1] - s.from[1], dz = s.to[2] - s.from[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// t is the fraction of the way from the segment's start to its end; it is not clamped here, so
// callers pass 0 to 1.
std::array<double, 3> pointOn(const PathSegment& s, double t) {
  return {s.from[0] + (s.to[0] - s.from[0]) * t, s.from[1] + (s.to[1] - s.from[1]) * t,
          s.from[2] + (s.to[2] - s.from[2]) * t};
}

Vec3 vec3Of(const std::array<double, 3>& a) { return {a[0], a[1], a[2]}; }

// Spindle state at the start of each toolpath: on once an M3 or M4 line of an earlier toolpath
// ran, off after M5, M2 or M30.
std::vector<bool> groupSpindleStates(const MachineJob& job) {
  // The state is taken when a toolpath's first line is met and before that line is applied. If
  // toolpath 0 holds M3 and no stop, toolpath 1 starts with true, while toolpath 0 itself starts
  // with false. A toolpath without lines keeps false.
  std::vector<bool> state(job.toolpaths.size(), false), seen(job.toolpaths.size(), false);
  bool on = false;
  for (const JobLine& line : job.lines) {
    const std::int64_t g = line.toolpath;
    // Lines outside a toolpath (a negative index) record nothing, yet their spindle words still
    // count below.
    if (g >= 0 && g < static_cast<std::int64_t>(seen.size()) && !seen[g]) {
      seen[g] = true;
      state[g] = on;
    }
    if (line.text.empty() || isPausePoint(line.text)) continue;
    const std::string code = lineCode(line.text);
    if (hasWord(code, "M3") || hasWord(code, "M4")) on = true;
    // Tested after the start words, so a line holding both leaves the spindle off.
    if (hasWord(code, "M5") || hasWord(code, "M2") || hasWord(code, "M30")) on = false;
  }
  return state;
}

// The moves of toolpath g's lines as the preview runs them, each with its job line.
ToolpathPtr previewToolpath(const MachineJob& job, std::int64_t g, bool spindleOn, Vec3& start,
                            std::vector<std::int64_t>& moveLines) {
  // The pointer is used unchecked: buildJobPreview skips empty toolpaths before calling.
  const Toolpath& source = *job.toolpaths[static_cast<std::size_t>(g)];
  std::string text;
  std::vector<std::int64_t> textLines;
  // The toolpath's lines are parsed apart from the earlier ones, so a spindle already running has
  // to be switched on again in the text. The extra line gets -1 in textLines to keep that list in
  // step with the text.
  if (spindleOn) {
    text += "M4\n";
    textLines.push_back(-1);
  }
  for (std::size_t i = 0; i < job.lines.size(); ++i) {
    const JobLine& line = job.lines[i];
    // Skipped lines are left out of both text and textLines, so text line n is always textLines[n
    // - 1].
    if (line.toolpath != g || line.text.empty() || isPausePoint(line.text)) continue;
    text += line.text;
    text += '\n';
    textLines.push_back(static_cast<std::int64_t>(i));
  }
  const ParsedGcode parsed = parseGcode(text, start);
  ToolpathPtr toolpath = newToolpath(source.name, source.opKind, source.tool);
  toolpath->color = source.color;
  toolpath->homeX = start.x, toolpath->homeY = start.y, toolpath->homeZ = start.z;
  moveLines.clear();
  for (const GcodeMove& m : parsed.moves) {
    toolpath->moves.push_back(toolpathMoveOf(m));
    const std::int64_t k = m.line - 1;
    moveLines.push_back(k >= 0 && k < static_cast<std::int64_t>(textLines.size())
                            ? textLines[static_cast<std::size_t>(k)]
                            : -1);
  }
  // Laser programs need their depth and power restored: the text can stay at one height, and the
  // strength of the burn is in the S values.
  if (isLaserToolpath(source)) {
    double sMax = 0;
    bool flat = true;
    for (const GcodeMove& m : parsed.moves) {
      sMax = std::max(sMax, m.spindle);
      flat = flat && m.z == start.z;
    }
    // With no move leaving the start height, the program says nothing about depth, so all moves
    // take the height of the source toolpath's first move that is not a rapid.
    if (flat) {
      for (const Move& m : source.moves)
        if (m.kind != mkRapid) {
          for (Move& move : toolpath->moves) move.z = m.z;
          break;
        }
    }
    for (std::size_t i = 0; i < toolpath->moves.size(); ++i) {
      Move& move = toolpath->moves[i];
      if (move.kind == mkRapid) continue;
      // Power is a percentage of the largest S in this toolpath: with a maximum of 1000, S250
      // gives 25. A feed or plunge without S becomes a rapid, so travel with the beam off burns
      // nothing in the preview. The index i is valid in both lists because one move was added for
      // each parsed move.
      const double s = parsed.moves[i].spindle;
      if (s > 0 && sMax > 0)
        move.power = s / sMax * 100;
      else if (move.kind == mkFeed || move.kind == mkPlunge)
        move.kind = mkRapid;
    }
    toolpath->burnDepth = source.burnDepth;
  }
  // The end point becomes the start of the next toolpath, so the chain has no gap between
  // toolpaths; a toolpath without moves passes its own start on.
  if (!toolpath->moves.empty()) start = moveEnd(toolpath->moves.back());
  return toolpath;
}

}  // namespace

// ---- The job preview ----

StockSimObject* jobPreviewSim(AppState& app) { return app.machine.jobPreviewSim.get(); }

// Covers the stock's place, size and heights, the grid and the skin. The program is not part of
// it, so loading another program onto the same stock leaves the key unchanged.
std::string jobStockKey(AppState& app) {
  const JobSetup setup = previewJobSetup(app);
  const Rect rect = stockRect(setup);
  return formatPoint({rect.minX, rect.minY}) + "|" + formatFloat(setup.width) + "|" +
         formatFloat(setup.height) + "|" + formatFloat(stockTopZ(setup)) + "|" +
         formatFloat(stockBottomZ(setup)) + "|" + std::to_string(previewCells(app)) + "|" +
         std::string(skinName(currentSheetSkin(app)));
}

// A matching key is not enough: prepareMachineView also stores the key after a failed build, and
// then jobPreviewReady is false.
bool jobStockMatches(AppState& app) {
  const MachineSideState& m = app.machine;
  return m.jobPreviewSim && m.jobPreviewReady && m.jobPreviewKey == jobStockKey(app);
}

// Replaces the preview's stock, segments and line tables and puts the live cut back to its start.
// It may throw; jobPreviewReady is cleared first and set last, so a build that breaks off is not
// drawn or advanced.
void buildJobPreview(AppState& app) {
  MachineSideState& m = app.machine;
  m.jobPreviewReady = false;
  const JobSetup setup = previewJobSetup(app);
  const Rect rect = stockRect(setup);
  const double top = stockTopZ(setup), bottom = stockBottomZ(setup);
  // A simulation whose stock still fits is reused. Otherwise its GPU resources are released while
  // the object still exists, and a new one is made below.
  if (m.jobPreviewSim && !simStockMatches(*m.jobPreviewSim, rect, top, bottom)) {
    releaseStockSimGpu(*m.jobPreviewSim);
    m.jobPreviewSim.reset();
  }
  if (!m.jobPreviewSim)
    m.jobPreviewSim = newStockSim({rect.minX, rect.minY}, rect.maxX - rect.minX,
                                  rect.maxY - rect.minY, bottom, top, previewCells(app));
  StockSimObject& sim = *m.jobPreviewSim;
  setSimSkin(sim, currentSheetSkin(app));
  sim.showToolpathColours = false;
  clearSimMoves(sim);
  restartStockSim(sim);
  // A job can begin on stock that is already cut. Its height map goes in after the restart and
  // before any of the job's moves are drawn, so the new cuts are added to it; a zero width or
  // height means plain stock.
  if (m.jobStock.width > 0 && m.jobStock.height > 0)
    loadHeightMap(sim, m.jobStock.width, m.jobStock.height, m.jobStock.heights, m.jobStock.colours);

  const MachineJob& job = m.machineJob;
  m.jobSegments.clear();
  // -1 marks a line that moves nothing, such as a spindle command; lastAckedSegment walks back
  // over such lines.
  m.lineFirstSegment.assign(job.lines.size(), -1);
  m.lineLastSegment.assign(job.lines.size(), -1);
  const std::vector<bool> spindle = groupSpindleStates(job);
  Vec3 start{0, 0, 0};
  // The first toolpath sets where the chain begins; from then on previewToolpath moves start
  // forward.
  if (!job.toolpaths.empty() && job.toolpaths.front()) start = toolpathHome(*job.toolpaths.front());
  double length = 0;
  std::int64_t drawn = 0;
  std::vector<std::int64_t> moveLines;
  for (std::size_t g = 0; g < job.toolpaths.size(); ++g) {
    if (!job.toolpaths[g]) continue;
    const ToolpathPtr toolpath =
        previewToolpath(job, static_cast<std::int64_t>(g), spindle[g], start, moveLines);
    // One move can be queued as several pieces, so sourceMove leads from a piece back to its move,
    // and moveLines from the move to its job line.
    for (const QueuedMove& q : queueToolpathMoves(sim, *toolpath, toolpath->color)) {
      PathSegment s;
      s.from = {q.start.x, q.start.y, q.start.z};
      s.to = {q.end.x, q.end.y, q.end.z};
      s.line = q.sourceMove >= 0 && q.sourceMove < static_cast<std::int64_t>(moveLines.size())
                   ? moveLines[static_cast<std::size_t>(q.sourceMove)]
                   : -1;
      s.simMove = q.segment;
      // simBefore is the number of simulation moves that must be complete before this segment may
      // be cut. Three segments with simMove 0, -1 and 1 get simBefore 0, 1 and 1, as the middle
      // one adds no simulation move.
      s.simBefore = drawn;
      s.rapid = q.travel;
      s.group = static_cast<std::int64_t>(g);
      // The path length from the job's start to this segment's start, rapids included. Segments of
      // 10 and 5 get distances 0 and 10, and the next one 15. updateLiveCut relies on these values
      // never falling along the list.
      s.distance = length;
      length += segmentLength(s);
      if (s.simMove >= 0) ++drawn;
      const auto index = static_cast<std::int64_t>(m.jobSegments.size());
      if (s.line >= 0 && s.line < static_cast<std::int64_t>(job.lines.size())) {
        auto line = static_cast<std::size_t>(s.line);
        // Indexes rise as segments are added, so the first entry is kept and the last is
        // overwritten until the line's final piece.
        if (m.lineFirstSegment[line] < 0) m.lineFirstSegment[line] = index;
        m.lineLastSegment[line] = index;
      }
      m.jobSegments.push_back(s);
    }
  }
  m.simMoveTotal = drawn;
  m.jobPreviewKey = jobStockKey(app);

  // Lines ahead of the first tool change show the tool of the first toolpath that any line belongs
  // to, or of toolpath 0 when no line names one.
  std::int64_t current = job.toolpaths.empty() ? -1 : 0;
  for (const JobLine& line : job.lines)
    if (line.toolpath >= 0) {
      current = line.toolpath;
      break;
    }
  m.lineToolIndex.assign(job.lines.size(), current);
  for (std::size_t i = 0; i < job.lines.size(); ++i) {
    const JobLine& line = job.lines[i];
    // The tool shown changes at an M6 or at a pause point that mentions a tool, not where the
    // toolpath index changes. If toolpath 1 begins with two lines before its M6, those two still
    // carry the index of toolpath 0.
    if (!line.text.empty() && line.toolpath >= 0) {
      bool change = false;
      if (isPausePoint(line.text)) {
        // Compared in lower case, so "Tool" and "TOOL" in a pause text match as well.
        std::string lower = line.text;
        for (char& c : lower)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        change = lower.find("tool") != std::string::npos;
      } else {
        change = hasWord(lineCode(line.text), "M6");
      }
      if (change) current = line.toolpath;
    }
    m.lineToolIndex[i] = current;
  }

  // Cursors and history refer to the segment list just replaced, so the old progress is dropped
  // with it. The -1 in partialCut equals no simulation move, which lets the first partial cut
  // through.
  m.cutCursor = {};
  m.drawCursor = {};
  m.partialCut = {-1, 0};
  m.cutHistory.clear();
  m.cutStarted = false;
  m.jobPreviewReady = true;
  app.redrawRequest = true;
}

// Rebuilds if needed, then moves the live cut, then hands the result to the 3D view; in this order
// the view gets the stock as it stands after this frame's cut.
void prepareMachineView(AppState& app) {
  MachineSideState& m = app.machine;
  // A preview that failed is tried again only for another stock (or by Start), not every frame.
  const bool failedHere = !m.livePreviewError.empty() && m.jobPreviewKey == jobStockKey(app);
  if (!m.machineJob.program.empty() && !failedHere && !jobStockMatches(app)) {
    try {
      buildJobPreview(app);
      m.livePreviewError.clear();
    } catch (const std::exception& e) {
      m.livePreviewError = e.what();
      // buildJobPreview may have thrown before storing its key. Storing it here ties the failure
      // to this stock, which is what failedHere tests.
      m.jobPreviewKey = jobStockKey(app);
    }
  }
  updateLiveCut(app);
  // The 3D view draws the job's stock and path once Start has placed the stock.
  View3DState& v = app.view3D;
  v.jobShown = m.stockPlaced && !m.machineJob.program.empty();
  v.jobSim = m.jobPreviewSim;
  // The simulation can exist while its build is incomplete, so this flag, not the pointer, tells
  // the view whether to draw it.
  v.jobSimShown = m.jobPreviewReady && m.jobPreviewSim != nullptr;
}

// ---- Travel, bed and path ----

TravelBox travelBoxWork(AppState& app) {
  // Work position is machine position less the work offset. A machine X range of -800 to 0 with an
  // offset of -700 becomes -100 to 700 in work coordinates.
  TravelBox box = travelBox(app);
  if (!box.valid) return box;
  for (int axis = 0; axis < 3; ++axis) {
    box.min[axis] -= app.machine.controller.wco[axis];
    box.max[axis] -= app.machine.controller.wco[axis];
  }
  return box;
}

// The twelve edges of the travel box in work coordinates, or null when the travel is not known.
// Moving the work zero changes the key and so redraws the box.
LineBatch envelopeLines(AppState& app) {
  const TravelBox b = travelBoxWork(app);
  if (!b.valid) return nullptr;
  MachineSideState& m = app.machine;
  const std::string key = formatVec3(vec3Of(b.min)) + formatVec3(vec3Of(b.max));
  if (m.envelopeBatch && m.envelopeKey == key) return m.envelopeBatch;
  if (!m.envelopeBatch) m.envelopeBatch = newLineBatch();
  LineBatchObject& batch = *m.envelopeBatch;
  clearLineBatch(batch);
  const double x[2] = {b.min[0], b.max[0]}, y[2] = {b.min[1], b.max[1]},
               z[2] = {b.min[2], b.max[2]};
  // The four edges of the bottom rectangle, then of the top one; the loops after it add the four
  // uprights.
  for (int k = 0; k < 2; ++k) {
    addLine(batch, {x[0], y[0], z[k]}, {x[1], y[0], z[k]}, kEnvelopeColour);
    addLine(batch, {x[1], y[0], z[k]}, {x[1], y[1], z[k]}, kEnvelopeColour);
    addLine(batch, {x[1], y[1], z[k]}, {x[0], y[1], z[k]}, kEnvelopeColour);
    addLine(batch, {x[0], y[1], z[k]}, {x[0], y[0], z[k]}, kEnvelopeColour);
  }
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      addLine(batch, {x[i], y[j], z[0]}, {x[i], y[j], z[1]}, kEnvelopeColour);
  m.envelopeKey = key;
  ++m.envelopeBuilds;
  return m.envelopeBatch;
}

// The corner order turns all six faces outward, provided x0, y0 and z0 are the smaller values.
// Swapping one pair would turn the faces inside out, which is why plateMesh sorts its corners
// first.
void addBoxQuads(MeshBatchObject& batch, double x0, double y0, double z0, double x1, double y1,
                 double z1, std::uint32_t colour) {
  const Vec3 p[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                     {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
  addQuad(batch, p[0], p[3], p[2], p[1], colour);  // bottom
  addQuad(batch, p[4], p[5], p[6], p[7], colour);  // top
  addQuad(batch, p[0], p[1], p[5], p[4], colour);  // front
  addQuad(batch, p[1], p[2], p[6], p[5], colour);  // right
  addQuad(batch, p[2], p[3], p[7], p[6], colour);  // back
  addQuad(batch, p[3], p[0], p[4], p[7], colour);  // left
}

MeshBatch bedMesh(AppState& app) {
  const TravelBox b = travelBoxWork(app);
  if (!b.valid) return nullptr;
  MachineSideState& m = app.machine;
  // The bed lies 0.05 below the stock's underside; two faces in the same plane would flicker. With
  // the stock's bottom at -18 the slab runs from -36.05 up to -18.05. Its height follows the
  // stock, and its width and depth follow the travel.
  const double top = stockBottomZ(previewJobSetup(app)) - 0.05;
  const std::string key = formatVec3(vec3Of(b.min)) + formatVec3(vec3Of(b.max)) + formatFloat(top);
  if (m.bedBatch && m.bedKey == key) return m.bedBatch;
  if (!m.bedBatch) m.bedBatch = newMeshBatch();
  clearMeshBatch(*m.bedBatch);
  addBoxQuads(*m.bedBatch, b.min[0], b.min[1], top - 18, b.max[0], b.max[1], top, kBedColour);
  m.bedKey = key;
  ++m.bedBuilds;
  return m.bedBatch;
}

// Drawn from the toolpaths' own moves instead of the program text, so it does not depend on the
// preview having been built.
LineBatch jobPathLines(AppState& app) {
  MachineSideState& m = app.machine;
  const MachineJob& job = m.machineJob;
  const std::string key =
      job.path + std::to_string(job.program.size()) + std::to_string(job.toolpaths.size());
  if (m.jobPathBatch && m.jobPathKey == key) return m.jobPathBatch;
  if (!m.jobPathBatch) m.jobPathBatch = newLineBatch();
  LineBatchObject& batch = *m.jobPathBatch;
  clearLineBatch(batch);
  for (const ToolpathPtr& toolpath : job.toolpaths) {
    if (!toolpath) continue;
    const std::uint32_t colour =
        packColor(toolpath->color[0], toolpath->color[1], toolpath->color[2], 1);
    // Each toolpath starts from its own home, so no line joins the end of one to the start of the
    // next.
    Vec3 at = toolpathHome(*toolpath);
    for (const Move& move : linearizedMoves(*toolpath, 0.02)) {
      const Vec3 end = moveEnd(move);
      addLine(batch, at, end, move.kind == mkRapid ? kRapidColour : colour);
      at = end;
    }
  }
  m.jobPathKey = key;
  ++m.jobPathBuilds;
  return m.jobPathBatch;
}

// ---- The live cut ----

std::int64_t lastAckedSegment(const AppState& app) {
  const MachineSideState& m = app.machine;
  const std::vector<std::int64_t>& lines = m.machineJob.programLines;
  const std::int64_t n = m.controller.jobAcked;
  if (n <= 0 || lines.empty()) return -1;
  // A count beyond the list is held to its last entry.
  const std::int64_t at = std::min<std::int64_t>(n, static_cast<std::int64_t>(lines.size())) - 1;
  for (std::int64_t line = lines[static_cast<std::size_t>(at)]; line >= 0; --line)
    if (line < static_cast<std::int64_t>(m.lineLastSegment.size()) &&
        m.lineLastSegment[static_cast<std::size_t>(line)] != -1)
      return m.lineLastSegment[static_cast<std::size_t>(line)];
  return -1;
}

// Gives the distance from p to the segment and the fraction t where it is measured. For a segment
// from (0,0,0) to (10,0,0) and p = (3,4,0) that is 4 at t = 0.3; with lowest = 0.5 the point is
// held at x = 5 and the distance grows to about 4.47.
std::pair<double, double> pointToSegment(const std::array<double, 3>& p, const PathSegment& s,
                                         double lowest) {
  const double d[3] = {s.to[0] - s.from[0], s.to[1] - s.from[1], s.to[2] - s.from[2]};
  const double lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  double t = 0;
  // A segment of practically no length keeps t = 0, which avoids dividing by zero.
  if (lengthSquared >= 1e-12) {
    t = ((p[0] - s.from[0]) * d[0] + (p[1] - s.from[1]) * d[1] + (p[2] - s.from[2]) * d[2]) /
        lengthSquared;
    t = std::clamp(t, 0.0, 1.0);
    // Applied after the clamp, so a match in the cursor's own segment cannot lie behind the
    // cursor.
    t = std::max(t, lowest);
  }
  const std::array<double, 3> q = pointOn(s, t);
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return {std::sqrt(dx * dx + dy * dy + dz * dz), t};
}

// Searches forward from the cursor up to the last acknowledged segment. Index -1 comes back when
// nothing is near enough or the range is empty.
PathCursor nearestSegment(std::span<const PathSegment> segments, PathCursor from, std::int64_t last,
                          const std::array<double, 3>& p) {
  const std::int64_t first = std::max<std::int64_t>(from.index, 0);
  const std::int64_t end =
      std::min<std::int64_t>(last, static_cast<std::int64_t>(segments.size()) - 1);
  // The first segment close enough wins, not the closest one. Where a path crosses itself or is
  // cut again deeper, this keeps the cursor from jumping ahead to a later pass. The tolerance
  // grows with length, as a 50 long segment allows 0.9, and stops at 2 from a length of 160.
  for (std::int64_t j = first; j <= end; ++j) {
    const PathSegment& s = segments[static_cast<std::size_t>(j)];
    const auto [d, t] = pointToSegment(p, s, j == from.index ? from.t : 0);
    if (d <= std::min(0.4 + 0.01 * segmentLength(s), 2.0)) return {j, t};
  }
  PathCursor best{-1, 0};
  // With no close match the nearest segment up to 5 away is taken; on equal distances the earlier
  // one stays.
  double bestDistance = 5;
  for (std::int64_t j = first; j <= end; ++j) {
    const auto [d, t] =
        pointToSegment(p, segments[static_cast<std::size_t>(j)], j == from.index ? from.t : 0);
    if (d <= bestDistance && (best.index < 0 || d < bestDistance)) {
      best = {j, t};
      bestDistance = d;
    }
  }
  return best;
}

// Position along the whole job: a segment with distance 10 and length 5, at t = 0.4, gives 12. An
// index outside the list gives 0.
double pathLengthAt(std::span<const PathSegment> segments, PathCursor at) {
  if (at.index < 0 || at.index >= static_cast<std::int64_t>(segments.size())) return 0;
  const PathSegment& s = segments[static_cast<std::size_t>(at.index)];
  return s.distance + at.t * segmentLength(s);
}

// Works in three steps: cutCursor is where the latest report lies on the path, drawCursor follows
// it with a delay for smooth motion, and the simulation is cut up to drawCursor. Both cursors move
// forward through the job.
void updateLiveCut(AppState& app) {
  MachineSideState& m = app.machine;
  const ControllerState& c = m.controller;
  // The job number must be the one the preview was built for; otherwise the progress of another
  // job would be cut into this stock.
  if (!m.jobPreviewSim || !m.jobPreviewReady || m.jobSegments.empty() ||
      c.jobId != m.previewJobId || c.job == jsIdle)
    return;
  const std::span<const PathSegment> segments = m.jobSegments;
  const std::int64_t h = lastAckedSegment(app);
  const std::array<double, 3> p{c.status.workPos[0], c.status.workPos[1], c.status.workPos[2]};
  // Set when the marker should stand at the reported position and not on the path.
  bool atReport = false;
  if (c.job == jsDone && h >= 0) {
    // A finished job goes straight to the end of the path. The empty history makes the code below
    // use cutCursor as it is, without the delay.
    m.cutCursor = {static_cast<std::int64_t>(segments.size()) - 1, 1};
    m.cutHistory.clear();
    m.drawCursor = m.cutCursor;
    m.cutStarted = true;
    atReport = c.status.hasWorkPos;
  } else if (c.status.hasWorkPos && c.statusCount > 0 && h >= 0) {
    // The search begins at the old cursor and ends at the last acknowledged segment, as the
    // machine cannot be cutting a line it has not yet accepted.
    const PathCursor match = nearestSegment(segments, m.cutCursor, h, p);
    if (match.index < 0) {
      // Too far from the path, as after a jog during a pause: the cursor stays, and the marker
      // shows the real position.
      atReport = true;
    } else {
      m.cutCursor = match;
      const double l = pathLengthAt(segments, match);
      // A new report adds an entry, while a repeated look at the same report corrects the newest
      // one, since more lines may have been acknowledged since. Eight entries are kept, the oldest
      // leaving first.
      if (c.statusCount != m.cutHistoryCount || m.cutHistory.empty()) {
        if (m.cutHistory.size() == 8) m.cutHistory.erase(m.cutHistory.begin());
        m.cutHistory.emplace_back(c.lastStatusAt, l);
        m.cutHistoryCount = c.statusCount;
      } else {
        m.cutHistory.back().second = l;
      }
      if (!m.cutStarted) m.drawCursor = match;
      m.cutStarted = true;
      // The tool shown in place of the job's is dropped once the cut reaches its end segment; a
      // negative shownToolUntil keeps it.
      if (m.shownTool && m.shownToolUntil >= 0 && m.cutCursor.index >= m.shownToolUntil)
        m.shownTool.reset();
    }
  }
  // Before the first match nothing may be cut; at most the marker moves.
  if (!m.cutStarted) {
    if (atReport) m.liveCutPos = p;
    return;
  }

  if (m.cutHistory.empty()) {
    m.drawCursor = m.cutCursor;
  } else {
    // The length drawn is interpolated between the two reports around this earlier moment. With
    // length 20 reported at 10.0 s and 30 at 10.2 s, a clock of 10.25 gives 10.1, and so 25.
    // Before the oldest report its length is used, after the newest that one's.
    const double when = linkClock(machineLink(app)) - kTrail;
    double o = m.cutHistory.front().second;
    if (when >= m.cutHistory.back().first) {
      o = m.cutHistory.back().second;
    } else {
      for (std::size_t k = 1; k < m.cutHistory.size(); ++k) {
        const auto [t0, l0] = m.cutHistory[k - 1];
        const auto [t1, l1] = m.cutHistory[k];
        if (when < t0 || when > t1) continue;
        // Reports with practically the same time would divide by zero, so the later length is
        // taken.
        o = t1 - t0 < 1e-6 ? l1 : l0 + (l1 - l0) * (when - t0) / (t1 - t0);
        break;
      }
    }
    // The walk starts at the segment drawn last and stops at cutCursor, so the drawn tool does not
    // return to an earlier segment or pass the confirmed one.
    std::int64_t i = std::clamp<std::int64_t>(m.drawCursor.index, 0, m.cutCursor.index);
    while (i < m.cutCursor.index && segments[static_cast<std::size_t>(i + 1)].distance <= o) ++i;
    const PathSegment& s = segments[static_cast<std::size_t>(i)];
    const double length = segmentLength(s);
    // A segment without length counts as completed, which also avoids the division.
    double t = length <= 1e-9 ? 1 : std::clamp((o - s.distance) / length, 0.0, 1.0);
    if (i == m.cutCursor.index) t = std::min(t, m.cutCursor.t);
    m.drawCursor = {i, t};
  }
  const PathSegment& s = segments[static_cast<std::size_t>(m.drawCursor.index)];
  m.liveCutPos = atReport ? p : pointOn(s, m.drawCursor.t);

  StockSimObject& sim = *m.jobPreviewSim;
  // All moves before the current segment have to be cut before part of it may be, so a simulation
  // that lags only catches up in this frame and asks for another.
  if (sim.drawnCount < s.simBefore) {
    advanceStockSim(sim, std::min(kCatchUpMoves, s.simBefore - sim.drawnCount));
    app.redrawRequest = true;
  } else if (sim.drawnCount == s.simBefore && !s.rapid && s.simMove >= 0 && m.drawCursor.t > 0) {
    // Cutting is idempotent: a frame whose drawn tool has not moved cuts nothing new.
    if (m.partialCut.index != s.simMove || m.partialCut.t != m.drawCursor.t) {
      drawPartialSegment(sim, s.simMove, m.drawCursor.t);
      m.partialCut = {s.simMove, m.drawCursor.t};
    }
  }
  // Once done, the whole stock is cut.
  if (c.job == jsDone && sim.drawnCount < m.simMoveTotal) {
    // simBefore leaves out the last segment itself, so moves can remain here even when the cursor
    // is at the end.
    advanceStockSim(sim, std::min(kCatchUpMoves, m.simMoveTotal - sim.drawnCount));
    app.redrawRequest = true;
  }
  // The drawn tool moves between reports, so a running job needs frames even when no new report
  // has arrived.
  if (c.job == jsRunning) app.redrawRequest = true;
}

// The index in job.lines of the line being drawn, or -1 before the cut has started and for
// segments that belong to no line.
std::int64_t liveCutLine(const AppState& app) {
  const MachineSideState& m = app.machine;
  if (!m.jobPreviewReady || !m.cutStarted || m.drawCursor.index < 0 ||
      m.drawCursor.index >= static_cast<std::int64_t>(m.jobSegments.size()))
    return -1;
  return m.jobSegments[static_cast<std::size_t>(m.drawCursor.index)].line;
}

// ---- Tool and plate ----

SampledPosition sampledPosition(AppState& app) {
  // The reported position, smoothed. With one sample it is used as it is; with two, the older at
  // index 0, the result lies between them at the delayed clock. Samples at 5.0 and 5.2 s and a
  // clock of 5.25 give f = 0.5.
  const MachineSideState& m = app.machine;
  SampledPosition out;
  if (m.positionSampleCount <= 0) return out;
  out.valid = true;
  if (m.positionSampleCount == 1) {
    out.work = m.positionSamples[0].work;
    out.machine = m.positionSamples[0].machinePos;
    return out;
  }
  const PositionSample& a = m.positionSamples[0];
  const PositionSample& b = m.positionSamples[1];
  // Stays 1, the newer sample, when both times are practically equal. The clamp below stops the
  // tool at the newest report instead of running on past it.
  double f = 1;
  if (b.time - a.time > 1e-6)
    f = std::clamp((linkClock(machineLink(app)) - kTrail - a.time) / (b.time - a.time), 0.0, 1.0);
  for (int k = 0; k < 3; ++k) {
    out.work[k] = a.work[k] + (b.work[k] - a.work[k]) * f;
    out.machine[k] = a.machinePos[k] + (b.machinePos[k] - a.machinePos[k]) * f;
  }
  return out;
}

// Probing comes first, then the job's place on the path, then the reported position; without any
// of these the marker is invalid.
ToolMarker toolMarker(AppState& app) {
  MachineSideState& m = app.machine;
  const ControllerState& c = m.controller;
  const bool connected = c.conn == csConnected;
  const ProbingState& probing = m.probing;
  if (probing.running && probing.drawOffsetValid && connected && c.status.hasMachinePos) {
    // Uses the machine position less a stored offset, so the marker does not jump when the work
    // offset changes during probing.
    if (const SampledPosition s = sampledPosition(app); s.valid) {
      ToolMarker out{true, {}};
      for (int k = 0; k < 3; ++k) out.pos[k] = s.machine[k] - probing.drawOffset[k];
      // In this step the tip is kept from being drawn below the plate's upper face. The minimum of
      // 0.5 is the same as in plateMesh, so tool and plate meet.
      if (probing.stepIndex == 0 && !probing.steps.empty() && probing.steps.front() == 2) {
        const double thickness = std::max(currentProbeOptions(app).plateThickness, 0.5);
        out.pos[2] = std::max(out.pos[2], stockTopZ(previewJobSetup(app)) + thickness);
      }
      return out;
    }
  }
  const MachineState state = c.status.state;
  // A paused machine that is idle or jogging may have left the path, so then the reported position
  // is shown instead.
  if (m.jobPreviewReady && m.cutStarted && jobRunningState(c.job) &&
      !(c.job == jsPaused && (state == msIdle || state == msJog)))
    return {true, m.liveCutPos};
  if (connected && c.status.hasWorkPos)
    if (const SampledPosition s = sampledPosition(app); s.valid) return {true, s.work};
  return {};
}

// The tool-change tool goes first, then the tool shown in place of the job's, then the probe tool,
// and last the job's own. The result can be null when the job's toolpaths have no tool.
std::shared_ptr<Tool> toolToDraw(AppState& app) {
  MachineSideState& m = app.machine;
  if (m.tcTool) return m.tcTool;
  if (m.shownTool && (m.shownToolUntil < 0 || m.cutCursor.index < m.shownToolUntil))
    return m.shownTool;
  const MachineJob& job = m.machineJob;
  if (m.probing.running || job.toolpaths.empty()) {
    const double diameter = probeToolDiameter(app);
    // A new probe tool is made only when the diameter differs, so the same object is returned from
    // frame to frame.
    if (!m.probeTool || std::abs(m.probeTool->diameter - diameter) > 1e-9)
      m.probeTool = newTool("Probe tool", tkEndMill, diameter);
    return m.probeTool;
  }
  auto toolOf = [&](std::int64_t i) -> std::shared_ptr<Tool> {
    if (i < 0 || i >= static_cast<std::int64_t>(job.toolpaths.size())) return nullptr;
    const ToolpathPtr& toolpath = job.toolpaths[static_cast<std::size_t>(i)];
    return toolpath ? toolpath->tool : nullptr;
  };
  const std::int64_t at = m.drawCursor.index;
  if (at >= 0 && at < static_cast<std::int64_t>(m.jobSegments.size())) {
    const PathSegment& s = m.jobSegments[static_cast<std::size_t>(at)];
    // The line's entry is preferred to the segment's group because it changes at the tool change
    // itself; the group and then the first toolpath serve as fallbacks.
    if (s.line >= 0 && s.line < static_cast<std::int64_t>(m.lineToolIndex.size()))
      if (auto tool = toolOf(m.lineToolIndex[static_cast<std::size_t>(s.line)])) return tool;
    if (auto tool = toolOf(s.group)) return tool;
  }
  return toolOf(0);
}

// Built from the shape and not from the tool's identity: editing a dimension changes the key, and
// two tools of equal shape share one mesh.
std::string toolMeshKey(const Tool* tool, bool outside) {
  std::string key = "none";
  if (tool) {
    key = std::string(toolKindName(tool->kind));
    for (double v : {tool->diameter, tool->tipDiameter, tool->includedAngle, tool->cornerRadius,
                     tool->fluteLength})
      key += "|" + formatFloat(v);
    key += "|";
    for (const Vec2& p : tool->profile) key += formatPoint(p) + ";";
    for (double v : {tool->neckLength, tool->shankDiameter, tool->overallLength, tool->focalLength})
      key += "|" + formatFloat(v);
  }
  // The warning colour is written into the vertices, so the same tool inside and outside needs
  // different keys.
  if (outside) key += "|outside";
  return key;
}

// Fills the mesh with the tip at the origin and the tool rising along Z. A laser is built here as
// a nozzle and a closed body; other tools come from buildCutterMesh.
void buildToolMesh(MeshBatchObject& mesh, const Tool& tool) {
  clearMeshBatch(mesh);
  if (tool.kind == tkLaser) {
    // Without a focal length the head starts 25 up, leaving the gap that laserBeamLength reports;
    // with one it starts at 0. In both cases the nozzle is 6 high.
    const double d = tool.focalLength > 0 ? 0 : 25;
    const double b = tool.focalLength > 0 ? 6 : 31;
    constexpr int kSteps = 16;
    const std::uint32_t nozzle = 150u | 154u << 8 | 162u << 16 | 255u << 24;
    const std::uint32_t body = 45u | 47u << 8 | 52u << 16 | 255u << 24;
    auto ring = [&](double r, double z, int i) {
      const double a = 2 * std::numbers::pi * i / kSteps;
      return Vec3{r * std::cos(a), r * std::sin(a), z};
    };
    for (int i = 0; i < kSteps; ++i) {
      addQuad(mesh, ring(1.5, d, i), ring(1.5, d, i + 1), ring(5, b, i + 1), ring(5, b, i), nozzle);
      addQuad(mesh, ring(12, b, i), ring(12, b, i + 1), ring(12, d + 60, i + 1),
              ring(12, d + 60, i), body);
      // The two caps list their rim points in opposite order, so the lower one faces down and the
      // upper one up.
      addTriangle(mesh, {0, 0, b}, ring(12, b, i + 1), ring(12, b, i), body);
      addTriangle(mesh, {0, 0, d + 60}, ring(12, d + 60, i), ring(12, d + 60, i + 1), body);
    }
    return;
  }
  MeshBatch made = buildCutterMesh(tool);
  // The contents are moved into the caller's batch rather than replacing it, so whoever holds that
  // batch sees the new tool; dirty marks it as changed.
  mesh.vertices = std::move(made->vertices);
  mesh.indices = std::move(made->indices);
  mesh.dirty = 1;
}

MeshBatch toolMesh(AppState& app, const Tool* tool, bool outside) {
  MachineSideState& m = app.machine;
  const std::string key = toolMeshKey(tool, outside);
  if (m.toolMeshBatch && m.toolMeshKey == key) return m.toolMeshBatch;
  if (!m.toolMeshBatch) m.toolMeshBatch = newMeshBatch();
  MeshBatchObject& mesh = *m.toolMeshBatch;
  // Cleared before the null test, so no tool gives an empty mesh and not the previous tool.
  clearMeshBatch(mesh);
  if (tool) buildToolMesh(mesh, *tool);
  if (outside)
    for (MeshVertex& v : mesh.vertices) {
      // Turns each colour red while keeping some of its brightness and its alpha. 45, 47, 52 has a
      // grey of 48 and becomes 169, 8, 8. White gives a red of 252, so the sum always fits its
      // byte.
      const std::uint32_t r = v.colour & 0xff, g = v.colour >> 8 & 0xff, b = v.colour >> 16 & 0xff;
      const std::uint32_t grey = (r + g + b) / 3;
      const std::uint32_t red = 150 + 4 * grey / 10;
      const std::uint32_t other = (r + g + b) / 18;
      v.colour = (v.colour & 0xff000000u) | red | other << 8 | other << 16;
    }
  mesh.dirty = 1;
  m.toolMeshKey = key;
  return m.toolMeshBatch;
}

// Advances the angle by the time since the last call and returns the rotation. A laser, a missing
// tool or the setting switched off leaves the angle where it was.
Mat4 toolSpin(AppState& app, const Tool* tool, bool spinning, double direction) {
  MachineSideState& m = app.machine;
  const double now = machineViewClock(app);
  if (spinning && app.settings.spinTools && tool && tool->kind != tkLaser) {
    // A long gap between frames counts as at most 0.1 s, so the tool does not leap.
    const double dt = std::clamp(now - m.spinTime, 0.0, 0.1);
    const double flutes = static_cast<double>(std::clamp<std::int64_t>(tool->numFlutes, 1, 6));
    // One and a half turns a second, but at most 0.3 of the angle between two flutes per frame;
    // larger steps could look like standing still or turning backwards. At 60 frames a second the
    // speed gives 0.157, well below the limit of 0.314 for six flutes.
    const double step =
        std::min(0.3 * 2 * std::numbers::pi / flutes, 1.5 * 2 * std::numbers::pi * dt);
    m.spinAngle = std::fmod(m.spinAngle + step * direction, 2 * std::numbers::pi);
  }
  // Stored even when the tool stands still, so the standing time is not added when it starts
  // again.
  m.spinTime = now;
  return rotationZMatrix(m.spinAngle);
}

// Has to equal the height at which buildToolMesh starts a laser head, or the beam would not meet
// the nozzle.
double laserBeamLength(const Tool& tool) { return tool.focalLength > 0 ? 0 : 25; }

MeshBatch plateMesh(AppState& app) {
  MachineSideState& m = app.machine;
  const ProbingState& probing = m.probing;
  const ProbeOptions options = currentProbeOptions(app);
  const MachineProfile profile = currentMachineProfile(app);
  const JobSetup setup = previewJobSetup(app);
  const Rect rect = stockRect(setup);
  // Lower bounds keep the plate visible when the profile holds zero or negative sizes.
  const double size = std::max(profile.probePlateSize, 5.0);
  const double drop = std::max(profile.probeLipDrop, 0.0);
  const double a = options.plateLipX, b = options.plateLipY;
  const double stockTop = stockTopZ(setup);
  // r0 is the face the plate rests on, the bed or the stock's top, and t0 is the plate's upper
  // face.
  const double r0 = probing.onBed ? stockBottomZ(setup) : stockTop;
  const double t0 = r0 + std::max(options.plateThickness, 0.5);
  std::string key = std::to_string(options.corner) + "|" + std::to_string(probing.routineRun) +
                    "|" + std::to_string(probing.plateLipUp) + "|" + formatFloat(a) + "|" +
                    formatFloat(b) + "|" + formatFloat(options.plateThickness) + "|" +
                    formatFloat(size) + "|" + formatFloat(drop) + "|" +
                    formatPoint({rect.minX, rect.minY}) + formatPoint({rect.maxX, rect.maxY}) +
                    "|" + formatFloat(stockTop) + "|" + std::to_string(probing.onBed);
  if (!probing.routineRun)
    key += "|" + formatFloat(probing.startPos[0]) + "|" + formatFloat(probing.startPos[1]);
  if (m.plateMeshBatch && m.plateMeshKey == key) return m.plateMeshBatch;
  if (!m.plateMeshBatch) m.plateMeshBatch = newMeshBatch();
  MeshBatchObject& mesh = *m.plateMeshBatch;
  clearMeshBatch(mesh);
  const double h = size / 2, x0 = probing.startPos[0], y0 = probing.startPos[1];
  // Sorts the corners for addBoxQuads, because the corner directions used below can make the first
  // value the larger one.
  auto box = [&](double ax, double ay, double az, double bx, double by, double bz) {
    addBoxQuads(mesh, std::min(ax, bx), std::min(ay, by), std::min(az, bz), std::max(ax, bx),
                std::max(ay, by), std::max(az, bz), kPlateColour);
  };
  // Lips upward: the plate is centred on the start position and the lips stand on it along its low
  // X and low Y edges. A lip width of 0 adds none.
  if (probing.plateLipUp) {
    box(x0 - h, y0 - h, r0, x0 + h, y0 + h, t0);
    if (a > 0) box(x0 - h, y0 - h, t0, x0 - h + a, y0 + h, t0 + drop);
    if (b > 0) box(x0 - h, y0 - h, t0, x0 + h, y0 - h + b, t0 + drop);
  } else if (probing.routineRun) {
    const CornerFrame f = plateCornerFrame(app);
    const double larger = std::max(a > 0 ? a : 0.0, b > 0 ? b : 0.0);
    // The part of the plate lying inside the corner is its size less the wider lip, and at least
    // 1. With size 50 and both lips 10, the corner at 0 and directions of +1, the plate runs from
    // -10 to 40.
    const double e = std::max(larger > 0 ? size - larger : size, 1.0);
    const double px0 = f.x - a * f.dirX, px1 = f.x + e * f.dirX;
    const double py0 = f.y - b * f.dirY, py1 = f.y + e * f.dirY;
    box(px0, py0, r0, px1, py1, t0);
    // Here the lips hang by drop below the resting face, outside the corner, where they bear
    // against the sides of the stock.
    if (a > 0) box(f.x - a * f.dirX, py0, r0 - drop, f.x, py1, r0);
    if (b > 0) box(px0, f.y - b * f.dirY, r0 - drop, px1, f.y, r0);
  } else {
    // Without a routine the plate is a plain square centred under the start position.
    box(x0 - h, y0 - h, r0, x0 + h, y0 + h, t0);
  }
  m.plateMeshKey = key;
  return m.plateMeshBatch;
}

}  // namespace torlen
