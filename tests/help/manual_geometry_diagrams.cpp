// The diagrams of the design chapters: job setup, drawing, editing, importing, modelling,
// machine control and clip art, each from what the program itself computes for a small shape:
// the document's stock, the vector commands run on a document without a window, the relief
// builders, the tracer and the probe routine's moves. Each diagram is one or more panels side by
// side, each a view of the work in millimetres with its caption under it.

#include "help/manual_geometry_diagrams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "clipart/clips/clips.h"
#include "clipart/panel/panel.h"
#include "commands/command_fixtures.h"
#include "commands/drawing/drawing.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/tools/dimension/dimension.h"
#include "commands/tools/nodes/node_commands.h"
#include "commands/tools/snap/snap.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/text_curve.h"
#include "fonts/library/font_library.h"
#include "fonts/text/text_outlines.h"
#include "geometry/edit/corner_features.h"
#include "geometry/edit/freehand.h"
#include "geometry/edit/smart_cut.h"
#include "geometry/path/arc.h"
#include "geometry/path/flatten.h"
#include "geometry/path/path_eval.h"
#include "geometry/path/path_transform.h"
#include "geometry/path/shapes.h"
#include "help/manual_svg.h"
#include "imaging/trace/trace.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/probing/touch_plate_animation.h"
#include "relief/builders/builders.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/height_sampling.h"
#include "relief/relief.h"
#include "state/app/side_pages.h"
#include "state/record_text.h"

namespace torlen::manual {

namespace {

// The colours of the other diagrams: shapes black, results in the accent blue, what was there
// before dashed grey, the material in the wood colour of the toolpath diagrams.
struct Style {
  const char* stroke = "#1A1A1A";
  double width = 1.5;
  const char* fill = "none";
  double fillOpacity = 1;
  const char* dash = "";
};
constexpr Style kShape{};
constexpr Style kBefore{"#8C9199", 1.2, "none", 1, "4 3"};
constexpr Style kResult{"#2D7FE0", 1.8};
constexpr Style kResultFill{"#2D7FE0", 1.6, "#2D7FE0", 0.18};
constexpr Style kMaterial{"#8A7A66", 1, "#F4EBDD"};
constexpr Style kMark{"#D03B3B", 1.5};
constexpr Style kGuide{"#6B7280", 0.8, "none", 1, "5 3"};
constexpr const char* kText = "#4B5563";
constexpr const char* kRed = "#D03B3B";
constexpr const char* kBlue = "#2D7FE0";

// One view of the work: world millimetres (y up) mapped onto width units, drawn into body.
class Panel {
 public:
  Panel(Rect world, double width, std::string caption)
      : world_(world), scale_(width / (world.maxX - world.minX)), caption_(std::move(caption)) {}

  double width() const { return (world_.maxX - world_.minX) * scale_; }
  double height() const { return (world_.maxY - world_.minY) * scale_; }
  double scale() const { return scale_; }
  const std::string& caption() const { return caption_; }
  const std::string& body() const { return body_; }

  Vec2 at(Vec2 p) const { return {(p.x - world_.minX) * scale_, (world_.maxY - p.y) * scale_}; }

  void polyline(const Polyline& line, bool closed, const Style& style) {
    if (line.size() < 2) return;
    std::vector<Vec2> placed;
    for (const Vec2 p : line) placed.push_back(at(p));
    body_ += std::string("<") + (closed ? "polygon" : "polyline") + " points=\"" +
             points(placed, {0, 0}) + "\"" + styleText(style) + "/>\n";
  }
  void path(const Path& path, const Style& style) {
    polyline(flattenPath(path, 0.02), path.closed, style);
  }
  void line(Vec2 a, Vec2 b, const Style& style) { polyline({a, b}, false, style); }
  // Closed paths filled as one area, so that the holes of letters stay open (their contours
  // turn the other way).
  void area(const std::vector<Path>& paths, const Style& style) {
    std::string d;
    for (const Path& path : paths) {
      const Polyline line = flattenPath(path, 0.02);
      for (std::size_t i = 0; i < line.size(); ++i) {
        const Vec2 q = at(line[i]);
        d += (i == 0 ? "M" : "L") + number(q.x) + " " + number(q.y) + " ";
      }
      if (!line.empty()) d += "Z ";
    }
    if (!d.empty()) body_ += "<path d=\"" + d + "\"" + styleText(style) + "/>\n";
  }
  // A line with a head at b.
  void arrow(Vec2 a, Vec2 b, const Style& style) {
    line(a, b, style);
    const Vec2 pa = at(a), pb = at(b);
    const double length = std::hypot(pb.x - pa.x, pb.y - pa.y);
    if (length < 1e-9) return;
    const Vec2 u = (pb - pa) / length, n{-u.y, u.x};
    const std::vector<Vec2> head = {pb, pb - u * 8 + n * 3.5, pb - u * 8 - n * 3.5};
    body_ += "<polygon points=\"" + points(head, {0, 0}) + "\" fill=\"" + style.stroke + "\"/>\n";
  }
  void dot(Vec2 p, double radius, const char* colour) {
    const Vec2 q = at(p);
    body_ += "<circle cx=\"" + number(q.x) + "\" cy=\"" + number(q.y) + "\" r=\"" + number(radius) +
             "\" fill=\"" + colour + "\"/>\n";
  }
  void ring(Vec2 p, double radius, const char* colour) {
    const Vec2 q = at(p);
    body_ += "<circle cx=\"" + number(q.x) + "\" cy=\"" + number(q.y) + "\" r=\"" + number(radius) +
             "\" fill=\"#FFFFFF\" stroke=\"" + colour + "\" stroke-width=\"1.3\"/>\n";
  }
  // Text at the world point, moved by (dx, dy) units; anchor "start", "middle" or "end".
  void label(Vec2 p, const std::string& text, const char* anchor = "start", double dx = 0,
             double dy = 0, const char* colour = kText) {
    const Vec2 q = at(p);
    body_ += "<text x=\"" + number(q.x + dx) + "\" y=\"" + number(q.y + dy) +
             "\" font-family=\"DejaVu Sans\" font-size=\"" + number(kFontSize) +
             "\" text-anchor=\"" + anchor + "\" fill=\"" + colour + "\">" + escaped(text) +
             "</text>\n";
  }

 private:
  static std::string styleText(const Style& style) {
    std::string out = std::string(" fill=\"") + style.fill + "\"";
    if (style.fillOpacity < 1) out += " fill-opacity=\"" + number(style.fillOpacity) + "\"";
    out += std::string(" stroke=\"") + style.stroke + "\" stroke-width=\"" + number(style.width) +
           "\" stroke-linejoin=\"round\"";
    if (style.dash[0] != '\0') out += std::string(" stroke-dasharray=\"") + style.dash + "\"";
    return out;
  }

  Rect world_;
  double scale_;
  std::string caption_;
  std::string body_;
};

// The panels in rows of `columns`, each caption centred under its panel.
std::string figureSvg(const std::vector<Panel>& panels, std::size_t columns = 8) {
  constexpr double kMargin = 10, kGap = 24, kCaption = 26;
  double width = 0, y = kMargin;
  std::string body;
  for (std::size_t first = 0; first < panels.size(); first += columns) {
    double x = kMargin, rowHeight = 0;
    for (std::size_t i = first; i < std::min(panels.size(), first + columns); ++i) {
      const Panel& panel = panels[i];
      body += "<g transform=\"translate(" + number(x) + "," + number(y) + ")\">\n" + panel.body() +
              "</g>\n";
      if (!panel.caption().empty())
        body += "<text x=\"" + number(x + panel.width() / 2) + "\" y=\"" +
                number(y + panel.height() + 18) + "\" font-family=\"DejaVu Sans\" font-size=\"" +
                number(kFontSize) + "\" text-anchor=\"middle\" fill=\"#1A1A1A\">" +
                escaped(panel.caption()) + "</text>\n";
      x += panel.width() + kGap;
      rowHeight = std::max(rowHeight, panel.height());
    }
    width = std::max(width, x - kGap + kMargin);
    y += rowHeight + kCaption + kGap / 2;
  }
  const double height = y - kGap / 2 + kMargin - 4;
  // The background in units: the program's renderer reads no percentages.
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(width) << "\" height=\""
      << number(height) << "\" viewBox=\"0 0 " << number(width) << " " << number(height)
      << "\">\n<rect width=\"" << number(width) << "\" height=\"" << number(height)
      << "\" fill=\"#FFFFFF\"/>\n"
      << body << "</svg>\n";
  return svg.str();
}

Rect rectOf(double x0, double y0, double x1, double y1) { return {x0, y0, x1, y1}; }

Path polygonPath(const std::vector<Vec2>& list) { return test::commandPolygon(list); }

// A document of a 100 x 80 mm job with the shapes, each selected in the order given.
struct Drawing {
  AppStateRef app = test::commandApp(100, 80);
  std::vector<DocObjectPtr> shapes;

  DocObjectPtr add(Path path) {
    shapes.push_back(addShape(*app, std::move(path)));
    return shapes.back();
  }
  void selectAll() {
    std::vector<std::int64_t> ids;
    for (const DocObjectPtr& o : shapes) ids.push_back(o->id);
    selectByIds(*app->doc, ids);
  }
  // The document's objects that are not among the shapes added.
  std::vector<DocObjectPtr> made() const {
    std::vector<DocObjectPtr> out;
    for (const DocObjectPtr& o : app->doc->objects) {
      bool original = false;
      for (const DocObjectPtr& s : shapes) original = original || s == o;
      if (!original) out.push_back(o);
    }
    return out;
  }
};

std::string cornerCoordinates(Vec2 p) {
  const auto text = [](double v) {
    std::string t = number(v);
    if (t.ends_with(".0")) t.resize(t.size() - 2);
    return t == "-0" ? std::string("0") : t;
  };
  return "(" + text(p.x) + ", " + text(p.y) + ")";
}

// ---- Job setup ----

// The five XY datum positions of a 300 x 200 mm board: the X and Y arrows from the datum and
// the corners' coordinates, which the choice changes while the board stays where it is.
std::string xyDatumDiagram() {
  std::vector<Panel> panels;
  for (const StockOrigin origin : {soBottomLeft, soBottomRight, soTopLeft, soTopRight, soCenter}) {
    JobSetup job;
    job.width = 300;
    job.height = 200;
    job.origin = origin;
    const Rect r = stockRect(job);
    Panel panel(rectOf(r.minX - 70, r.minY - 62, r.maxX + 70, r.maxY + 62), 228,
                std::string(originName(origin)));
    panel.polyline({{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}}, true,
                   kMaterial);
    // The axes point the same way whatever the datum: only the numbers change.
    panel.arrow({0, 0}, {60, 0}, kMark);
    panel.arrow({0, 0}, {0, 50}, kMark);
    panel.label({62, 0}, "X", "start", 2, 5, kRed);
    panel.label({0, 52}, "Y", "middle", 0, -3, kRed);
    panel.dot({0, 0}, 4, kRed);
    for (const Vec2 c :
         {Vec2{r.minX, r.minY}, Vec2{r.maxX, r.minY}, Vec2{r.maxX, r.maxY}, Vec2{r.minX, r.maxY}}) {
      const bool top = c.y > r.minY + 1, right = c.x > r.minX + 1;
      panel.label(c, cornerCoordinates(c), right ? "end" : "start", right ? 4 : -4, top ? -5 : 16);
    }
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels, 3);
}

// The board in section with Z 0 on its top or on the bed under it.
std::string zZeroDiagram() {
  std::vector<Panel> panels;
  for (const ZZero zero : {zzMaterialSurface, zzMachineBed}) {
    JobSetup job;
    job.width = 60;
    job.height = 40;
    job.thickness = 18;
    job.zZero = zero;
    const double top = stockTopZ(job), bottom = stockBottomZ(job);
    Panel panel(rectOf(-24, bottom - 10, 100, top + 10), 350, std::string(zZeroName(zero)));
    panel.polyline({{-24, bottom - 7}, {100, bottom - 7}, {100, bottom}, {-24, bottom}}, true,
                   {"#6B7280", 1, "#D5D8DD"});
    panel.label({-22, bottom - 7}, "bed", "start", 0, -4);
    panel.polyline({{0, bottom}, {60, bottom}, {60, top}, {0, top}}, true, kMaterial);
    const auto zText = [](double z) {
      std::string t = number(z);
      if (t.ends_with(".0")) t.resize(t.size() - 2);
      return "Z " + t;
    };
    panel.label({60, top}, "top: " + zText(top), "start", 6, 5);
    panel.label({60, bottom}, "bottom: " + zText(bottom), "start", 6, -3);
    panel.arrow({30, (top + bottom) / 2}, {30, top}, kGuide);
    panel.arrow({30, (top + bottom) / 2}, {30, bottom}, kGuide);
    panel.label({30, (top + bottom) / 2}, "18 mm", "start", 5, 5);
    const double zeroAt = zero == zzMaterialSurface ? top : bottom;
    // The line stops at the board's right edge, where the Z values are written.
    panel.line({-24, zeroAt}, {60, zeroAt}, {"#D03B3B", 1.6, "none", 1, "6 3"});
    panel.label({-22, zeroAt}, "Z 0", "start", 0, -5, kRed);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// A shape on the top side and where the same place of the board lies on the bottom side after
// each turn: the mirror that Copy Selection to Other Side applies.
std::string flipDiagram() {
  const Path shape = polygonPath({{20, 15}, {60, 15}, {60, 28}, {34, 28}, {34, 65}, {20, 65}});
  std::vector<Panel> panels;
  const auto board = [&](std::string caption, const Path& drawn, const char* edgeLabel) {
    Panel panel(rectOf(-8, -12, 158, 112), 220, std::move(caption));
    panel.polyline({{0, 0}, {150, 0}, {150, 100}, {0, 100}}, true, kMaterial);
    panel.path(drawn, kResultFill);
    panel.label({75, 0}, edgeLabel, "middle", 0, 15);
    return panel;
  };
  JobSetup job;
  job.width = 150;
  job.height = 100;
  job.doubleSided = true;
  panels.push_back(board("Top side up", shape, "front"));
  job.flipHorizontal = true;
  panels.push_back(
      board("Horizontal: bottom side up", transformPath(shape, flipSideTransform(job)), "front"));
  job.flipHorizontal = false;
  panels.push_back(
      board("Vertical: bottom side up", transformPath(shape, flipSideTransform(job)), "back"));
  return figureSvg(panels);
}

void drawEnds(class Panel& panel, const Path& path);

// ---- Drawing vectors ----

// The sizes the shape forms ask for, on the shapes they make.
std::string shapesDiagram() {
  std::vector<Panel> panels;
  {
    Panel panel(rectOf(-6, -10, 50, 34), 200, "Rectangle");
    panel.path(roundedRectPath(0, 0, 40, 26, 6), kResult);
    panel.line({0, -4}, {40, -4}, kGuide);
    panel.label({20, -4}, "Width", "middle", 0, 14);
    panel.line({44, 0}, {44, 26}, kGuide);
    panel.label({44, 13}, "Height", "end", -6, 5);
    // The corner's arc is centred 6 mm in from both sides.
    panel.dot({34, 20}, 2, kRed);
    panel.line({34, 20}, {34 + 6 / std::numbers::sqrt2, 20 + 6 / std::numbers::sqrt2}, kMark);
    panel.label({40, 26}, "Corner radius", "end", 0, -6, kRed);
    panels.push_back(std::move(panel));
  }
  {
    Panel panel(rectOf(-18, -18, 18, 20), 130, "Circle");
    panel.path(circlePath({0, 0}, 14), kResult);
    panel.dot({0, 0}, 2.5, kRed);
    panel.line({0, 0}, {14, 0}, kMark);
    panel.label({7, 0}, "Radius", "middle", 0, -5, kRed);
    panels.push_back(std::move(panel));
  }
  {
    Panel panel(rectOf(-18, -18, 18, 20), 130, "Polygon, Sides 6");
    const Path hexagon = regularPolygonPath({0, 0}, 14, 6, 0);
    panel.path(hexagon, kResult);
    panel.dot({0, 0}, 2.5, kRed);
    panel.line({0, 0}, hexagon.verts[0].p, kMark);
    panel.label({0, 0}, "Radius", "start", 4, -12, kRed);
    panels.push_back(std::move(panel));
  }
  {
    Panel panel(rectOf(-18, -22, 18, 22), 130, "Star, Points 5");
    const Path star = starPath({0, 0}, 15, 15 * 0.45, 5, 0);
    panel.path(star, kResult);
    panel.dot({0, 0}, 2.5, kRed);
    panel.line({0, 0}, star.verts[0].p, kMark);
    panel.line({0, 0}, star.verts[5].p, kGuide);
    panel.label(star.verts[0].p, "Outer radius", "end", -6, 10, kRed);
    panel.label({0, -13}, "Inner radius 45 %", "middle", 0, 14);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// The nine points of the anchor picker on a rectangle's box: the one chosen lands on X, Y.
std::string anchorDiagram() {
  const Rect box{0, 0, 60, 36};
  Panel panel(rectOf(-24, -12, 84, 46), 420, "");
  panel.polyline({{0, 0}, {60, 0}, {60, 36}, {0, 36}}, true, kResult);
  for (std::int64_t anchor = 0; anchor <= 8; ++anchor) {
    const Vec2 p = anchorPoint(box, anchor);
    if (anchor == 1)
      panel.dot(p, 5, kRed);
    else
      panel.ring(p, 4, kBlue);
  }
  panel.label(anchorPoint(box, 1), "X, Y", "end", -8, 16, kRed);
  panel.label(anchorPoint(box, 0), "centre", "middle", 0, 20);
  return figureSvg({panel});
}

// Where the pointer lands with Snap Objects on: on the nearest point of a vector, the middle of
// a segment, a crossing, the material's corners and centre, or a guide line.
std::string snapDiagram() {
  Drawing drawing;
  drawing.add(rectPath(16, 16, 40, 30));
  drawing.add(circlePath({60, 46}, 14));
  drawing.app->doc->guides.push_back({true, 84});
  drawing.app->settings.snapObjects = true;
  drawing.app->settings.showRulers = true;
  struct Try {
    Vec2 pointer;
    const char* what;
    const char* anchor;
    double dx, dy;
  };
  const Try tries[] = {{{18.5, 13}, "a node", "end", -8, 6},
                       {{36, 13.5}, "a segment's middle", "start", 8, -7},
                       {{53.5, 38.5}, "a crossing", "end", -8, 4},
                       {{97.5, 77.5}, "the material's corner", "end", -22, 20},
                       {{52, 42}, "", "start", 0, 0},
                       {{86.5, 26}, "a guide line", "start", 22, 5}};
  Panel panel(rectOf(-4, -6, 104, 84), 520, "");
  panel.polyline({{0, 0}, {100, 0}, {100, 80}, {0, 80}}, true, kMaterial);
  panel.line({84, -4}, {84, 84}, {"#2D9C6B", 1.2, "none", 1, "6 3"});
  for (const DocObjectPtr& o : drawing.shapes) panel.path(o->path, kShape);
  for (const Try& t : tries) {
    if (t.what[0] == '\0') continue;
    const SnapResult hit = snapPoint(*drawing.app, t.pointer, 4, false);
    panel.line(t.pointer - Vec2{1.2, 1.2}, t.pointer + Vec2{1.2, 1.2}, {"#6B7280", 1.4});
    panel.line(t.pointer - Vec2{-1.2, 1.2}, t.pointer + Vec2{-1.2, 1.2}, {"#6B7280", 1.4});
    if (!hit.snapped) continue;
    panel.arrow(t.pointer, hit.point, kGuide);
    panel.dot(hit.point, 3.5, kRed);
    panel.label(hit.point, t.what, t.anchor, t.dx, t.dy);
  }
  return figureSvg({panel});
}

// A hand-drawn stroke with a sharp turn, fitted with Keep sharp corners on and off.
std::string freehandDiagram() {
  std::vector<Vec2> hand;
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 40.0;
    hand.push_back({6 + 34 * t, 10 + 22 * t + 0.7 * std::sin(i * 1.7)});
  }
  for (int i = 1; i <= 40; ++i) {
    const double t = i / 40.0;
    hand.push_back({40 + 22 * t + 0.7 * std::sin(i * 2.3), 32 - 26 * t});
  }
  std::vector<Panel> panels;
  for (const bool keep : {true, false}) {
    FreehandSettings settings = defaultFreehandSettings();
    settings.keepCorners = keep;
    FreehandStroke stroke;
    beginStroke(stroke, hand.front(), 0.6, settings);
    for (std::size_t i = 1; i + 1 < hand.size(); ++i) addStrokePoint(stroke, hand[i]);
    const Path fitted = finishStroke(stroke, hand.back(), false);
    Panel panel(rectOf(2, 4, 72, 38), 340,
                keep ? "Keep sharp corners: on" : "Keep sharp corners: off");
    panel.polyline(hand, false, kBefore);
    panel.path(fitted, kResult);
    for (std::size_t k = 0; k < fitted.verts.size(); ++k) panel.dot(fitted.verts[k].p, 2.6, kBlue);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// ---- Editing vectors, continued ----

void drawNodes(Panel& panel, const Path& path) {
  const std::size_t n = path.verts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vertex& v = path.verts[i];
    if (v.kind == skBezier && (path.closed || i + 1 < n)) {
      const Vec2 next = path.verts[(i + 1) % n].p;
      panel.line(v.p, v.c1, kGuide);
      panel.line(next, v.c2, kGuide);
      panel.ring(v.c1, 3, kBlue);
      panel.ring(v.c2, 3, kBlue);
    }
  }
  for (const Vertex& v : path.verts) {
    const Vec2 q = v.p;
    panel.polyline(
        {q + Vec2{-1.1, -1.1}, q + Vec2{1.1, -1.1}, q + Vec2{1.1, 1.1}, q + Vec2{-1.1, 1.1}}, true,
        {"#1A1A1A", 1, "#1A1A1A"});
  }
}

// A vector of two curves meeting at a corner, and the same node after Smooth Node.
std::string nodesDiagram() {
  Path path = test::commandPolygon({{6, 8}, {30, 34}, {54, 8}}, false);
  makeSegmentCurve(path, 0);
  makeSegmentCurve(path, 1);
  path.verts[0].c1 = {10, 24};
  path.verts[0].c2 = {24, 40};
  path.verts[1].c1 = {40, 40};
  path.verts[1].c2 = {52, 22};
  Path smoothed = path;
  smoothPathNode(smoothed, 1);
  std::vector<Panel> panels;
  for (const bool smooth : {false, true}) {
    Panel panel(rectOf(0, 2, 60, 48), 300, smooth ? "After Smooth Node" : "A corner node");
    const Path& shown = smooth ? smoothed : path;
    panel.path(shown, kResult);
    drawNodes(panel, shown);
    panel.label(shown.verts[0].p, "node", "start", 9, 5);
    panel.label(shown.verts[0].c1, "control point", "start", 7, 4, kBlue);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// Smart Cut on a rectangle crossed by a circle, clicked on its top side between the crossings.
std::string smartCutDiagram() {
  const Path target = rectPath(8, 8, 44, 28);
  const Path cutter = circlePath({30, 36}, 11);
  const std::vector<Path> cutters = {cutter};
  const std::vector<double> params = crossingParams(target, cutters, false);
  const Vec2 click{30, 36};
  const SmartCutResult cut = smartCut(target, params, {33, 36});
  (void)click;
  std::vector<Panel> panels;
  {
    Panel panel(rectOf(2, 2, 58, 52), 220, "Takes out the section");
    panel.path(cutter, kShape);
    for (const Path& kept : cut.kept) panel.path(kept, kResult);
    panel.path(cut.removed, {"#D03B3B", 1.6, "none", 1, "4 3"});
    panel.line({36, 33}, {38.4, 35.4}, {"#6B7280", 1.4});
    panel.line({36, 35.4}, {38.4, 33}, {"#6B7280", 1.4});
    panels.push_back(std::move(panel));
  }
  {
    Panel panel(rectOf(2, 2, 58, 52), 220, "Cuts into pieces");
    panel.path(cutter, kShape);
    const std::vector<Path> pieces = splitPathAt(target, params);
    const char* colours[] = {"#2D7FE0", "#D9822B"};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      panel.path(pieces[i], {colours[i % 2], 1.8});
      drawEnds(panel, pieces[i]);
    }
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// Align to the material's left edge (the pad's middle left cell), as a block and each object on
// its own.
std::string alignDiagram() {
  std::vector<Panel> panels;
  for (const bool each : {false, true}) {
    Drawing drawing;
    drawing.add(circlePath({40, 60}, 9));
    drawing.add(rectPath(55, 32, 26, 14));
    drawing.add(starPath({32, 20}, 11, 5, 5, 0));
    std::vector<Path> before;
    for (const DocObjectPtr& o : drawing.shapes) before.push_back(o->path);
    drawing.selectAll();
    alignVectors(*drawing.app, 3, stockRect(drawing.app->doc->job), each, 0);
    Panel panel(rectOf(-4, -4, 104, 84), 330, each ? "Each object on its own" : "As a block");
    panel.polyline({{0, 0}, {100, 0}, {100, 80}, {0, 80}}, true, kMaterial);
    for (const Path& p : before) panel.path(p, kBefore);
    for (const DocObjectPtr& o : drawing.shapes) panel.path(o->path, kResult);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// A jagged outline, as a trace or an imported drawing gives, and Smooth Vectors' refit.
std::string smoothDiagram() {
  std::vector<Vec2> jagged;
  for (int i = 0; i < 72; ++i) {
    const double a = i * 2 * std::numbers::pi / 72;
    const double r = 20 + 5 * std::cos(3 * a);
    Vec2 p{34 + r * std::cos(a), 28 + r * std::sin(a)};
    // Pixel steps of 1 mm.
    p = {std::round(p.x), std::round(p.y)};
    if (jagged.empty() || !(jagged.back() == p)) jagged.push_back(p);
  }
  const Path source = test::commandPolygon(jagged);
  CurveFitOptions options;
  options.fit = fkCurves;
  options.tolerance = 0.5;
  options.smoothing = 50;
  options.keepCorners = true;
  options.cornerAngle = 60;
  const SmoothVectorsResult result = smoothVectorPaths({source}, options, 0);
  std::vector<Panel> panels;
  {
    Panel panel(rectOf(6, 0, 62, 56), 250,
                "Before: " + std::to_string(result.nodesBefore) + " nodes");
    panel.path(source, kShape);
    for (const Vec2 p : jagged) panel.dot(p, 1.6, "#1A1A1A");
    panels.push_back(std::move(panel));
  }
  {
    Panel panel(rectOf(6, 0, 62, 56), 250,
                "After: " + std::to_string(result.nodesAfter) + " nodes");
    panel.path(source, kBefore);
    for (const Path& p : result.paths) {
      panel.path(p, kResult);
      for (const Vertex& v : p.verts) panel.dot(v.p, 2.4, kBlue);
    }
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// ---- Editing vectors ----

// A shape with outside and inside corners.
Path notchedShape(Vec2 at) {
  std::vector<Vec2> list = {{0, 0},   {40, 0},  {40, 30}, {26, 30},
                            {26, 16}, {14, 16}, {14, 30}, {0, 30}};
  for (Vec2& p : list) p = p + at;
  return polygonPath(list);
}

std::string offsetDiagram() {
  struct Case {
    const char* caption;
    double distance;
    std::int64_t corner;
  };
  const Case cases[] = {
      {"Round, 5 mm", 5, 0}, {"Sharp, 5 mm", 5, 1}, {"Bevel, 5 mm", 5, 2}, {"Round, -4 mm", -4, 0}};
  std::vector<Panel> panels;
  for (const Case& c : cases) {
    Drawing drawing;
    drawing.add(notchedShape({10, 10}));
    drawing.selectAll();
    offsetVectors(*drawing.app, c.distance, true, c.corner);
    Panel panel(rectOf(1, 1, 59, 49), 166, c.caption);
    panel.path(drawing.shapes[0]->path, kShape);
    for (const DocObjectPtr& o : drawing.made()) panel.path(o->path, kResult);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// Each corner kind at every corner of a rectangle, with the cutter that the notches make room
// for.
std::string cornersDiagram() {
  struct Case {
    CornerKind kind;
    double size;
  };
  const Case cases[] = {{ckRound, 6}, {ckChamfer, 6}, {ckDogBone, 3}, {ckTBone, 3}};
  std::vector<Panel> panels;
  for (const Case& c : cases) {
    const Path square = rectPath(10, 10, 40, 28);
    const CornersDone done = applyCornerToAll(square, c.kind, c.size);
    Panel panel(rectOf(3, 3, 57, 45), 166, std::string(cornerKindName(c.kind)));
    panel.path(square, kBefore);
    panel.path(done.path, kResult);
    if (c.kind == ckDogBone || c.kind == ckTBone) {
      // The 6 mm cutter standing in each notch: the notch is an arc of its radius.
      const std::vector<Vertex>& v = done.path.verts;
      for (std::size_t k = 0; k < v.size(); ++k) {
        if (std::abs(v[k].bulge) < 1e-9) continue;
        const ArcInfo arc = arcFromBulge(v[k].p, v[(k + 1) % v.size()].p, v[k].bulge);
        if (std::abs(arc.radius - c.size) < 0.01) panel.path(circlePath(arc.center, 3), kGuide);
      }
    }
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// Two overlapping closed vectors and what Weld, Intersect and Subtract make of them.
std::string booleansDiagram() {
  const char* captions[] = {"Weld", "Intersect", "Subtract"};
  std::vector<Panel> panels;
  {
    Panel panel(rectOf(2, 8, 62, 58), 166, "Two vectors");
    panel.path(circlePath({24, 33}, 16), kShape);
    panel.path(rectPath(28, 18, 28, 26), kShape);
    panel.label({24, 33}, "1", "middle", -4, 5);
    panel.label({48, 31}, "2", "middle", 0, 5);
    panels.push_back(std::move(panel));
  }
  for (std::int64_t op = 0; op < 3; ++op) {
    Drawing drawing;
    drawing.add(circlePath({24, 33}, 16));
    drawing.add(rectPath(28, 18, 28, 26));
    drawing.selectAll();
    combineVectors(*drawing.app, op);
    Panel panel(rectOf(2, 8, 62, 58), 166, captions[op]);
    panel.path(circlePath({24, 33}, 16), kBefore);
    panel.path(rectPath(28, 18, 28, 26), kBefore);
    for (const DocObjectPtr& o : drawing.app->doc->objects) panel.path(o->path, kResultFill);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

void drawEnds(Panel& panel, const Path& path) {
  if (path.verts.empty() || path.closed) return;
  panel.ring(path.verts.front().p, 3.5, kRed);
  panel.ring(path.verts.back().p, 3.5, kRed);
}

// Join chains open vectors whose ends meet; Close adds the line from the last point to the
// first.
std::string joinDiagram() {
  const Path arc = arcPath({30, 30}, 18, 0, std::numbers::pi, true);
  const Path vee = test::commandPolygon({{12, 30}, {30, 8}, {48, 30}}, false);
  const Path hook = test::commandPolygon({{12, 12}, {12, 44}, {44, 44}, {44, 22}, {24, 22}}, false);
  std::vector<Panel> panels;
  {
    Panel panel(rectOf(4, 2, 56, 52), 166, "Two open vectors");
    panel.path(arc, kShape);
    panel.path(vee, kShape);
    drawEnds(panel, arc);
    drawEnds(panel, vee);
    panels.push_back(std::move(panel));
  }
  {
    Drawing drawing;
    drawing.add(arc);
    drawing.add(vee);
    drawing.selectAll();
    joinSelectedVectors(*drawing.app, 0.1);
    Panel panel(rectOf(4, 2, 56, 52), 166, "Join");
    for (const DocObjectPtr& o : drawing.app->doc->objects) {
      panel.path(o->path, o->path.closed ? kResultFill : kResult);
      drawEnds(panel, o->path);
    }
    panels.push_back(std::move(panel));
  }
  {
    Panel panel(rectOf(4, 2, 56, 52), 166, "An open vector");
    panel.path(hook, kShape);
    drawEnds(panel, hook);
    panels.push_back(std::move(panel));
  }
  {
    Drawing drawing;
    drawing.add(hook);
    drawing.selectAll();
    closeSelectedVectors(*drawing.app);
    Panel panel(rectOf(4, 2, 56, 52), 166, "Close");
    for (const DocObjectPtr& o : drawing.app->doc->objects) {
      panel.path(o->path, o->path.closed ? kResultFill : kResult);
      drawEnds(panel, o->path);
    }
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// Array copy of a star, 3 columns by 2 rows with the form's gaps.
std::string arrayDiagram() {
  Drawing drawing;
  drawing.add(starPath({12, 12}, 10, 4.5, 5, 0));
  drawing.selectAll();
  ArraySettings settings;
  settings.columns = 3;
  settings.rows = 2;
  settings.gapX = 6;
  settings.gapY = 4;
  arrayCopy(*drawing.app, settings);
  Panel panel(rectOf(-16, -6, 76, 52), 420, "");
  for (const DocObjectPtr& o : drawing.made()) panel.path(o->path, kResult);
  panel.path(drawing.shapes[0]->path, {"#1A1A1A", 2.2});
  // The gaps between the boxes of the first two copies, as the form measures them.
  const Rect box = pathBounds(drawing.shapes[0]->path);
  const double w = box.maxX - box.minX, h = box.maxY - box.minY;
  panel.polyline(
      {{box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}},
      true, kGuide);
  panel.polyline({{box.maxX + 6, box.minY},
                  {box.maxX + 6 + w, box.minY},
                  {box.maxX + 6 + w, box.maxY},
                  {box.maxX + 6, box.maxY}},
                 true, kGuide);
  panel.polyline({{box.minX, box.maxY + 4},
                  {box.maxX, box.maxY + 4},
                  {box.maxX, box.maxY + 4 + h},
                  {box.minX, box.maxY + 4 + h}},
                 true, kGuide);
  panel.label({box.maxX + 3, box.minY}, "Gap X", "middle", 0, 16);
  panel.label({box.minX, box.maxY + 2}, "Gap Y", "end", -4, 5);
  panel.label({box.minX, box.minY}, "the original", "start", 0, 32, kText);
  return figureSvg({panel});
}

// A circular array of 8 copies over 360 degrees, turned with the angle and carried round only.
std::string circularArrayDiagram() {
  std::vector<Panel> panels;
  for (const bool rotate : {true, false}) {
    Drawing drawing;
    drawing.add(polygonPath({{47, 62}, {53, 62}, {53, 75}, {50, 78}, {47, 75}}));
    drawing.selectAll();
    CircularArraySettings settings;
    settings.count = 8;
    settings.angle = 360;
    settings.rotate = rotate;
    settings.centreX = 50;
    settings.centreY = 45;
    circularArrayCopy(*drawing.app, settings);
    Panel panel(rectOf(14, 8, 86, 82), 250, rotate ? "Rotate copies: on" : "Rotate copies: off");
    for (const DocObjectPtr& o : drawing.made()) panel.path(o->path, kResult);
    panel.path(drawing.shapes[0]->path, {"#1A1A1A", 2.2});
    panel.line({46, 45}, {54, 45}, kMark);
    panel.line({50, 41}, {50, 49}, kMark);
    panel.label({50, 45}, "centre", "middle", 0, 18, kRed);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// ---- Importing: tracing a picture ----

// A small picture drawn for the trace: a dark ring with a bar across it, soft at its edges as a
// scanned drawing is, and a speck. RGBA rows from the top.
struct Picture {
  std::int64_t width = 48, height = 36;
  std::vector<std::uint8_t> pixels;
  std::vector<float> dark;  // 0 white .. 1 black, rows from the top
};

Picture tracePicture() {
  Picture picture;
  const auto w = picture.width, h = picture.height;
  picture.pixels.resize(static_cast<std::size_t>(w * h * 4));
  picture.dark.resize(static_cast<std::size_t>(w * h));
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double r = std::hypot(px - 18, py - 18);
      double d = std::clamp(1 - std::abs(r - 11) / 5.0, 0.0, 1.0);         // the ring
      if (px > 26 && px < 44 && py > 15 && py < 21) d = std::max(d, 1.0);  // the bar
      if (std::hypot(px - 41, py - 31) < 1.2) d = 1;                       // a speck
      const auto i = static_cast<std::size_t>(y * w + x);
      picture.dark[i] = static_cast<float>(d);
      const auto grey = static_cast<std::uint8_t>(std::lround(255 * (1 - d)));
      picture.pixels[i * 4 + 0] = grey;
      picture.pixels[i * 4 + 1] = grey;
      picture.pixels[i * 4 + 2] = grey;
      picture.pixels[i * 4 + 3] = 255;
    }
  }
  return picture;
}

// The picture's pixels, 1 mm each, as runs of equal grey.
void drawPicture(Panel& panel, const Picture& picture) {
  const auto level = [&](std::int64_t x, std::int64_t y) {
    return static_cast<int>(
        std::lround(picture.dark[static_cast<std::size_t>(y * picture.width + x)] * 8));
  };
  for (std::int64_t y = 0; y < picture.height; ++y) {
    for (std::int64_t x = 0; x < picture.width;) {
      const int l = level(x, y);
      std::int64_t end = x + 1;
      while (end < picture.width && level(end, y) == l) ++end;
      if (l > 0) {
        char colour[8];
        const int grey = 255 - l * 24;
        std::snprintf(colour, sizeof colour, "#%02X%02X%02X", grey, grey, grey);
        const double top = static_cast<double>(picture.height - y);
        panel.polyline(
            {{double(x), top - 1}, {double(end), top - 1}, {double(end), top}, {double(x), top}},
            true, {colour, 0.6, colour});
      }
      x = end;
    }
  }
}

std::vector<Path> tracedPaths(const Picture& picture, double threshold) {
  TraceOptions options = defaultTraceOptions();
  options.threshold = threshold;
  return traceBitmap(picture.width, picture.height, picture.pixels, options, {0, 0},
                     {double(picture.width), double(picture.height)});
}

std::string traceDiagram() {
  const Picture picture = tracePicture();
  std::vector<Panel> panels;
  {
    Panel panel(rectOf(-1, -1, 49, 37), 240, "The picture");
    drawPicture(panel, picture);
    panels.push_back(std::move(panel));
  }
  {
    Panel panel(rectOf(-1, -1, 49, 37), 240, "Traced at Threshold 50 %");
    drawPicture(panel, picture);
    for (const Path& path : tracedPaths(picture, 0.5)) panel.path(path, {"#2D7FE0", 2});
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

std::string traceThresholdDiagram() {
  const Picture picture = tracePicture();
  std::vector<Panel> panels;
  for (const double threshold : {0.25, 0.5, 0.75}) {
    Panel panel(rectOf(-1, -1, 49, 37), 220,
                "Threshold " + std::to_string(std::lround(threshold * 100)) + " %");
    for (const Path& path : tracedPaths(picture, threshold)) panel.path(path, kResult);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// ---- 3D modelling: sections through components ----

// The heights along y = at from x0 to x1 of a grid, 0 outside it.
Polyline sectionOf(const HeightGrid& grid, double x0, double x1, double at, double zScale = 1) {
  Polyline line;
  const double gx0 = grid.ox, gx1 = grid.ox + grid.cell * double(grid.w);
  const double gy0 = grid.oy, gy1 = grid.oy + grid.cell * double(grid.h);
  for (double x = x0; x <= x1 + 1e-9; x += 0.25) {
    double z = 0;
    if (x >= gx0 && x <= gx1 && at >= gy0 && at <= gy1) z = sampleHeightGrid(grid, {x, at});
    line.push_back({x, z * zScale});
  }
  return line;
}

// The section as a filled area over z 0.
void drawSection(Panel& panel, Polyline line, const Style& style) {
  if (line.empty()) return;
  const double x0 = line.front().x, x1 = line.back().x;
  line.push_back({x1, 0});
  line.push_back({x0, 0});
  panel.polyline(line, true, style);
}

constexpr Style kRelief{"#8A6A3A", 1.4, "#E8D2A8"};

ReliefRef modelRelief() { return newRelief(100, 60, {0, 0}, 1000); }

std::string profilesDiagram() {
  struct Case {
    const char* caption;
    std::uint8_t profile;
    double angle;
    std::uint8_t limit;
  };
  const Case cases[] = {{"Flat", 0, 45, 0},
                        {"Round, Angle 45°", 1, 45, 0},
                        {"Angled, Angle 30°", 2, 30, 0},
                        {"Limit to height 6 mm", 2, 45, 1}};
  std::vector<Panel> panels;
  for (const Case& c : cases) {
    const ReliefRef relief = modelRelief();
    ShapeParams params;
    initShapeParams(params);
    params.profile = c.profile;
    params.angle = c.angle;
    params.heightLimit = c.limit;
    params.height = c.limit != 0 ? 6 : 5;
    const std::vector<Path> paths = {circlePath({50, 30}, 16)};
    const ComponentRef component = createShapeComponent(*relief, paths, params, "Shape");
    Panel panel(rectOf(30, -3, 70, 20), 170, c.caption);
    panel.line({30, 0}, {70, 0}, kGuide);
    drawSection(panel, sectionOf(*component->field, 32, 68, 30), kRelief);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// A flat plate and a dome over it, composed with each combine mode of the dome.
std::string combineDiagram() {
  const CombineMode modes[] = {cmAdd, cmSubtract, cmMergeHigh, cmMergeLow};
  const char* names[] = {"Add", "Subtract", "Merge High", "Merge Low"};
  std::vector<Panel> panels;
  for (std::size_t i = 0; i < 4; ++i) {
    const ReliefRef relief = modelRelief();
    ShapeParams plate;
    initShapeParams(plate);
    plate.profile = 0;
    plate.height = 4;
    ShapeParams dome;
    initShapeParams(dome);
    dome.profile = 1;
    dome.angle = 60;
    ComponentRef a =
        createShapeComponent(*relief, std::vector<Path>{rectPath(20, 20, 60, 20)}, plate, "Plate");
    addComponent(*relief, a, true);
    ComponentRef b =
        createShapeComponent(*relief, std::vector<Path>{circlePath({50, 30}, 12)}, dome, "Dome");
    b->mode = modes[i];
    addComponent(*relief, b, true);
    composeRelief(*relief);
    Panel panel(rectOf(14, -8, 86, 14), 166, names[i]);
    panel.line({14, 0}, {86, 0}, kGuide);
    drawSection(panel, sectionOf(*relief->composed, 16, 84, 30), kRelief);
    panel.polyline(sectionOf(*a->field, 16, 84, 30), false, kBefore);
    panel.polyline(sectionOf(*b->field, 16, 84, 30), false, {"#2D7FE0", 1.2, "none", 1, "4 3"});
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// A long dome faded and tilted from its left end to its right end at Amount 60 %.
std::string fadeTiltDiagram() {
  struct Case {
    const char* caption;
    bool tilt;
    std::uint8_t smooth;
  };
  const Case cases[] = {{"Fade", false, 0}, {"Fade, Smooth blend", false, 1}, {"Tilt", true, 0}};
  std::vector<Panel> panels;
  for (const Case& c : cases) {
    const ReliefRef relief = modelRelief();
    ShapeParams params;
    initShapeParams(params);
    params.profile = 1;
    params.angle = 70;
    ComponentRef component = createShapeComponent(
        *relief, std::vector<Path>{roundedRectPath(20, 22, 60, 16, 8)}, params, "Dome");
    const HeightGrid& grid = *component->field;
    const std::vector<std::uint8_t> mask =
        component->mask.size() == grid.data.size() ? component->mask : std::vector<std::uint8_t>{};
    const Vec2 p0{grid.ox + 0.5 * grid.cell, grid.oy + 0.5 * grid.cell};
    const Vec2 start{20, 30}, end{80, 30};
    const double top = gridValueRange(grid).second;
    const HeightGridRef changed =
        c.tilt ? tiltGridAlone(grid, mask, p0, start, end, 0.6 * top, c.smooth, 1)
               : fadeGrid(grid, mask, p0, start, end, 0.6, c.smooth);
    Panel panel(rectOf(14, -8, 86, 9), 230, c.caption);
    panel.line({14, 0}, {86, 0}, kGuide);
    drawSection(panel, sectionOf(*changed, 16, 84, 30), kRelief);
    panel.polyline(sectionOf(grid, 16, 84, 30), false, kBefore);
    panel.dot(start + Vec2{0, -30}, 3, kRed);
    panel.dot(end + Vec2{0, -30}, 3, kRed);
    panel.label(start + Vec2{0, -30}, "start", "middle", 0, 16, kRed);
    panel.label(end + Vec2{0, -30}, "end", "middle", 0, 16, kRed);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// ---- Machine control: the touch-plate routine ----

// The wizard's plate: 50 mm square, 10 mm thick, lips 5 mm wide hanging 15 mm; a 6 mm tool over
// an 18 mm board. Coordinates are those of the wizard's animation: the stock's front left top
// corner at 0, 0, 0.
TouchPlateSettings wizardPlate(bool zeroTop) {
  TouchPlateSettings plate;
  plate.lip = 5;
  plate.size = 50;
  plate.thick = 10;
  plate.drop = 15;
  plate.toolDia = 6;
  plate.stockThick = 18;
  plate.zeroTop = zeroTop;
  return plate;
}

ProbeOptions wizardOptions(bool xy, bool zOnBed) {
  ProbeOptions options;
  options.probeX = xy;
  options.probeY = xy;
  options.probeZ = true;
  options.corner = pcFrontLeft;
  options.plateLipX = 5;
  options.plateLipY = 5;
  options.plateThickness = 10;
  options.probeDistance = 25;
  options.zOnBed = zOnBed;
  return options;
}

constexpr Style kPlate{"#6B7280", 1.2, "#B8BEC7", 0.7};
constexpr Style kProbeMove{"#D03B3B", 1.8};

// The moves of the animation seen through `at`: probing moves red and numbered in the order
// the machine makes them, the others dashed.
void drawProbeMoves(Panel& panel, const ProbeAnimation& animation,
                    const std::function<Vec2(const ProbePoint&)>& at) {
  int step = 0;
  for (const ProbeFrame& frame : animation.frames) {
    if (frame.probe) ++step;
    const Vec2 a = at(frame.from), b = at(frame.to);
    if (std::hypot(b.x - a.x, b.y - a.y) < 1e-6) continue;
    if (frame.probe) {
      panel.arrow(a, b, kProbeMove);
      panel.label(b, std::to_string(step), "middle", frame.axis == 2 ? 10 : 0,
                  frame.axis == 2 ? 4 : -8, kRed);
    } else {
      panel.arrow(a, b, kGuide);
    }
  }
  panel.ring(at(animation.toolStart), 3 * panel.scale(), "#1A1A1A");
}

// Probe X, Y and Z with the plate hooked over the front left corner.
std::string probeCornerDiagram() {
  const TouchPlateSettings plate = wizardPlate(true);
  const ProbeAnimation animation = buildProbeAnimation(wizardOptions(true, false), plate);
  const double l = plate.lip, far = plate.size - plate.lip;
  Panel top(rectOf(-32, -32, 62, 58), 300, "From above");
  top.polyline({{0, 0}, {62, 0}, {62, 58}, {0, 58}}, true, kMaterial);
  top.polyline({{-l, -l}, {far, -l}, {far, far}, {-l, far}}, true, kPlate);
  top.label({far, far}, "touch plate", "end", -4, -6);
  top.label({62, 58}, "stock", "end", -4, 16);
  drawProbeMoves(top, animation, [](const ProbePoint& p) { return Vec2{p[0], p[1]}; });
  Panel front(rectOf(-32, -22, 62, 20), 300, "From the front");
  front.polyline({{0, -18}, {62, -18}, {62, 0}, {0, 0}}, true, kMaterial);
  front.polyline({{-l, plate.thick - plate.drop},
                  {0, plate.thick - plate.drop},
                  {0, 0},
                  {far, 0},
                  {far, plate.thick},
                  {-l, plate.thick}},
                 true, kPlate);
  drawProbeMoves(front, animation, [](const ProbePoint& p) { return Vec2{p[0], p[2]}; });
  return figureSvg({top, front});
}

// Probe Z alone: the plate flat on the stock for Z zero on the material surface, flat on the
// bed beside it for Z zero on the machine bed.
std::string probeZDiagram() {
  std::vector<Panel> panels;
  for (const bool onBed : {false, true}) {
    const TouchPlateSettings plate = wizardPlate(!onBed);
    const ProbeAnimation animation = buildProbeAnimation(wizardOptions(false, onBed), plate);
    Panel panel(rectOf(-50, -24, 50, 22), 330, onBed ? "Machine Bed" : "Material Surface");
    panel.polyline({{-50, -22}, {50, -22}, {50, -18}, {-50, -18}}, true, {"#6B7280", 1, "#D5D8DD"});
    const double plateX = onBed ? animation.bedPlate[0] : animation.toolStart[0];
    const double base = onBed ? -18 : 0;
    // The stock beside the plate when the plate lies on the bed.
    const double stockX0 = onBed ? plateX + 14 : -40;
    panel.polyline({{stockX0, -18}, {stockX0 + 80, -18}, {stockX0 + 80, 0}, {stockX0, 0}}, true,
                   kMaterial);
    panel.polyline({{plateX - 12, base},
                    {plateX + 12, base},
                    {plateX + 12, base + plate.thick},
                    {plateX - 12, base + plate.thick}},
                   true, kPlate);
    drawProbeMoves(panel, animation, [](const ProbePoint& p) { return Vec2{p[0], p[2]}; });
    panel.line({-50, base}, {50, base}, {"#D03B3B", 1.2, "none", 1, "6 3"});
    panel.label({50, base}, "Z 0", "end", -2, -5, kRed);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// ---- Batch: mirror, dimensions, text on a vector, rope ----

// Mirror about the selection's centre, each way.
std::string mirrorDiagram() {
  const Path shape = polygonPath({{10, 8}, {34, 8}, {34, 16}, {20, 16}, {20, 34}, {10, 34}});
  const char* captions[] = {"Left to right", "Top to bottom", "Both ways"};
  std::vector<Panel> panels;
  for (std::int64_t flip = 0; flip < 3; ++flip) {
    Drawing drawing;
    drawing.add(shape);
    drawing.selectAll();
    mirrorSelection(*drawing.app, flip, 0, false);
    Panel panel(rectOf(4, 2, 40, 40), 170, captions[flip]);
    panel.path(shape, kBefore);
    panel.path(drawing.shapes[0]->path, kResultFill);
    const Rect box = pathBounds(shape);
    const Vec2 c{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
    if (flip != 1) panel.line({c.x, box.minY - 3}, {c.x, box.maxY + 3}, kMark);
    if (flip != 0) panel.line({box.minX - 3, c.y}, {box.maxX + 3, c.y}, kMark);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

FontPtr manualFont() {
  FontLibrary& library = fontLibrary();
  ensureFontList(library);
  return loadFont(library, defaultFontPath(library));
}

// Every part of an object: paths, text outlines (or, without a font, its text), children.
void drawObject(Panel& panel, const DocObject& object, const Style& style) {
  if (object.kind == okGroup) {
    for (const DocObjectPtr& child : object.children) drawObject(panel, *child, style);
    return;
  }
  if (object.kind == okText) {
    panel.area(object.outlines, {style.stroke, 0.4, style.stroke});
    return;
  }
  panel.path(object.path, style);
}

// The four measuring kinds of the Dimension tool on a triangle, from the clicks shown.
std::string dimensionsDiagram() {
  const Path triangle = polygonPath({{10, 10}, {50, 10}, {50, 40}});
  struct Case {
    std::uint8_t kind;
    std::vector<Vec2> clicks;
    const char* caption;
  };
  const Case cases[] = {{0, {{10, 10}, {50, 40}, {24, 34}}, "Length (aligned)"},
                        {2, {{10, 10}, {50, 10}, {30, 2}}, "Width (horizontal)"},
                        {1, {{50, 10}, {50, 40}, {60, 25}}, "Height (vertical)"},
                        {3, {{10, 10}, {50, 10}, {50, 40}}, "Angle"}};
  std::vector<Panel> panels;
  for (const Case& c : cases) {
    Drawing drawing;
    drawing.add(triangle);
    drawing.app->drawTools.dimension.kind = c.kind;
    drawing.app->drawTools.dimension.textHeight = 5;
    drawing.app->drawTools.dimension.arrowSize = 3;
    drawing.app->drawTools.dimension.decimals = 1;
    createDimension(*drawing.app, c.clicks);
    Panel panel(rectOf(2, -6, 70, 48), 170, c.caption);
    panel.path(triangle, kShape);
    for (const DocObjectPtr& o : drawing.made()) drawObject(panel, *o, kResult);
    for (const Vec2 p : c.clicks) panel.ring(p, 3, kRed);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// A text following an arc with each alignment, and moved off the arc. The captions are the text
// form's choices.
std::string textOnCurveDiagram() {
  const char* kAlignChoices[] = {"Left", "Centre", "Right"};
  const FontPtr font = manualFont();
  const Path arc = arcPath({40, 0}, 30, std::numbers::pi * 0.95, std::numbers::pi * 0.05, false);
  struct Case {
    TextAlign align;
    double offset;
  };
  const Case cases[] = {{taLeft, 0}, {taCenter, 0}, {taRight, 0}, {taCenter, 6}};
  std::vector<Panel> panels;
  for (const Case& c : cases) {
    TextSettings text;
    text.text = "Torlen";
    text.size = 7;
    text.charSpacing = 100;
    text.lineSpacing = 100;
    text.align = c.align;
    text.onCurve = true;
    text.curve = arc;
    text.curveOffset = c.offset;
    Panel panel(rectOf(6, -2, 74, 42), 170,
                c.offset != 0 ? "Offset from curve 6 mm" : kAlignChoices[c.align]);
    panel.path(arc, kGuide);
    if (font) panel.area(layoutText(text, font.get()), {"#2D7FE0", 0.4, "#2D7FE0"});
    const PolylinePoint at = pointAlongPolyline(flattenPath(arc, 0.02), curveLength(arc), false,
                                                curveAlignPos(arc, c.align));
    panel.dot(at.point, 3.5, kRed);
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// A rope along a wave, seen from above as lines of equal height, for each kind of link.
std::string ropeDiagram() {
  std::vector<Vec2> wave;
  for (int i = 0; i <= 60; ++i) wave.push_back({10 + i * 1.3, 30 + 8 * std::sin(i * 0.1)});
  const std::vector<Path> drives = {test::commandPolygon(wave, false)};
  std::vector<Panel> panels;
  for (const RopeLink link : {rlTwistedStrands, rlBraided}) {
    const ReliefRef relief = modelRelief();
    RopeParams params = ropeDefaults();
    params.link = link;
    const ComponentRef rope = makeRopeComponent(*relief, drives, params, nullptr, "Rope");
    const double top = gridValueRange(*rope->field).second;
    Panel panel(rectOf(2, 14, 98, 46), 350, ropeLinkName(link));
    for (int level = 1; level <= 4; ++level) {
      const double z = top * level / 5.0;
      for (const Polyline& ring : gridOutline(*rope->field, z, 0.05))
        panel.polyline(ring, true, {"#8A6A3A", 0.8 + 0.2 * level, level == 1 ? "#E8D2A8" : "none"});
    }
    panel.polyline(wave, false, {"#2D7FE0", 1, "none", 1, "4 3"});
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

// ---- Machine control: work and machine positions ----

// A status report parsed as the Machine panel parses it: the tool's machine position from home,
// the work offset that zeroing set at the stock's front left corner, and the work position that
// follows from them.
std::string coordinatesDiagram() {
  const MachineStatus status = parseStatusReport(
      "<Idle|MPos:-380.000,-260.000,-35.000|FS:0,0|WCO:-500.000,-350.000,-40.000>", false);
  const Vec2 tool{status.machinePos[0], status.machinePos[1]};
  const Vec2 zero{status.workOffset[0], status.workOffset[1]};
  const auto whole = [](double v) { return std::to_string(std::lround(v)); };
  Panel panel(rectOf(-640, -420, 20, 30), 560, "");
  panel.polyline({{-600, -400}, {0, -400}, {0, 0}, {-600, 0}}, true, {"#6B7280", 1, "#EEF0F3"});
  panel.label({-600, 0}, "the machine's travel", "start", 4, 16);
  panel.polyline({{-500, -350}, {-200, -350}, {-200, -150}, {-500, -150}}, true, kMaterial);
  panel.arrow({0, 0}, tool, kGuide);
  panel.arrow(zero, tool, {"#D03B3B", 1.6});
  panel.dot({0, 0}, 4, "#1A1A1A");
  panel.label({0, 0}, "home: Machine 0, 0", "end", -6, -8, "#1A1A1A");
  panel.dot(zero, 4, kRed);
  panel.label(zero, "work zero: Work 0, 0", "start", -4, 18, kRed);
  panel.ring(tool, 5, "#1A1A1A");
  panel.label(tool,
              "Machine X " + whole(status.machinePos[0]) + " Y " + whole(status.machinePos[1]),
              "start", 10, -8, "#1A1A1A");
  panel.label(tool, "Work X " + whole(status.workPos[0]) + " Y " + whole(status.workPos[1]),
              "start", 10, 10, kRed);
  return figureSvg({panel});
}

// ---- Clip art: where a clip lands ----

// A vector clip placed twice: with a double-click at the stock's centre, and dropped at a
// point. Either way the centre of the clip's box lands on the point.
std::string clipPlacingDiagram() {
  Drawing drawing;
  auto leaf = std::make_shared<DocObject>();
  leaf->path = starPath({0, 0}, 12, 6, 6, 0);
  const auto item = std::make_shared<ClipItem>();
  item->name = "Flower";
  item->kind = ckVectors;
  item->loaded = true;
  item->objects = {leaf};
  const Rect box = pathBounds(leaf->path);
  item->bounds = box;
  item->width = box.maxX - box.minX;
  item->height = box.maxY - box.minY;
  const Vec2 drop{24, 58};
  addClipToJob(*drawing.app, item, {}, false);
  addClipToJob(*drawing.app, item, drop, true);
  Panel panel(rectOf(-4, -4, 104, 84), 440, "");
  panel.polyline({{0, 0}, {100, 0}, {100, 80}, {0, 80}}, true, kMaterial);
  for (const DocObjectPtr& o : drawing.app->doc->objects) {
    panel.path(o->path, kResultFill);
    const Rect b = pathBounds(o->path);
    panel.polyline({{b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}}, true,
                   kGuide);
    const Vec2 c{(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2};
    panel.line(c - Vec2{2, 0}, c + Vec2{2, 0}, kMark);
    panel.line(c - Vec2{0, 2}, c + Vec2{0, 2}, kMark);
  }
  panel.label({50, 40}, "double-click: the stock's centre", "middle", 0, 62);
  panel.label(drop, "dropped here", "start", 52, 5);
  return figureSvg({panel});
}

// A component seen from above as lines of equal height, its lowest area filled.
void drawContours(Panel& panel, const HeightGrid& grid) {
  const double top = gridValueRange(grid).second;
  for (int level = 1; level <= 4; ++level) {
    const double z = top * level / 5.0;
    for (const Polyline& ring : gridOutline(grid, z, 0.05))
      panel.polyline(ring, true, {"#8A6A3A", 0.8 + 0.2 * level, level == 1 ? "#E8D2A8" : "none"});
  }
}

// One cross section swept between two rails that close in, and extruded along a curve.
std::string sweepDiagram() {
  const Path section = test::commandPolygon({{0, 0}, {2, 3}, {5, 4}, {8, 3}, {10, 0}}, false);
  std::vector<Panel> panels;
  {
    Panel panel(rectOf(-2, -2, 12, 7), 120, "Cross section");
    panel.line({-2, 0}, {12, 0}, kGuide);
    panel.path(section, {"#1A1A1A", 1.8});
    panels.push_back(std::move(panel));
  }
  {
    const ReliefRef relief = modelRelief();
    std::vector<Vec2> lower, upper;
    for (int i = 0; i <= 40; ++i) {
      const double x = 10 + i * 2.0;
      lower.push_back({x, 14 + 3 * std::sin(i * 0.15)});
      upper.push_back({x, 46 - 10.0 * i / 40});
    }
    const Path rail1 = test::commandPolygon(lower, false);
    const Path rail2 = test::commandPolygon(upper, false);
    const std::vector<Path> sections = {section};
    const ComponentRef sweep =
        newSweepComponent(*relief, rail1, rail2, sections, SweepOptions{}, "Sweep");
    Panel panel(rectOf(6, 8, 94, 50), 300, "Two Rail Sweep");
    drawContours(panel, *sweep->field);
    panel.path(rail1, {"#1A1A1A", 1.6});
    panel.path(rail2, {"#1A1A1A", 1.6});
    panel.label(lower.back(), "Rail 1", "start", 4, 5);
    panel.label(upper.back(), "Rail 2", "start", 4, 5);
    panels.push_back(std::move(panel));
  }
  {
    const ReliefRef relief = modelRelief();
    const Path drive = arcPath({40, 14}, 24, std::numbers::pi * 0.9, std::numbers::pi * 0.1, false);
    const ComponentRef extrusion =
        newExtrudeComponent(*relief, drive, section, ExtrudeOptions{}, "Extrusion");
    Panel panel(rectOf(8, 6, 72, 46), 220, "Extrude");
    drawContours(panel, *extrusion->field);
    panel.path(drive, {"#2D7FE0", 1, "none", 1, "4 3"});
    panels.push_back(std::move(panel));
  }
  return figureSvg(panels);
}

struct DiagramFile {
  const char* name;
  std::function<std::string()> make;
};

}  // namespace

int writeGeometryDiagrams(const std::string& folder) {
  const DiagramFile files[] = {
      {"layout-xy-datum", xyDatumDiagram},
      {"layout-z-zero", zZeroDiagram},
      {"layout-flip", flipDiagram},
      {"shape-sizes", shapesDiagram},
      {"shape-anchor", anchorDiagram},
      {"shape-snap", snapDiagram},
      {"shape-freehand", freehandDiagram},
      {"edit-nodes", nodesDiagram},
      {"edit-smart-cut", smartCutDiagram},
      {"edit-align", alignDiagram},
      {"edit-smooth", smoothDiagram},
      {"edit-offset", offsetDiagram},
      {"edit-mirror", mirrorDiagram},
      {"shape-dimensions", dimensionsDiagram},
      {"shape-text-on-curve", textOnCurveDiagram},
      {"relief-rope", ropeDiagram},
      {"relief-sweep", sweepDiagram},
      {"io-trace", traceDiagram},
      {"io-trace-threshold", traceThresholdDiagram},
      {"relief-profiles", profilesDiagram},
      {"relief-combine", combineDiagram},
      {"relief-fade-tilt", fadeTiltDiagram},
      {"control-probe-corner", probeCornerDiagram},
      {"control-probe-z", probeZDiagram},
      {"control-coordinates", coordinatesDiagram},
      {"clip-placing", clipPlacingDiagram},
      {"edit-corners", cornersDiagram},
      {"edit-booleans", booleansDiagram},
      {"edit-join", joinDiagram},
      {"edit-array", arrayDiagram},
      {"edit-circular-array", circularArrayDiagram},
  };
  int failures = 0;
  for (const DiagramFile& file : files) {
    std::string svg;
    try {
      svg = file.make();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: %s\n", file.name, error.what());
      ++failures;
      continue;
    }
    const std::string path = folder + "/" + file.name + ".svg";
    std::ofstream out(path, std::ios::binary);
    out << svg;
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace torlen::manual
