#include "commands/tools/corners/corners.h"
#include "geometry/edit/edit.h"
#include "geometry/path/path.h"
#include "state/app_state.h"

namespace torlen {

namespace {

bool grownHolds(const Rect& r, double m, Vec2 p) {
  return p.x >= r.minX - m && p.x <= r.maxX + m && p.y >= r.minY - m && p.y <= r.maxY + m;
}

}  // namespace

CornerTarget pickCorner(AppState& app, Vec2 point, double radius) {
  CornerTarget target;
  if (!app.doc) return target;
  const Document& doc = *app.doc;
  const ObjectFilter pickable(doc, true);
  // A vertex where the path runs straight on is a target only when neither a corner nor a
  // fillet arc is under the pointer, so that the kernel can say why it is no corner without
  // hiding the arc ends of a fillet.
  CornerTarget straight;
  double best = radius, bestStraight = radius;
  bool anyNear = false;  // a path's box grown by radius holds the point
  for (const DocObjectPtr& object : doc.objects) {
    if (object->kind != okPath || !pickable(*object)) continue;
    const Path& path = object->path;
    if (!grownHolds(coarsePathBounds(path), radius, point) ||
        !grownHolds(pathBounds(path), radius, point))
      continue;
    anyNear = true;
    for (std::size_t j = 0; j < path.verts.size(); ++j) {
      const auto k = static_cast<std::int64_t>(j);
      const double d = length(path.verts[j].p - point);
      if (!cornerSegments(path, k).valid) continue;
      const bool corner = isCornerVertex(path, k);
      double& limit = corner ? best : bestStraight;
      if (!(d <= limit)) continue;
      (corner ? target : straight) = {object, k, -1};
      limit = d;
    }
  }
  if (target.object) return target;
  // Only a path whose box holds the point can have a fillet arc under it.
  if (anyNear && app.interactiveTools.fillet.cornerKind == ckRound) {
    DocObjectPtr under = pickObjectAt(app, point, radius);
    if (under && under->kind == okPath && segmentCount(under->path) >= 1) {
      const PathHit hit = closestPointOnPath(under->path, point, 0.01);
      if (isFilletArc(under->path, hit.segment)) return {under, -1, hit.segment};
    }
  }
  return straight;
}

double cornerSizeOf(const FilletToolState& tool) {
  switch (tool.cornerKind) {
    case ckRound:
      return tool.filletRadius;
    case ckChamfer:
      return tool.chamferSize;
    default:
      return tool.cutterDiameter / 2;
  }
}

void updateCornerHover(AppState& app, Vec2 point, double radius) {
  FilletToolState& tool = app.interactiveTools.fillet;
  tool.hoverObjectId = 0;
  tool.hoverPreview = {};
  tool.hoverMessage.clear();
  tool.hoverFits = false;
  const CornerTarget target = pickCorner(app, point, radius);
  if (!target.object) return;
  tool.hoverObjectId = target.object->id;
  tool.hoverCorner = target.vertex;
  tool.hoverSegment = target.segment;
  const Path& path = target.object->path;
  if (target.vertex < 0) {
    const UnfilletResult sharp = removeFillet(path, target.segment);
    if (!sharp.ok) return;
    tool.hoverCornerPoint = sharp.corner;
    const Vec2 from = path.verts[static_cast<std::size_t>(target.segment)].p;
    const Vec2 to = nextVertexPoint(path, static_cast<int>(target.segment));
    tool.hoverPreview = pathFromPoints(std::vector<Vec2>{from, sharp.corner, to}, false);
    return;
  }
  const CornerResult changed =
      cornerFeature(path, target.vertex, tool.cornerKind, cornerSizeOf(tool), point, true);
  if (!changed.ok) {
    tool.hoverMessage = changed.message;
    return;
  }
  tool.hoverPreview = changed.path;
  tool.hoverFits = changed.reduced;
  tool.hoverSize = changed.sizeUsed;
}

}  // namespace torlen
