/*
 * Works out what a touch-plate probe is to do and where the plate lies, from the preferences, the
 * machine profile, the open document and the probing state. currentProbeOptions is the base:
 * plateCornerFrame takes its corner from it, and demoPlateSurfaces builds on both to give the
 * simulated controller something to touch. probeRoutineLines turns the options into the code to
 * send. Nothing is cached, so a changed setting or the switch to the second corner shows at the
 * next call.
 */
#include <cmath>

#include "commands/files/files.h"
#include "document/stock.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/machinejob/program_lines.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/probing/probing.h"
#include "post/probe_routine.h"

namespace torlen {

namespace {

// The test is written so that NaN falls back too, since a comparison with NaN is false.
double probeValueOr(double value, double fallback) { return value > 0 ? value : fallback; }

}  // namespace

ProbeOptions currentProbeOptions(AppState& app) {
  const MachineProfile profile = currentMachineProfile(app);
  const Settings& settings = app.settings;
  ProbeOptions o;
  o.probeX = settings.probeX;
  o.probeY = settings.probeY;
  o.probeZ = settings.probeZ;
  const StockOrigin origin = app.doc ? app.doc->job.origin : soBottomLeft;
  o.corner = probeCornerOfOrigin(origin);
  o.plateLipX = probeValueOr(profile.probeLipX, 0);
  o.plateLipY = probeValueOr(profile.probeLipY, 0);
  o.plateThickness = probeValueOr(profile.probeThickness, 0);
  o.probeFeed = profile.probeFeed > 1 ? profile.probeFeed : 1;
  o.probeDistance = profile.probeDistance > 0.1 ? profile.probeDistance : 0.1;
  o.zOnBed = app.doc && app.doc->job.zZero == zzMachineBed;
  o.centreMode = cmNone;
  if (origin == soCenter && (o.probeX || o.probeY))
    o.centreMode = settings.probeCentreMark ? cmMark : cmTwoCorners;
  o = adjustProbeOptions(o);
  // Comes after adjustProbeOptions so that the second corner overrides whatever corner and Z it
  // settled on.
  if (app.machine.probing.secondCorner) {
    o.probeZ = false;
    o.corner = pcBackRight;
  }
  return o;
}

CornerFrame plateCornerFrame(AppState& app) {
  const std::uint8_t corner = currentProbeOptions(app).corner;
  const Rect r = app.doc ? stockRect(app.doc->job) : Rect{0, 0, 0, 0};
  CornerFrame f;
  f.corner = corner;
  const bool right = cornerIsRight(corner), back = cornerIsBack(corner);
  f.x = right ? r.maxX : r.minX;
  f.y = back ? r.maxY : r.minY;
  // With a stock from 0 to 200 in X, a right corner gives x 200 and dirX -1, so x + 10 * dirX is
  // 190, inside the stock.
  f.dirX = right ? -1 : 1;
  f.dirY = back ? -1 : 1;
  return f;
}

double probeToolDiameter(AppState& app) {
  if (app.machine.probing.probeToolDia > 0) return app.machine.probing.probeToolDia;
  if (!app.doc) return 6;
  for (const ToolpathPtr& toolpath : app.doc->toolpaths)
    if (toolpath && toolpath->id == app.command.selectedToolpathId && toolpath->tool)
      return toolpath->tool->diameter;
  for (const ToolpathPtr& toolpath : app.doc->toolpaths)
    if (toolpath && toolpath->tool) return toolpath->tool->diameter;
  return 6;
}

std::string probeAxesText(const ProbeOptions& options) {
  std::string text;
  if (options.probeX) text += 'X';
  if (options.probeY) text += 'Y';
  if (options.probeZ) text += 'Z';
  return text;
}

std::vector<std::string> probeRoutineLines(AppState& app, const ProbeOptions& options,
                                           const OutputJob& job) {
  std::vector<std::string> lines;
  for (const std::string& line : probeRoutine(options, probeToolDiameter(app), job, false)) {
    const std::string code = lineCode(line);
    if (code.empty()) continue;
    if (isProgramPause(code)) break;
    lines.push_back(code);
  }
  return lines;
}

std::vector<SimProbeSurface> demoPlateSurfaces(AppState& app) {
  const ProbingState& p = app.machine.probing;
  const MachineProfile profile = currentMachineProfile(app);
  const JobSetup job = app.doc ? app.doc->job : JobSetup{};
  const ProbeOptions o = currentProbeOptions(app);
  // The same floor as plateThicknessOf in probing.cpp, so the heights worked out there meet this
  // plate.
  const double thickness = o.plateThickness >= 0.5 ? o.plateThickness : 0.5;
  const double top = stockTopZ(job) + thickness + p.drawOffset[2];
  const double side = profile.probePlateSize > 5 ? profile.probePlateSize : 5;
  const double drop = probeValueOr(profile.probeLipDrop, 0);
  std::vector<SimProbeSurface> surfaces;
  // Z alone has no corner to hang on: the plate is a flat square centred under the start position.
  if (!p.routineRun) {
    const double plane = p.onBed ? stockBottomZ(job) + thickness + p.drawOffset[2] : top;
    const double cx = p.startPos[0] + p.drawOffset[0], cy = p.startPos[1] + p.drawOffset[1];
    surfaces.push_back({2, -1, plane, cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2});
    return surfaces;
  }
  const CornerFrame f = plateCornerFrame(app);
  const double a = o.plateLipX, b = o.plateLipY;
  // With a 50 mm plate and 10 mm lips, e is 40: the plate runs from -10 to 40 at a front left
  // corner at 0, and from 210 to 160 at a right one at 200.
  const double e = std::max(1.0, side - std::max(a, b));
  const double ox = p.drawOffset[0], oy = p.drawOffset[1];
  const double x0 = f.x - a * f.dirX + ox, x1 = f.x + e * f.dirX + ox;
  const double y0 = f.y - b * f.dirY + oy, y1 = f.y + e * f.dirY + oy;
  const double loX = std::min(x0, x1), hiX = std::max(x0, x1);
  const double loY = std::min(y0, y1), hiY = std::max(y0, y1);
  surfaces.push_back({2, -1, top, loX, loY, hiX, hiY});
  const double zLow = stockTopZ(job) - drop + p.drawOffset[2];
  // A lip is met from outside, so its face lies at the outer edge, from the drop below the stock's
  // top up to the plate's top.
  if (a > 0) surfaces.push_back({0, static_cast<std::int64_t>(f.dirX), x0, loY, zLow, hiY, top});
  if (b > 0) surfaces.push_back({1, static_cast<std::int64_t>(f.dirY), y0, loX, zLow, hiX, top});
  return surfaces;
}

}  // namespace torlen
