/*
 * Builds and sends the G-code that takes the tool round the job's cut bounds at travel height,
 * bending round avoid areas. The loop is planned once and kept in the job, and both the notice
 * shown to the user and the program read that one plan. The program goes from the current position
 * to the loop's first point, follows its edges and closes it, in rapids only. An empty program
 * means a refusal, and nothing is sent.
 */
#include <algorithm>
#include <cmath>

#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "tools/tool_shape.h"

namespace torlen {

namespace {

// The negated comparisons make a NaN bound count as empty too. A box of zero width, with minX
// equal to maxX, is not empty.
bool frameBoxEmpty(const Box3& b) { return !(b.minX <= b.maxX) || !(b.minY <= b.maxY); }

}  // namespace

// Climbs before the XY move and sinks after it, so the XY move runs at the higher of the two
// heights. currentZ carries over between calls: from Z 10, a high point at 25 and then a low one
// give Z25, XY, XY, Z10. The 1e-9 margin keeps equal heights from writing Z lines.
void addRapidTo(Vec2 point, bool high, FrameProgram& frame) {
  const double z = high ? frame.highZ : frame.lowZ;
  if (z > frame.currentZ + 1e-9) {
    frame.text += "\nG0 Z" + formatCompact(z, 3);
    frame.currentZ = z;
  }
  frame.text += "\nG0 X" + formatCompact(point.x, 3) + " Y" + formatCompact(point.y, 3);
  if (z < frame.currentZ - 1e-9) {
    frame.text += "\nG0 Z" + formatCompact(z, 3);
    frame.currentZ = z;
  }
}

// The high value is the largest safeZ among the toolpaths but not under low: with low 15 and safeZ
// values of 12 and 20 the pair is 15 and 20.
std::array<double, 2> frameHeights(AppState& app) {
  const double low = manualTravelHeight(app);
  double high = low;
  for (const ToolpathPtr& toolpath : app.machine.machineJob.toolpaths)
    if (toolpath) high = std::max(high, toolpath->safeZ);
  return {low, high};
}

const FramePlan& frameOutlineOf(AppState& app) {
  MachineJob& job = app.machine.machineJob;
  if (job.frameOutlineReady) return job.frameOutline;
  // Set before planning, so an empty result is kept as well. A change to the toolpaths, cutBounds
  // or avoidAreas shows in the outline only once this flag is cleared.
  job.frameOutlineReady = true;
  double r = 0;
  for (const ToolpathPtr& toolpath : job.toolpaths)
    if (toolpath && toolpath->tool) r = std::max(r, toolRadius(*toolpath->tool));
  if (frameBoxEmpty(job.cutBounds)) {
    job.frameOutline = {};
  } else {
    const Box3& b = job.cutBounds;
    job.frameOutline = planFrame(Rect{b.minX, b.minY, b.maxX, b.maxY}, job.avoidAreas, r);
  }
  return job.frameOutline;
}

std::string frameNotice(AppState& app) {
  if (frameBoxEmpty(app.machine.machineJob.cutBounds)) return {};
  const FramePlan& outline = frameOutlineOf(app);
  if (outline.covered)
    return "An avoid area covers the frame: Frame job cannot go round the job's bounds without "
           "crossing it.";
  std::vector<std::string> parts;
  if (outline.detours == 1)
    parts.push_back("goes around an avoid area instead of following the job's bounds");
  else if (outline.detours > 1)
    parts.push_back("goes around " + std::to_string(outline.detours) +
                    " avoid areas instead of following the job's bounds");
  const auto [low, high] = frameHeights(app);
  const bool passesOver = std::find(outline.overEdges.begin(), outline.overEdges.end(), true) !=
                          outline.overEdges.end();
  // The rise is mentioned only when it happens: some edge must pass over an area and the high
  // height must really exceed the low one.
  if (high > low + 1e-9 && passesOver)
    parts.push_back("rises to Z " + formatDisplayLength(app, high, 2) +
                    " over the avoid areas it may pass over");
  if (parts.empty()) return {};
  std::string text = "Frame job ";
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", and " : "") + parts[i];
  return text + ".";
}

std::string frameProgram(AppState& app) {
  const FramePlan& outline = frameOutlineOf(app);
  // Leaving on an empty path also guarantees that path.front() below has a point to return.
  if (outline.covered || outline.path.empty()) {
    showStatus(app, "Frame job: an avoid area covers it");
    return {};
  }
  const auto [low, high] = frameHeights(app);
  if (!std::isfinite(low) || !std::isfinite(high)) {
    showStatus(app, "Not moved: the position is not a number");
    return {};
  }
  // The tool counts as being at low from the start, which the opening G0 Z line of the text makes
  // true.
  FrameProgram frame{low, high, low, {}};
  const ControllerState& c = app.machine.controller;
  if (softLimitsActive(app)) {
    // The two opposite corners hold the least and greatest X and Y of the loop, so they stand for
    // all its points. Adding wco turns work into machine coordinates.
    Vec2 lo = outline.path.front(), hi = lo;
    for (const Vec2& p : outline.path) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    for (const Vec2& corner : {lo, hi})
      if (checkTravel(app, "Frame job",
                      {corner.x + c.wco[0], corner.y + c.wco[1], high + c.wco[2]}))
        return {};
  }
  frame.text = "G90 G21\nG0 Z" + formatCompact(low, 3);
  const Vec2 first = outline.path.front();
  std::vector<Vec2> route;
  // With a known position and a route to the start, each leg rises only if it passes over an area.
  // Otherwise the tool goes straight to the first point at the high height.
  if (c.status.hasWorkPos &&
      routeToFrameStart(outline, {c.status.workPos[0], c.status.workPos[1]}, route)) {
    Vec2 from = {c.status.workPos[0], c.status.workPos[1]};
    route.push_back(first);
    for (const Vec2& to : route) {
      addRapidTo(to, frameEdgePassesOver(outline, from, to), frame);
      from = to;
    }
  } else {
    addRapidTo(first, true, frame);
  }
  const std::size_t n = outline.path.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Edge i runs from point i to the next, and the modulo closes the loop: with 4 points, edge 3
    // returns to point 0. An edge without an entry in overEdges is run low.
    const bool over = i < outline.overEdges.size() && outline.overEdges[i];
    addRapidTo(outline.path[(i + 1) % n], over, frame);
  }
  return frame.text;
}

void frameJob(AppState& app) {
  const MachineJob& job = app.machine.machineJob;
  if (!isConnected(app) || frameBoxEmpty(job.bounds) || frameBoxEmpty(job.cutBounds)) return;
  if (!machineMayRun(app, maGcode)) return;
  const std::string text = frameProgram(app);
  if (text.empty()) return;
  sendGcode(app, text);
  if (!frameNotice(app).empty()) showStatus(app, "Frame job: going around avoid areas");
}

}  // namespace torlen
