#pragma once

// The design the frame benchmarks draw: per 2,000 objects, 1,500 closed rings of 100 line
// vertices, 400 open paths of 20 arcs and Bezier curves and 100 texts of 10 glyph outlines, in
// a grid on a 1200 x 800 mm job; and calculated toolpaths over it: Profiles round its rings, or
// one Pocket over all of it.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/object_edit.h"
#include "geometry/path/path_build.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"

namespace torlen::bench {

inline Path wavyDesignPath(Vec2 o, int pieces) {
  Path path;
  for (int i = 0; i < pieces; ++i) {
    Vertex v;
    v.p = {o.x + i * 1.5, o.y + (i % 2) * 2.0};
    if (i % 2 == 0) {
      v.kind = skArc;
      v.bulge = 0.4;
    } else {
      v.kind = skBezier;
      v.c1 = {v.p.x + 0.5, v.p.y + 1.5};
      v.c2 = {v.p.x + 1.0, v.p.y - 1.5};
    }
    path.verts.push_back(v);
  }
  return path;
}

inline void fillFrameDesign(Document& doc, int objects) {
  doc.job.width = 1200;
  doc.job.height = 800;
  const int polygons = objects * 3 / 4, curves = objects / 5, texts = objects - polygons - curves;
  const double cell = std::sqrt(1200.0 * 800 / objects);
  const int columns = static_cast<int>(1200 / cell);
  int n = 0;
  const auto place = [&] {
    const Vec2 o{(n % columns) * cell, (n / columns) * cell};
    ++n;
    return o;
  };
  for (int i = 0; i < polygons; ++i) {
    const Vec2 o = place();
    std::vector<Vec2> ring;
    for (int k = 0; k < 100; ++k) {
      const double a = 2 * M_PI * k / 100;
      ring.push_back({o.x + cell * 0.4 * (1 + std::cos(a)), o.y + cell * 0.4 * (1 + std::sin(a))});
    }
    addPathObject(doc, pathFromPoints(ring, true), "ring");
  }
  for (int i = 0; i < curves; ++i) addPathObject(doc, wavyDesignPath(place(), 20), "curve");
  for (int i = 0; i < texts; ++i) {
    const Vec2 o = place();
    auto text = std::make_shared<DocObject>();
    text->kind = okText;
    for (int g = 0; g < 10; ++g) {
      const std::vector<Vec2> glyph{
          {o.x + g * 1.0, o.y}, {o.x + g * 1.0 + 0.8, o.y}, {o.x + g * 1.0 + 0.4, o.y + 1.2}};
      text->outlines.push_back(pathFromPoints(glyph, true));
    }
    addObject(doc, text);
  }
}

// count calculated Profile toolpaths of a 6 mm end mill, each of movesEach moves: two passes
// round rings of the design, a rapid between them.
inline void addFrameToolpaths(Document& doc, int count, int movesEach) {
  const ToolPtr tool = newTool("End Mill 6mm", tkEndMill, 6);
  for (int i = 0; i < count; ++i) {
    ToolpathPtr tp = newToolpath("Profile " + std::to_string(i + 1), "Profile", tool);
    tp->id = newObjectId(doc);
    tp->moves.reserve(static_cast<std::size_t>(movesEach));
    const Vec2 o{(i % 10) * 120.0 + 10, (i / 10) * 160.0 + 10};
    tp->moves.push_back({mkRapid, o.x, o.y, 5});
    for (int m = 1; m < movesEach; ++m) {
      const double a = 2 * M_PI * m / 100;
      tp->moves.push_back({mkFeed, o.x + 40 * (1 + std::cos(a)), o.y + 40 * (1 + std::sin(a)),
                           m < movesEach / 2 ? -3.0 : -6.0});
    }
    tp->needsCalc = 0;
    touchToolpathMoves(*tp);
    doc.toolpaths.push_back(tp);
  }
}

// A calculated Pocket of a 6 mm end mill over every object of the design, as Calculate leaves
// it: raster rows across the job at -3 mm, segments moves in all.
inline void addFramePocket(Document& doc, int segments) {
  ToolpathPtr tp = newToolpath("Pocket", "Pocket", newTool("End Mill 6mm", tkEndMill, 6));
  tp->id = newObjectId(doc);
  for (const DocObjectPtr& object : doc.objects)
    if (object) tp->sourceIds.push_back(object->id);
  const int rows = 200, perRow = std::max(1, segments / rows);
  tp->moves.reserve(static_cast<std::size_t>(segments) + 2);
  tp->moves.push_back({mkRapid, 0, 0, 5});
  tp->moves.push_back({mkPlunge, 0, 0, -3});
  for (int row = 0; row < rows; ++row) {
    const double y = (row + 0.5) * doc.job.height / rows;
    for (int k = 0; k < perRow; ++k) {
      const double along = doc.job.width * (k + 1) / perRow;
      tp->moves.push_back({mkFeed, row % 2 ? doc.job.width - along : along, y, -3});
    }
  }
  tp->needsCalc = 0;
  touchToolpathMoves(*tp);
  doc.toolpaths.push_back(tp);
}

}  // namespace torlen::bench
