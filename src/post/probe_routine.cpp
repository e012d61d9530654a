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

std::vector<std::string> probeRoutine(const ProbeOptions& options, double toolDiameter,
                                      const OutputJob& job, bool inches) {
  const ProbeOptions& o = options;
  if (!o.probeX && !o.probeY && !o.probeZ) return {};
  ProbeWriter p;
  p.unitScale = inches ? 1 / 25.4 : 1.0;
  p.options = o;
  p.shiftOther = o.probeZ && (o.probeX != o.probeY) && o.centreMode != cmMark;

  double sx = cornerIsRight(o.corner) ? -1 : 1;
  double sy = cornerIsBack(o.corner) ? -1 : 1;
  double dist = o.probeDistance > 1 ? o.probeDistance : 1;  // NaN fails the comparison too
  double feed = o.probeFeed > 1 ? o.probeFeed : 1;
  double r = toolDiameter / 2;
  double cx = sx > 0 ? 0 : job.width;
  double cy = sy > 0 ? 0 : job.height;
  double dx = cx - job.originX, dy = cy - job.originY;
  double T = job.thickness, P = o.plateThickness;
  double highZ = std::isnan(T) ? P + 5 : std::max(P, T) + 5;
  double below = std::isnan(P - 2) ? 1 : std::clamp(P - 2, 1.0, 6.0);
  double lift = below + 5;

  double zA = T, zB = T;
  bool bedFlag = false, bedOnly = false, finalBed = false;
  if (job.zZeroTop) {
    zA = zB = 0;
  } else if (o.probeZ && o.zOnBed) {
    bedFlag = true;
    if (o.probeX || o.probeY) {
      finalBed = true;
    } else {
      zB = 0;
      bedOnly = true;
    }
  }
  double top = P + zB;
  auto len = [&](double mm) { return formatProbeLength(p, mm); };
  std::string distText = len(dist), feedText = len(feed);
  auto& out = p.lines;

  bool mark = o.centreMode == cmMark && (o.probeX || o.probeY);
  std::string description;
  if (mark) {
    description = "the job's origin is the centre of the stock: X and Y on its centre mark, by eye";
    if (o.probeZ)
      description += bedFlag ? ", Z with the touch plate flat on the bed"
                             : ", Z with the touch plate flat on the stock";
  } else if (bedOnly) {
    description = "touch plate flat on the bed beside the stock";
  } else {
    description =
        "touch plate on the " + asciiLower(cornerLabel(o.corner)) + " corner of the stock";
    if (bedFlag) description += ", then flat on the bed for Z";
  }
  out.push_back("(Probe " + axesLetters(o) + ": " + description + ", tool diameter " +
                formatPostNumber(NumberFormat{1, 3}, toolDiameter) + " mm)");
  // The centre-mark text holds parentheses of its own, which would end the comment early.
  out.push_back("(Start with the tool " + safeText(probeStartText(o)) + ")");
  out.push_back("G90");
  out.push_back(inches ? "G20" : "G21");

  if (mark) {
    out.push_back(std::string("G10 P0 L20") + (o.probeX ? " X0" : "") + (o.probeY ? " Y0" : "") +
                  " (the centre mark)");
    if (o.probeZ) {
      out.push_back(std::string("M0 (") +
                    (bedFlag ? "Lay the plate flat on the bed beside the stock, its clip still "
                               "on, and jog the tool over it, a few mm above"
                             : "Raise the tool, lay the plate flat on the stock under it, its "
                               "clip on, and jog down to a few mm above it") +
                    ")");
      out.push_back("G91");
      probeTouch(p, 'Z', -1, dist, feed, bedFlag ? "probe Z on the bed" : "probe Z", true);
      out.push_back("G4 P0.4");
      out.push_back("G90");
      if (bedFlag) {
        out.push_back("G10 P0 L20 Z" + len(P) + " (the plate's top, on the bed)");
        out.push_back("G0 Z" + len(highZ) + " (retract over the stock's top)");
      } else {
        out.push_back("G10 P0 L20 Z" + len(zA + P) + " (the plate's top)");
        out.push_back("G0 Z" + len(zA + P + 5) + " (retract)");
      }
    }
  } else {
    out.push_back(std::string("G10 P0 L20") + (o.probeX ? " X0" : "") + (o.probeY ? " Y0" : "") +
                  (o.probeZ ? " Z0" : "") + " (zero the current position)");
    bool moved = false;
    if (o.probeZ) {
      if (o.probeX || o.probeY) probeRapid(p, 22.5 * sx, 22.5 * sy, "over the plate");
      probeTouch(p, 'Z', -1, dist, feed, "probe Z", false);
      out.push_back("G4 P0.4");
      out.push_back("G10 P0 L20 Z" + len(top) +
                    (bedOnly ? " (the plate's top, on the bed)" : " (the plate's top)"));
      out.push_back(bedOnly ? "G0 Z" + len(highZ) + " (retract over the stock's top)"
                            : "G0 Z" + len(top + 5) + " (retract)");
    }
    if (o.probeX) {
      if (o.probeZ) {
        probeRapid(p, -20 * sx, 10 * sy, "beside the X lip");
        out.push_back("G0 Z" + len(top - below) + " (down next to the plate)");
      } else if (o.probeY) {
        out.push_back(probeRapidLine(p, 22.5 * sx, 22.5 * sy, "over the plate"));
        out.push_back("G91");
        out.push_back("G38.2 Z-" + distText + " F" + feedText +
                      " (find the plate's top: Z is not zeroed)");
        out.push_back("G4 P0.4");
        out.push_back("G0 Z" + len(5) + " (up off the plate)");
        out.push_back("G90");
        out.push_back(probeRapidLine(p, -20 * sx, 10 * sy, "beside the X lip"));
        probeRelativeZ(p, -lift, "down next to the plate");
        moved = true;
      }
      probeTouch(p, 'X', sx, dist, feed, "probe X", false);
      out.push_back("G4 P0.4");
      out.push_back("G10 P0 L20 X" + len(-(o.plateLipX + r) * sx) +
                    " (the lip plus the tool radius)");
      out.push_back("G0 X" + len(-(o.plateLipX + r + 2) * sx));
      if (o.probeZ)
        out.push_back("G0 Z" + len(top + 5) + " (retract)");
      else if (moved)
        probeRelativeZ(p, lift, "back up over the plate");
    }
    if (o.probeY) {
      if (o.probeZ) {
        probeRapid(p, 15 * sx, -20 * sy, "in front of the Y lip");
        out.push_back("G0 Z" + len(top - below) + " (down next to the plate)");
      } else if (moved) {
        out.push_back(probeRapidLine(p, 15 * sx, -20 * sy, "in front of the Y lip"));
        probeRelativeZ(p, -lift, "down next to the plate");
      }
      probeTouch(p, 'Y', sy, dist, feed, "probe Y", false);
      out.push_back("G4 P0.4");
      out.push_back("G10 P0 L20 Y" + len(-(o.plateLipY + r) * sy) +
                    " (the lip plus the tool radius)");
      out.push_back("G0 Y" + len(-(o.plateLipY + r + 2) * sy));
      if (o.probeZ)
        out.push_back("G0 Z" + len(top + 5) + " (retract)");
      else if (moved)
        probeRelativeZ(p, lift, "back up over the plate");
    }
    if (o.probeX || o.probeY) {
      bool overStock = o.probeZ || moved;
      if (overStock)
        probeRapid(
            p, 0, 0,
            o.probeX && o.probeY ? "over the corner of the stock" : "over the edge of the stock");
      if ((o.probeX && std::abs(dx) > 1e-9) || (o.probeY && std::abs(dy) > 1e-9)) {
        double bx = overStock ? 0 : -(o.plateLipX + r + 2) * sx;
        double by = overStock ? 0 : -(o.plateLipY + r + 2) * sy;
        out.push_back(std::string("G10 P0 L20") + (o.probeX ? " X" + len(dx + bx) : "") +
                      (o.probeY ? " Y" + len(dy + by) : "") + " (the job's origin)");
      }
    }
    if (finalBed) {
      out.push_back(
          "M0 (Lay the plate flat on the bed beside the stock, its clip still on, and jog the "
          "tool over it, a few mm above)");
      out.push_back("G91");
      probeTouch(p, 'Z', -1, dist, feed, "probe Z on the bed", true);
      out.push_back("G4 P0.4");
      out.push_back("G90");
      out.push_back("G10 P0 L20 Z" + len(P) + " (the plate's top, on the bed)");
      out.push_back("G0 Z" + len(highZ) + " (retract over the stock's top)");
    }
  }
  out.push_back("(Probe done: remove the plate and its clip, then resume)");
  out.push_back("M0");
  return std::move(p.lines);
}

}  // namespace torlen
