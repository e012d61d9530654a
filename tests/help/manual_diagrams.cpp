// Writes the manual's diagrams: the cutter diagrams, one SVG a tool kind, drawn from the side
// view that the Tool Database and the tool sheets draw (buildCutterDiagram), in the Light theme's
// colours; one top view a toolpath kind ("tp-<form id>.svg"), the moves that the program's
// own calculation makes for a small job; and the diagrams of the forms' settings (sides,
// directions, leads, ramps, tabs, passes, pocket strategies, pecks, sections of V-carves, inlays
// and 3D levels, laser patterns), each drawn from the moves calculated for a small job.
//
//   torlen_manual_diagrams <folder>
//
// scripts/manual-pictures runs it; its results are committed under assets/manual/images.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "commands/files/files.h"
#include "geometry/path/flatten.h"
#include "help/manual_geometry_diagrams.h"
#include "help/manual_svg.h"
#include "imaging/bitmap.h"
#include "imaging/image.h"
#include "state/toolpathform/toolpath_params.h"
#include "toolpaths/machining3d/finishing3d.h"
#include "toolpaths/machining3d/roughing3d.h"
#include "toolpaths/stock/shank_check.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/cutterdiagram/cutterdiagram.h"
#include "tools/tool.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"

namespace {

using namespace torlen;
using namespace torlen::manual;

// Lets buildCutterDiagram lay the tool out and writes the result as an SVG. The layout gets its
// text sizes from the style, so the measures set here have to match the font size used for the
// labels at the end.
std::string diagramSvg(const Tool& tool) {
  DiagramStyle style;
  // The style's unit grows with the font, and the line widths below are multiples of it, so lines
  // and lettering keep their proportion when kFontSize changes.
  style.unit = kFontSize / 10.5;
  style.textHeight = kFontSize * 1.25;
  // The width is an estimate, characters times one fixed advance, so no font is loaded. "Ø6" is
  // three bytes but counts as two characters.
  style.labelWidth = [](const std::string& text) {
    // Bytes above 0x7F continue a character only when they are 10xxxxxx.
    double count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
    return count * kAdvance;
  };
  // Drops a trailing ".0", so that "6.0" reads "6 mm" while "12.7" stays. The length test makes
  // sure that a digit is left in front.
  style.lengthLabel = [](double mm) {
    std::string text = number(mm);
    if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
    return text + " mm";
  };
  style.width = 420;
  style.height = 300;
  style.maxToolWidth = 150;
  const CutterDiagram d = buildCutterDiagram(tool, style);
  // Shifts the drawing 8 units from the left and the top. The page is 16 units larger than the
  // layout, which leaves the same margin on the other two sides.
  const Vec2 at{8, 8};
  const double w = d.width + 16, h = d.height + 16;
  const double m = style.unit;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(w) << "\" height=\""
      << number(h) << "\" viewBox=\"0 0 " << number(w) << " " << number(h) << "\">\n";
  // The program's SVG reader takes a percentage for plain units: the background is sized in units.
  svg << "<rect width=\"" << number(w) << "\" height=\"" << number(h) << "\" fill=\"#FFFFFF\"/>\n";
  const auto polygon = [&](const std::vector<Vec2>& list, const char* fill, const char* stroke,
                           double width, const char* extra) {
    // A part the tool does not have comes as a list too short for an area and is left out.
    if (list.size() < 3) return;
    svg << "<polygon points=\"" << points(list, at) << "\" fill=\"" << fill << "\" " << extra;
    if (stroke[0] != '\0')
      svg << " stroke=\"" << stroke << "\" stroke-width=\"" << number(width) << "\"";
    svg << "/>\n";
  };
  // SVG paints in document order: the outline with its solid fill has to come first, since it
  // would cover the translucent neck, shank and cutting part if it came later.
  polygon(d.outline, "#F1F3F6", "#2B2F35", 1.2 * m, "");
  polygon(d.neck, "#2B2F35", "", 0, "fill-opacity=\"0.06\"");
  polygon(d.shank, "#2B2F35", "", 0, "fill-opacity=\"0.12\"");
  polygon(d.cuttingPart, "#2D7FE0", "#2D7FE0", 1.2 * m, "fill-opacity=\"0.35\"");
  for (const Polyline& flute : d.flutes)
    svg << "<polyline points=\"" << points(flute, at)
        << "\" fill=\"none\" stroke=\"#2D7FE0\" stroke-opacity=\"0.7\" stroke-width=\""
        << number(0.9 * m) << "\"/>\n";
  for (const DiagramLine& line : d.lines) {
    // Dimension lines are solid and the other kinds dashed; the reach line alone is red.
    const bool dashed = line.kind != dlDimension;
    const char* colour = line.kind == dlReach ? "#D03B3B" : "#6B7280";
    svg << "<line x1=\"" << number(line.from.x + at.x) << "\" y1=\"" << number(line.from.y + at.y)
        << "\" x2=\"" << number(line.to.x + at.x) << "\" y2=\"" << number(line.to.y + at.y)
        << "\" stroke=\"" << colour << "\" stroke-width=\"" << number(0.8 * m) << "\"";
    if (dashed) svg << " stroke-dasharray=\"5 3\"";
    svg << "/>\n";
  }
  // SVG places text by its baseline, so 0.8 of the label's height is added to label.y to get
  // there.
  for (const DiagramLabel& label : d.labels)
    svg << "<text x=\"" << number(label.x + at.x) << "\" y=\""
        << number(label.y + at.y + 0.8 * label.height) << "\" font-family=\"DejaVu Sans\" "
        << "font-size=\"" << number(kFontSize) << "\" fill=\"#4B5563\">" << escaped(label.text)
        << "</text>\n";
  svg << "</svg>\n";
  return svg.str();
}

// ---- Toolpaths ----

// The moves seen from above on a 100 x 80 mm job: the shapes in black, cuts in the accent blue,
// moves at safe height dashed grey.
std::string movesSvg(const std::vector<ToolpathPtr>& toolpaths,
                     const std::vector<DocObjectPtr>& shapes) {
  // With 4 units a millimetre and a margin of 10, the 100 x 80 mm job makes a picture of 420 by
  // 340 units.
  constexpr double kScale = 4, kMargin = 10;
  const double w = 100 * kScale + 2 * kMargin, h = 80 * kScale + 2 * kMargin;
  // Turns a point of the job into SVG units. SVG counts Y downwards, hence 80 - y: the point (50,
  // 40) lands on 210,170 and (0, 0) at the lower left on 10,330.
  const auto place = [&](double x, double y) {
    return number(kMargin + x * kScale) + "," + number(kMargin + (80 - y) * kScale);
  };
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(w) << "\" height=\""
      << number(h) << "\" viewBox=\"0 0 " << number(w) << " " << number(h) << "\">\n";
  svg << "<rect x=\"" << kMargin << "\" y=\"" << kMargin << "\" width=\"" << 100 * kScale
      << "\" height=\"" << 80 * kScale
      << "\" fill=\"#F4EBDD\" stroke=\"#8A7A66\" stroke-width=\"1\"/>\n";
  for (const DocObjectPtr& shape : shapes) {
    const Polyline line = flattenPath(shape->path, 0.05);
    svg << "<polyline points=\"";
    for (const Vec2 p : line) svg << place(p.x, p.y) << " ";
    // A polyline does not close itself, so a closed path gets its first point once more.
    if (shape->path.closed && !line.empty()) svg << place(line.front().x, line.front().y);
    svg << "\" fill=\"none\" stroke=\"#1A1A1A\" stroke-width=\"1.5\"/>\n";
  }
  for (const ToolpathPtr& toolpath : toolpaths) {
    const std::vector<Move> moves = linearizedMoves(*toolpath, 0.05);
    Vec3 at = toolpathHome(*toolpath);
    // Collects the points of the cut in progress, so that a run of cuts becomes one polyline with
    // round joins and not a heap of short lines.
    std::string cut;
    // Writes the run collected so far and empties it. It has to run before a travel move is drawn
    // and once more after the last move, or the final cut would be lost.
    const auto flush = [&] {
      if (cut.empty()) return;
      svg << "<polyline points=\"" << cut
          << "\" fill=\"none\" stroke=\"#2D7FE0\" stroke-width=\"1.2\" "
             "stroke-linejoin=\"round\"/>\n";
      cut.clear();
    };
    for (const Move& move : moves) {
      // A feed move whose two ends are both above the surface removes nothing, so it is drawn as
      // travel like a rapid.
      const bool above = move.z > 0 && at.z > 0;
      if (move.kind == mkRapid || above) {
        flush();
        // A rapid straight up or down has no length seen from above and is not drawn, although it
        // still ends the cut.
        if (std::abs(move.x - at.x) + std::abs(move.y - at.y) > 1e-6)
          svg << "<line x1=\"" << number(kMargin + at.x * kScale) << "\" y1=\""
              << number(kMargin + (80 - at.y) * kScale) << "\" x2=\""
              << number(kMargin + move.x * kScale) << "\" y2=\""
              << number(kMargin + (80 - move.y) * kScale)
              << "\" stroke=\"#8C9199\" stroke-width=\"0.8\" stroke-dasharray=\"4 3\"/>\n";
      } else if (std::abs(move.x - at.x) + std::abs(move.y - at.y) < 1e-6) {
        // Straight down or up: a drilled point shows as a dot.
        if (move.z < at.z)
          svg << "<circle cx=\"" << number(kMargin + move.x * kScale) << "\" cy=\""
              << number(kMargin + (80 - move.y) * kScale) << "\" r=\"2.5\" fill=\"#2D7FE0\"/>\n";
      } else {
        // The first point of a run is where the tool stood before the move; without it the first
        // segment would be missing. A straight plunge does not end the run, so passes at several
        // depths continue one line.
        if (cut.empty()) cut = place(at.x, at.y) + " ";
        cut += place(move.x, move.y) + " ";
      }
      at = {move.x, move.y, move.z};
    }
    flush();
  }
  svg << "</svg>\n";
  return svg.str();
}

// One toolpath kind with the tool and shapes it is shown on. toolIdx counts from zero in the tool
// list that writeToolpathDiagrams builds, and formId also names the picture.
struct KindExample {
  const char* formId;
  FormKind kind;
  std::int64_t toolIdx;
  int shapes;  // 0 star in a rectangle, 1 holes, 2 star, 3 rectangle
};

// Makes a fresh job for each kind, calculates it and writes the top view. A kind without moves is
// counted and the others still run, whereas a file that cannot be written ends the function.
int writeToolpathDiagrams(const std::string& folder) {
  int failures = 0;
  const KindExample examples[] = {
      {"profile", fmProfile, 0, 0},       {"pocket", fmPocket, 0, 0},
      {"drill", fmDrill, 3, 1},           {"engrave", fmEngrave, 6, 2},       {"fluting", fmFluting, 2, 3},
      {"prism", fmPrismCarve, 1, 2},      {"inlay", fmInlay, 1, 2},
      {"texture", fmTexture, 2, 3},       {"laser-cut", fmLaserCut, 4, 0},
      {"laser-fill", fmLaserFill, 4, 2},  {"edge-form", fmEdgeForm, 1, 3},
      {"thread-mill", fmThreadMill, 5, 1}, {"chamfer", fmChamfer, 1, 0},
  };
  for (const KindExample& example : examples) {
    // A new application state for each kind keeps the tools, shapes and status message of one
    // example out of the next.
    AppStateRef app = test::commandApp(100, 80);
    const auto tool = [](const char* name, ToolKind kind, double diameter) {
      ToolPtr t = newTool(name, kind, diameter);
      return t;
    };
    app->tools = {tool("End Mill 6 mm", tkEndMill, 6),    tool("V-Bit 90", tkVBit, 12.7),
                  tool("Ball Nose 6 mm", tkBallNose, 6), tool("Drill 5 mm", tkDrill, 5),
                  tool("Laser", tkLaser, 0.2),           tool("Thread Mill", tkThreadMill, 6),
                  tool("Engraver", tkEngraving, 3.175)};
    // The ids are the list positions plus one. The settings below go by position: 4 is the laser,
    // 5 the thread mill and 6 the engraver, so reordering the list means changing them as well.
    for (std::size_t i = 0; i < app->tools.size(); ++i) app->tools[i]->id = std::int64_t(i) + 1;
    app->tools[4]->power = 80;
    app->tools[5]->includedAngle = 60;
    app->tools[5]->threadPitch = 1.5;
    app->tools[6]->tipDiameter = 0.3;
    app->tools[6]->includedAngle = 30;
    std::vector<DocObjectPtr> shapes;
    // The shapes sit around the middle of the 100 x 80 mm job at (50, 40). The ids collected from
    // them below are what the calculation works on.
    if (example.shapes == 0) {
      shapes.push_back(addShape(
          *app, test::commandPolygon({{15, 12}, {85, 12}, {85, 68}, {15, 68}})));
      shapes.push_back(addShape(*app, test::commandPolygon(starPoints({50, 40}, 20, 9))));
    } else if (example.shapes == 1) {
      for (const Vec2 c : {Vec2{25, 40}, Vec2{50, 40}, Vec2{75, 40}})
        shapes.push_back(addShape(*app, test::commandPolygon(circlePoints(c, 6))));
    } else if (example.shapes == 2) {
      shapes.push_back(addShape(*app, test::commandPolygon(starPoints({50, 40}, 34, 15))));
    } else {
      shapes.push_back(addShape(
          *app, test::commandPolygon({{15, 12}, {85, 12}, {85, 68}, {15, 68}})));
    }
    ToolpathParams form = startingToolpathParams();
    form.rest = false;
    form.keepTabs = false;
    form.toolIdx = example.toolIdx;
    form.name = example.formId;
    // Depths are set for profile and pocket; the other kinds run with the values the form starts
    // with.
    form.profile.cutDepth = 6;
    form.pocket.cutDepth = 4;
    std::vector<std::int64_t> ids;
    for (const DocObjectPtr& shape : shapes) ids.push_back(shape->id);
    std::vector<ToolpathPtr> made;
    try {
      // An exception is printed and leaves made empty, so the check after it counts the failure
      // for both cases.
      made = makeToolpathsNow(*app, example.kind, form, ids);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: %s\n", example.formId, error.what());
    }
    if (made.empty()) {
      std::fprintf(stderr, "%s: no moves (%s)\n", example.formId, app->statusMessage.c_str());
      ++failures;
      continue;
    }
    const std::string path = folder + "/tp-" + example.formId + ".svg";
    std::ofstream out(path, std::ios::binary);
    out << movesSvg(made, shapes);
    // The stream remembers an earlier failure, so this one test also covers a file that could not
    // be opened.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return failures == 0 ? 0 : 1;
}

// ---- Diagrams of toolpath settings ----
//
// Each one draws the moves of the program's own calculation for a small job, seen from above,
// from the side (the moves unrolled along the path they follow), or as the section of the
// material the tool leaves along one line. Labels use the forms' own words.

constexpr const char* kInk = "#1A1A1A";
constexpr const char* kCut = "#2D7FE0";
// Marks what should stand out from the blue cuts: raised tabs, the home point and the outline of
// the 3D model.
constexpr const char* kRaised = "#E07B2D";
constexpr const char* kRapid = "#8C9199";
constexpr const char* kText = "#333333";
constexpr const char* kWood = "#F4EBDD";
constexpr const char* kWoodEdge = "#8A7A66";

// An SVG document built element by element.
class Figure {
 public:
  Figure(double width, double height) : width_(width), height_(height) {}

  // The y is the baseline of the text. "start" is SVG's own default, so the attribute is written
  // for other anchors alone. The text is escaped, so labels may hold characters that XML reserves.
  void text(double x, double y, const std::string& text, const char* anchor = "start",
            const char* fill = kText, double size = kFontSize, bool bold = false) {
    body_ << "<text x=\"" << number(x) << "\" y=\"" << number(y)
          << "\" font-family=\"DejaVu Sans\" font-size=\"" << number(size) << "\" fill=\"" << fill
          << "\"";
    if (std::string_view(anchor) != "start") body_ << " text-anchor=\"" << anchor << "\"";
    if (bold) body_ << " font-weight=\"bold\"";
    body_ << ">" << escaped(text) << "</text>\n";
  }
  void caption(double x, double y, const std::string& text) {
    this->text(x, y, text, "middle", kInk, kFontSize, true);
  }
  // An empty dash pattern means a solid line. The test reads the first character, so dash must not
  // be null.
  void line(Vec2 a, Vec2 b, const char* stroke, double width, const char* dash = "") {
    body_ << "<line x1=\"" << number(a.x) << "\" y1=\"" << number(a.y) << "\" x2=\"" << number(b.x)
          << "\" y2=\"" << number(b.y) << "\" stroke=\"" << stroke << "\" stroke-width=\""
          << number(width) << "\"";
    if (dash[0] != '\0') body_ << " stroke-dasharray=\"" << dash << "\"";
    body_ << "/>\n";
  }
  // Draws nothing for fewer than two points. The run collectors below rely on that: they flush
  // without checking whether they hold anything.
  void polyline(const std::vector<Vec2>& list, const char* stroke, double width,
                const char* dash = "", double opacity = 1) {
    if (list.size() < 2) return;
    body_ << "<polyline points=\"" << points(list, {0, 0}) << "\" fill=\"none\" stroke=\"" << stroke
          << "\" stroke-width=\"" << number(width) << "\" stroke-linejoin=\"round\"";
    if (dash[0] != '\0') body_ << " stroke-dasharray=\"" << dash << "\"";
    if (opacity < 1) body_ << " stroke-opacity=\"" << number(opacity) << "\"";
    body_ << "/>\n";
  }
  void polygon(const std::vector<Vec2>& list, const char* fill, const char* stroke, double width) {
    if (list.size() < 3) return;
    body_ << "<polygon points=\"" << points(list, {0, 0}) << "\" fill=\"" << fill << "\"";
    if (stroke[0] != '\0')
      body_ << " stroke=\"" << stroke << "\" stroke-width=\"" << number(width) << "\"";
    body_ << "/>\n";
  }
  void rect(double x, double y, double w, double h, const char* fill, const char* stroke) {
    body_ << "<rect x=\"" << number(x) << "\" y=\"" << number(y) << "\" width=\"" << number(w)
          << "\" height=\"" << number(h) << "\" fill=\"" << fill << "\"";
    if (stroke[0] != '\0') body_ << " stroke=\"" << stroke << "\" stroke-width=\"1\"";
    body_ << "/>\n";
  }
  void circle(Vec2 c, double r, const char* fill) {
    body_ << "<circle cx=\"" << number(c.x) << "\" cy=\"" << number(c.y) << "\" r=\"" << number(r)
          << "\" fill=\"" << fill << "\"/>\n";
  }
  // An arrowhead at the point, pointing along the direction.
  void arrow(Vec2 at, Vec2 direction, const char* fill, double size = 9) {
    // A direction without length cannot be turned into an angle, so there is no arrow and no
    // division by zero.
    const double length = std::hypot(direction.x, direction.y);
    if (length < 1e-9) return;
    // d is the direction at length 1 and n stands at a right angle to it; the corners are built
    // from these two.
    const Vec2 d{direction.x / length, direction.y / length};
    const Vec2 n{-d.y, d.x};
    // The point lies in the middle of the head. At size 9 the tip is 5.4 units ahead, and the two
    // rear corners are 5.4 behind and 4.05 to either side.
    polygon(
        {{at.x + d.x * size * 0.6, at.y + d.y * size * 0.6},
         {at.x - d.x * size * 0.6 + n.x * size * 0.45, at.y - d.y * size * 0.6 + n.y * size * 0.45},
         {at.x - d.x * size * 0.6 - n.x * size * 0.45,
          at.y - d.y * size * 0.6 - n.y * size * 0.45}},
        fill, "", 0);
  }

  bool write(const std::string& folder, const std::string& name) const {
    const std::string path = folder + "/" + name + ".svg";
    std::ofstream out(path, std::ios::binary);
    // The white background goes ahead of the collected elements, because SVG paints in document
    // order. The page size comes from the constructor and is not fitted to the content, so callers
    // have to keep within it.
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(width_) << "\" height=\""
        << number(height_) << "\" viewBox=\"0 0 " << number(width_) << " " << number(height_)
        << "\">\n"
        << "<rect width=\"" << number(width_) << "\" height=\"" << number(height_)
        << "\" fill=\"#FFFFFF\"/>\n"
        << body_.str() << "</svg>\n";
    if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
  }

 private:
  double width_, height_;
  // The elements in the order of the calls, so a later call paints over an earlier one.
  std::ostringstream body_;
};

// World millimetres to figure units: x to the right, the second coordinate up.
struct Frame {
  double left = 0, bottom = 0;  // where the world point (x0, y0) lands
  double x0 = 0, y0 = 0;
  double scale = 1;
  // The second coordinate is subtracted because SVG counts downwards: with bottom 200 and scale 5,
  // a height of 10 above y0 lands at 150. Side views pass the distance and the depth here, so a
  // negative Z lands below bottom.
  Vec2 at(double x, double y) const { return {left + (x - x0) * scale, bottom - (y - y0) * scale}; }
  Vec2 at(Vec2 p) const { return at(p.x, p.y); }
};

// A frame that shows the world box (x0, y0)-(x1, y1) in the figure box (left, top, w, h),
// centred, at one scale.
Frame fitFrame(double x0, double y0, double x1, double y1, double left, double top, double w,
               double h) {
  Frame f;
  // The smaller of the two scales lets the whole box fit. A 60 x 50 mm box in 230 x 210 units gets
  // min(3.83, 4.2) = 3.83. The world box must have a width and a height, as both are divisors.
  f.scale = std::min(w / (x1 - x0), h / (y1 - y0));
  f.x0 = x0;
  f.y0 = y0;
  // Half of the space left over goes to each side. In the same example the drawing is 191.7 units
  // high, so about 9.2 stay free above and below.
  f.left = left + (w - (x1 - x0) * f.scale) / 2;
  f.bottom = top + h - (h - (y1 - y0) * f.scale) / 2;
  return f;
}

void drawStockBox(Figure& fig, const Frame& f, double x0, double y0, double x1, double y1) {
  // An SVG rectangle starts at its upper left corner, which is (x0, y1) in the world; taking y0
  // there would give a negative height.
  const Vec2 a = f.at(x0, y1), b = f.at(x1, y0);
  fig.rect(a.x, a.y, b.x - a.x, b.y - a.y, kWood, kWoodEdge);
}

void drawShapesTop(Figure& fig, const Frame& f, const std::vector<DocObjectPtr>& shapes) {
  for (const DocObjectPtr& shape : shapes) {
    Polyline line = flattenPath(shape->path, 0.05);
    // The first point is repeated for a closed path, as the polyline would otherwise lack its last
    // side.
    if (shape->path.closed && !line.empty()) line.push_back(line.front());
    std::vector<Vec2> placed;
    for (const Vec2 p : line) placed.push_back(f.at(p));
    fig.polyline(placed, kInk, 1.5);
  }
}

// The cut's colour for the move from one point to the next; empty leaves it out.
using SegmentColour = std::function<const char*(Vec3 from, const Move& to)>;

// The moves seen from above: cuts in the accent blue (or as colour says), moves at safe height
// dashed grey, straight plunges as dots.
void drawMovesTop(Figure& fig, const Frame& f, const Toolpath& toolpath, double width = 1.2,
                  const SegmentColour& colour = {}, bool rapids = true, double opacity = 1) {
  const std::vector<Move> moves = linearizedMoves(toolpath, 0.05);
  Vec3 at = toolpathHome(toolpath);
  std::vector<Vec2> cut;
  // The colour of the run being collected. It changes after a flush, since flush draws with the
  // value held here.
  const char* cutColour = kCut;
  // Draws the collected points and starts over. An empty run draws nothing, so it can be called
  // before each travel move without a check.
  const auto flush = [&] {
    fig.polyline(cut, cutColour, width, "", opacity);
    cut.clear();
  };
  bool cutting = false;  // the approach from home is left out
  for (const Move& move : moves) {
    const bool above = move.z > 0 && at.z > 0;
    // No travel in X and Y: seen from above such a move is a point and takes no part in a line.
    const bool flat = std::abs(move.x - at.x) + std::abs(move.y - at.y) < 1e-6;
    if (move.kind == mkRapid || above) {
      flush();
      if (rapids && !flat && cutting)
        fig.line(f.at(at.x, at.y), f.at(move.x, move.y), kRapid, 0.8, "4 3");
    } else if (flat) {
      // Marks a move straight down with a dot. The dots go with the rapids, so a call with rapids
      // off shows the cutting lines and nothing else.
      if (move.z < at.z - 1e-6 && rapids) fig.circle(f.at(move.x, move.y), 2.5, kCut);
    } else {
      const char* c = colour ? colour(at, move) : kCut;
      // No colour for this move: the run ends here and the next drawn move starts a new one, which
      // leaves a gap.
      if (c == nullptr) {
        flush();
      } else {
        // The colours are compared as pointers, so a callback should hand back the shared
        // constants. The same text at another address would split the line for nothing.
        if (c != cutColour) {
          // The last point is carried over to the new colour, so that the two runs meet and no gap
          // opens at the change.
          if (cut.size() > 1) {
            const Vec2 last = cut.back();
            flush();
            cut.push_back(last);
          } else {
            cut.clear();
          }
          cutColour = c;
        }
        // A new run begins where the tool stood before the move.
        if (cut.empty()) cut.push_back(f.at(at.x, at.y));
        cut.push_back(f.at(move.x, move.y));
      }
    }
    // Set after the move has been handled: rapids ahead of the first feed move find it false and
    // are skipped, later ones find it true.
    cutting = cutting || move.kind != mkRapid;
    at = {move.x, move.y, move.z};
  }
  // The toolpath may end on a cut, with no travel move after it to draw the last run.
  flush();
}

// Arrowheads along the first cutting loop of the toolpath at the given fractions of its length.
void drawDirectionArrows(Figure& fig, const Frame& f, const Toolpath& toolpath,
                         std::initializer_list<double> fractions) {
  const std::vector<Move> moves = linearizedMoves(toolpath, 0.05);
  Vec3 at = toolpathHome(toolpath);
  std::vector<std::pair<Vec2, Vec2>> segments;
  double deepest = 0;
  // Finds the depth of the last pass. It starts at 0, so a toolpath that stays above the surface
  // keeps 0.
  for (const Move& m : moves) deepest = std::min(deepest, m.z);
  for (const Move& move : moves) {
    const bool flat = std::abs(move.x - at.x) + std::abs(move.y - at.y) < 1e-6;
    // Takes level moves at the full depth, both ends included, and stops at the first other move
    // once it has some. Lead-ins, ramps and the passes above are left out, and so is a second
    // loop.
    if (move.kind != mkRapid && !flat && std::abs(move.z - deepest) < 1e-6 &&
        std::abs(at.z - deepest) < 1e-6)
      segments.push_back({{at.x, at.y}, {move.x, move.y}});
    else if (!segments.empty())
      break;
    at = {move.x, move.y, move.z};
  }
  double total = 0;
  for (const auto& [a, b] : segments) total += std::hypot(b.x - a.x, b.y - a.y);
  for (const double fraction : fractions) {
    // The distance still to go along the loop, in millimetres: 0.37 of a 200 mm loop is 74 mm, and
    // each segment passed takes its length off.
    double left = fraction * total;
    for (const auto& [a, b] : segments) {
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      // The arrow falls within this segment. The length test keeps the division below away from
      // zero.
      if (left <= length && length > 1e-9) {
        const double t = left / length;
        const Vec2 p = f.at(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        // The direction is taken from the placed points and not from the world points, so the
        // flipped Y is already in it and the arrow points the right way on the page.
        const Vec2 q = f.at(b);
        const Vec2 r = f.at(a);
        fig.arrow(p, {q.x - r.x, q.y - r.y}, kInk, 11);
        break;
      }
      left -= length;
    }
  }
}

// One point a move of the side view: how far along the path (u) and the height.
struct SidePoint {
  // u and z are in millimetres. The move points into the list that unrolledMoves was given, so
  // that list has to outlive the points; it is null for the starting point, which no move leads
  // to.
  double u = 0, z = 0;
  bool rapid = false;
  const Move* move = nullptr;
};

// The moves unrolled: u grows with the distance travelled in X and Y from where the first cut
// starts; or, with a direction, u is the distance along it (a move back runs to the left).
std::vector<SidePoint> unrolledMoves(const std::vector<Move>& moves, Vec3 home,
                                     Vec2 direction = {0, 0}) {
  std::vector<SidePoint> out;
  std::size_t start = 0;
  while (start < moves.size() && moves[start].kind == mkRapid) ++start;
  // The place where the last rapid of the approach ends becomes u = 0. If the list opens with a
  // cut, the home position takes that part.
  const Vec3 origin = start == 0 ? home : moveEnd(moves[start - 1]);
  Vec3 at = origin;
  double u = 0;
  // The starting point goes in by itself, so that the first move has something to be drawn from.
  out.push_back({0, at.z, true, nullptr});
  for (std::size_t i = start; i < moves.size(); ++i) {
    const Move& m = moves[i];
    // With a direction, u is the projection on it and can shrink again; the direction needs length
    // 1 for u to be in millimetres. Without one the lengths add up, so u cannot shrink and a
    // plunge leaves it as it is.
    if (direction.x != 0 || direction.y != 0)
      u = (m.x - origin.x) * direction.x + (m.y - origin.y) * direction.y;
    else
      u += std::hypot(m.x - at.x, m.y - at.y);
    out.push_back({u, m.z, m.kind == mkRapid, &m});
    at = {m.x, m.y, m.z};
  }
  return out;
}

// The unrolled moves drawn up to uMax: cuts blue (raised by colour's answer), rapids dashed.
void drawUnrolled(
    Figure& fig, const Frame& f, const std::vector<SidePoint>& list, double uMax,
    const std::function<const char*(const SidePoint& from, const SidePoint& to)>& colour = {}) {
  // Works like the top view: points of the same look are gathered and drawn as one line as soon as
  // the look changes.
  std::vector<Vec2> run;
  const char* runColour = kCut;
  bool runRapid = false;
  const auto flush = [&] {
    if (runRapid)
      fig.polyline(run, kRapid, 1, "4 3");
    else
      fig.polyline(run, runColour, 1.8);
    run.clear();
  };
  for (std::size_t i = 1; i < list.size(); ++i) {
    const SidePoint& a = list[i - 1];
    // A copy, because the end point may be moved below and the caller's list must stay as it is.
    SidePoint b = list[i];
    // The drawing ends at the first move that starts at or past the limit, even if a later one
    // would come back.
    if (a.u >= uMax) break;
    if (b.u > uMax) {
      // Cuts the move off at the limit and puts its height on the same slope: from (30, -3) to
      // (40, -6) with a limit of 36, t is 0.6 and the end lies at -4.8.
      const double t = (uMax - a.u) / (b.u - a.u);
      b.z = a.z + (b.z - a.z) * t;
      b.u = uMax;
    }
    const bool rapid = b.rapid;
    const char* c = rapid ? kRapid : (colour ? colour(a, b) : kCut);
    // A change between rapid and cut, or of colour, draws what was gathered. The new run starts at
    // the end of the old one, so the path stays connected.
    if (run.empty() || rapid != runRapid || c != runColour) {
      if (!run.empty()) flush();
      run.push_back(f.at(a.u, a.z));
      runRapid = rapid;
      runColour = c;
    }
    run.push_back(f.at(b.u, b.z));
  }
  flush();
}

// Side-view guides: the material surface and a dashed depth line with its label.
void drawSurfaceLine(Figure& fig, const Frame& f, double u0, double u1, const std::string& label) {
  // The material surface is at height 0 in these frames. The label sits above the right end, so it
  // shares that end with drawDepthLine's label without touching it.
  fig.line(f.at(u0, 0), f.at(u1, 0), kWoodEdge, 1.2);
  if (!label.empty()) fig.text(f.at(u1, 0).x - 2, f.at(u1, 0).y - 5, label, "end", kWoodEdge, 11);
}

void drawDepthLine(Figure& fig, const Frame& f, double u0, double u1, double z,
                   const std::string& label) {
  // The label goes below the line, 14 units further down, since the cut itself often runs along
  // the line.
  fig.line(f.at(u0, z), f.at(u1, z), "#6B7280", 0.8, "5 3");
  if (!label.empty()) fig.text(f.at(u1, z).x - 2, f.at(u1, z).y + 14, label, "end", "#4B5563", 11);
}

// The material section the toolpaths leave along the line from a to b (XY), sampled n times:
// at each point the lowest height any tool reaches there, the surface at 0 elsewhere.
std::vector<double> sectionHeights(const std::vector<ToolpathPtr>& toolpaths, Vec2 a, Vec2 b, int n,
                                   double floor) {
  // Starts from untouched stock with its surface at 0. The samples include both ends of the line,
  // which divides it into n - 1 steps, so n has to be at least 2.
  std::vector<double> heights(static_cast<std::size_t>(n), 0.0);
  for (const ToolpathPtr& toolpath : toolpaths) {
    const Tool& tool = *toolpath->tool;
    const double radius = toolRadius(tool);
    const std::vector<Move> moves = linearizedMoves(*toolpath, 0.02);
    Vec3 at = toolpathHome(*toolpath);
    std::vector<Vec3> points;
    for (const Move& move : moves) {
      const Vec3 end{move.x, move.y, move.z};
      // Keeps feed moves that have an end below the surface. Rapids and moves in the air take no
      // material away.
      if (move.kind != mkRapid && (end.z < 0 || at.z < 0)) {
        const double length = std::hypot(end.x - at.x, end.y - at.y);
        // Splits the move into steps of at most 0.1 mm: 1.25 mm gives 13 steps and 14 points. A
        // straight plunge has no length but still gets one step, so its two ends count.
        const int steps = std::max(1, static_cast<int>(std::ceil(length / 0.1)));
        for (int s = 0; s <= steps; ++s) {
          const double t = static_cast<double>(s) / steps;
          points.push_back(
              {at.x + (end.x - at.x) * t, at.y + (end.y - at.y) * t, at.z + (end.z - at.z) * t});
        }
      }
      at = end;
    }
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / (n - 1);
      const Vec2 p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      // Refers to the running height, which can only go down from toolpath to toolpath. That is
      // how the work of several tools adds up in one section.
      double& h = heights[static_cast<std::size_t>(i)];
      for (const Vec3& q : points) {
        const double d = std::hypot(q.x - p.x, q.y - p.y);
        // Further from the tool's axis than its radius, the tool cannot touch this sample.
        if (d > radius) continue;
        // q is the tool's tip, and the cutter stands higher the further one goes from its axis.
        // For a sharp 90 degree V-bit with its tip at -3, a sample 2 mm off the axis gets -3 + 2 =
        // -1.
        h = std::min(h, q.z + toolHeightAt(tool, d));
      }
      // Limits the section at floor, so that a very deep cut does not run out of the figure.
      h = std::max(h, floor);
    }
  }
  return heights;
}

// The section as the material seen cut along the line: the stock from the surface down to
// bottom, less what the tools removed. u runs from u0 to u1 over the samples.
void drawSection(Figure& fig, const Frame& f, const std::vector<double>& heights, double u0,
                 double u1, double bottom, const char* fill = kWood) {
  // The outline runs from the lower left corner along the heights to the lower right corner, and
  // the polygon closes along the bottom. It divides by the number of samples less one, so there
  // must be at least two.
  std::vector<Vec2> outline{f.at(u0, bottom)};
  const std::size_t n = heights.size();
  for (std::size_t i = 0; i < n; ++i)
    outline.push_back(
        f.at(u0 + (u1 - u0) * static_cast<double>(i) / static_cast<double>(n - 1), heights[i]));
  outline.push_back(f.at(u1, bottom));
  fig.polygon(outline, fill, kWoodEdge, 1);
}

// A small job: a w x h mm document with the diagrams' tool library.
struct DiagramJob {
  // The application state of the job and, beside it, the shapes that addPolygon put in, which
  // calculated uses when it is given no ids.
  AppStateRef app;
  std::vector<DocObjectPtr> shapes;
};

// Makes a new job with nine tools. Their order is that of DiagramTool below, so an insertion has
// to be made in both places.
DiagramJob diagramJob(double width, double height, double thickness = 18) {
  DiagramJob job;
  job.app = test::commandApp(width, height, rsStandard, thickness);
  AppState& app = *job.app;
  app.tools = {newTool("End Mill 6 mm", tkEndMill, 6),   newTool("V-Bit 90", tkVBit, 12.7),
               newTool("Ball Nose 6 mm", tkBallNose, 6), newTool("Drill 5 mm", tkDrill, 5),
               newTool("Laser", tkLaser, 0.2),           newTool("Thread Mill", tkThreadMill, 6),
               newTool("End Mill 3 mm", tkEndMill, 3),   newTool("End Mill 12 mm", tkEndMill, 12),
               newTool("Ball Nose 3 mm", tkBallNose, 3)};
  // Ids follow the position, starting at 1.
  for (std::size_t i = 0; i < app.tools.size(); ++i) app.tools[i]->id = std::int64_t(i) + 1;
  // From here on the settings go by position in the list. The pass depths and stepovers are fixed
  // here, so the pictures show a known number of passes and rows.
  app.tools[0]->passDepth = 3;
  app.tools[0]->stepover = 2.4;
  app.tools[1]->includedAngle = 90;
  app.tools[1]->fluteLength = 12;
  app.tools[4]->power = 80;
  app.tools[4]->stepover = 1.2;
  app.tools[5]->includedAngle = 60;
  app.tools[5]->threadPitch = 1.5;
  app.tools[6]->passDepth = 3;
  app.tools[6]->stepover = 1.2;
  app.tools[7]->passDepth = 6;
  app.tools[7]->stepover = 5;
  app.tools[8]->stepover = 0.6;
  return job;
}

// Positions in diagramJob's tool list, counted from zero. They serve as toolIdx directly, whereas
// clearanceToolIdx counts from one and is given the value plus 1.
enum DiagramTool : std::int64_t {
  dtEndMill = 0,
  dtVBit = 1,
  dtBallNose = 2,
  dtDrill = 3,
  dtLaser = 4,
  dtThreadMill = 5,
  dtSmallEndMill = 6,
  dtLargeEndMill = 7,
  dtSmallBallNose = 8,
};

// Puts the shape into the document and into the job's own list, so it is both calculated and
// drawn.
DocObjectPtr addPolygon(DiagramJob& job, const std::vector<Vec2>& list, bool closed = true) {
  DocObjectPtr shape = addShape(*job.app, test::commandPolygon(list, closed));
  job.shapes.push_back(shape);
  return shape;
}

// Four corners counter-clockwise from the lower left, without repeating the first one. The first
// side therefore runs along X.
std::vector<Vec2> rectPoints(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The starting point shared by the diagrams: the form's initial values with rest and keepTabs off
// and the tool chosen. Each diagram then changes the few fields it is about.
ToolpathParams diagramForm(std::int64_t tool) {
  ToolpathParams form = startingToolpathParams();
  form.rest = false;
  form.keepTabs = false;
  form.toolIdx = tool;
  form.name = "Diagram";
  return form;
}

// The kind's toolpaths for the job's shapes (or the given ids); none raises an error that names
// the diagram.
std::vector<ToolpathPtr> calculated(DiagramJob& job, FormKind kind, const ToolpathParams& form,
                                    std::vector<std::int64_t> ids = {}) {
  // No ids means the shapes added with addPolygon. A picture is not among them, so a diagram of a
  // picture has to pass its id.
  if (ids.empty())
    for (const DocObjectPtr& shape : job.shapes) ids.push_back(shape->id);
  std::vector<ToolpathPtr> made = makeToolpathsNow(*job.app, kind, form, ids);
  // Turns an empty result into an exception. writeSettingDiagrams catches it and prints it with
  // the diagram's name, and no picture is written.
  if (made.empty()) throw std::runtime_error("no moves (" + job.app->statusMessage + ")");
  return made;
}

// Shortens whole numbers as the cutter diagrams do: "6.0" becomes "6 mm" and "1.5" stays "1.5 mm".
std::string mm(double value) {
  std::string text = number(value);
  if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
  return text + " mm";
}

// ---- The diagrams, one function each ----

using DiagramMaker = void (*)(const std::string& folder);

// Profile: the three sides of the vector the tool runs on.
void profileSides(const std::string& folder) {
  Figure fig(750, 250);
  const struct {
    CutSide side;
    const char* label;
  } sides[] = {
      {csOutside, "Outside / Right"}, {csInside, "Inside / Left"}, {csOnLine, "On the line"}};
  // Three panels of 230 units, 245 apart: they start at 10, 255 and 500 and fill the width of 750.
  double left = 10;
  for (const auto& [side, label] : sides) {
    DiagramJob job = diagramJob(60, 50);
    addPolygon(job, rectPoints(12, 12, 48, 38));
    ToolpathParams form = diagramForm(dtEndMill);
    form.profile.cutDepth = 3;
    form.profile.side = side;
    const std::vector<ToolpathPtr> made = calculated(job, fmProfile, form);
    const Frame f = fitFrame(0, 0, 60, 50, left, 30, 230, 210);
    drawStockBox(fig, f, 0, 0, 60, 50);
    // The tool's width along the cut, pale, so the side it takes reads at a glance.
    drawMovesTop(fig, f, *made[0], 6 * f.scale, {}, false, 0.18);
    // Draws the tool's centre line over the pale band. The band is 6 mm to scale: 230 / 60 is 3.83
    // units a millimetre, so it is 23 units wide for the 6 mm end mill.
    drawMovesTop(fig, f, *made[0], 1.6);
    drawShapesTop(fig, f, job.shapes);
    fig.caption(left + 115, 20, label);
    left += 245;
  }
  fig.write(folder, "tp-profile-sides");
}

// Climb and Conventional on the outside of a rectangle.
void cutDirections(const std::string& folder) {
  Figure fig(560, 250);
  const struct {
    CutDirection direction;
    const char* label;
  } kinds[] = {{cdClimb, "Climb"}, {cdConventional, "Conventional"}};
  double left = 10;
  for (const auto& [direction, label] : kinds) {
    DiagramJob job = diagramJob(60, 50);
    addPolygon(job, rectPoints(12, 12, 48, 38));
    ToolpathParams form = diagramForm(dtEndMill);
    form.profile.cutDepth = 3;
    form.profile.direction = direction;
    const std::vector<ToolpathPtr> made = calculated(job, fmProfile, form);
    const Frame f = fitFrame(0, 0, 60, 50, left, 30, 260, 210);
    drawStockBox(fig, f, 0, 0, 60, 50);
    drawShapesTop(fig, f, job.shapes);
    drawMovesTop(fig, f, *made[0], 1.6);
    // Four arrows a quarter of the loop apart. They start at 0.12 and not at 0, so none sits on
    // the place where the cut begins and ends.
    drawDirectionArrows(fig, f, *made[0], {0.12, 0.37, 0.62, 0.87});
    fig.caption(left + 130, 20, label);
    left += 280;
  }
  fig.write(folder, "tp-cut-direction");
}

// Lead in/out: None, Straight and Arc where the cut starts and ends.
void leadKinds(const std::string& folder) {
  Figure fig(750, 250);
  const struct {
    LeadKind kind;
    const char* label;
  } kinds[] = {{lkNone, "None"}, {lkStraight, "Straight"}, {lkArc, "Arc"}};
  double left = 10;
  for (const auto& [kind, label] : kinds) {
    DiagramJob job = diagramJob(60, 50);
    addPolygon(job, rectPoints(12, 12, 48, 38));
    ToolpathParams form = diagramForm(dtEndMill);
    form.profile.cutDepth = 3;
    form.profile.lead.kind = kind;
    // The length is set for the three kinds alike, so the panels differ in the kind alone.
    form.profile.lead.length = 8;
    const std::vector<ToolpathPtr> made = calculated(job, fmProfile, form);
    const Frame f = fitFrame(0, 0, 60, 50, left, 30, 230, 210);
    drawStockBox(fig, f, 0, 0, 60, 50);
    drawShapesTop(fig, f, job.shapes);
    drawMovesTop(fig, f, *made[0], 1.6);
    fig.caption(left + 115, 20, std::string("Lead in/out: ") + label);
    left += 245;
  }
  fig.write(folder, "tp-lead-kinds");
}

// Ramp plunge: None, Linear and Zigzag seen from the side, two passes.
void rampKinds(const std::string& folder) {
  Figure fig(760, 150);
  const struct {
    RampKind kind;
    const char* label;
  } kinds[] = {{rkNone, "Ramp plunge: None"},
               {rkLinear, "Ramp plunge: Linear"},
               {rkZigzag, "Ramp plunge: Zigzag"}};
  double left = 10;
  for (const auto& [kind, label] : kinds) {
    DiagramJob job = diagramJob(100, 80);
    addPolygon(job, rectPoints(10, 10, 90, 70));
    ToolpathParams form = diagramForm(dtEndMill);
    form.profile.cutDepth = 6;
    form.profile.side = csOnLine;  // a sharp corner: the first side is one straight line
    // The shape is large enough that a ramp of 20 mm fits well within its first side of 80 mm.
    form.profile.ramp.kind = kind;
    form.profile.ramp.distance = 20;
    const std::vector<ToolpathPtr> made = calculated(job, fmProfile, form);
    const std::vector<Move> moves = linearizedMoves(*made[0], 0.05);
    // Along the first cut's direction: a zigzag runs forwards and back.
    std::size_t first = 0;
    while (first < moves.size() && moves[first].kind == mkRapid) ++first;
    // The first cut starts where the rapid before it ended, so the toolpath has to open with a
    // rapid.
    Vec3 from = moveEnd(moves[first - 1]);
    Vec2 direction{0, 0};
    // Skips moves without travel in X and Y, such as a plunge, and takes the first one that goes
    // somewhere. The division gives the direction a length of 1, which unrolledMoves needs.
    for (std::size_t i = first; i < moves.size(); ++i) {
      const double dx = moves[i].x - from.x, dy = moves[i].y - from.y;
      if (std::hypot(dx, dy) > 1e-6) {
        direction = {dx / std::hypot(dx, dy), dy / std::hypot(dx, dy)};
        break;
      }
    }
    // Measured along that direction, the way back of a zigzag runs to the left. Adding up the
    // lengths would stretch it out to the right instead.
    std::vector<SidePoint> side = unrolledMoves(moves, toolpathHome(*made[0]), direction);
    // Up to the first corner of the shape.
    for (std::size_t i = 1; i < side.size(); ++i) {
      const Move* m = side[i].move;
      const Move* before = side[i - 1].move;
      // The starting point has no move, so there is no step to test.
      if (m == nullptr || before == nullptr) continue;
      const double dx = m->x - before->x, dy = m->y - before->y;
      // The cross product of the step and the direction is zero as long as the move stays on the
      // line, forwards or back. The first one that turns off cuts the list at the point before it.
      if (std::abs(dx * direction.y - dy * direction.x) > 1e-6) {
        side.resize(i);
        break;
      }
    }
    // Shows 36 mm of the side: at 6.6 units a millimetre that is 238 units, which fits in the 252
    // between two panels.
    const double uMax = 36;
    Frame f;
    f.scale = 6.6;
    f.left = left;
    // Puts the surface 5.5 mm, to scale, below y = 30. That leaves room for the heading, the
    // ramp's dimension and the start of the moves.
    f.bottom = 30 + 5.5 * 6.6;
    f.x0 = 0;
    f.y0 = 0;
    fig.text(left, 16, label, "start", kInk, kFontSize, true);
    // The stock is drawn 1 mm deeper than the cut, so material remains visible below the last
    // pass.
    const Vec2 a = f.at(0, 0), b = f.at(uMax, -7);
    fig.rect(a.x, a.y, b.x - a.x, b.y - a.y, kWood, "");
    drawSurfaceLine(fig, f, 0, uMax, "surface");
    drawDepthLine(fig, f, 0, uMax, -6, "Cut depth " + mm(6));
    drawUnrolled(fig, f, side, uMax);
    if (kind != rkNone) {
      // The dimension line runs from 0 to 20 because the ramp's distance is set to 20 above; the
      // two numbers have to change together.
      const Vec2 r0 = f.at(0, 3), r1 = f.at(20, 3);
      fig.line(r0, r1, kInk, 0.8);
      fig.arrow(r1, {1, 0}, kInk, 7);
      fig.arrow(r0, {-1, 0}, kInk, 7);
      fig.text((r0.x + r1.x) / 2, r0.y - 5, "Ramp distance", "middle", kInk, 11);
    }
    left += 252;
  }
  fig.write(folder, "tp-ramp-kinds");
}

// Tabs: the tabs on a profile seen from above, raised parts orange.
const char* tabColour(Vec3 from, const Move& to, double cutZ) {
  // One end above the cut depth is enough, so the sloping sides of a ramped tab are orange as
  // well. The 0.01 keeps rounding from colouring the level cut.
  return from.z > cutZ + 0.01 || to.z > cutZ + 0.01 ? kRaised : kCut;
}

// Calculates the profile that both tab diagrams show. With a depth of 6 and a tab height of 2, the
// tabs rise to -4. The job ends with the function and the toolpath is handed on.
ToolpathPtr tabbedProfile(bool ramped) {
  DiagramJob job = diagramJob(100, 80);
  addPolygon(job, rectPoints(10, 10, 90, 70));
  ToolpathParams form = diagramForm(dtEndMill);
  form.profile.cutDepth = 6;
  form.profile.tabs.enabled = true;
  form.profile.tabs.count = 4;
  form.profile.tabs.length = 10;
  form.profile.tabs.height = 2;
  form.profile.tabs.ramped = ramped;
  return calculated(job, fmProfile, form)[0];
}

void tabsPlan(const std::string& folder) {
  Figure fig(400, 330);
  // This job supplies the outline to be drawn. The moves come from tabbedProfile, whose rectangle
  // has to be the same as the one here.
  DiagramJob job = diagramJob(100, 80);
  addPolygon(job, rectPoints(10, 10, 90, 70));
  const ToolpathPtr made = tabbedProfile(true);
  const Frame f = fitFrame(0, 0, 100, 80, 10, 10, 380, 300);
  drawStockBox(fig, f, 0, 0, 100, 80);
  drawShapesTop(fig, f, job.shapes);
  // The last pass only: the tabs stand above it.
  drawMovesTop(
      fig, f, *made, 2.4,
      [](Vec3 from, const Move& to) -> const char* {
        // The tabs reach up to -4, so a move with both ends at or above that height, such as one
        // of the pass at -3, is left out. A side of a ramped tab has one end further down and
        // stays.
        if (from.z > -4.0 - 0.01 && to.z > -4.0 - 0.01) return nullptr;
        return tabColour(from, to, -6);
      },
      false);
  // The numbers are written out here and come from tabbedProfile, so a change there has to be made
  // here too.
  fig.text(200, 324, "Tabs per vector 4, Tab length 10 mm", "middle", kText, 12);
  fig.write(folder, "tp-tabs-plan");
}

void tabsSide(const std::string& folder) {
  Figure fig(750, 290);
  double top = 8;
  for (const bool ramped : {true, false}) {
    const ToolpathPtr made = tabbedProfile(ramped);
    const std::vector<Move> moves = linearizedMoves(*made, 0.05);
    // Without a direction, u is the distance travelled round the loop, so the corners of the
    // rectangle do not show. The points refer to moves, which stays alive beside them.
    const std::vector<SidePoint> all = unrolledMoves(moves, toolpathHome(*made));
    // The last pass: from the last time the tool went down to the cut depth's pass.
    std::vector<SidePoint> last;
    double uStart = 0;
    // Keeps the latest feed move that goes from above -3.01 to below it, which is the step from
    // the pass at -3 to the one at -6. The tabs rise no higher than -4, so they do not count as a
    // new start.
    for (std::size_t i = 1; i < all.size(); ++i)
      if (all[i].z < -3.01 && all[i - 1].z > -3.01 && !all[i].rapid) uStart = all[i - 1].u;
    // Copies the rest with u shifted, so that the last pass begins at the left edge of the
    // drawing.
    for (const SidePoint& p : all)
      if (p.u >= uStart) last.push_back({p.u - uStart, p.z, p.rapid, p.move});
    // Shows 130 mm of the pass, enough for more than one tab and still within the figure at 4.4
    // units a millimetre (572 units).
    const double uMax = 130;
    Frame f;
    f.scale = 4.4;
    f.left = 20;
    f.bottom = top + 28 + 2.5 * 8;
    fig.text(20, top + 14, ramped ? "3D tabs (ramped) on" : "3D tabs (ramped) off", "start", kInk,
             kFontSize, true);
    const Vec2 a = f.at(0, 0), b = f.at(uMax, -8);
    fig.rect(a.x, a.y, b.x - a.x, b.y - a.y, kWood, "");
    drawSurfaceLine(fig, f, 0, uMax, "material surface");
    drawDepthLine(fig, f, 0, uMax, -6, "Cut depth " + mm(6));
    drawUnrolled(fig, f, last, uMax, [](const SidePoint& p, const SidePoint& q) -> const char* {
      // Above the cut depth but under the surface: that is a tab. The plunge and the lift have an
      // end above the surface and stay blue.
      const bool over = (p.z > -5.99 || q.z > -5.99) && p.z < -0.01 && q.z < -0.01;
      // A move straight up or down does not grow u, so the upright sides of a tab that is not
      // ramped keep the colour of the cut.
      return over && q.u - p.u > 1e-6 ? kRaised : kCut;
    });
    fig.text(f.at(uMax, -4).x + 8, f.at(0, -4).y + 4, "Tab thickness 2 mm", "start", kRaised, 11);
    top += 140;
  }
  fig.write(folder, "tp-tabs-side");
}

// The depths of the passes: the distinct heights of a profile's level cuts.
std::vector<double> passLevels(const Toolpath& toolpath) {
  std::vector<double> levels;
  Vec3 at = toolpathHome(toolpath);
  for (const Move& m : toolpath.moves) {
    // A level cut: below the surface, at the height of the move before and with travel in X and Y.
    // Plunges, ramps and lifts do not qualify, as their height changes.
    if (m.kind != mkRapid && m.z < 0 && std::abs(m.z - at.z) < 1e-9 &&
        std::abs(m.x - at.x) + std::abs(m.y - at.y) > 1e-6) {
      // Compares with a tolerance, so a depth that comes back with a rounding error is not listed
      // twice.
      bool seen = false;
      for (const double level : levels) seen = seen || std::abs(level - m.z) < 1e-6;
      if (!seen) levels.push_back(m.z);
    }
    at = {m.x, m.y, m.z};
  }
  // Heights are negative, so the largest first means the shallowest pass first. passPlans stacks
  // its slices in that order.
  std::sort(levels.begin(), levels.end(), std::greater<>());
  return levels;
}

void passPlans(const std::string& folder) {
  Figure fig(760, 270);
  struct Plan {
    const char* label;
    PassPlan plan;
  };
  // Four plans for the same 8 mm cut: the tool's pass depth as it is, four even passes of 2 mm, a
  // last pass of 1 mm, and depths given by hand. Those depths count downwards as positive numbers.
  PassPlan even;
  even.mode = pmEvenCount;
  even.count = 4;
  PassPlan last;
  last.lastPass = 1;
  PassPlan byHand;
  byHand.mode = pmByHand;
  byHand.depths = {1.5, 5, 8};
  const Plan plans[] = {{"Use pass depth", PassPlan{}},
                        {"Space evenly", even},
                        {"Set last pass thickness", last},
                        {"Depths set in Edit Passes", byHand}};
  double left = 10;
  for (const Plan& plan : plans) {
    DiagramJob job = diagramJob(100, 80);
    addPolygon(job, rectPoints(10, 10, 90, 70));
    ToolpathParams form = diagramForm(dtEndMill);
    form.profile.cutDepth = 8;
    form.profile.passDepth = 3;
    form.profile.passes = plan.plan;
    const ToolpathPtr made = calculated(job, fmProfile, form)[0];
    Frame f;
    // A fixed scale instead of a fitted one: 8 mm of width are 176 units, which leaves 14 between
    // the panels at 190 apart. The 9 mm of height show 1 mm below the cut.
    f.scale = 22;
    f.left = left;
    f.bottom = 50;
    const Vec2 a = f.at(0, 0), b = f.at(8, -9);
    fig.rect(a.x, a.y, b.x - a.x, b.y - a.y, kWood, kWoodEdge);
    fig.caption(left + 4 * 22, 26, plan.label);
    // The height where the previous slice ended, first the surface. A slice goes from there to its
    // own level, which works because passLevels lists the shallowest pass first.
    double above = 0;
    for (const double z : passLevels(*made)) {
      // Each pass as the slice of material it takes away.
      const Vec2 p = f.at(1, above), q = f.at(5.2, z);
      fig.rect(p.x, p.y, q.x - p.x, q.y - p.y, "#DCE9F9", kCut);
      // Depths read as positive numbers, hence the minus sign. The label stands right of the
      // slice, on the level it names.
      fig.text(f.at(5.5, z).x, f.at(5.5, z).y - 3, mm(-z), "start", kText, 11);
      above = z;
    }
    left += 190;
  }
  fig.text(380, 262, "Cut depth 8 mm, Pass depth 3 mm", "middle", kText, 12);
  fig.write(folder, "tp-pass-plans");
}

// Safe Z and home: the moves of a drilling job seen from the front.
void safeZHome(const std::string& folder) {
  Figure fig(700, 330);
  DiagramJob job = diagramJob(100, 60);
  for (const Vec2 c : {Vec2{30, 30}, Vec2{55, 30}, Vec2{80, 30}})
    addPolygon(job, circlePoints(c, 2.5));
  ToolpathParams form = diagramForm(dtDrill);
  form.drill.cutDepth = 10;
  form.homeX = 0;
  form.homeY = 0;
  form.homeZ = 20;
  form.safeZ = 5;
  const ToolpathPtr made = calculated(job, fmDrill, form)[0];
  Frame f;
  f.scale = 5.3;
  f.left = 30;
  // Leaves room for 22 mm above the surface, so the home point at 20 mm stays inside the figure.
  f.bottom = 40 + 22 * 5.3;
  const Vec2 a = f.at(0, 0), b = f.at(100, -18);
  fig.rect(a.x, a.y, b.x - a.x, b.y - a.y, kWood, kWoodEdge);
  Vec3 at = toolpathHome(*made);
  for (const Move& m : linearizedMoves(*made, 0.05)) {
    // X goes across and Z up, while Y is dropped. The way from home at Y 0 to the holes at Y 30
    // therefore shows its X and Z parts alone.
    if (m.kind == mkRapid)
      fig.line(f.at(at.x, at.z), f.at(m.x, m.z), kRapid, 1.2, "5 3");
    else
      fig.line(f.at(at.x, at.z), f.at(m.x, m.z), kCut, 2.2);
    at = {m.x, m.y, m.z};
  }
  const Vec3 home = toolpathHome(*made);
  // The point is drawn from the toolpath's home; the label next to it spells out the values set in
  // the form above.
  fig.circle(f.at(home.x, home.z), 4, kRaised);
  fig.text(f.at(home.x, home.z).x + 8, f.at(home.x, home.z).y - 6, "Home X Y Z (0, 0, 20)", "start",
           kInk, 12);
  drawDepthLine(fig, f, 0, 100, 5, "");
  fig.text(f.at(100, 5).x + 6, f.at(100, 5).y + 4, "Safe Z 5", "start", kInk, 12);
  fig.text(f.at(100, 0).x + 6, f.at(100, 0).y + 4, "surface 0", "start", kWoodEdge, 12);
  fig.text(f.at(100, -10).x + 6, f.at(100, -10).y + 4, "Cut depth 10", "start", kCut, 12);
  drawDepthLine(fig, f, 20, 100, -10, "");
  // The key is placed in units of the figure, not in millimetres of the frame, with the same
  // colours and dashes as the moves above.
  fig.line({40, 300}, {80, 300}, kRapid, 1.2, "5 3");
  fig.text(86, 304, "rapid move", "start", kText, 12);
  fig.line({200, 300}, {240, 300}, kCut, 2.2);
  fig.text(246, 304, "move at the plunge or feed rate", "start", kText, 12);
  fig.write(folder, "tp-safe-z-home");
}

// Pocket: Offset, Raster and Adaptive clearing of one shape.
void pocketStrategies(const std::string& folder) {
  Figure fig(750, 255);
  const struct {
    ClearStrategy strategy;
    const char* label;
  } kinds[] = {{clOffset, "Offset"}, {clRaster, "Raster"}, {clAdaptive, "Adaptive"}};
  double left = 10;
  for (const auto& [strategy, label] : kinds) {
    DiagramJob job = diagramJob(60, 50);
    addPolygon(job, starPoints({30, 25}, 22, 11));
    ToolpathParams form = diagramForm(dtEndMill);
    form.pocket.cutDepth = 3;
    form.pocket.strategy = strategy;
    const std::vector<ToolpathPtr> made = calculated(job, fmPocket, form);
    const Frame f = fitFrame(0, 0, 60, 50, left, 30, 230, 215);
    drawStockBox(fig, f, 0, 0, 60, 50);
    drawShapesTop(fig, f, job.shapes);
    // A pocket may come back as more than one toolpath, so they are drawn into the same panel.
    for (const ToolpathPtr& t : made) drawMovesTop(fig, f, *t, 1.1);
    fig.caption(left + 115, 20, label);
    left += 245;
  }
  fig.write(folder, "tp-pocket-strategies");
}

// Drilling: one hole at once and with pecks, seen from the front; each lift moves the drawing
// a little to the right so that the strokes down and up stay apart.
void drillPecks(const std::string& folder) {
  Figure fig(700, 265);
  const struct {
    double peck;
    const char* label;
  } kinds[] = {{0, "Peck depth 0: one plunge"}, {3, "Peck depth 3 mm, Retract gap 1 mm"}};
  double left = 40;
  for (const auto& [peck, label] : kinds) {
    DiagramJob job = diagramJob(40, 40);
    addPolygon(job, circlePoints({20, 20}, 2.5));
    ToolpathParams form = diagramForm(dtDrill);
    form.drill.cutDepth = 10;
    form.drill.peckDepth = peck;
    form.drill.retractGap = 1;
    const ToolpathPtr made = calculated(job, fmDrill, form)[0];
    Frame f;
    f.scale = 9;
    // The frame starts at -4, so the stroke at u = 0 has 4 mm of stock to its left.
    f.x0 = -4;
    f.left = left - 20;
    f.bottom = 45 + 6 * 9;
    fig.text(left - 20, 24, label, "start", kInk, kFontSize, true);
    const Vec2 a = f.at(-4, 0), b = f.at(20, -13);
    fig.rect(a.x, a.y, b.x - a.x, b.y - a.y, kWood, kWoodEdge);
    drawDepthLine(fig, f, -4, 20, -10, "Cut depth 10 mm");
    Vec3 at = toolpathHome(*made);
    // The sideways position of the drawing. It is not a place in the job, since the hole is
    // drilled at one point; it merely spreads the strokes out.
    double u = 0;
    bool inHole = false;
    for (const Move& m : linearizedMoves(*made, 0.05)) {
      const bool over = std::hypot(m.x - 20, m.y - 20) < 1e-6;
      // Both ends of the move have to be over the hole's centre, so the way there from home is not
      // drawn.
      if (over && inHole) {
        const double from = u;
        // A lift slants 1.2 mm to the right and the next plunge goes straight down from there.
        // After three lifts the drawing stands at 3.6.
        if (m.z > at.z) u += 1.2;
        fig.line(f.at(from, at.z), f.at(u, m.z), m.kind == mkRapid ? kRapid : kCut,
                 m.kind == mkRapid ? 1.2 : 2.2, m.kind == mkRapid ? "4 3" : "");
      }
      // Remembered for the next move, which needs to know whether it also starts over the hole.
      inHole = over;
      at = {m.x, m.y, m.z};
    }
    fig.text(f.at(20, 5).x, f.at(20, 5).y, "Safe Z", "end", kText, 11);
    drawDepthLine(fig, f, -4, 20, 5, "");
    left += 340;
  }
  fig.line({20, 250}, {60, 250}, kRapid, 1.2, "4 3");
  fig.text(66, 254, "rapid move", "start", kText, 12);
  fig.line({180, 250}, {220, 250}, kCut, 2.2);
  fig.text(226, 254, "drilling at the plunge rate", "start", kText, 12);
  fig.write(folder, "tp-drill-peck");
}

// V-Carve: the section across a wide shape without and with a flat depth.
void vcarveFlat(const std::string& folder) {
  Figure fig(740, 320);
  const struct {
    bool flat;
    const char* label;
  } kinds[] = {{false, "V-carved without a flat depth"},
               {true, "Flat depth 3 mm, cleared by an end mill"}};
  double top = 10;
  for (const auto& [flat, label] : kinds) {
    DiagramJob job = diagramJob(60, 40);
    addPolygon(job, rectPoints(10, 14, 50, 26));
    ToolpathParams form = diagramForm(dtVBit);
    form.vcarve.useFlatDepth = flat;
    form.vcarve.flatDepth = 3;
    // The clearance tool is counted from one, so the end mill at position 0 is given as 1.
    if (flat) form.clearanceToolIdx = dtEndMill + 1;
    const std::vector<ToolpathPtr> made = calculated(job, fmVCarve, form);
    // Across the middle of the shape, 12 mm wide.
    const std::vector<double> heights = sectionHeights(made, {30, 2}, {30, 38}, 721, -12);
    Frame f;
    // The sampled line is 36 mm long, which makes 684 of the 740 units.
    f.scale = 19;
    f.left = 28;
    f.bottom = top + 30;
    fig.text(28, top + 14, label, "start", kInk, kFontSize, true);
    // The width 36 is the length of the sampled line, from Y 2 to Y 38; its 721 samples are 0.05
    // mm apart. The walls of the 12 mm shape meet 6 mm down under a 90 degree bit, so the stock is
    // drawn to 6.5.
    drawSection(fig, f, heights, 0, 36, -6.5);
    double deepest = 0;
    // The depth in the label is read from the section, so it shows what the calculation gave and
    // not what was asked for.
    for (const double h : heights) deepest = std::min(deepest, h);
    // The shape ends at u = 24, so the label at 25 begins just to the right of the groove.
    fig.text(f.at(25, deepest).x, f.at(25, deepest).y + 4,
             (flat ? "Flat depth " : "deepest ") + mm(-deepest), "start", kInk, 12);
    top += 150;
  }
  fig.write(folder, "tp-vcarve-flat-depth");
}

// Inlay: the female pocket and the male piece in section.
void inlayFit(const std::string& folder) {
  Figure fig(740, 310);
  const struct {
    InlayKind kind;
    const char* label;
  } kinds[] = {{ikFemale, "Inlay type: Female (pocket)"},
               {ikMale, "Inlay type: Male (inlay piece)"}};
  double top = 10;
  for (const auto& [kind, label] : kinds) {
    DiagramJob job = diagramJob(60, 40);
    addPolygon(job, rectPoints(15, 10, 45, 30));
    ToolpathParams form = diagramForm(dtVBit);
    form.inlay.kind = kind;
    // Both halves use the same depth and the same vector, so the two sections can be compared
    // directly.
    form.inlay.depth = 3;
    form.inlay.stepWidth = 8;
    form.clearanceToolIdx = dtSmallEndMill + 1;
    const std::vector<ToolpathPtr> made = calculated(job, fmInlay, form);
    // Across the shape's middle, 20 mm wide.
    const std::vector<double> heights = sectionHeights(made, {30, 0}, {30, 40}, 801, -12);
    Frame f;
    f.scale = 17;
    f.left = 30;
    f.bottom = top + 32;
    fig.text(30, top + 14, label, "start", kInk, kFontSize, true);
    // The line runs the full 40 mm across the job, and 801 samples put the points 0.05 mm apart.
    // The stock is drawn to -6, twice the inlay's depth.
    drawSection(fig, f, heights, 0, 40, -6);
    top += 150;
  }
  fig.write(folder, "tp-inlay-fit");
}

// Thread milling: the helix of one hole seen from the front and from above.
void threadHelix(const std::string& folder) {
  Figure fig(600, 300);
  DiagramJob job = diagramJob(40, 40);
  addPolygon(job, circlePoints({20, 20}, 6));
  ToolpathParams form = diagramForm(dtThreadMill);
  form.threadMill.cutDepth = 8;
  form.threadMill.pitch = 1.5;
  form.threadMill.useVectorSize = true;
  const ToolpathPtr made = calculated(job, fmThreadMill, form)[0];
  // From the front: X across, Z up.
  Frame f;
  f.scale = 16;
  // The drawing begins at X 10 although x0 is 0: the shift by 10 x 16 units brings that place to
  // 40 units from the left edge.
  f.left = 40 - 10 * 16;
  f.x0 = 0;
  f.bottom = 40 + 2 * 16;
  const Vec2 a = f.at(10, 0), b = f.at(30, -10);
  fig.rect(a.x, a.y, b.x - a.x, b.y - a.y, kWood, kWoodEdge);
  // The hole of 12 mm is painted white over the stock and goes 1 mm deeper than the thread, so the
  // last turn does not touch the bottom.
  const Vec2 h0 = f.at(14, 0), h1 = f.at(26, -9);
  fig.rect(h0.x, h0.y, h1.x - h0.x, h1.y - h0.y, "#FFFFFF", kWoodEdge);
  Vec3 at = toolpathHome(*made);
  std::vector<Vec2> run;
  for (const Move& m : linearizedMoves(*made, 0.02)) {
    // Leaves out rapids and what happens more than 2 mm above the surface. Each such move draws
    // the run before it and starts a new one.
    if (m.kind == mkRapid || m.z > 2 || at.z > 2) {
      fig.polyline(run, kCut, 1.4);
      run.clear();
    } else {
      if (run.empty()) run.push_back(f.at(at.x, at.z));
      run.push_back(f.at(m.x, m.z));
    }
    at = {m.x, m.y, m.z};
  }
  // The last turns may have no move after them that would draw the run.
  fig.polyline(run, kCut, 1.4);
  fig.caption(200, 24, "From the front");
  fig.text(200, 286, "Pitch 1.5 mm: one turn a pitch", "middle", kText, 12);
  // From above.
  const Frame g = fitFrame(8, 8, 32, 32, 400, 40, 190, 190);
  drawShapesTop(fig, g, job.shapes);
  drawMovesTop(fig, g, *made, 1.2);
  fig.caption(495, 24, "From above");
  fig.write(folder, "tp-thread-helix");
}

// 3D: a dome 30 mm across on a 60 x 50 mm job, 18 mm thick, its background 8 mm down.
SurfaceGrid domeSurface() {
  SurfaceGrid s;
  s.grid = std::make_shared<HeightGrid>();
  HeightGrid& g = *s.grid;
  // Cells of 0.5 mm: 120 by 100 of them cover the 60 x 50 mm job from its lower left corner.
  g.cell = 0.5;
  g.w = 120;
  g.h = 100;
  g.ox = 0;
  g.oy = 0;
  g.data.resize(static_cast<std::size_t>(g.w * g.h));
  s.top = 0;
  s.bottom = -18;
  // The background height in the grid below is the same -12, so the two have to be changed
  // together.
  s.baseZ = -12;
  for (std::int64_t y = 0; y < g.h; ++y) {
    for (std::int64_t x = 0; x < g.w; ++x) {
      // Measured at the middle of the cell and from the middle of the job: cell 0 gives 0.25 - 30
      // = -29.75.
      const double u = (static_cast<double>(x) + 0.5) * g.cell - 30;
      const double v = (static_cast<double>(y) + 0.5) * g.cell - 25;
      // Dividing by 1.2 stretches the dome along X, so its foot is an ellipse with half-axes of 18
      // and 15 mm. drawDomeOutline draws that same ellipse.
      const double r = std::hypot(u / 1.2, v);
      // Half an ellipsoid of 10 mm height on the background; 225 is the square of the radius 15.
      // The top at r = 0 lies at -2, r = 9 gives -12 + 10 x 0.8 = -4, and from 15 outwards it is
      // flat. Testing r first keeps the root from getting a negative number.
      const double z = r < 15 ? -12 + 10 * std::sqrt(1 - r * r / 225) : -12;
      // The grid is stored row by row, so y is multiplied by the width.
      g.data[static_cast<std::size_t>(y * g.w + x)] = static_cast<float>(z);
    }
  }
  return s;
}

// The heights and the rectangle repeat those of domeSurface: top at 0, bottom at -18 and 60 x 50
// mm. Roughing and finishing share this setup, so their moves fit into the same section.
CutSetup domeSetup() {
  CutSetup setup;
  setup.safeZ = 5;
  setup.homeZ = 20;
  setup.topZ = 0;
  setup.bottomZ = -18;
  setup.limitRect = {0, 0, 60, 50};
  return setup;
}

std::shared_ptr<Tool> diagramTool(std::int64_t index) {
  // The job is made for its tool list and dropped at once. The shared pointer that is returned
  // keeps the tool alive.
  DiagramJob job = diagramJob(10, 10);
  return job.app->tools[static_cast<std::size_t>(index)];
}

// Calculates directly with calcRoughing3d instead of going through a form. The boundary is used
// twice, in the parameters and for the region, and the two have to agree.
ToolpathPtr domeRoughing(std::uint8_t boundary, ClearStrategy strategy) {
  const SurfaceGrid s = domeSurface();
  RoughingParams p = defaultRoughingParams();
  p.boundary = boundary;
  p.strategy = strategy;
  const std::shared_ptr<Tool> tool = diagramTool(dtEndMill);
  const PolygonSet region = machiningBoundary(boundary, {0, 0, 60, 50}, s, {}, 0, 0.01);
  return calcRoughing3d(s, tool, p, region, domeSetup(), "3D Roughing");
}

// Finishes the same dome with the 3 mm ball nose inside the model boundary. As in domeRoughing,
// the parameters and the region name the same boundary.
ToolpathPtr domeFinishing(FinishingStrategy strategy = fsRaster) {
  const SurfaceGrid s = domeSurface();
  FinishingParams p = defaultFinishingParams();
  p.boundary = mbModel;
  p.strategy = strategy;
  const std::shared_ptr<Tool> tool = diagramTool(dtSmallBallNose);
  const PolygonSet region = machiningBoundary(mbModel, {0, 0, 60, 50}, s, {}, 2, 0.01);
  return calcFinishing3d(s, tool, p, region, domeSetup(), "3D Finishing");
}

void drawDomeOutline(Figure& fig, const Frame& f) {
  std::vector<Vec2> ring;
  // The last step comes back to the first angle, so the ring of 97 points is closed. The 18 and 15
  // are the half-axes of the dome's foot in domeSurface.
  for (int i = 0; i <= 96; ++i) {
    const double a = i * 2 * std::numbers::pi / 96;
    ring.push_back(f.at(30 + 18 * std::cos(a), 25 + 15 * std::sin(a)));
  }
  fig.polyline(ring, kInk, 1.2);
}

// The frame for the diagrams with a single picture of the dome. The outline is drawn after the
// moves, so the dense rows do not hide it.
void oneTopView(const std::string& folder, const std::string& name, const ToolpathPtr& toolpath,
                const std::string& caption) {
  Figure fig(440, 340);
  const Frame f = fitFrame(0, 0, 60, 50, 10, 30, 420, 300);
  drawStockBox(fig, f, 0, 0, 60, 50);
  drawMovesTop(fig, f, *toolpath, 1.0);
  drawDomeOutline(fig, f);
  fig.caption(220, 20, caption);
  fig.write(folder, name);
}

void rough3d(const std::string& folder) {
  oneTopView(folder, "tp-rough-3d", domeRoughing(mbModel, clOffset),
             "3D Roughing of a dome: Z Level, Model boundary");
}

void finish3d(const std::string& folder) {
  oneTopView(folder, "tp-finish-3d", domeFinishing(), "3D Finishing of the dome: Raster");
}

// 3D: roughing levels against the finishing rows, in section through the dome's middle.
void levelsAndRows(const std::string& folder) {
  Figure fig(740, 325);
  const SurfaceGrid s = domeSurface();
  const HeightGrid& g = *s.grid;
  // Row 50 of the 100 lies at Y 25.25, a quarter of a millimetre off the middle of the dome. The
  // section and the dashed model line both use it, so they can be laid over each other.
  const std::int64_t row = 50;
  const double y = (static_cast<double>(row) + 0.5) * g.cell;
  const struct {
    ToolpathPtr toolpath;
    const char* label;
  } kinds[] = {{domeRoughing(mbMaterial, clOffset), "3D Roughing: Z Level, Allowance 0.5 mm"},
               {domeFinishing(), "Then 3D Finishing: Raster, Ball Nose 3 mm"}};
  // Grows by one toolpath each time round, so the second section shows what is left after roughing
  // and finishing together.
  std::vector<ToolpathPtr> done;
  double top = 10;
  for (const auto& [toolpath, label] : kinds) {
    Frame f;
    f.scale = 8;
    f.left = 40;
    f.bottom = top + 30;
    fig.text(40, top + 14, label, "start", kInk, kFontSize, true);
    done.push_back(toolpath);
    // 601 samples over 60 mm, one every 0.1 mm. The floor of -18 is the underside of the stock.
    const std::vector<double> left = sectionHeights(done, {0, y}, {60, y}, 601, -18);
    drawDepthLine(fig, f, 0, 60, 0, "");
    drawSection(fig, f, left, 0, 60, -13.5);
    std::vector<Vec2> model;
    // The model's line is read straight from the height grid, at the middle of each cell, so it
    // shows the target without any tool.
    for (std::int64_t x = 0; x < g.w; ++x)
      model.push_back(f.at((static_cast<double>(x) + 0.5) * g.cell,
                           g.data[static_cast<std::size_t>(row * g.w + x)]));
    fig.polyline(model, kRaised, 1.6, "5 3");
    top += 150;
  }
  fig.line({40, 314}, {80, 314}, kRaised, 1.6, "5 3");
  fig.text(86, 318, "the model", "start", kText, 12);
  fig.write(folder, "tp-3d-levels");
}

void boundaries3d(const std::string& folder) {
  Figure fig(740, 330);
  const struct {
    std::uint8_t boundary;
    const char* label;
  } kinds[] = {{mbMaterial, "Material boundary"}, {mbModel, "Model boundary"}};
  double left = 10;
  for (const auto& [boundary, label] : kinds) {
    // Raster roughing fills the region with parallel rows, so the extent of the boundary shows in
    // the moves themselves.
    const ToolpathPtr made = domeRoughing(boundary, clRaster);
    const Frame f = fitFrame(0, 0, 60, 50, left, 30, 350, 290);
    drawStockBox(fig, f, 0, 0, 60, 50);
    drawMovesTop(fig, f, *made, 0.9);
    drawDomeOutline(fig, f);
    fig.caption(left + 175, 20, std::string("Boundary: ") + label);
    left += 370;
  }
  fig.write(folder, "tp-3d-boundaries");
}

// Pocket with a Clear tool: the large tool clears the open middle, the small one only what it
// left in the points.
void pocketClear(const std::string& folder) {
  Figure fig(740, 300);
  DiagramJob job = diagramJob(60, 50);
  addPolygon(job, starPoints({30, 25}, 22, 11));
  ToolpathParams form = diagramForm(dtSmallEndMill);
  form.pocket.cutDepth = 3;
  // The 12 mm end mill clears first and the 3 mm one from the form follows. The + 1 is there
  // because clearance tools count from one.
  form.clearanceToolIdx = dtLargeEndMill + 1;
  const std::vector<ToolpathPtr> made = calculated(job, fmPocket, form);
  // The two panels and their labels go by position, the clearance toolpath first. A result without
  // it would be drawn under the wrong label, so it becomes an error.
  if (made.size() != 2) throw std::runtime_error("no clearance toolpath");
  const char* labels[] = {"Clear: End Mill 12 mm", "Tool: End Mill 3 mm"};
  double left = 10;
  for (std::size_t i = 0; i < 2; ++i) {
    const Frame f = fitFrame(0, 0, 60, 50, left, 30, 350, 260);
    drawStockBox(fig, f, 0, 0, 60, 50);
    drawShapesTop(fig, f, job.shapes);
    drawMovesTop(fig, f, *made[i], 1.1);
    fig.caption(left + 175, 20, labels[i]);
    left += 370;
  }
  fig.write(folder, "tp-pocket-clear");
}

// Laser Fill: lines, rings and crosshatch.
void laserFillPatterns(const std::string& folder) {
  Figure fig(750, 255);
  struct Kind {
    LaserFillPattern pattern;
    bool crosshatch;
    const char* label;
  };
  const Kind kinds[] = {{lfLines, false, "Lines"},
                        {lfRings, false, "Offset (rings inwards)"},
                        {lfLines, true, "Lines with Crosshatch"}};
  double left = 10;
  for (const Kind& kind : kinds) {
    DiagramJob job = diagramJob(60, 50);
    addPolygon(job, starPoints({30, 25}, 22, 11));
    ToolpathParams form = diagramForm(dtLaser);
    form.laserFill.pattern = kind.pattern;
    form.laserFill.crosshatch = kind.crosshatch;
    // The angle turns the lines away from the edges of the job, which sets them apart from the
    // outlines. It is set for the three panels alike.
    form.laserFill.angle = 30;
    const std::vector<ToolpathPtr> made = calculated(job, fmLaserFill, form);
    const Frame f = fitFrame(0, 0, 60, 50, left, 30, 230, 215);
    drawStockBox(fig, f, 0, 0, 60, 50);
    // Rapids are switched off here, so the travel between the lines does not cover the pattern.
    for (const ToolpathPtr& t : made) drawMovesTop(fig, f, *t, 0.9, {}, false);
    drawShapesTop(fig, f, job.shapes);
    fig.caption(left + 115, 20, kind.label);
    left += 245;
  }
  fig.write(folder, "tp-laser-fill-patterns");
}

// Laser Cut: perforated and tabbed cuts; the beam is off in the gaps.
void laserCutGaps(const std::string& folder) {
  Figure fig(560, 250);
  double left = 10;
  for (const bool perforate : {true, false}) {
    DiagramJob job = diagramJob(60, 50);
    addPolygon(job, rectPoints(12, 12, 48, 38));
    ToolpathParams form = diagramForm(dtLaser);
    form.laserCut.perforate = perforate;
    form.laserCut.perfCut = 3;
    form.laserCut.perfSkip = 2;
    // The two panels are opposites: tabs are on exactly when perforation is off, so a gap has a
    // single cause in each.
    form.laserCut.tabs = !perforate;
    form.laserCut.tabSize = 4;
    const std::vector<ToolpathPtr> made = calculated(job, fmLaserCut, form);
    const Frame f = fitFrame(0, 0, 60, 50, left, 30, 260, 210);
    drawStockBox(fig, f, 0, 0, 60, 50);
    // A move with the beam off gets no colour, which ends the line there and leaves a gap as wide
    // as the part not burnt.
    for (const ToolpathPtr& t : made)
      drawMovesTop(
          fig, f, *t, 2.2,
          [](Vec3, const Move& to) -> const char* { return to.power > 0 ? kCut : nullptr; }, false);
    fig.caption(left + 130, 20,
                perforate ? "Perforate: Cut length 3, Skip length 2" : "Tabs: Tab size 4");
    left += 280;
  }
  fig.write(folder, "tp-laser-cut-gaps");
}

// A picture for the laser and Photo V-Carve: a round shading from black in the middle to white.
DocObjectPtr addShadedPicture(DiagramJob& job, Vec2 origin, Vec2 size, int pixels) {
  ImagePtr image = newImage(pixels, pixels, 1);
  for (int y = 0; y < pixels; ++y) {
    for (int x = 0; x < pixels; ++x) {
      // The middle of the pixel, measured from the middle of the picture, so both values lie
      // between -0.5 and 0.5.
      const double u = (x + 0.5) / pixels - 0.5, v = (y + 0.5) / pixels - 0.5;
      // Grows from near 0 in the middle to 1 at about 0.45 of the picture's width, as 1 / 2.2 is
      // 0.4545. The edges and corners lie beyond that and are held at 1, which is white.
      const double r = std::min(1.0, std::hypot(u, v) * 2.2);
      image->pixels[static_cast<std::size_t>(y * pixels + x)] =
          static_cast<std::uint8_t>(std::lround(255 * r));
    }
  }
  auto o = std::make_shared<DocObject>();
  // Takes the document's next id and moves the counter on, so an object added later gets another
  // one.
  o->id = job.app->doc->nextId++;
  o->kind = okBitmap;
  o->bitmap = newBitmap(image, {}, true);
  o->origin = origin;
  o->size = size;
  // The picture goes into the document and not into job.shapes. Callers therefore pass the
  // returned object's id to calculated, and drawShapesTop does not meet it.
  job.app->doc->objects.push_back(o);
  return o;
}

void laserPicture(const std::string& folder) {
  Figure fig(440, 340);
  DiagramJob job = diagramJob(60, 50);
  // 40 pixels on 40 mm make each pixel 1 mm wide, coarse enough for the steps in power to be seen.
  const DocObjectPtr picture = addShadedPicture(job, {10, 5}, {40, 40}, 40);
  ToolpathParams form = diagramForm(dtLaser);
  const std::vector<ToolpathPtr> made = calculated(job, fmLaserPicture, form, {picture->id});
  const Frame f = fitFrame(0, 0, 60, 50, 10, 30, 420, 300);
  drawStockBox(fig, f, 0, 0, 60, 50);
  // Each burn drawn as dark as its power.
  for (const ToolpathPtr& t : made) {
    const std::vector<Move> moves = linearizedMoves(*t, 0.05);
    Vec3 at = toolpathHome(*t);
    for (const Move& m : moves) {
      // A move without power burns nothing and is skipped, as are the rapids.
      if (m.kind != mkRapid && m.power > 0) {
        const double shade = std::clamp(m.power / 100.0, 0.0, 1.0);
        // The opacity starts at 0.15, so a weak burn can still be seen: power 0 would give 0.15,
        // power 80 gives 0.83 and full power 1.
        fig.polyline({f.at(at.x, at.y), f.at(m.x, m.y)}, "#3A2A1A", 2.6, "", 0.15 + 0.85 * shade);
      }
      at = {m.x, m.y, m.z};
    }
  }
  fig.caption(220, 20, "Laser Picture: the power follows the picture's darkness");
  fig.write(folder, "tp-laser-picture");
}

void photoVCarve(const std::string& folder) {
  Figure fig(440, 340);
  DiagramJob job = diagramJob(60, 50);
  const DocObjectPtr picture = addShadedPicture(job, {10, 5}, {40, 40}, 80);
  ToolpathParams form = diagramForm(dtVBit);
  form.photoVCarve.maxDepth = 1.5;
  const std::vector<ToolpathPtr> made = calculated(job, fmPhotoVCarve, form, {picture->id});
  const Frame f = fitFrame(0, 0, 60, 50, 10, 30, 420, 300);
  drawStockBox(fig, f, 0, 0, 60, 50);
  // Each groove drawn as wide as the V-bit cuts at its depth.
  for (const ToolpathPtr& t : made) {
    const std::vector<Move> moves = linearizedMoves(*t, 0.05);
    Vec3 at = toolpathHome(*t);
    // The width of a groove on each side is its depth times this value; for the 90 degree bit the
    // half angle is 45 degrees and the value is 1.
    const double tan = std::tan(halfAngle(*t->tool));
    for (const Move& m : moves) {
      // Both ends have to be in the material, which leaves out the plunge into a groove and the
      // lift out of it.
      if (m.kind != mkRapid && m.z < 0 && at.z < 0) {
        // A single line has one width, so the mean depth of the two ends is used. The linearized
        // moves are short steps of the toolpath, so the groove still seems to widen smoothly.
        const double depth = -(m.z + at.z) / 2;
        // At 6 units a millimetre a groove 1.5 mm deep is 2 x 1.5 x 1 x 6 = 18 units wide. The
        // lower limit of 0.3 keeps shallow ones visible.
        fig.polyline({f.at(at.x, at.y), f.at(m.x, m.y)}, "#5A4630",
                     std::max(0.3, 2 * depth * tan * f.scale));
      }
      at = {m.x, m.y, m.z};
    }
  }
  fig.caption(220, 20, "Photo V-Carve: grooves widen where the picture is dark");
  fig.write(folder, "tp-photo-vcarve");
}

// Moulding: a profile swept along a rail.
void moulding(const std::string& folder) {
  Figure fig(440, 340);
  DiagramJob job = diagramJob(60, 50, 18);
  const DocObjectPtr rail = addPolygon(job, rectPoints(12, 12, 48, 38));
  std::vector<Vec2> arc;
  // 17 points of a quarter circle with a radius of 8 mm around (2, 2), running from (10, 2) to (2,
  // 10).
  for (int i = 0; i <= 16; ++i) {
    const double a = i * std::numbers::pi / 2 / 16;
    arc.push_back({2 + 8 * std::cos(a), 2 + 8 * std::sin(a)});
  }
  // Added as an open line: it is the shape of the cross-section and not an area.
  const DocObjectPtr profile = addPolygon(job, arc, false);
  ToolpathParams form = diagramForm(dtBallNose);
  // The ids are given in the order rail, profile.
  const std::vector<ToolpathPtr> made = calculated(job, fmMoulding, form, {rail->id, profile->id});
  const Frame f = fitFrame(0, 0, 60, 50, 10, 30, 420, 300);
  drawStockBox(fig, f, 0, 0, 60, 50);
  for (const ToolpathPtr& t : made) drawMovesTop(fig, f, *t, 0.9, {}, false);
  drawShapesTop(fig, f, job.shapes);
  fig.caption(220, 20, "Moulding: the profile swept along the rail");
  fig.write(folder, "tp-moulding");
}

// Saved G-code: the machine's axes and the job's origin.
void gcodeAxes(const std::string& folder) {
  Figure fig(740, 300);
  // From above.
  const Frame f = fitFrame(-10, -10, 110, 80, 10, 30, 360, 250);
  drawStockBox(fig, f, 0, 0, 100, 70);
  // The two axes below start at this corner of the stock. This diagram is drawn by hand from fixed
  // values and calculates no toolpath.
  const Vec2 o = f.at(0, 0);
  fig.line(o, f.at(40, 0), "#D03B3B", 2);
  fig.arrow(f.at(40, 0), {1, 0}, "#D03B3B");
  fig.text(f.at(42, 0).x + 6, o.y + 5, "X+", "start", "#D03B3B", 13, true);
  fig.line(o, f.at(0, 30), "#2E9D47", 2);
  // Arrow directions are in figure units, where Y grows downwards, so an arrow that points up has
  // -1.
  fig.arrow(f.at(0, 30), {0, -1}, "#2E9D47");
  fig.text(o.x + 6, f.at(0, 32).y, "Y+", "start", "#2E9D47", 13, true);
  fig.circle(o, 4, kInk);
  fig.text(o.x + 6, o.y + 18, "X0 Y0", "start", kInk, 12);
  fig.caption(190, 20, "XY Datum Position: Bottom Left");
  // From the front.
  const Frame g = fitFrame(-10, -25, 110, 30, 390, 60, 340, 200);
  // The stock is 100 mm wide and 18 mm thick with its upper face at 0, which puts the Z axis on
  // the surface.
  const Vec2 a = g.at(0, 0), b = g.at(100, -18);
  fig.rect(a.x, a.y, b.x - a.x, b.y - a.y, kWood, kWoodEdge);
  const Vec2 z0 = g.at(0, 0);
  fig.line(z0, g.at(0, 22), "#2D7FE0", 2);
  fig.arrow(g.at(0, 22), {0, -1}, "#2D7FE0");
  fig.text(z0.x + 8, g.at(0, 20).y, "Z+", "start", "#2D7FE0", 13, true);
  fig.circle(z0, 4, kInk);
  fig.text(g.at(100, 0).x, z0.y - 6, "Z0 on the material surface", "end", kInk, 12);
  fig.text(g.at(100, -18).x, g.at(100, -18).y + 16, "cuts go to negative Z", "end", kText, 12);
  fig.caption(560, 20, "Z Zero Position: Material Surface");
  fig.write(folder, "tp-gcode-axes");
}

// Fluting: the depth along an open line for each Ramp choice, seen from the side.
void flutingRamps(const std::string& folder) {
  Figure fig(760, 250);
  const struct {
    FlutingRamp ramp;
    const char* label;
  } kinds[] = {{frNone, "No ramp"},
               {frStart, "Ramp at start"},
               {frEnd, "Ramp at end"},
               {frBothEnds, "Ramp at both ends"},
               {frFullLength, "Full length"}};
  int index = 0;
  for (const auto& [ramp, label] : kinds) {
    // Three panels go down the left column and two down the right one: index 3 starts again at the
    // top, at 390 from the left.
    const double top = 6 + (index % 3) * 76, left = index < 3 ? 10 : 390;
    ++index;
    DiagramJob job = diagramJob(100, 40);
    // An open line of 80 mm along X, from X 10 to X 90.
    addPolygon(job, {{10, 20}, {90, 20}}, false);
    ToolpathParams form = diagramForm(dtBallNose);
    form.fluting.cutDepth = 3;
    form.fluting.ramp = ramp;
    form.fluting.rampLength = 20;
    form.fluting.smooth = false;
    const ToolpathPtr made = calculated(job, fmFluting, form)[0];
    const std::vector<Move> moves = linearizedMoves(*made, 0.05);
    // The line runs along X, so that is the direction to measure in; a move back shows as a move
    // to the left.
    std::vector<SidePoint> side = unrolledMoves(moves, toolpathHome(*made), {1, 0});
    Frame f;
    f.scale = 4.3;
    f.left = left;
    f.bottom = top + 44;
    f.x0 = 0;
    fig.text(left, top + 14, label, "start", kInk, kFontSize, true);
    // 84 mm are shown, 4 more than the line is long, so the end of the groove is not at the edge.
    const Vec2 a = f.at(0, 0), b = f.at(84, -4.5);
    fig.rect(a.x, a.y, b.x - a.x, b.y - a.y, kWood, "");
    drawSurfaceLine(fig, f, 0, 84, "");
    drawDepthLine(fig, f, 0, 84, -3, "");
    drawUnrolled(fig, f, side, 84);
  }
  // The note stands in the third place of the right column, which five panels leave empty.
  fig.text(390, 224, "Cut depth 3 mm, Ramp length 20 mm,", "start", kText, 12);
  fig.text(390, 240, "along an 80 mm line", "start", kText, 12);
  fig.write(folder, "tp-fluting-ramps");
}

// Laser Fill with a power ramp: each burn drawn as dark as its power, lighter at the edges.
void laserFillRamp(const std::string& folder) {
  Figure fig(560, 250);
  double left = 10;
  for (const bool ramped : {false, true}) {
    DiagramJob job = diagramJob(60, 50);
    addPolygon(job, rectPoints(10, 10, 50, 40));
    ToolpathParams form = diagramForm(dtLaser);
    // A length of 0 switches the ramp off, so the two panels differ in this value alone.
    form.laserFill.rampLength = ramped ? 8 : 0;
    form.laserFill.minPower = 10;
    form.laserFill.rampOuter = true;
    const std::vector<ToolpathPtr> made = calculated(job, fmLaserFill, form);
    const Frame f = fitFrame(0, 0, 60, 50, left, 30, 260, 210);
    drawStockBox(fig, f, 0, 0, 60, 50);
    for (const ToolpathPtr& t : made) {
      Vec3 at = toolpathHome(*t);
      for (const Move& m : linearizedMoves(*t, 0.05)) {
        if (m.kind != mkRapid && m.power > 0) {
          // Divides by 80, the power that diagramJob gives the laser, so the tool's full power
          // comes out as 1. A change there has to be made here too.
          const double shade = std::clamp(m.power / 80.0, 0.0, 1.0);
          // The floor of 0.1 keeps the edges visible: a power of 10 gives 0.1 + 0.9 x 0.125 =
          // 0.21.
          fig.polyline({f.at(at.x, at.y), f.at(m.x, m.y)}, "#3A2A1A", 3, "", 0.1 + 0.9 * shade);
        }
        at = {m.x, m.y, m.z};
      }
    }
    fig.caption(left + 130, 20,
                ramped ? "Ramp length 8 mm, Edge power 10" : "Ramp length 0 (no ramp)");
    left += 280;
  }
  fig.write(folder, "tp-laser-fill-ramp");
}

// Chamfer and Edge Form: the section each leaves across a straight edge of a block.
void edgeSections(const std::string& folder) {
  struct Kind {
    FormKind kind;
    std::int64_t tool;
    const char* label;
    const char* file;
  };
  const Kind kinds[] = {{fmChamfer, dtVBit, "Chamfer: Width 3 mm, Cut depth 3 mm, Outside / Right",
                         "tp-chamfer-section"},
                        {fmEdgeForm, dtBallNose, "Edge Form: Tip depth 6 mm, Reach into edge 3 mm",
                         "tp-edge-form-section"}};
  for (const Kind& kind : kinds) {
    Figure fig(600, 230);
    const double top = 10;
    DiagramJob job = diagramJob(60, 40);
    addPolygon(job, rectPoints(10, 10, 50, 30));
    ToolpathParams form = diagramForm(kind.tool);
    // The settings of both kinds are filled in, and the kind passed to calculated decides which
    // toolpath is made. The depth and the reach are repeated in the label above.
    form.chamfer.side = csOutside;
    form.edgeForm.depth = 6;
    form.edgeForm.reach = 3;
    std::vector<ToolpathPtr> made = calculated(job, kind.kind, form);
    // The part cut out first by a Profile outside it, so the edge stands free.
    ToolpathParams outside = diagramForm(dtEndMill);
    outside.profile.cutDepth = 8;
    // The order of the toolpaths does not matter to the section, as it keeps the lowest height at
    // each sample.
    made.push_back(calculated(job, fmProfile, outside)[0]);
    // Across the left edge of the rectangle, from outside to inside.
    const std::vector<double> heights = sectionHeights(made, {2, 20}, {20, 20}, 721, -12);
    Frame f;
    f.scale = 18;
    f.left = 30;
    f.bottom = top + 30;
    fig.text(30, top + 14, kind.label, "start", kInk, kFontSize, true);
    // The section starts at X 2 and is 18 mm long, with samples 0.025 mm apart. The vector at X 10
    // therefore lies at u = 8, where the dashed line is drawn.
    drawSection(fig, f, heights, 0, 18, -9);
    // The vector's place.
    fig.line(f.at(8, 0.5), f.at(8, -9), kInk, 1, "3 3");
    fig.text(f.at(18, -3).x + 10, f.at(18, -3).y, "the vector: dashed", "start", kInk, 12);
    fig.text(30, 222, "After a Profile cut 8 mm deep outside the vector with a 6 mm end mill",
             "start", kText, 12);
    fig.write(folder, kind.file);
  }
}

// Shank contact: a cut deeper than the flutes reach, with the program's shank check.
void shankContact(const std::string& folder) {
  Figure fig(600, 335);
  // The stock is 25 mm thick, as the cut of 20 mm would go through the usual 18.
  DiagramJob job = diagramJob(60, 50, 25);
  addPolygon(job, rectPoints(15, 15, 45, 35));
  // The flutes reach 12 mm and the cut goes 20 mm deep, so the lowest 8 mm of the shank are down
  // in the slot.
  job.app->tools[dtEndMill]->fluteLength = 12;
  job.app->tools[dtEndMill]->shankDiameter = 6;
  ToolpathParams form = diagramForm(dtEndMill);
  form.profile.cutDepth = 20;
  form.profile.side = csOnLine;
  const ToolpathPtr made = calculated(job, fmProfile, form)[0];
  const ShankCheck check = checkShankClearance(*made, nullptr, 0, {0, 0, 60, 50});
  // The picture claims a contact, so a check that finds none is an error and no file is written.
  if (check.rubCount == 0) throw std::runtime_error("the shank check found no contact");
  // Across the bottom edge of the rectangle.
  const std::vector<double> heights = sectionHeights({made}, {30, 5}, {30, 25}, 801, -24);
  Frame f;
  f.scale = 11;
  f.left = 40;
  f.x0 = 0;
  f.bottom = 50;
  // The section runs from Y 5 to Y 25. The rectangle's lower edge at Y 15 lies at u = 10, so the
  // tool below is centred there.
  drawSection(fig, f, heights, 0, 20, -23);
  // The tool at the bottom of the cut: flutes blue, the shank grey, red where it meets the walls.
  const double r = toolRadius(*made->tool);
  // The flutes take up the lowest 12 mm, from -20 to -8.
  const Vec2 flute0 = f.at(10 - r, -8), flute1 = f.at(10 + r, -20);
  fig.rect(flute0.x, flute0.y, flute1.x - flute0.x, flute1.y - flute0.y, "#2D7FE0", "");
  // The part of the shank above the surface is drawn 4 mm high. The rest of it, from 0 down to the
  // flutes at -8, follows in red.
  const Vec2 shank0 = f.at(10 - r, 4), shank1 = f.at(10 + r, 0);
  fig.rect(shank0.x, shank0.y, shank1.x - shank0.x, shank1.y - shank0.y, "#9AA4B0", "");
  const Vec2 rub0 = f.at(10 - r, 0), rub1 = f.at(10 + r, -8);
  fig.rect(rub0.x, rub0.y, rub1.x - rub0.x, rub1.y - rub0.y, "#D03B3B", "");
  const double x = f.at(20, 0).x + 16;
  fig.text(x, f.at(0, -14).y, "flute length 12 mm", "start", kCut, 12);
  fig.text(x, f.at(0, -4).y, "shank below the surface", "start", "#D03B3B", 12);
  fig.text(x, f.at(0, 2).y, "shank", "start", "#4B5563", 12);
  fig.text(x, f.at(0, -20).y + 4, "Cut depth 20 mm", "start", kText, 12);
  // The depth is rounded to one decimal before mm() shortens it: 7.96 becomes 8 and reads "8 mm".
  fig.text(40, 326,
           "Shank check: " + std::to_string(check.rubCount) + " places, up to " +
               mm(std::round(check.worstDepth * 10) / 10) + " above the flutes",
           "start", kText, 12);
  fig.write(folder, "tp-shank-contact");
}

// 3D Finishing: Raster and Offset over the dome.
void finishStrategies(const std::string& folder) {
  Figure fig(740, 300);
  const struct {
    FinishingStrategy strategy;
    const char* label;
  } kinds[] = {{fsRaster, "Strategy: Raster"}, {fsOffset, "Strategy: Offset"}};
  double left = 10;
  for (const auto& [strategy, label] : kinds) {
    // Both panels use the same dome, tool and boundary, so the strategy alone makes the
    // difference.
    const ToolpathPtr made = domeFinishing(strategy);
    const Frame f = fitFrame(0, 0, 60, 50, left, 30, 350, 260);
    drawStockBox(fig, f, 0, 0, 60, 50);
    drawMovesTop(fig, f, *made, 0.8);
    drawDomeOutline(fig, f);
    fig.caption(left + 175, 20, label);
    left += 370;
  }
  fig.write(folder, "tp-finish-3d-strategies");
}

int writeSettingDiagrams(const std::string& folder) {
  // The names are for the error messages; the file names are inside the functions. A new diagram
  // needs a line here to be made at all.
  const struct {
    const char* name;
    DiagramMaker make;
  } makers[] = {
      {"profile sides", profileSides},
      {"cut direction", cutDirections},
      {"lead kinds", leadKinds},
      {"ramp kinds", rampKinds},
      {"tabs plan", tabsPlan},
      {"tabs side", tabsSide},
      {"pass plans", passPlans},
      {"safe Z", safeZHome},
      {"pocket", pocketStrategies},
      {"drill pecks", drillPecks},
      {"V-carve flat", vcarveFlat},
      {"inlay", inlayFit},
      {"thread helix", threadHelix},
      {"rough 3D", rough3d},
      {"finish 3D", finish3d},
      {"3D levels", levelsAndRows},
      {"3D boundaries", boundaries3d},
      {"pocket clear", pocketClear},
      {"laser fill", laserFillPatterns},
      {"laser cut", laserCutGaps},
      {"laser picture", laserPicture},
      {"photo V-carve", photoVCarve},
      {"moulding", moulding},
      {"G-code axes", gcodeAxes},
      {"fluting ramps", flutingRamps},
      {"laser fill ramp", laserFillRamp},
      {"edge sections", edgeSections},
      {"shank contact", shankContact},
      {"finish strategies", finishStrategies},
  };
  int failures = 0;
  for (const auto& [name, make] : makers) {
    // Each diagram is caught by itself, so one that fails is reported and counted while the rest
    // are still written.
    try {
      make(folder);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: %s\n", name, error.what());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

// A cutter to draw. The file name without its ending also serves as the tool's name.
struct Example {
  const char* file;
  ToolKind kind;
  double diameter;
};

}  // namespace

int main(int argc, char** argv) {
  // A wrong number of arguments ends with status 2, a diagram that fails with 1. The folder has to
  // exist already, since opening a file does not create one.
  if (argc != 2) {
    std::fprintf(stderr, "usage: torlen_manual_diagrams <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const Example examples[] = {
      {"cutter-end-mill", tkEndMill, 6},
      {"cutter-ball-nose", tkBallNose, 6},
      {"cutter-v-bit", tkVBit, 12.7},
      {"cutter-tapered-ball-nose", tkTaperedBallNose, 6},
      {"cutter-engraving", tkEngraving, 3.175},
      {"cutter-radiused-end-mill", tkRadiusedEndMill, 6},
      {"cutter-drill", tkDrill, 5},
      {"cutter-thread-mill", tkThreadMill, 6},
      {"cutter-form-tool", tkFormTool, 12},
      {"cutter-laser", tkLaser, 0.2},
  };
  for (const Example& example : examples) {
    ToolPtr tool = newTool(example.file, example.kind, example.diameter);
    // Fills in the measures that make a kind recognizable in the drawing. Kinds that are not
    // listed, the end mill, the ball nose and the laser, keep what newTool gave them.
    switch (example.kind) {
      case tkVBit:
        tool->fluteLength = 12;
        tool->shankDiameter = 6.35;
        break;
      case tkTaperedBallNose:
        tool->tipDiameter = 1;
        tool->includedAngle = 10;
        tool->fluteLength = 20;
        break;
      case tkEngraving:
        tool->tipDiameter = 0.3;
        tool->includedAngle = 30;
        tool->fluteLength = 6;
        break;
      case tkRadiusedEndMill:
        tool->cornerRadius = 1;
        break;
      case tkDrill:
        tool->includedAngle = 118;
        break;
      case tkThreadMill:
        tool->includedAngle = 60;
        tool->threadPitch = 1.5;
        tool->fluteLength = 9;
        tool->neckLength = 6;
        break;
      case tkFormTool: {
        // Half of the outline, from the tip at (0, 0) upwards. It reaches 6 to the side, half of
        // the 12 mm diameter, and 10 in height, the same as the flute length below.
        const Vec2 profile[] = {{0, 0}, {3, 0}, {6, 3}, {6, 8}, {4, 10}};
        tool->profile = normalizeProfile(profile);
        tool->fluteLength = 10;
        tool->shankDiameter = 6.35;
        break;
      }
      default:
        break;
    }
    const std::string path = folder + "/" + example.file + ".svg";
    std::ofstream out(path, std::ios::binary);
    out << diagramSvg(*tool);
    // A cutter that cannot be written ends the program before the toolpath diagrams are begun.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  // The three groups run one after another whatever the result of the one before, and their
  // results are judged together at the end.
  const int toolpaths = writeToolpathDiagrams(folder);
  const int settings = writeSettingDiagrams(folder);
  const int geometry = writeGeometryDiagrams(folder);
  return toolpaths == 0 && settings == 0 && geometry == 0 ? 0 : 1;
}
