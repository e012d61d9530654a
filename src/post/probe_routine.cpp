#include "post/probe_routine.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "post/post_number.h"
#include "post/post_text.h"

namespace torlen {

namespace {

struct ProbeWriter {
  double unitScale = 1;
  ProbeOptions options;
  bool shiftOther = false;
  double otherAxisPos = 0;
  std::vector<std::string> lines;
};

std::string formatProbeLength(const ProbeWriter& p, double mm) {
  double value = mm * p.unitScale;
  if (!std::isfinite(value))
    throw ValueError(
        "touch-plate probe: a length or feed is not a number (check the plate's lips and "
        "thickness, the probe feed and distance, the tool and the stock size)");
  std::string text = formatPostNumber(NumberFormat{1, 3}, value);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

std::string comment(const std::string& text) { return text.empty() ? "" : " (" + text + ")"; }

std::string probeRapidLine(const ProbeWriter& p, double x, double y, const std::string& note) {
  std::string line = "G0";
  if (p.options.probeX) line += " X" + formatProbeLength(p, x);
  if (p.options.probeY) line += " Y" + formatProbeLength(p, y);
  return line + comment(note);
}

void probeRelativeZ(ProbeWriter& p, double z, const std::string& note) {
  p.lines.push_back("G91");
  p.lines.push_back("G0 Z" + formatProbeLength(p, z) + comment(note));
  p.lines.push_back("G90");
}

void probeRapid(ProbeWriter& p, double x, double y, const std::string& note) {
  p.lines.push_back(probeRapidLine(p, x, y, note));
  if (!p.shiftOther) return;
  bool moveY = p.options.probeX;
  double target = moveY ? y : x;
  double delta = target - p.otherAxisPos;
  if (std::abs(delta) > 1e-9) {
    std::string letter = moveY ? "Y" : "X";
    p.lines.push_back("G91");
    p.lines.push_back("G0 " + letter + formatProbeLength(p, delta) + " (" + letter +
                      " moves relative: its zero is left alone)");
    p.lines.push_back("G90");
  }
  p.otherAxisPos = target;
}

// The last touch of a program file's zero: its feed (mm/min) and how far it backs off first.
constexpr double kLastTouchFeed = 10;
constexpr double kLastBackOff = 0.5;

// A touch that sets a zero: the probe, and in a program file then back off and touch again at
// the slow feed, so that the zero taken where the machine stops lies within the slow feed's
// braking distance of the contact. `relative` says the routine is in G91 already; the mode is
// left as it was found.
void probeTouch(ProbeWriter& p, char axis, double sign, double dist, double feed,
                const std::string& note, bool relative) {
  const ProbeOptions& o = p.options;
  std::string a(1, axis);
  p.lines.push_back("G38.2 " + a + formatProbeLength(p, sign * dist) + " F" +
                    formatProbeLength(p, feed) + comment(note));
  if (!o.slowTouch) return;
  double backOff = o.probeBackOff > 0.1 ? std::min(o.probeBackOff, 10.0) : 2;
  double slow = o.slowProbeFeed > 1 ? std::min(o.slowProbeFeed, feed) : std::min(25.0, feed);
  if (!relative) p.lines.push_back("G91");
  p.lines.push_back("G0 " + a + formatProbeLength(p, -sign * backOff) +
                    " (back off for a slow touch)");
  p.lines.push_back("G38.2 " + a + formatProbeLength(p, sign * 2 * backOff) + " F" +
                    formatProbeLength(p, slow) + " (touch again slowly)");
  if (slow > kLastTouchFeed) {
    // The stop after a touch lies past the contact by what the machine runs on while it notices
    // the contact and brakes: about 0.025 mm at F25 on grblHAL's default 10 mm/s^2, 0.008 mm at
    // F10. A short last touch at F10 keeps the zero within 0.02 mm of the contact.
    p.lines.push_back("G0 " + a + formatProbeLength(p, -sign * kLastBackOff) +
                      " (back off for the last touch)");
    p.lines.push_back("G38.2 " + a + formatProbeLength(p, sign * 2 * kLastBackOff) + " F" +
                      formatProbeLength(p, kLastTouchFeed) + " (touch last, slowest)");
  }
  if (!relative) p.lines.push_back("G90");
}

std::string axesLetters(const ProbeOptions& o) {
  std::string s;
  if (o.probeX) s += "X";
  if (o.probeY) s += "Y";
  if (o.probeZ) s += "Z";
  return s;
}

}  // namespace

std::string cornerLabel(std::uint8_t corner) {
  switch (corner) {
    case pcFrontLeft:
      return "Front left";
    case pcFrontRight:
      return "Front right";
    case pcBackLeft:
      return "Back left";
    case pcBackRight:
      return "Back right";
    default:
      return "";
  }
}

std::string cornerSideX(const ProbeOptions& o) {
  return cornerIsRight(o.corner) ? "right" : "left";
}

std::string cornerSideY(const ProbeOptions& o) { return cornerIsBack(o.corner) ? "back" : "front"; }

std::string probeStartText(const ProbeOptions& o) {
  bool mark = o.centreMode == cmMark;
  bool xy = o.probeX || o.probeY;
  if (mark && xy)
    return "with its tip just above the centre mark of the stock (where lines drawn corner to "
           "corner cross)";
  if (o.probeZ && xy) return "a few mm above the plate's outer corner";
  if (o.probeZ)
    return o.zOnBed ? "a few mm above the plate, laid flat on the bed beside the stock"
                    : "a few mm above the plate";
  if (o.probeX && o.probeY) return "a few mm above the plate's outer corner";
  if (o.probeX)
    return std::string("20 mm ") +
           (cornerIsRight(o.corner) ? "to the right of" : "to the left of") + " the plate's " +
           cornerSideX(o) + " edge, half way along it, its tip a few mm below the plate's top";
  if (o.probeY)
    return std::string("20 mm ") + (cornerIsBack(o.corner) ? "behind" : "in front of") +
           " the plate's " + cornerSideY(o) +
           " edge, half way along it, its tip a few mm below the plate's top";
  return "";
}

namespace {

// The corner's signs and the lengths the routine works with, in mm.
struct ProbePlan {
  double sx = 1, sy = 1;  // towards the stock from the corner
  double dist = 1, feed = 1;
  double r = 0;           // the tool radius
  double dx = 0, dy = 0;  // the corner from the job's origin
  double P = 0;           // the plate's thickness
  double highZ = 0;       // above the stock's top and the plate
  double below = 0;       // how far below the plate's top the tool touches a lip
  double lift = 0;
  double zA = 0, top = 0;
  bool bedFlag = false, bedOnly = false, finalBed = false;
  bool mark = false;
  std::string distText, feedText;
};

ProbePlan probePlan(ProbeWriter& p, double toolDiameter, const OutputJob& job) {
  const ProbeOptions& o = p.options;
  ProbePlan q;
  q.sx = cornerIsRight(o.corner) ? -1 : 1;
  q.sy = cornerIsBack(o.corner) ? -1 : 1;
  q.dist = o.probeDistance > 1 ? o.probeDistance : 1;  // NaN fails the comparison too
  q.feed = o.probeFeed > 1 ? o.probeFeed : 1;
  q.r = toolDiameter / 2;
  double cx = q.sx > 0 ? 0 : job.width;
  double cy = q.sy > 0 ? 0 : job.height;
  q.dx = cx - job.originX;
  q.dy = cy - job.originY;
  double T = job.thickness;
  q.P = o.plateThickness;
  const double P = q.P;
  q.highZ = std::isnan(T) ? P + 5 : std::max(P, T) + 5;
  q.below = std::isnan(P - 2) ? 1 : std::clamp(P - 2, 1.0, 6.0);
  q.lift = q.below + 5;

  q.zA = T;
  double zB = T;
  if (job.zZeroTop) {
    q.zA = zB = 0;
  } else if (o.probeZ && o.zOnBed) {
    q.bedFlag = true;
    if (o.probeX || o.probeY) {
      q.finalBed = true;
    } else {
      zB = 0;
      q.bedOnly = true;
    }
  }
  q.top = P + zB;
  q.distText = formatProbeLength(p, q.dist);
  q.feedText = formatProbeLength(p, q.feed);
  q.mark = o.centreMode == cmMark && (o.probeX || o.probeY);
  return q;
}

// The routine's opening comments: what it probes and how, and where to start the tool.
void probeHeader(ProbeWriter& p, const ProbePlan& q, double toolDiameter, bool inches) {
  const ProbeOptions& o = p.options;
  auto& out = p.lines;
  std::string description;
  if (q.mark) {
    description = "the job's origin is the centre of the stock: X and Y on its centre mark, by eye";
    if (o.probeZ)
      description += q.bedFlag ? ", Z with the touch plate flat on the bed"
                               : ", Z with the touch plate flat on the stock";
  } else if (q.bedOnly) {
    description = "touch plate flat on the bed beside the stock";
  } else {
    description =
        "touch plate on the " + asciiLower(cornerLabel(o.corner)) + " corner of the stock";
    if (q.bedFlag) description += ", then flat on the bed for Z";
  }
  out.push_back("(Probe " + axesLetters(o) + ": " + description + ", tool diameter " +
                formatPostNumber(NumberFormat{1, 3}, toolDiameter) + " mm)");
  // The centre-mark text holds parentheses of its own, which would end the comment early.
  out.push_back("(Start with the tool " + safeText(probeStartText(o)) + ")");
  out.push_back("G90");
  out.push_back(inches ? "G20" : "G21");
}

// X and Y zeroed on the centre mark by eye, then Z on the plate laid on the stock or the bed.
void probeAtCentreMark(ProbeWriter& p, const ProbePlan& q) {
  const ProbeOptions& o = p.options;
  auto len = [&](double mm) { return formatProbeLength(p, mm); };
  auto& out = p.lines;
  out.push_back(std::string("G10 P0 L20") + (o.probeX ? " X0" : "") + (o.probeY ? " Y0" : "") +
                " (the centre mark)");
  if (!o.probeZ) return;
  out.push_back(std::string("M0 (") +
                (q.bedFlag ? "Lay the plate flat on the bed beside the stock, its clip still "
                             "on, and jog the tool over it, a few mm above"
                           : "Raise the tool, lay the plate flat on the stock under it, its "
                             "clip on, and jog down to a few mm above it") +
                ")");
  out.push_back("G91");
  probeTouch(p, 'Z', -1, q.dist, q.feed, q.bedFlag ? "probe Z on the bed" : "probe Z", true);
  out.push_back("G4 P0.4");
  out.push_back("G90");
  if (q.bedFlag) {
    out.push_back("G10 P0 L20 Z" + len(q.P) + " (the plate's top, on the bed)");
    out.push_back("G0 Z" + len(q.highZ) + " (retract over the stock's top)");
  } else {
    out.push_back("G10 P0 L20 Z" + len(q.zA + q.P) + " (the plate's top)");
    out.push_back("G0 Z" + len(q.zA + q.P + 5) + " (retract)");
  }
}

// Z on the plate on the corner (or on the bed alone).
void probeZOnPlate(ProbeWriter& p, const ProbePlan& q) {
  const ProbeOptions& o = p.options;
  auto len = [&](double mm) { return formatProbeLength(p, mm); };
  auto& out = p.lines;
  if (o.probeX || o.probeY) probeRapid(p, 22.5 * q.sx, 22.5 * q.sy, "over the plate");
  probeTouch(p, 'Z', -1, q.dist, q.feed, "probe Z", false);
  out.push_back("G4 P0.4");
  out.push_back("G10 P0 L20 Z" + len(q.top) +
                (q.bedOnly ? " (the plate's top, on the bed)" : " (the plate's top)"));
  out.push_back(q.bedOnly ? "G0 Z" + len(q.highZ) + " (retract over the stock's top)"
                          : "G0 Z" + len(q.top + 5) + " (retract)");
}

// X against the plate's X lip; true when the tool went down beside the plate by a relative
// move, having found the plate's top without zeroing Z.
bool probeXLip(ProbeWriter& p, const ProbePlan& q) {
  const ProbeOptions& o = p.options;
  auto len = [&](double mm) { return formatProbeLength(p, mm); };
  auto& out = p.lines;
  const double sx = q.sx, sy = q.sy;
  bool moved = false;
  if (o.probeZ) {
    probeRapid(p, -20 * sx, 10 * sy, "beside the X lip");
    out.push_back("G0 Z" + len(q.top - q.below) + " (down next to the plate)");
  } else if (o.probeY) {
    out.push_back(probeRapidLine(p, 22.5 * sx, 22.5 * sy, "over the plate"));
    out.push_back("G91");
    out.push_back("G38.2 Z-" + q.distText + " F" + q.feedText +
                  " (find the plate's top: Z is not zeroed)");
    out.push_back("G4 P0.4");
    out.push_back("G0 Z" + len(5) + " (up off the plate)");
    out.push_back("G90");
    out.push_back(probeRapidLine(p, -20 * sx, 10 * sy, "beside the X lip"));
    probeRelativeZ(p, -q.lift, "down next to the plate");
    moved = true;
  }
  probeTouch(p, 'X', sx, q.dist, q.feed, "probe X", false);
  out.push_back("G4 P0.4");
  out.push_back("G10 P0 L20 X" + len(-(o.plateLipX + q.r) * sx) +
                " (the lip plus the tool radius)");
  out.push_back("G0 X" + len(-(o.plateLipX + q.r + 2) * sx));
  if (o.probeZ)
    out.push_back("G0 Z" + len(q.top + 5) + " (retract)");
  else if (moved)
    probeRelativeZ(p, q.lift, "back up over the plate");
  return moved;
}

// Y against the plate's Y lip.
void probeYLip(ProbeWriter& p, const ProbePlan& q, bool moved) {
  const ProbeOptions& o = p.options;
  auto len = [&](double mm) { return formatProbeLength(p, mm); };
  auto& out = p.lines;
  const double sx = q.sx, sy = q.sy;
  if (o.probeZ) {
    probeRapid(p, 15 * sx, -20 * sy, "in front of the Y lip");
    out.push_back("G0 Z" + len(q.top - q.below) + " (down next to the plate)");
  } else if (moved) {
    out.push_back(probeRapidLine(p, 15 * sx, -20 * sy, "in front of the Y lip"));
    probeRelativeZ(p, -q.lift, "down next to the plate");
  }
  probeTouch(p, 'Y', sy, q.dist, q.feed, "probe Y", false);
  out.push_back("G4 P0.4");
  out.push_back("G10 P0 L20 Y" + len(-(o.plateLipY + q.r) * sy) +
                " (the lip plus the tool radius)");
  out.push_back("G0 Y" + len(-(o.plateLipY + q.r + 2) * sy));
  if (o.probeZ)
    out.push_back("G0 Z" + len(q.top + 5) + " (retract)");
  else if (moved)
    probeRelativeZ(p, q.lift, "back up over the plate");
}

// Over the corner, and the zero moved from the corner to the job's origin.
void probeMoveToOrigin(ProbeWriter& p, const ProbePlan& q, bool moved) {
  const ProbeOptions& o = p.options;
  auto len = [&](double mm) { return formatProbeLength(p, mm); };
  bool overStock = o.probeZ || moved;
  if (overStock)
    probeRapid(
        p, 0, 0,
        o.probeX && o.probeY ? "over the corner of the stock" : "over the edge of the stock");
  if ((o.probeX && std::abs(q.dx) > 1e-9) || (o.probeY && std::abs(q.dy) > 1e-9)) {
    double bx = overStock ? 0 : -(o.plateLipX + q.r + 2) * q.sx;
    double by = overStock ? 0 : -(o.plateLipY + q.r + 2) * q.sy;
    p.lines.push_back(std::string("G10 P0 L20") + (o.probeX ? " X" + len(q.dx + bx) : "") +
                      (o.probeY ? " Y" + len(q.dy + by) : "") + " (the job's origin)");
  }
}

// Z last, on the plate laid flat on the bed.
void probeZOnBed(ProbeWriter& p, const ProbePlan& q) {
  auto len = [&](double mm) { return formatProbeLength(p, mm); };
  auto& out = p.lines;
  out.push_back(
      "M0 (Lay the plate flat on the bed beside the stock, its clip still on, and jog the "
      "tool over it, a few mm above)");
  out.push_back("G91");
  probeTouch(p, 'Z', -1, q.dist, q.feed, "probe Z on the bed", true);
  out.push_back("G4 P0.4");
  out.push_back("G90");
  out.push_back("G10 P0 L20 Z" + len(q.P) + " (the plate's top, on the bed)");
  out.push_back("G0 Z" + len(q.highZ) + " (retract over the stock's top)");
}

// The touches on the plate at the corner: Z, X, Y, the origin, then Z on the bed.
void probeAtCorner(ProbeWriter& p, const ProbePlan& q) {
  const ProbeOptions& o = p.options;
  p.lines.push_back(std::string("G10 P0 L20") + (o.probeX ? " X0" : "") + (o.probeY ? " Y0" : "") +
                    (o.probeZ ? " Z0" : "") + " (zero the current position)");
  bool moved = false;
  if (o.probeZ) probeZOnPlate(p, q);
  if (o.probeX) moved = probeXLip(p, q);
  if (o.probeY) probeYLip(p, q, moved);
  if (o.probeX || o.probeY) probeMoveToOrigin(p, q, moved);
  if (q.finalBed) probeZOnBed(p, q);
}

}  // namespace

std::vector<std::string> probeRoutine(const ProbeOptions& options, double toolDiameter,
                                      const OutputJob& job, bool inches) {
  const ProbeOptions& o = options;
  if (!o.probeX && !o.probeY && !o.probeZ) return {};
  ProbeWriter p;
  p.unitScale = inches ? 1 / 25.4 : 1.0;
  p.options = o;
  p.shiftOther = o.probeZ && (o.probeX != o.probeY) && o.centreMode != cmMark;
  const ProbePlan q = probePlan(p, toolDiameter, job);
  probeHeader(p, q, toolDiameter, inches);
  if (q.mark)
    probeAtCentreMark(p, q);
  else
    probeAtCorner(p, q);
  p.lines.push_back("(Probe done: remove the plate and its clip, then resume)");
  p.lines.push_back("M0");
  return std::move(p.lines);
}

}  // namespace torlen
