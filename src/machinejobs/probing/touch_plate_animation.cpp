/*
 * Runs the G-code that probeRoutine writes against an illustrative stock and plate, and records
 * each resulting tool move as a frame. buildProbeAnimation sets up the scene, chooses where plate
 * and tool start, and passes the lines to runRoutine, twice when two corners are probed. One
 * PlateSim goes through every step, and its tool position and plate place carry over, so each step
 * starts where the last one ended. The start must therefore be set before any line runs. Z on the
 * bed after X or Y comes from fixed moves added at the end.
 */
#include "machinejobs/probing/touch_plate_animation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "post/probe_routine.h"

namespace torlen {

namespace {

// runRoutine looks for these two texts inside an M0 line to learn where the plate goes. They must
// match the routine's wording to the letter, or the pause passes without a move.
constexpr std::string_view kBedPlateMessage =
    "Lay the plate flat on the bed beside the stock, its clip still on, and jog the tool over "
    "it, a few mm above";
constexpr std::string_view kStockPlateMessage =
    "Raise the tool, lay the plate flat on the stock under it, its clip on, and jog down to a "
    "few mm above it";

// The interpreter's working state, one for a whole build.
struct PlateSim {
  // Only the routine's own coordinates are mirrored; tool and the frames stay in the work frame.
  bool mirror = false;  // positions are measured from the back right corner
  double width = 0, depth = 0;
  ProbePoint tool{};
  PlatePlace place = PlatePlace::ppNone;
  // Waits for the next recorded frame, which takes it over and clears it.
  bool plateMoved = false;
  TouchPlateSettings settings;
  ProbeAnimation animation;
  double plateX = 0, plateY = 0;  // the plate's centre when it lies flat on the stock
  double bedTop = 0;
  double radius = 0;
  bool probesXY = false, zOnBed = false, cornerLayout = false;
};

// Its own inverse, so one function converts both ways between the work frame and the routine's.
// With a width of 160, X 150 becomes 10, and 10 becomes 150 again. Z is left alone.
ProbePoint mirroredPoint(const PlateSim& sim, ProbePoint p) {
  if (sim.mirror) {
    p[0] = sim.width - p[0];
    p[1] = sim.depth - p[1];
  }
  return p;
}

// Sets the tool to the end of the move, which makes every later frame begin where this one stops.
void addFrame(PlateSim& sim, ProbePoint to, bool probe, std::int64_t axis, bool hand) {
  ProbeFrame frame;
  frame.from = sim.tool;
  frame.to = to;
  frame.probe = probe;
  frame.axis = axis;
  frame.hand = hand;
  frame.plateMoved = sim.plateMoved;
  frame.place = sim.place;
  sim.animation.frames.push_back(frame);
  sim.plateMoved = false;
  sim.tool = to;
}

// A plain or hand move, skipped when it would not move the tool.
void moveTool(PlateSim& sim, ProbePoint to, bool hand) {
  // A skipped move leaves plateMoved set, so the news of a moved plate goes to the next real
  // frame.
  if (to != sim.tool) addFrame(sim, to, false, 0, hand);
}

bool withinSquare(double x, double y, double cx, double cy, double half) {
  return std::abs(x - cx) <= half && std::abs(y - cy) <= half;
}

// The height at which a tool coming down at (x, y) meets the plate, the stock or the bed.
double contactHeight(const PlateSim& sim, double x, double y) {
  const TouchPlateSettings& s = sim.settings;
  const double r = sim.radius;
  const auto onCornerPlate = [&](double px, double py) {
    // The hooked plate reaches from -lip to size - lip, widened by the tool radius because the
    // tool's edge can touch before its centre is over the plate. Size 50, lip 10 and radius 3 give
    // -13 to 43.
    const double lo = -s.lip - r, hi = s.size - s.lip + r;
    return lo <= px && px <= hi && lo <= py && py <= hi;
  };
  switch (sim.place) {
    case PlatePlace::ppFrontLeft:
      if (onCornerPlate(x, y)) return s.thick;
      break;
    case PlatePlace::ppBackRight:
      // Measuring from the back right corner lets the same test serve the plate hooked there.
      if (onCornerPlate(sim.width - x, sim.depth - y)) return s.thick;
      break;
    case PlatePlace::ppOnStock:
      if (withinSquare(x, y, sim.plateX, sim.plateY, s.size / 2 + r)) return s.thick;
      break;
    case PlatePlace::ppOnBed:
      if (withinSquare(x, y, sim.animation.bedPlate[0], sim.animation.bedPlate[1],
                       s.size / 2 + r)) {
        return sim.bedTop;
      }
      break;
    default:
      break;
  }
  // With neither X, Y nor the bed involved, the stock counts as endless and its top is at 0.
  if (!sim.probesXY && !sim.zOnBed) return 0;
  // Outside the corner layouts only the front and left edges bound the stock; it has no right or
  // back end.
  bool onStock = x >= -r && y >= -r;
  if (sim.cornerLayout) onStock = onStock && x <= sim.width + r && y <= sim.depth + r;
  return onStock ? 0 : -s.stockThick;
}

void movePlateToBed(PlateSim& sim) {
  sim.place = PlatePlace::ppOnBed;
  sim.plateMoved = true;
  // Up, across, then down: the crossing is made at least 5 mm above the height of a plate on the
  // stock. A tool that is already higher stays at its height.
  const double h = std::max(sim.tool[2], sim.settings.thick + 5);
  const auto& bed = sim.animation.bedPlate;
  moveTool(sim, {sim.tool[0], sim.tool[1], h}, true);
  moveTool(sim, {bed[0], bed[1], h}, true);
  moveTool(sim, {bed[0], bed[1], sim.bedTop + 5}, true);
}

// Z with the plate flat on the bed, after the X and Y routine: the plate to the bed, one probe
// onto it and the climb back over the stock.
void probeZOnBedAfterCorner(PlateSim& sim) {
  const TouchPlateSettings& s = sim.settings;
  movePlateToBed(sim);
  addFrame(sim, {sim.animation.bedPlate[0], sim.animation.bedPlate[1], sim.bedTop}, true, 2, false);
  // 5 mm above the higher of plate and stock, both standing on the bed, then converted to heights
  // from the stock top. Plate 10 and stock 18 give Z 5; plate 20 and stock 18 give Z 7.
  moveTool(sim, {sim.tool[0], sim.tool[1], std::max(s.thick, s.stockThick) + 5 - s.stockThick},
           false);
}

// Two or more axes start 5 mm above the plate's outer corner. X or Y alone starts 20 mm outside
// the lip, halfway along the plate and 3 mm below its top, ready to move sideways: with lip 10 and
// size 50, X alone starts at -30, 15.
ProbePoint startPosition(const ProbeOptions& o, const TouchPlateSettings& s, double bedTop) {
  const bool x = o.probeX, y = o.probeY, z = o.probeZ;
  if ((x && z) || (x && y) || (y && z)) return {-s.lip, -s.lip, s.thick + 5};
  if (x) return {-20 - s.lip, s.size / 2 - s.lip, s.thick - 3};
  if (y) return {s.size / 2 - s.lip, -20 - s.lip, s.thick - 3};
  if (z && !s.zeroTop) return {-15 - s.size / 2, s.size / 2, bedTop + 5};
  return {0, 0, s.thick + 5};
}

bool isAnimationBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

double readAxisNumber(std::string_view word) {
  const std::string_view digits = word.substr(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The number must fill the whole word after its letter, so a bare "X" or trailing characters
  // raise the error instead of being read as 0 or cut short.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw ValueError("touch-plate animation: cannot read the number of \"" + std::string(word) +
                     "\"");
  }
  return value;
}

// Runs the routine's lines; positions, modes and offsets are the routine's own.
void runRoutine(PlateSim& sim, const std::vector<std::string>& lines) {
  // Each run starts in absolute mode with no offset, so the second corner inherits nothing from
  // the first.
  bool relative = false;
  ProbePoint offset{};
  for (const std::string& text : lines) {
    // Commands are read up to the first bracket, while the searches for messages below use the
    // full text, comment included.
    std::string_view code = std::string_view(text).substr(0, text.find('('));
    while (!code.empty() && isAnimationBlank(code.front())) code.remove_prefix(1);
    while (!code.empty() && isAnimationBlank(code.back())) code.remove_suffix(1);
    if (code.empty()) continue;

    std::vector<std::string_view> words;
    while (!code.empty()) {
      std::size_t end = 0;
      while (end < code.size() && !isAnimationBlank(code[end])) ++end;
      words.push_back(code.substr(0, end));
      code.remove_prefix(end);
      while (!code.empty() && isAnimationBlank(code.front())) code.remove_prefix(1);
    }
    // The first word alone selects the action; later words count only when they begin with X, Y or
    // Z.
    const std::string_view command = words.front();
    std::vector<std::pair<std::int64_t, double>> axes;
    for (const std::string_view word : words) {
      if (word.front() == 'X' || word.front() == 'Y' || word.front() == 'Z') {
        axes.emplace_back(word.front() - 'X', readAxisNumber(word));
      }
    }
    const ProbePoint current = mirroredPoint(sim, sim.tool);

    if (command == "G90") {
      relative = false;
    } else if (command == "G91") {
      relative = true;
    } else if (command == "G10") {
      // Chooses the offset that makes the present position read as the given value. At 7, setting
      // 5 gives an offset of 2, and a later absolute move to 5 ends at 7 again.
      for (const auto& [axis, value] : axes) offset[axis] = current[axis] - value;
    } else if (command == "G38.2") {
      // One frame per axis, each from where the previous one stopped. The distance in the word is
      // not used, since the contact decides where the move ends.
      for (const auto& [axis, value] : axes) {
        ProbePoint target = mirroredPoint(sim, sim.tool);
        if (axis == 2) {
          // Takes the unmirrored tool position, because contactHeight does its own conversion for
          // the back right plate.
          target[2] = contactHeight(sim, sim.tool[0], sim.tool[1]);
        } else {
          // The tool's centre stops one radius short of the face: lip 10 and radius 3 give -13.
          target[axis] = -sim.settings.lip - sim.radius;  // touching the lip's outer face
        }
        addFrame(sim, mirroredPoint(sim, target), true, axis, false);
        if (text.find("not zeroed") != std::string::npos) {
          sim.animation.frames.back().notZeroed = true;
        }
      }
    } else if (command == "G0") {
      // Axes the line does not name keep their present position.
      ProbePoint target = current;
      for (const auto& [axis, value] : axes) {
        target[axis] = relative ? current[axis] + value : value + offset[axis];
      }
      moveTool(sim, mirroredPoint(sim, target), false);
    } else if (command == "M0") {
      if (text.find(kBedPlateMessage) != std::string::npos) {
        movePlateToBed(sim);
      } else if (text.find(kStockPlateMessage) != std::string::npos) {
        // The lift is recorded before the place changes, so it still shows the plate where it was.
        // The next frame is the first with the plate on the stock, centred under the tool.
        moveTool(sim, {sim.tool[0], sim.tool[1], sim.settings.thick + 5}, true);
        sim.place = PlatePlace::ppOnStock;
        sim.plateMoved = true;
        sim.plateX = sim.tool[0];
        sim.plateY = sim.tool[1];
      }
    }
  }
}

}  // namespace

bool probesZOnBed(const ProbeOptions& options, const TouchPlateSettings& settings) {
  return options.probeZ && !settings.zeroTop;
}

ProbeAnimation buildProbeAnimation(const ProbeOptions& options,
                                   const TouchPlateSettings& settings) {
  PlateSim sim;
  sim.settings = settings;
  sim.radius = settings.toolDia / 2;
  sim.zOnBed = probesZOnBed(options, settings);
  // Without a Z probe the setting is ignored and the job counts as zeroed on the stock top.
  const bool zeroTop = options.probeZ ? settings.zeroTop : true;

  ProbeAnimation& a = sim.animation;
  // Leaves room for a plate on both opposite corners: size 50 gives 160 by 120, and the bed
  // plate's near edge lies 15 mm left of the stock.
  a.stockSize = {2 * settings.size + 60, settings.size + 70};
  a.bedPlate = {-15 - settings.size / 2, settings.size / 2};
  sim.width = a.stockSize[0];
  sim.depth = a.stockSize[1];
  sim.bedTop = settings.thick - settings.stockThick;

  sim.probesXY = options.probeX || options.probeY;
  if (sim.probesXY && (options.centreMode == cmTwoCorners || options.centreMode == cmMark)) {
    sim.cornerLayout = a.cornerLayout = true;
    a.centre = {a.stockSize[0] / 2, a.stockSize[1] / 2};
    a.bedPlate = {-15 - settings.size / 2, (settings.size + 70) / 2};
  }
  sim.tool = {0, 0, 0};

  ProbeOptions post = options;
  post.plateLipX = post.plateLipY = settings.lip;
  post.plateThickness = settings.thick;
  // The routine is written for the front left corner in every case; the back right one is reached
  // by mirroring its coordinates.
  post.corner = pcFrontLeft;
  post.zOnBed = sim.zOnBed;
  // As the machine runs it: with Z on the bed, X and Y are probed without Z, and Z on the bed
  // follows as a step of its own.
  post = adjustProbeOptions(post);
  OutputJob job;
  job.width = a.stockSize[0];
  job.height = a.stockSize[1];
  job.thickness = settings.stockThick;
  job.zZeroTop = zeroTop;
  job.originX = job.originY = 0;

  // Stores the start twice: the animation keeps it, while the simulation's copy changes as lines
  // run.
  const auto begin = [&](PlatePlace place, ProbePoint start) {
    sim.place = place;
    sim.tool = start;
    a.startPlace = place;
    a.toolStart = start;
  };

  if (sim.probesXY && options.centreMode == cmTwoCorners) {
    begin(PlatePlace::ppFrontLeft, startPosition(post, settings, sim.bedTop));
    runRoutine(sim, probeRoutine(post, settings.toolDia, job, false));

    sim.mirror = true;
    sim.place = PlatePlace::ppBackRight;
    sim.plateMoved = true;
    ProbeOptions withoutZ = post;
    // The second corner is probed for X and Y only.
    withoutZ.probeZ = false;
    const ProbePoint start = startPosition(withoutZ, settings, sim.bedTop);
    const ProbePoint p = {sim.width - start[0], sim.depth - start[1], start[2]};
    // Rises before crossing to the other corner and comes down only there, at no less than 5 mm
    // above the plate's top on the way.
    const double h = std::max(settings.thick + 5, sim.tool[2]);
    moveTool(sim, {sim.tool[0], sim.tool[1], h}, false);
    moveTool(sim, {p[0], p[1], h}, false);
    moveTool(sim, p, false);
    runRoutine(sim, probeRoutine(withoutZ, settings.toolDia, job, false));
    sim.mirror = false;

    if (sim.zOnBed) probeZOnBedAfterCorner(sim);
  } else if (sim.probesXY && options.centreMode == cmMark) {
    // Starts 2 mm over the centre mark with no plate in place; a pause in the routine brings it
    // in.
    begin(PlatePlace::ppNone, {a.centre[0], a.centre[1], 2});
    job.originX = a.stockSize[0] / 2;
    job.originY = a.stockSize[1] / 2;
    runRoutine(sim, probeRoutine(post, settings.toolDia, job, false));
    if (sim.zOnBed) probeZOnBedAfterCorner(sim);
  } else {
    // Also reached with a centre mode chosen but neither X nor Y ticked, so the mode is cleared
    // before the routine is written.
    post.centreMode = cmNone;
    const PlatePlace place = sim.probesXY ? PlatePlace::ppFrontLeft
                             : sim.zOnBed ? PlatePlace::ppOnBed
                                          : PlatePlace::ppOnStock;
    const ProbePoint start = startPosition(post, settings, sim.bedTop);
    begin(place, start);
    sim.plateX = start[0];
    sim.plateY = start[1];
    // The job is not held to the drawn stock here, in keeping with contactHeight, which gives it
    // no far edges in this layout.
    job.width = job.height = 1000;
    runRoutine(sim, probeRoutine(post, settings.toolDia, job, false));
    // Z alone on the bed is already probed by the routine itself, so the extra step is only for X
    // or Y with it.
    if (sim.probesXY && sim.zOnBed) probeZOnBedAfterCorner(sim);
  }
  return sim.animation;
}

}  // namespace torlen
