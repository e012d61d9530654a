/*
 * Turns motion, jog and probe lines into blocks and runs them one at a time as timed segments with
 * a trapezoid speed profile. queueSimMotion parses a line and appends its block, or one block for
 * each piece of an arc; startSimBlock later makes a block the current segment, simMoveFraction
 * tells how far it has come, and finishSimMove settles the position. The controller keeps two
 * positions apart: plannerEnd, where the last parsed line ends, and workPos, where the tool is.
 * Speed passes between segments through nextEntrySpeed, so a segment is finished before the next
 * one starts.
 */
#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "machine/number_text.h"
#include "machine/simcontroller/simcontroller.h"
#include "machine/simcontroller/simcontroller_steps.h"

namespace torlen {
namespace {

// Lengths and speeds smaller than this count as zero, which keeps them out of divisions.
constexpr double kTiny = 1e-9;
// The fallback when an axis setting is missing or a direction has no length.
constexpr double kDefaultAccel = 500;  // mm/s^2
// Marks a limit that does not bind; it loses against a real limit when the minimum is taken.
constexpr double kNoLimit = 1e9;
constexpr double kMinSpeed = 1.0 / 60.0;  // 1 mm/min in mm/s

double norm(const SimPoint& d) { return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]); }

SimPoint minus(const SimPoint& a, const SimPoint& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// A speed that is not a finite number >= 0 is 0, so that no NaN reaches the
// profile and the end-of-segment test.
double soundSpeed(double v) { return std::isfinite(v) && v >= 0 ? v : 0.0; }

// Feed times factor in mm/s; 1 mm/min when the product is 1 or less or NaN.
double speedOf(double feed, double factor) {
  double product = feed * factor;
  return product > 1 ? product / 60.0 : kMinSpeed;
}

// Overrides are percentages, so 50 gives 0.5 and halves the programmed speed. A jog ignores them.
double factorOf(const SimulatedController& c, bool jog, bool rapid) {
  if (jog) return 1;
  return (rapid ? c.overrideRapid : c.overrideFeed) / 100.0;
}

// Where a probe block from `start` toward `end` (work coordinates) stops, and
// whether it touched.
struct ProbeEnd {
  SimPoint end;
  bool contact;
};

// Searches for the earliest contact as a fraction of the whole move, then scales all three axes by
// it, so the stop lies on the programmed line.
ProbeEnd probeMove(const SimulatedController& c, const SimPoint& start, const SimPoint& end) {
  const SimPoint d = minus(end, start);
  const double length = norm(d);
  // Without surfaces the touch comes after probeTravel: a 20 mm move with a probeTravel of 5 stops
  // at a quarter of its length and counts as contact. A move no longer than probeTravel ends
  // untouched.
  if (c.probeSurfaces.empty() || length <= kTiny) {
    if (length > c.probeTravel) {
      const double f = c.probeTravel / length;
      return {{start[0] + d[0] * f, start[1] + d[1] * f, start[2] + d[2] * f}, true};
    }
    return {end, false};
  }
  // The axis with the largest travel decides which surfaces can be met; on a tie the lower axis
  // wins.
  int axis = std::fabs(d[1]) > std::fabs(d[0]) ? 1 : 0;
  if (std::fabs(d[2]) > std::fabs(d[axis])) axis = 2;
  const double delta = d[axis];
  const std::int64_t direction = delta > 0 ? 1 : -1;
  // Surfaces are compared in machine coordinates, while the move is given in work coordinates.
  const double from = start[axis] + c.workOffset[axis];
  const double to = end[axis] + c.workOffset[axis];
  SimPoint machineStart;
  for (int i = 0; i < 3; ++i) machineStart[i] = start[i] + c.workOffset[i];
  // The other axes in X, Y, Z order.
  const int other1 = axis == 0 ? 1 : 0;
  const int other2 = axis == 2 ? 1 : 2;
  const double r = c.probeRadius;
  // A real contact has a fraction from 0 to 1, so 2 means that nothing was met.
  double best = 2;
  for (const SimProbeSurface& s : c.probeSurfaces) {
    if (s.axis != axis || s.direction != direction) continue;
    // On X and Y the centre stops one radius before the plane: plane 10 and radius 1 give 9 when
    // moving up the axis and 11 when moving down. On Z the plane itself is the contact position.
    const double contact = axis == 2 ? s.plane : s.plane - r * static_cast<double>(direction);
    if (contact < std::min(from, to) || contact > std::max(from, to)) continue;
    const double a = machineStart[other1];
    const double b = machineStart[other2];
    // The sideways position is the one at the start of the move, also when the move is slanted.
    // Only for Z is the area widened by the radius.
    const bool inside = axis == 2
                            ? a >= s.lo1 - r && a <= s.hi1 + r && b >= s.lo2 - r && b <= s.hi2 + r
                            : a >= s.lo1 && a <= s.hi1 && b >= s.lo2 && b <= s.hi2;
    if (!inside) continue;
    // From 0 to -10 with contact at -4 this is -4 / -10 = 0.4. Taking the minimum makes the order
    // of the surfaces irrelevant.
    best = std::min(best, (contact - from) / delta);
  }
  if (best > 1) return {end, false};
  return {{start[0] + d[0] * best, start[1] + d[1] * best, start[2] + d[2] * best}, true};
}

// Where a probe move that touched at `contact` comes to rest.
SimPoint probeRunOn(const SimulatedController& c, const SimBlock& block, const SimPoint& start,
                    const SimPoint& contact) {
  const SimPoint d = minus(contact, start);
  const double length = norm(d);
  // Without a usable length there is no direction to run on in.
  if (!(length > kTiny)) return contact;
  double run = std::max(c.probeOvershoot, 0.0);
  if (c.probeBraking) {
    const double a = simAccelAlong(c, d);
    // The speed at contact is at most what can be reached from rest over the distance travelled,
    // so a short probe move runs on less.
    const double v =
        std::min(speedOf(block.feed, factorOf(c, false, false)), std::sqrt(2 * a * length));
    // The path during the latency plus the braking path. A feed of 600 at 100 % is 10 mm/s; with a
    // latency of 0.01 s and 500 mm/s^2 that is 0.1 + 0.1 = 0.2 mm.
    run += v * std::max(c.probeLatency, 0.0) + v * v / (2 * a);
  }
  if (!(run > 0) || !std::isfinite(run)) return contact;
  return {contact[0] + d[0] / length * run, contact[1] + d[1] / length * run,
          contact[2] + d[2] / length * run};
}

}  // namespace

// Works on copies of the distance and motion modes and stores them at the end, because a jog must
// leave both, and the modal feed, as they were.
SimBlock parseSimBlock(SimulatedController& c, std::string_view line) {
  SimBlock block;
  block.jog = line.starts_with("$J=");
  std::string_view body = block.jog ? line.substr(3) : line;
  block.probe = isProbeLine(body);
  bool relative = c.relative;
  int motionMode = c.motionMode;
  // An axis the line does not name keeps its planned position.
  block.target = c.plannerEnd;
  bool hasFeed = false;
  double lineFeed = 0;
  const std::vector<SimWord> words = simWords(body);
  bool machineCoordinates = false;
  // G53 holds for the whole line wherever it stands, so it is looked for before any axis word is
  // converted.
  for (const SimWord& w : words) {
    if (simWordIs(w, 'G', 53)) machineCoordinates = true;
  }
  for (const SimWord& w : words) {
    switch (w.letter) {
      case 'F':
        hasFeed = true;
        lineFeed = w.value;
        if (!block.jog) c.feedRate = w.value;
        break;
      case 'G':
        if (simWordIs(w, 'G', 90)) {
          relative = false;
        } else if (simWordIs(w, 'G', 91)) {
          relative = true;
        } else if (isMotionWord(w)) {
          motionMode = static_cast<int>(w.value);
        }
        break;
      case 'S':
        c.spindleSpeed = w.value;
        break;
      case 'X':
      case 'Y':
      case 'Z': {
        const int axis = w.letter - 'X';
        // G53: machine coordinates for this line, absolute in G90 and G91.
        if (machineCoordinates) {
          // With a work offset of 100, G53 X30 becomes -70 in work coordinates.
          block.target[axis] = w.value - c.workOffset[axis];
        } else {
          // plannerEnd stays unchanged until the whole line is read. Relative moves thus start
          // from the end of the previously parsed line and not from the tool's present position:
          // after X10, a relative X5 gives 15.
          block.target[axis] = relative ? w.value + c.plannerEnd[axis] : w.value;
        }
        break;
      }
      default:
        break;
    }
  }
  if (!block.jog) {
    c.relative = relative;
    // A probe line does not replace the motion mode that later lines without a G word rely on.
    if (!block.probe) c.motionMode = motionMode;
  }
  // A feed in the line wins. Probe and G1 to G3 moves fall back to the modal feed, at least 1; G0
  // and a jog without F take the rapid rate.
  if (hasFeed) {
    block.feed = lineFeed;
  } else if (block.probe || (!block.jog && motionMode >= 1 && motionMode <= 3)) {
    block.feed = c.feedRate > 1 ? c.feedRate : 1;
  } else {
    block.feed = c.rapidRate;
  }
  block.rapid = !block.jog && !block.probe && motionMode == 0;
  c.plannerEnd = block.target;
  block.source = std::string(line);
  return block;
}

void queueSimMotion(SimulatedController& c, std::string_view line) {
  // Must be read before parseSimBlock, which moves plannerEnd to the end of the line.
  const SimPoint start = c.plannerEnd;
  SimBlock block = parseSimBlock(c, line);
  // The mode tested here already includes the line's own G word. A jog is tested separately
  // because an earlier G2 or G3 may still be the stored mode.
  if (block.jog || block.probe || (c.motionMode != 2 && c.motionMode != 3)) {
    c.queue.push_back(std::move(block));
    return;
  }
  for (const SimPoint& p : simArcPoints(c, line, start, block.target, c.motionMode == 2)) {
    SimBlock segment;
    segment.source = block.source;
    segment.target = p;
    segment.feed = block.feed;
    c.queue.push_back(std::move(segment));
  }
}

std::vector<SimPoint> simArcPoints(const SimulatedController& c, std::string_view line,
                                   const SimPoint& start, const SimPoint& end, bool clockwise) {
  double i = 0, j = 0, r = 0;
  bool hasRadius = false;
  for (const SimWord& w : simWords(line)) {
    if (w.letter == 'I') i = w.value;
    if (w.letter == 'J') j = w.value;
    if (w.letter == 'R') {
      r = w.value;
      hasRadius = true;
    }
  }
  const double dx = end[0] - start[0];
  const double dy = end[1] - start[1];
  if (hasRadius) {
    // A radius too small to span the chord would make this negative; at 0 the centre falls on the
    // middle of the chord.
    double h = std::max(4 * r * r - dx * dx - dy * dy, 0.0);
    h = -std::sqrt(h) / std::max(std::hypot(dx, dy), 1e-9);
    if (!clockwise) h = -h;
    // A negative R picks the centre on the other side of the chord, which gives the longer arc.
    if (r < 0) h = -h;
    i = (dx - h * dy) / 2;
    j = (dy + h * dx) / 2;
  }
  const double cx = start[0] + i;
  const double cy = start[1] + j;
  const double radius = std::hypot(i, j);
  // Also covers an R arc whose start and end coincide in XY, where i and j come out as 0.
  if (!(radius >= 1e-6)) return {end};
  const double rx = -i, ry = -j;
  const double tx = end[0] - cx, ty = end[1] - cy;
  // atan2 gives the signed angle from the start radius to the end radius within half a turn. The
  // next two lines move it to the side the direction asks for: counterclockwise, -90 degrees
  // becomes 270. An angle of about 0 becomes a full circle.
  double angle = std::atan2(rx * ty - ry * tx, rx * tx + ry * ty);
  if (clockwise && angle >= -1e-7) angle -= 2 * kPi;
  if (!clockwise && angle <= 1e-7) angle += 2 * kPi;
  double tolerance = simSetting(c, "$12", 0.002);
  if (!(tolerance > 1e-4)) tolerance = 1e-4;
  // A radius below half the tolerance, or one so large that the quotient is
  // not finite, gives the end point alone; the count is capped.
  const double chordRoom = (2 * radius - tolerance) * tolerance;
  if (!(chordRoom > 0)) return {end};
  // The root is half the chord that strays from the arc by the tolerance. Radius 10, a quarter
  // turn and 0.002 give 7.854 / 0.2, or 39 segments.
  const double quotient = std::fabs(0.5 * angle * radius) / std::sqrt(chordRoom);
  if (!std::isfinite(quotient)) return {end};
  const std::size_t n = static_cast<std::size_t>(
      std::clamp(std::floor(quotient), 1.0, static_cast<double>(kMaxArcSegments)));
  std::vector<SimPoint> points;
  points.reserve(n);
  for (std::size_t k = 1; k < n; ++k) {
    // Each point is turned from the start radius by its full angle, so rounding errors do not add
    // up. Z advances evenly, which makes a helix.
    const double a = static_cast<double>(k) * angle / static_cast<double>(n);
    const double cosA = std::cos(a), sinA = std::sin(a);
    points.push_back(
        {cx + rx * cosA - ry * sinA, cy + rx * sinA + ry * cosA,
         start[2] + (end[2] - start[2]) * static_cast<double>(k) / static_cast<double>(n)});
  }
  // The exact end is used instead of a computed point, so the last segment ends where plannerEnd
  // already stands.
  points.push_back(end);
  return points;
}

// The block must already be off the queue, because the front of the queue is read as its
// successor.
void startSimBlock(SimulatedController& c, const SimBlock& block, SimTime t) {
  c.segStart = c.workPos;
  c.segEnd = block.target;
  c.segProbe = block.probe;
  c.segJog = block.jog;
  c.segHoming = block.source == "$H";
  if (block.probe) {
    ProbeEnd hit = probeMove(c, c.segStart, c.segEnd);
    c.probeHit = hit.contact;
    // Kept apart from the resting place, since finishSimMove reports the contact and not where the
    // tool stopped.
    c.probeContact = hit.end;
    if (hit.contact) hit.end = probeRunOn(c, block, c.segStart, hit.end);
    c.segEnd = hit.end;
    // The move may end short of or beyond the programmed target, so lines parsed from now on must
    // start from the real end.
    c.plannerEnd = hit.end;
  }
  c.segFeed = block.feed;
  c.segRapid = block.rapid;
  c.segFactor = factorOf(c, block.jog, block.rapid);
  const SimPoint d = minus(c.segEnd, c.segStart);
  const double a = simAccelAlong(c, d);
  double exit = 0;
  // Looks one block ahead. The exit speed stays 0 before and after a probe or homing move and when
  // nothing is queued; otherwise the corner and the next block's own speed limit it.
  if (!c.queue.empty() && !block.probe && !c.segHoming) {
    const SimBlock& next = c.queue.front();
    if (!next.probe && next.source != "$H") {
      const double junction = simJunctionSpeed(c, d, minus(next.target, c.segEnd), a);
      exit = std::min(junction, speedOf(next.feed, factorOf(c, next.jog, next.rapid)));
    }
  }
  planSimMove(c, norm(d), speedOf(c.segFeed, c.segFactor), c.nextEntrySpeed, soundSpeed(exit), a);
  c.segStartTime = t;
  c.moving = true;
  c.speed = c.entrySpeed;
  if (c.segHoming) {
    // A hold or open door stays visible when another kind of block starts.
    c.stateText = "Home";
  } else if (!c.stateText.starts_with("Hold") && !c.stateText.starts_with("Door")) {
    c.stateText = block.jog ? "Jog" : "Run";
  }
}

// Plans acceleration, cruise and deceleration from v^2 = v0^2 + 2 * a * s. For 2 mm from rest to
// rest at 10 mm/s and 500 mm/s^2, each ramp takes 0.02 s and 0.1 mm, and the cruise takes 1.8 / 10
// = 0.18 s.
void planSimMove(SimulatedController& c, double length, double targetSpeed, double entrySpeed,
                 double exitSpeed, double accel) {
  c.segLength = length;
  const double a = accel > 1 ? accel : 1;  // also NaN
  c.accel = a;
  const double v = targetSpeed;
  double ve = std::min(soundSpeed(entrySpeed), v);
  double vx = std::min(soundSpeed(exitSpeed), v);
  // A move without length takes no time and hands its entry speed on unchanged.
  if (!(length >= kTiny)) {
    c.entrySpeed = c.cruiseSpeed = c.exitSpeed = ve;
    c.accelTime = c.cruiseTime = c.decelTime = 0;
    c.segDurationMs = 0;
    c.segDurationUs = 0;
    return;
  }
  const double room = 2 * a * length;
  // The segment may be too short to reach the wanted exit speed, or, in the next line, to brake
  // down to it; then the exit or the entry speed is lowered.
  if (vx * vx > ve * ve + room) vx = std::sqrt(ve * ve + room);
  if (ve * ve > room + vx * vx) ve = std::sqrt(room + vx * vx);
  // The speed at which the two ramps meet when there is no room to cruise. The next line caps it
  // at the target but never lets it fall below either end, so no ramp time is negative.
  const double peak = std::sqrt((ve * ve + room + vx * vx) / 2);
  const double vc = std::max(std::min(peak, v), std::max(ve, vx));
  c.accelTime = (vc - ve) / a;
  c.decelTime = (vc - vx) / a;
  c.cruiseTime = 0;
  if (vc > kTiny) {
    c.cruiseTime = std::max(
        0.0, (length - (vc * vc - ve * ve) / (2 * a) - (vc * vc - vx * vx) / (2 * a)) / vc);
  }
  c.entrySpeed = ve;
  c.cruiseSpeed = vc;
  c.exitSpeed = vx;
  c.segDurationMs = 1000 * (c.accelTime + c.cruiseTime + c.decelTime);
  c.segDurationUs = simMicroseconds(c.segDurationMs);
}

// Evaluates the profile that planSimMove left in the controller. In its 2 mm example, 120 ms gives
// 0.1 + 0.1 * 10 = 1.1 mm, a fraction of 0.55.
double simMoveFraction(SimulatedController& c, double elapsedMs) {
  const double t = elapsedMs / 1000;
  const double a = c.accel, ve = c.entrySpeed, vc = c.cruiseSpeed;
  const double ta = c.accelTime, tc = c.cruiseTime, td = c.decelTime;
  double s;
  if (t <= ta) {
    s = a * t * t / 2 + ve * t;
    c.speed = ve + a * t;
  } else {
    const double s0 = (vc * vc - ve * ve) / (2 * a);
    if (t <= ta + tc) {
      s = s0 + (t - ta) * vc;
      c.speed = vc;
    } else {
      // Time past the end of the profile is cut off, so the speed stays at the exit speed.
      const double t3 = std::min(t - ta - tc, td);
      s = s0 + tc * vc + vc * t3 - a * t3 * t3 / 2;
      c.speed = vc - a * t3;
    }
  }
  if (c.segLength <= kTiny) return 1;
  const double fraction = s / c.segLength;
  return fraction > 0 ? std::min(fraction, 1.0) : 0.0;  // NaN gives 0
}

void finishSimMove(SimulatedController& c) {
  c.workPos = c.segEnd;
  // startSimBlock plans the next segment from this speed.
  c.nextEntrySpeed = c.speed = c.exitSpeed;
  c.moving = false;
  if (c.segHoming) {
    c.segHoming = false;
    c.stateText = "Idle";
    // The reply to homing is sent only now that the move is over.
    queueSimReply(c, "ok");
  }
  if (c.segProbe) {
    // After a touch the contact is reported although the tool ran on past it; after a miss, the
    // end of the move.
    const SimPoint& at = c.probeHit ? c.probeContact : c.workPos;
    for (int i = 0; i < 3; ++i) c.probeMachinePos[i] = at[i] + c.workOffset[i];
    std::string reply = "[PRB:" + formatSimNumber(c.probeMachinePos[0], 3) + "," +
                        formatSimNumber(c.probeMachinePos[1], 3) + "," +
                        formatSimNumber(c.probeMachinePos[2], 3) + ":" + (c.probeHit ? "1" : "0") +
                        "]";
    queueSimReply(c, reply);
    if (!c.probeHit) {
      // The dropped blocks will not run, so the planned end returns to where the tool stands.
      c.queue.clear();
      c.plannerEnd = c.workPos;
      c.stateText = "Alarm";
      queueSimReply(c, "ALARM:5");  // no contact within the travel
    }
  }
}

// The axis that reaches its limit first decides. On an XY diagonal each axis has a share of 0.707,
// so limits of 500 allow 707 along the path.
double simAccelAlong(const SimulatedController& c, const SimPoint& direction) {
  const double length = norm(direction);
  if (!(length >= kTiny)) return kDefaultAccel;
  static constexpr std::string_view kKeys[] = {"$120", "$121", "$122"};
  double result = kNoLimit;
  for (int i = 0; i < 3; ++i) {
    const double share = std::fabs(direction[i]) / length;
    // An axis that hardly moves would divide by almost 0 and sets no real limit.
    if (!(share > 1e-6)) continue;
    const double limit = simSetting(c, kKeys[i], kDefaultAccel) / share;
    if (limit < result) result = limit;
  }
  return result >= kNoLimit ? kDefaultAccel : result;
}

double simJunctionSpeed(const SimulatedController& c, const SimPoint& in, const SimPoint& out,
                        double accel) {
  const double lin = norm(in), lout = norm(out);
  if (!(lin >= kTiny) || !(lout >= kTiny)) return 0;
  const double cosine = (in[0] * out[0] + in[1] * out[1] + in[2] * out[2]) / (lin * lout);
  // Straight on needs no slowing, and s would come so close to 1 that the division below fails; a
  // reversal needs a full stop.
  if (cosine > 0.9999) return kNoLimit;
  if (cosine < -0.9999) return 0;
  const double deviation = simSetting(c, "$11", 0.01);
  const double s = std::sqrt((cosine + 1) / 2);
  // For a right angle s is 0.707 and s / (1 - s) is 2.414; a deviation of 0.01 and 500 mm/s^2 give
  // about 3.5 mm/s.
  return soundSpeed(std::sqrt(deviation * accel * s / (1 - s)));
}

void replanSimOverride(SimulatedController& c, SimTime now) {
  if (!c.moving || c.segJog) return;
  c.segFactor = factorOf(c, false, c.segRapid);
  // While frozen the segment stands where the last service step left it.
  const bool frozen =
      c.stateText.starts_with("Hold") || c.stateText.starts_with("Door") || c.stateText == "Alarm";
  const SimTime present = frozen ? c.lastService : now;
  const SimTime elapsed = present - c.segStartTime;
  // A segment whose time is up is left for finishSimMove to close.
  if (elapsed >= c.segDurationUs || !(c.segFactor > 0)) return;
  // Must come before the new plan: it reads the old profile and sets the speed from which the new
  // one starts.
  const double fraction = simMoveFraction(c, static_cast<double>(elapsed) / 1000.0);
  for (int i = 0; i < 3; ++i) {
    c.workPos[i] = c.segStart[i] + (c.segEnd[i] - c.segStart[i]) * fraction;
  }
  c.segStart = c.workPos;
  planSimMove(c, norm(minus(c.segEnd, c.segStart)), speedOf(c.segFeed, c.segFactor), c.speed,
              c.exitSpeed, c.accel);
  // The new profile counts its time from here, matching the new segStart.
  c.segStartTime = present;
}

}  // namespace torlen
