// Writes the manual's diagrams: the cutter diagrams, one SVG a tool kind, drawn from the side
// view that the Tool Database and the tool sheets draw (buildCutterDiagram), in the Light theme's
// colours; and one top view a toolpath kind ("tp-<form id>.svg"), the moves that the program's
// own calculation makes for a small job.
//
//   torlen_manual_diagrams <folder>
//
// scripts/manual-pictures runs it; its results are committed under assets/manual/images.

#include <cmath>
#include <cstdio>
#include <numbers>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "commands/files/files.h"
#include "geometry/path/flatten.h"
#include "help/manual_geometry_diagrams.h"
#include "help/manual_svg.h"
#include "state/toolpathform/toolpath_params.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/cutterdiagram/cutterdiagram.h"
#include "tools/tool.h"
#include "tools/tool_profile.h"

namespace {

using namespace torlen;
using namespace torlen::manual;

std::string diagramSvg(const Tool& tool) {
  DiagramStyle style;
  style.unit = kFontSize / 10.5;
  style.textHeight = kFontSize * 1.25;
  style.labelWidth = [](const std::string& text) {
    // Bytes above 0x7F continue a character only when they are 10xxxxxx.
    double count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
    return count * kAdvance;
  };
  style.lengthLabel = [](double mm) {
    std::string text = number(mm);
    if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
    return text + " mm";
  };
  style.width = 420;
  style.height = 300;
  style.maxToolWidth = 150;
  const CutterDiagram d = buildCutterDiagram(tool, style);
  const Vec2 at{8, 8};
  const double w = d.width + 16, h = d.height + 16;
  const double m = style.unit;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(w) << "\" height=\""
      << number(h) << "\" viewBox=\"0 0 " << number(w) << " " << number(h) << "\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
  const auto polygon = [&](const std::vector<Vec2>& list, const char* fill, const char* stroke,
                           double width, const char* extra) {
    if (list.size() < 3) return;
    svg << "<polygon points=\"" << points(list, at) << "\" fill=\"" << fill << "\" " << extra;
    if (stroke[0] != '\0')
      svg << " stroke=\"" << stroke << "\" stroke-width=\"" << number(width) << "\"";
    svg << "/>\n";
  };
  polygon(d.outline, "#F1F3F6", "#2B2F35", 1.2 * m, "");
  polygon(d.neck, "#2B2F35", "", 0, "fill-opacity=\"0.06\"");
  polygon(d.shank, "#2B2F35", "", 0, "fill-opacity=\"0.12\"");
  polygon(d.cuttingPart, "#2D7FE0", "#2D7FE0", 1.2 * m, "fill-opacity=\"0.35\"");
  for (const Polyline& flute : d.flutes)
    svg << "<polyline points=\"" << points(flute, at)
        << "\" fill=\"none\" stroke=\"#2D7FE0\" stroke-opacity=\"0.7\" stroke-width=\""
        << number(0.9 * m) << "\"/>\n";
  for (const DiagramLine& line : d.lines) {
    const bool dashed = line.kind != dlDimension;
    const char* colour = line.kind == dlReach ? "#D03B3B" : "#6B7280";
    svg << "<line x1=\"" << number(line.from.x + at.x) << "\" y1=\"" << number(line.from.y + at.y)
        << "\" x2=\"" << number(line.to.x + at.x) << "\" y2=\"" << number(line.to.y + at.y)
        << "\" stroke=\"" << colour << "\" stroke-width=\"" << number(0.8 * m) << "\"";
    if (dashed) svg << " stroke-dasharray=\"5 3\"";
    svg << "/>\n";
  }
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
  constexpr double kScale = 4, kMargin = 10;
  const double w = 100 * kScale + 2 * kMargin, h = 80 * kScale + 2 * kMargin;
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
    if (shape->path.closed && !line.empty()) svg << place(line.front().x, line.front().y);
    svg << "\" fill=\"none\" stroke=\"#1A1A1A\" stroke-width=\"1.5\"/>\n";
  }
  for (const ToolpathPtr& toolpath : toolpaths) {
    const std::vector<Move> moves = linearizedMoves(*toolpath, 0.05);
    Vec3 at = toolpathHome(*toolpath);
    std::string cut;
    const auto flush = [&] {
      if (cut.empty()) return;
      svg << "<polyline points=\"" << cut
          << "\" fill=\"none\" stroke=\"#2D7FE0\" stroke-width=\"1.2\" "
             "stroke-linejoin=\"round\"/>\n";
      cut.clear();
    };
    for (const Move& move : moves) {
      const bool above = move.z > 0 && at.z > 0;
      if (move.kind == mkRapid || above) {
        flush();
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

struct KindExample {
  const char* formId;
  FormKind kind;
  std::int64_t toolIdx;
  int shapes;  // 0 star in a rectangle, 1 holes, 2 star, 3 rectangle
};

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
    AppStateRef app = test::commandApp(100, 80);
    const auto tool = [](const char* name, ToolKind kind, double diameter) {
      ToolPtr t = newTool(name, kind, diameter);
      return t;
    };
    app->tools = {tool("End Mill 6 mm", tkEndMill, 6),    tool("V-Bit 90", tkVBit, 12.7),
                  tool("Ball Nose 6 mm", tkBallNose, 6), tool("Drill 5 mm", tkDrill, 5),
                  tool("Laser", tkLaser, 0.2),           tool("Thread Mill", tkThreadMill, 6),
                  tool("Engraver", tkEngraving, 3.175)};
    for (std::size_t i = 0; i < app->tools.size(); ++i) app->tools[i]->id = std::int64_t(i) + 1;
    app->tools[4]->power = 80;
    app->tools[5]->includedAngle = 60;
    app->tools[5]->threadPitch = 1.5;
    app->tools[6]->tipDiameter = 0.3;
    app->tools[6]->includedAngle = 30;
    std::vector<DocObjectPtr> shapes;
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
    form.profile.cutDepth = 6;
    form.pocket.cutDepth = 4;
    std::vector<std::int64_t> ids;
    for (const DocObjectPtr& shape : shapes) ids.push_back(shape->id);
    std::vector<ToolpathPtr> made;
    try {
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
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return failures == 0 ? 0 : 1;
}

struct Example {
  const char* file;
  ToolKind kind;
  double diameter;
};

}  // namespace

int main(int argc, char** argv) {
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
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  const int toolpaths = writeToolpathDiagrams(folder);
  const int geometry = writeGeometryDiagrams(folder);
  return toolpaths != 0 ? toolpaths : geometry;
}
