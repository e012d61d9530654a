/*
 * Draws the touch-plate help: the axis ticks, two short texts about where the zero lies, and an
 * animated line drawing. The texts are built from the options alone, and an empty string means
 * there is nothing to say. The drawing collects stock, plate and cutter as box edges in
 * millimetres, projects them to a flat view, fits that into the given rectangle and draws each set
 * in its own theme colour. No animation state is stored: the cutter's place follows from the UI
 * clock in each frame.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "panels/toolpaths/probe_help.h"
#include "panels/toolpaths/toolpaths_steps.h"
#include "post/probe_routine.h"
#include "state/app_state.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

struct Segment3 {
  Vec3 a, b;
};

// The twelve edges of a box between two corners.
void addBox(std::vector<Segment3>& out, Vec3 lo, Vec3 hi) {
  const std::array<Vec3, 8> c{{{lo.x, lo.y, lo.z},
                               {hi.x, lo.y, lo.z},
                               {hi.x, hi.y, lo.z},
                               {lo.x, hi.y, lo.z},
                               {lo.x, lo.y, hi.z},
                               {hi.x, lo.y, hi.z},
                               {hi.x, hi.y, hi.z},
                               {lo.x, hi.y, hi.z}}};
  constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                 {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : kEdges) out.push_back({c[e[0]], c[e[1]]});
}

}  // namespace

double probeIllustrationHeight(double availableWidth, double scale) {
  // The drawing grows with the panel up to a cap. At scale 1, a width of 400 gives 28 + 312 = 340,
  // while a width of 500 gives 28 + 340 = 368, since 390 is over the cap.
  return 28 * scale + std::min(0.78 * availableWidth, 340 * scale);
}

void probeAxisTicks(UiContext& ui, bool& x, bool& y, bool& z, bool zZeroOnBed) {
  row(ui, rowPx(ui), {-1, -1, -1});
  tickBox(ui, "X", x);
  tickBox(ui, "Y", y);
  tickBox(ui, "Z", z);
  if (zZeroOnBed) tooltipLast(ui, "Z zero is the bed: Z is left out when X or Y is probed");
  endRow(ui);
}

std::string probeOriginText(const ProbeOptions& o) {
  // Tested before the axis ticks, so a centre origin gets its own text and no corner is named.
  if (o.centreMode == cmMark)
    return "The job's origin is the centre of the stock (Job Setup): X and Y are zeroed on a "
           "centre mark that the tool is put over.";
  if (!o.probeX && !o.probeY) return "";
  std::string corner = cornerLabel(o.corner);
  // Goes through unsigned char because tolower is undefined for negative char values other than
  // EOF.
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

void probeIllustration(AppState& app, const UiRect& rect, const ProbeOptions& o,
                       const ProbeScene& scene) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  // The floors keep each box from collapsing when a size is zero: a tool of diameter 0 is still
  // drawn 1 mm wide. The lip alone may be zero.
  const double t = std::max(0.5, scene.materialThickness);
  const double p = std::max(5.0, scene.plateSize);
  const double lip = std::max(0.0, scene.plateLip);
  const double pt = std::max(0.5, scene.plateThickness);
  const double r = std::max(0.5, scene.toolDiameter / 2);
  // The stock corner at the origin, the stock towards +x, +y and below z = 0.
  std::vector<Segment3> lines;
  addBox(lines, {0, 0, -t}, {1.6 * p, 1.6 * p, 0});
  std::vector<Segment3> plate;
  if (o.probeX || o.probeY) {
    // The plate overhangs the stock corner by the lip on both sides: with a side of 55 and a lip
    // of 10 it spans -10 to 45 in x and y. The second box is the part hanging down, cut off at the
    // stock's underside when the drop is more than the thickness.
    addBox(plate, {-lip, -lip, 0}, {p - lip, p - lip, pt});
    addBox(plate, {-lip, -lip, -std::min(scene.lipDrop, t)}, {0, p - lip, 0});
  } else {
    // With neither X nor Y probed there is no side to touch, so a smaller plate lies flat on the
    // stock without a lip.
    addBox(plate, {0.2 * p, 0.2 * p, 0}, {0.8 * p, 0.8 * p, pt});
  }
  // The tool's start above the plate, and the probed axis it moves along now.
  const std::array<bool, 3> axes{o.probeX, o.probeY, o.probeZ};
  std::vector<int> probed;
  for (int i = 0; i < 3; ++i)
    if (axes[static_cast<std::size_t>(i)]) probed.push_back(i);
  Vec3 tool{0.3 * p, 0.3 * p, pt + 8};
  if (!probed.empty()) {
    // Each probed axis gets 1.5 seconds. With X and Z ticked the cycle lasts 3 seconds: at time
    // 2.4 the step is 1.6, which picks the second entry, Z, at 0.6 of its travel. The remainder
    // stays below the cycle length, so the index stays inside the list.
    const double step = std::fmod(ui.time, 1.5 * static_cast<double>(probed.size())) / 1.5;
    const int axis = probed[static_cast<std::size_t>(step)];
    const double f = step - std::floor(step);
    // The radius is taken off so that the cutter's side, not its centre, ends on the plate's outer
    // face after 20 mm of travel. The tip is 3 mm below the plate's top, so the side has a face to
    // meet.
    if (axis == 0) tool = {-lip - r - 20 + 20 * f, 0.5 * (p - lip), pt - 3};
    if (axis == 1) tool = {0.5 * (p - lip), -lip - r - 20 + 20 * f, pt - 3};
    if (axis == 2) tool.z = pt + 8 * (1 - f);
  }
  std::vector<Segment3> cutter;
  addBox(cutter, {tool.x - r, tool.y - r, tool.z}, {tool.x + r, tool.y + r, tool.z + 30});

  // Isometric: x to the lower right, y to the upper right, z up; fitted into the rectangle.
  const double c30 = std::cos(M_PI / 6), s30 = 0.5;
  auto project = [&](Vec3 v) { return Vec2{(v.x + v.y) * c30, (v.x - v.y) * s30 - v.z}; };
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto* set : {&lines, &plate, &cutter})
    for (const Segment3& seg : *set)
      for (Vec3 v : {seg.a, seg.b}) {
        const Vec2 q = project(v);
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
      }
  const double pad = 14 * s;
  // The smaller ratio is used for both directions, so the drawing keeps its proportions. The tiny
  // lower bound prevents a division by zero.
  const double k = std::min((rect.w - 2 * pad) / std::max(1e-9, x1 - x0),
                            (rect.h - 2 * pad) / std::max(1e-9, y1 - y0));
  // Written as a negation so that NaN is turned away as well as a rectangle too small for its
  // padding.
  if (!(k > 0)) return;
  const double ox = rect.x + (rect.w - k * (x1 - x0)) / 2,
               oy = rect.y + (rect.h - k * (y1 - y0)) / 2;
  auto screen = [&](Vec3 v) {
    const Vec2 q = project(v);
    return Vec2{ox + k * (q.x - x0), oy + k * (q.y - y0)};
  };
  auto draw = [&](const std::vector<Segment3>& set, Color c) {
    for (const Segment3& seg : set)
      drawLine(*ui.renderer, screen(seg.a), screen(seg.b), 1.2 * s, c);
  };
  draw(lines, ui.theme.dimTextColor);
  draw(plate, ui.theme.accentColor);
  draw(cutter, ui.theme.textColor);
  // Asks for the next frame only while an axis is moving; with none probed the picture stands
  // still.
  if (!probed.empty()) app.redrawRequest = true;
}

}  // namespace torlen
