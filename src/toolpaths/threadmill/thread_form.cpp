/*
 * Works out the radial depth, the radii, the tool fit and the climbing direction of a thread from
 * its settings. threadRadii and toolFitsThread both take the depth from threadDepthOf, so a change
 * there moves the cut and the fit test together.
 */
#include "toolpaths/threadmill/thread_form.h"

#include "tools/tool_shape.h"

namespace torlen {

double pathDiameter(const Path& path) {
  if (!path.closed || path.verts.empty()) return 0;
  Rect r = pathBounds(path);
  return ((r.maxX - r.minX) + (r.maxY - r.minY)) / 2;
}

bool threadCutsBottomUp(const ThreadMillParams& params) {
  // Internal with climb compares false with false, which gives anticlockwise: a right-hand thread
  // then climbs and a left-hand one descends.
  bool anticlockwise = (params.side != tsInternal) == (params.direction != cdClimb);
  return anticlockwise == (params.hand == thRight);
}

double basicThreadDepth(double pitch, bool external) {
  return (external ? 0.6134 : 0.5413) * pitch;
}

double threadDepthOf(const ThreadMillParams& params) {
  return params.threadDepth > 0 ? params.threadDepth
                                : basicThreadDepth(params.pitch, params.side != tsInternal);
}

ThreadRadii threadRadii(const ThreadMillParams& params, double diameter) {
  double r = diameter / 2, t = threadDepthOf(params);
  if (params.side == tsInternal) return {r - t, r};
  return {r, r - t};
}

bool toolFitsThread(const Tool& tool, const ThreadMillParams& params, double diameter) {
  if (params.side != tsInternal) return true;
  // An internal 6 mm thread of pitch 1 at the basic depth needs a tool radius below 3 - 0.5413 -
  // 0.001 = 2.4577.
  return toolRadius(tool) < diameter / 2 - threadDepthOf(params) - 0.001;
}

double threadHoleDiameter(const ThreadMillParams& params, double diameter) {
  if (params.side != tsInternal) return diameter;
  double t = params.threadDepth > 0 ? params.threadDepth : basicThreadDepth(params.pitch, false);
  return diameter - 2 * t;
}

}  // namespace torlen
