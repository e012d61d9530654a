/*
 * Derives the work origin, the stock's rectangle and Z range, and the flip mirror from a job
 * setup.
 */
#include "document/stock.h"

#include "geometry/core/core.h"

namespace torlen {

Vec2 originOffset(const JobSetup& job) {
  const double w = job.width, h = job.height;
  switch (job.origin) {
    case soBottomLeft:
      return {0, 0};
    case soBottomRight:
      return {w, 0};
    case soTopRight:
      return {w, h};
    case soTopLeft:
      return {0, h};
    case soCenter:
      return {w / 2, h / 2};
  }
  // Reached only by an origin value outside the cases above.
  return {0, 0};
}

Rect stockRect(const JobSetup& job) {
  Vec2 o = originOffset(job);
  // A 600 x 400 stock with a centre origin spans -300, -200 to 300, 200.
  return {-o.x, -o.y, job.width - o.x, job.height - o.y};
}

double stockTopZ(const JobSetup& job) { return job.zZero == zzMachineBed ? job.thickness : 0; }

double stockBottomZ(const JobSetup& job) { return job.zZero == zzMachineBed ? 0 : -job.thickness; }

Affine2 flipSideTransform(const JobSetup& job) {
  Rect r = stockRect(job);
  Vec2 centre{(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2};
  return job.flipHorizontal ? scaleAbout(-1, 1, centre) : scaleAbout(1, -1, centre);
}

}  // namespace torlen
