/*
 * Plays a touch-plate probing routine as a looping isometric picture and words the help texts
 * around it. Options and sizes become settings, the settings an animation of frames kept in the
 * application state, and each draw turns the UI clock into a playback: the frame, the share of its
 * move done, the tool's position, the plate's place and a caption. The painter projects boxes and
 * a cylinder through one view fitted to the routine and paints them from far to near. Coordinates
 * are mm, with the stock's front left top corner at the origin.
 */
#include "panels/probe_illustration.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "post/probe_routine.h"
#include "state/app_state.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kCaptionPx = 28;
// The view: from the front left, 30 degrees up.
const double kSin30 = 0.5, kCos30 = std::sqrt(3.0) / 2, kRoot2 = std::sqrt(2.0);

// +x runs right and +y left, both rising up the screen: (10, 0, 0) lands at u 7.07, v -3.54 and
// (0, 10, 0) at u -7.07, v -3.54.
double screenU(const ProbePoint& p) { return (p[0] - p[1]) / kRoot2; }
// Screen y grows downward.
double screenV(const ProbePoint& p) { return -(p[2] * kCos30 + (p[0] + p[1]) / kRoot2 * kSin30); }
// Larger is farther from the viewer.
double depthOf(const ProbePoint& p) { return (p[0] + p[1]) / kRoot2 * kCos30 - p[2] * kSin30; }

double lengthOf(const ProbePoint& a, const ProbePoint& b) {
  return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
}

// The probe flag is tested first, so a frame with both flags plays at probing speed. Each speed is
// above 0, so probeTimes can divide by it.
double speedOf(const ProbeFrame& f) {
  if (f.probe) return kProbeSpeed;
  return f.hand ? kHandSpeed : kPlainSpeed;
}

struct Box {
  ProbePoint lo, hi;
};

// The plate at its place: the top slab and, hooked over a corner, its two lips.
std::vector<Box> plateBoxes(const ProbeAnimation& a, const TouchPlateSettings& s, PlatePlace place,
                            const ProbePoint& tool) {
  const double lip = std::max(0.0, s.lip), size = std::max(5.0, s.size);
  const double thick = std::max(0.5, s.thick), drop = std::max(0.0, s.drop);
  const double w = a.stockSize[0], d = a.stockSize[1];
  std::vector<Box> boxes;
  switch (place) {
    case PlatePlace::ppFrontLeft:
      // With lip 10 and size 55 the slab runs from -10 to 45 in x and y, its underside resting on
      // the stock's top at z 0.
      boxes.push_back({{-lip, -lip, 0}, {size - lip, size - lip, thick}});
      if (lip > 0) {
        boxes.push_back({{-lip, -lip, -drop}, {0, size - lip, 0}});
        boxes.push_back({{0, -lip, -drop}, {size - lip, 0, 0}});
      }
      break;
    case PlatePlace::ppBackRight:
      boxes.push_back({{w - size + lip, d - size + lip, 0}, {w + lip, d + lip, thick}});
      if (lip > 0) {
        boxes.push_back({{w, d - size + lip, -drop}, {w + lip, d + lip, 0}});
        boxes.push_back({{w - size + lip, d, -drop}, {w, d + lip, 0}});
      }
      break;
    case PlatePlace::ppOnStock:
      // The only place that reads tool, which is the plate's centre here and not the current tip.
      boxes.push_back({{tool[0] - size / 2, tool[1] - size / 2, 0},
                       {tool[0] + size / 2, tool[1] + size / 2, thick}});
      break;
    case PlatePlace::ppOnBed: {
      const double bottom = -s.stockThick;
      boxes.push_back({{a.bedPlate[0] - size / 2, a.bedPlate[1] - size / 2, bottom},
                       {a.bedPlate[0] + size / 2, a.bedPlate[1] + size / 2, bottom + thick}});
      break;
    }
    default:
      break;
  }
  return boxes;
}

// Where the plate lies flat on the stock: under the tool where it was laid.
ProbePoint stockPlateCentre(const ProbeAnimation& a, std::int64_t upTo) {
  // The plate stays where it was laid while the tool moves on, so the latest frame up to upTo that
  // laid it on the stock gives the centre, by its start point. Frame 0 counts even without
  // plateMoved, since the plate may lie there from the beginning. With no such frame, or upTo at
  // -1, the centre is the tool's start.
  ProbePoint at = a.toolStart;
  for (std::int64_t i = 0; i <= upTo && i < static_cast<std::int64_t>(a.frames.size()); ++i) {
    const ProbeFrame& f = a.frames[static_cast<std::size_t>(i)];
    if (f.place == PlatePlace::ppOnStock && (f.plateMoved || i == 0)) at = f.from;
  }
  return at;
}

struct Face {
  std::array<Vec2, 4> corners;
  double depth = 0;
  Color colour;
};

Color shaded(Color c, double k) {
  return Color{static_cast<float>(c.r * k), static_cast<float>(c.g * k),
               static_cast<float>(c.b * k), c.a};
}

// The three faces the viewer sees of a box: top, left (-x) and front (-y).
void addBoxFaces(std::vector<Face>& out, const ProbeView& view, const Box& b, Color c) {
  const auto P = [&](double x, double y, double z) { return ProbePoint{x, y, z}; };
  const ProbePoint centre{(b.lo[0] + b.hi[0]) / 2, (b.lo[1] + b.hi[1]) / 2,
                          (b.lo[2] + b.hi[2]) / 2};
  const auto face = [&](std::array<ProbePoint, 4> q, ProbePoint mid, double k) {
    Face f;
    for (std::size_t i = 0; i < 4; ++i) f.corners[i] = view.toScreen(q[i]);
    f.depth = depthOf(mid);
    f.colour = shaded(c, k);
    out.push_back(f);
  };
  const double x0 = b.lo[0], y0 = b.lo[1], z0 = b.lo[2], x1 = b.hi[0], y1 = b.hi[1],
               z1 = b.hi[2];
  // Light falls from above: the top keeps the full colour, the left side 0.78 of it and the front
  // 0.62, which tells the three apart.
  face({P(x0, y0, z1), P(x1, y0, z1), P(x1, y1, z1), P(x0, y1, z1)},
       P(centre[0], centre[1], z1), 1.0);
  face({P(x0, y0, z0), P(x0, y1, z0), P(x0, y1, z1), P(x0, y0, z1)},
       P(x0, centre[1], centre[2]), 0.78);
  face({P(x0, y0, z0), P(x1, y0, z0), P(x1, y0, z1), P(x0, y0, z1)},
       P(centre[0], y0, centre[2]), 0.62);
}

const Color kStockColour{0.78f, 0.60f, 0.40f, 1};
const Color kBedColour{0.55f, 0.57f, 0.60f, 1};
const Color kToolColour{0.70f, 0.72f, 0.76f, 1};

// The tool: a cylinder of its diameter standing on its tip, 30 mm tall.
void addTool(std::vector<Face>& out, const ProbeView& view, const ProbePoint& tip, double radius) {
  // The disc that drawProbeAnimation paints on top uses these same 16 angles and 30 mm, and
  // probeViewFor allows for the 30 mm; change them together.
  constexpr int kSides = 16;
  const double h = 30;
  for (int i = 0; i < kSides; ++i) {
    const double a0 = 2 * M_PI * i / kSides, a1 = 2 * M_PI * (i + 1) / kSides;
    const ProbePoint p0{tip[0] + radius * std::cos(a0), tip[1] + radius * std::sin(a0), tip[2]};
    const ProbePoint p1{tip[0] + radius * std::cos(a1), tip[1] + radius * std::sin(a1), tip[2]};
    const ProbePoint mid{(p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2, tip[2] + h / 2};
    // Sides facing away from the viewer are hidden behind the front ones.
    const double nx = std::cos((a0 + a1) / 2), ny = std::sin((a0 + a1) / 2);
    // nx + ny is positive for a normal pointing away from the viewer. Side 0 faces 11.25 degrees
    // and gives 1.18, so it is skipped; side 8 gives -1.18 and is kept. Half of the 16 remain.
    if (nx + ny > 0.05) continue;
    Face f;
    f.corners = {view.toScreen(p0), view.toScreen(p1), view.toScreen({p1[0], p1[1], tip[2] + h}),
                 view.toScreen({p0[0], p0[1], tip[2] + h})};
    // Every side gets the depth of the tool's axis, a hair nearer, so the sort keeps them together
    // and no plate or stock face is painted between two of them.
    f.depth = depthOf({tip[0], tip[1], tip[2] + h / 2}) - radius * 0.01;
    // Brightness falls from 1.0 for a side facing screen left to 0.6 for one facing right, which
    // rounds the cylinder.
    f.colour = shaded(kToolColour, 0.6 + 0.4 * std::max(0.0, -(nx - ny) / kRoot2 * 0.5 + 0.5));
    (void)mid;
    out.push_back(f);
  }
}

}  // namespace

// ---- Texts and ticks ----

void probeAxisTicks(UiContext& ui, bool& x, bool& y, bool& z, bool zZeroOnBed) {
  row(ui, rowPx(ui), {-1, -1, -1});
  tickBox(ui, "X", x);
  tickBox(ui, "Y", y);
  tickBox(ui, "Z", z);
  if (zZeroOnBed) tooltipLast(ui, "Z zero is the bed: Z is left out when X or Y is probed");
  endRow(ui);
}

std::string probeOriginText(const ProbeOptions& o) {
  if (o.centreMode == cmMark)
    return "The job's origin is the centre of the stock (Job Setup): X and Y are zeroed on a "
           "centre mark that the tool is put over.";
  if (!o.probeX && !o.probeY) return "";
  std::string corner = cornerLabel(o.corner);
  std::transform(corner.begin(), corner.end(), corner.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return "The plate goes on the " + corner + " corner: the job's origin (Job Setup).";
}

std::string probeZeroText(const ProbeOptions& o) {
  if (!o.zOnBed) return "";
  if (o.probeZ)
    return "Z zero is the bed (Job Setup), so Z is probed from the plate laid flat on the bed "
           "beside the stock.";
  return "Z zero is the bed (Job Setup), so Z is not probed from the plate on the stock: set it "
         "on the bed.";
}

// At scale 1 a width of 300 gives 28 + 234 = 262 px; from about 436 px on the drawing stops
// growing and the height stays 368.
double probeIllustrationHeight(double availableWidth, double scale) {
  return kCaptionPx * scale + std::min(0.78 * availableWidth, 340 * scale);
}

TouchPlateSettings touchPlateSettings(const ProbeScene& scene) {
  TouchPlateSettings s;
  // The limit goes first in each std::max: a NaN size then fails the comparison and gives the
  // limit instead of passing through.
  s.lip = std::max(0.0, scene.plateLip);
  s.size = std::max(5.0, scene.plateSize);
  s.thick = std::max(0.5, scene.plateThickness);
  s.drop = std::max(0.0, scene.lipDrop);
  s.toolDia = std::max(0.1, scene.toolDiameter);
  s.stockThick = std::isfinite(scene.materialThickness) && scene.materialThickness > 0
                     ? scene.materialThickness
                     : 20;
  s.zeroTop = scene.zZeroOnSurface;
  return s;
}

// ---- Playback ----

ProbeTimes probeTimes(const ProbeAnimation& a) {
  ProbeTimes t;
  double at = 0;
  for (const ProbeFrame& f : a.frames) {
    // The pause comes before the move's start, so start minus the pause is when the frame begins.
    // A plate move with 20 mm plain, then a 10 mm probe: starts 0.8 and 1.2, durations 0.4 and
    // 1.0, length 2.2 + 1.5 = 3.7 s.
    if (f.plateMoved) at += kPlateMovePause;
    const double duration = lengthOf(f.from, f.to) / speedOf(f);
    t.start.push_back(at);
    t.duration.push_back(duration);
    at += duration;
  }
  // The end rest makes the length at least 1.5 s even when no move has any length, so the fmod in
  // probePlaybackAt has a divisor above 0.
  t.length = at + kEndRest;
  return t;
}

std::string platePlaceCaption(PlatePlace place) {
  switch (place) {
    case PlatePlace::ppFrontLeft:
      return "Hook the plate over the front left corner";
    case PlatePlace::ppBackRight:
      return "Hook the plate over the back right corner";
    case PlatePlace::ppOnStock:
      return "Lay the plate flat on the stock under the tool";
    case PlatePlace::ppOnBed:
      return "Lay the plate flat on the bed beside the stock";
    default:
      return "The tool stands over the centre mark";
  }
}

std::string probeFrameCaption(const ProbeFrame& f) {
  if (f.probe) {
    const char axis = "XYZ"[std::clamp<std::int64_t>(f.axis, 0, 2)];
    return std::string("Probe ") + axis +
           (f.notZeroed ? ": finds the plate's top" : ": it stops on the plate");
  }
  if (f.hand) return "Jog the tool";
  return platePlaceCaption(f.place);
}

ProbePlayback probePlaybackAt(const ProbeAnimation& a, double seconds) {
  ProbePlayback p;
  p.tool = a.toolStart;
  p.place = a.startPlace;
  // Without frames the result keeps frame -1 and the starting place, and nothing below may index
  // the list.
  if (a.frames.empty()) {
    p.caption = platePlaceCaption(a.startPlace);
    return p;
  }
  const ProbeTimes t = probeTimes(a);
  double at = std::isfinite(seconds) ? std::fmod(seconds, t.length) : 0;
  // std::fmod keeps the sign of its first argument: -1 s in a loop of 3.7 s gives -1, moved here
  // to 2.7.
  if (at < 0) at += t.length;
  const auto n = static_cast<std::int64_t>(a.frames.size());
  std::int64_t i = 0;
  // The last frame whose pause (or move) has begun.
  for (std::int64_t k = 0; k < n; ++k) {
    // begins does not decrease from frame to frame, so the last hit is the current frame; of moves
    // with no length at one moment the latest wins.
    const auto ku = static_cast<std::size_t>(k);
    const double begins = t.start[ku] - (a.frames[ku].plateMoved ? kPlateMovePause : 0);
    if (at >= begins) i = k;
  }
  const auto iu = static_cast<std::size_t>(i);
  const ProbeFrame& f = a.frames[iu];
  p.frame = i;
  p.place = f.place;
  if (at < t.start[iu]) {
    // The pause before the move: the plate shown at its new place.
    p.fraction = 0;
    p.tool = f.from;
    p.caption = platePlaceCaption(f.place);
    return p;
  }
  // A move of no length counts as done. The clamp holds the last frame at 1 through the end rest,
  // where time runs past its duration.
  p.fraction = t.duration[iu] > 0 ? std::clamp((at - t.start[iu]) / t.duration[iu], 0.0, 1.0) : 1;
  for (int k = 0; k < 3; ++k) p.tool[k] = f.from[k] + (f.to[k] - f.from[k]) * p.fraction;
  p.caption = probeFrameCaption(f);
  return p;
}

std::vector<ProbeStepLine> probeStepLines(const ProbeAnimation& a) {
  std::vector<ProbeStepLine> lines;
  if (a.frames.empty() || a.startPlace != a.frames.front().place || !a.frames.front().plateMoved)
    lines.push_back({0, platePlaceCaption(a.frames.empty() ? a.startPlace : a.frames[0].place)});
  // Holds the kind of the frame before, so that a run of like moves yields one line; -1 means none
  // yet or a plate move just listed.
  int kind = -1;  // 0 plain, 1 hand, 2 probe
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    const ProbeFrame& f = a.frames[i];
    const auto index = static_cast<std::int64_t>(i);
    if (f.plateMoved && i > 0) {
      lines.push_back({index, platePlaceCaption(f.place)});
      kind = -1;
    }
    const int k = f.probe ? 2 : (f.hand ? 1 : 0);
    if (k == 2) {
      lines.push_back({index, probeFrameCaption(f)});
    } else if (k == 1 && kind != 1) {
      lines.push_back({index, "Jog the tool"});
    } else if (k == 0 && kind != 0 && kind != -1 && kind != 2) {
      // Only a plain move right after a jog gets here; one after a probe, after a plate move or at
      // the start adds no line. Jog, jog, plain, plain, probe, plain adds lines at frames 0, 2 and
      // 4.
      lines.push_back({index, "The tool moves to the next start"});
    }
    kind = k;
  }
  return lines;
}

// ---- Drawing ----

Vec2 ProbeView::toScreen(const ProbePoint& p) const {
  return Vec2{ox + scale * screenU(p), oy + scale * screenV(p)};
}

ProbeView probeViewFor(const UiRect& rect, const ProbeAnimation& a,
                       const TouchPlateSettings& s) {
  // The stock, the plate's places and the whole path are measured at once, so the picture keeps
  // its scale and position while the tool and plate move.
  std::vector<ProbePoint> points;
  const auto addBox = [&](const Box& b) {
    for (int i = 0; i < 8; ++i)
      points.push_back({(i & 1) ? b.hi[0] : b.lo[0], (i & 2) ? b.hi[1] : b.lo[1],
                        (i & 4) ? b.hi[2] : b.lo[2]});
  };
  addBox({{0, 0, -s.stockThick}, {a.stockSize[0], a.stockSize[1], 0}});
  std::vector<PlatePlace> places{a.startPlace};
  for (const ProbeFrame& f : a.frames) places.push_back(f.place);
  for (const PlatePlace place : places)
    for (const Box& b : plateBoxes(a, s, place, stockPlateCentre(a, 1 << 30))) addBox(b);
  points.push_back(a.toolStart);
  points.push_back({a.toolStart[0], a.toolStart[1], a.toolStart[2] + 30});
  for (const ProbeFrame& f : a.frames) {
    points.push_back(f.from);
    points.push_back(f.to);
    points.push_back({f.to[0], f.to[1], f.to[2] + 30});
  }
  double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
  for (const ProbePoint& p : points) {
    u0 = std::min(u0, screenU(p)), u1 = std::max(u1, screenU(p));
    v0 = std::min(v0, screenV(p)), v1 = std::max(v1, screenV(p));
  }
  ProbeView view;
  const double pad = 10;
  const double k = std::min((rect.w - 2 * pad) / std::max(1e-9, u1 - u0),
                            (rect.h - 2 * pad) / std::max(1e-9, v1 - v0));
  // A rectangle no larger than its padding would give a scale of zero or below, collapsing or
  // mirroring the picture; it gets 1 instead.
  view.scale = k > 0 ? k : 1;
  // The spare width is halved between both sides. In a width of 220, u from -50 to 50 gives scale
  // 2 where the width decides, and puts u 0 at 10 + 100 = 110 px from the left.
  view.ox = rect.x + (rect.w - view.scale * (u1 - u0)) / 2 - view.scale * u0;
  view.oy = rect.y + (rect.h - view.scale * (v1 - v0)) / 2 - view.scale * v0;
  return view;
}

Color probePlateColor() { return Color{0.86f, 0.66f, 0.22f, 1}; }

void drawProbeAnimation(UiContext& ui, const UiRect& rect, const ProbeAnimation& a,
                        const TouchPlateSettings& s, const ProbePlayback& playback) {
  if (!ui.renderer) return;
  Renderer2D& r = *ui.renderer;
  const double captionH = std::min(rect.h, kCaptionPx * ui.scale);
  const UiRect picture{rect.x, rect.y, rect.w, rect.h - captionH};
  const ProbeView view = probeViewFor(picture, a, s);
  const double w = a.stockSize[0], d = a.stockSize[1], t = s.stockThick;

  // The bed, a little larger than everything it carries.
  {
    const double margin = std::max(20.0, s.size);
    const double x0 = std::min(-margin, a.bedPlate[0] - s.size), y0 = -margin;
    const double x1 = w + margin, y1 = d + margin;
    const std::array<Vec2, 4> bed{view.toScreen({x0, y0, -t}), view.toScreen({x1, y0, -t}),
                                  view.toScreen({x1, y1, -t}), view.toScreen({x0, y1, -t})};
    fillConvexPolygon(r, bed.data(), bed.size(), shaded(kBedColour, 0.9));
  }

  std::vector<Face> faces;
  addBoxFaces(faces, view, {{0, 0, -t}, {w, d, 0}}, kStockColour);
  const ProbePoint onStock = stockPlateCentre(a, playback.frame);
  for (const Box& b : plateBoxes(a, s, playback.place, onStock))
    addBoxFaces(faces, view, b, probePlateColor());
  addTool(faces, view, playback.tool, std::max(0.5, s.toolDia / 2));
  // Farthest first, so nearer faces cover the ones behind. The stable sort keeps faces of equal
  // depth, the tool's sides among them, in the order they were added.
  std::stable_sort(faces.begin(), faces.end(),
                   [](const Face& x, const Face& y) { return x.depth > y.depth; });
  for (const Face& f : faces) {
    fillConvexPolygon(r, f.corners.data(), f.corners.size(), f.colour);
    drawPolyline(r, f.corners.data(), f.corners.size(), 0.8 * ui.scale, shaded(f.colour, 0.7),
                 true);
  }
  // The tool's top, so that it reads as a cylinder.
  {
    // Painted after the sorted faces, so no face hides the disc; the radius must match the one
    // given to addTool for the rim to meet the sides.
    const double radius = std::max(0.5, s.toolDia / 2);
    std::array<Vec2, 16> top;
    for (std::size_t i = 0; i < top.size(); ++i) {
      const double angle = 2 * M_PI * static_cast<double>(i) / 16;
      top[i] = view.toScreen({playback.tool[0] + radius * std::cos(angle),
                              playback.tool[1] + radius * std::sin(angle), playback.tool[2] + 30});
    }
    fillConvexPolygon(r, top.data(), top.size(), kToolColour);
  }

  // The current frame's path: probing in the accent colour, moves by hand dashed.
  if (playback.frame >= 0 && playback.frame < static_cast<std::int64_t>(a.frames.size())) {
    const ProbeFrame& f = a.frames[static_cast<std::size_t>(playback.frame)];
    // The whole move is drawn, not just the part done, on top of the tool and stock so that
    // neither hides it.
    const Vec2 p0 = view.toScreen(f.from), p1 = view.toScreen(f.to);
    if (f.probe)
      drawLine(r, p0, p1, 2 * ui.scale, ui.theme.accentColor);
    else if (f.hand)
      drawDashedLine(r, p0, p1, 1.5 * ui.scale, ui.theme.textColor, 5 * ui.scale, 4 * ui.scale);
    else
      drawLine(r, p0, p1, 1 * ui.scale, ui.theme.dimTextColor);
  }
  if (captionH > 0 && ui.regularAtlas)
    drawTextAligned(r, *ui.regularAtlas, playback.caption,
                    {rect.x, rect.y + rect.h - captionH, rect.w, captionH},
                    ui.theme.textSize * ui.scale, ui.theme.textColor, 0.5);
}

// The animation of the last options and sizes drawn, and when its loop began (UI clock); held
// by the application state.
struct ProbeIllustrationCache {
  bool built = false;
  ProbeOptions options;
  TouchPlateSettings settings;
  ProbeAnimation animation;
  // The message of a failed build, kept with its options so that the build is not tried again each
  // frame.
  std::string error;
  double startedAt = 0;
};

namespace {

using IllustrationCache = ProbeIllustrationCache;

IllustrationCache& illustrationCache(AppState& app) {
  if (!app.gpuCaches.probeIllustration)
    app.gpuCaches.probeIllustration = std::make_shared<ProbeIllustrationCache>();
  return *app.gpuCaches.probeIllustration;
}

}  // namespace

void probeIllustration(AppState& app, const UiRect& rect, const ProbeOptions& options,
                       const ProbeScene& scene) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  const TouchPlateSettings settings = touchPlateSettings(scene);
  IllustrationCache& cache = illustrationCache(app);
  if (!cache.built || !(cache.options == options) || !(cache.settings == settings)) {
    // Set before the build can throw, so a refusal is kept like a success until the input changes.
    cache.built = true;
    cache.options = options;
    cache.settings = settings;
    cache.error.clear();
    cache.animation = {};
    cache.startedAt = ui.time;
    try {
      cache.animation = buildProbeAnimation(options, settings);
    } catch (const std::exception& e) {
      cache.error = e.what();
    }
  }
  if (!cache.error.empty()) {
    if (ui.renderer && ui.regularAtlas)
      drawTextAligned(*ui.renderer, *ui.regularAtlas, cache.error, rect,
                      ui.theme.textSize * ui.scale, ui.theme.dangerColor, 0.5);
    reportLabel(ui, cache.error, rect);
    return;
  }
  const ProbePlayback playback = probePlaybackAt(cache.animation, ui.time - cache.startedAt);
  drawProbeAnimation(ui, rect, cache.animation, settings, playback);
  reportLabel(ui, playback.caption, rect);
  // Asks for the next frame so that the motion goes on. The error branch returns earlier, as its
  // text stands still.
  app.redrawRequest = true;
}

}  // namespace torlen
