/*
 * Supplies the starting records of the 2D operations and the small decisions on finishing, running
 * direction and side that generators need.
 */
#include "toolpaths/params/operation_params.h"

namespace torlen {

ProfileParams defaultProfileParams() { return {}; }
PocketParams defaultPocketParams() { return {}; }
DrillParams defaultDrillParams() { return {}; }
VCarveParams defaultVCarveParams() { return {}; }
EngraveParams defaultEngraveParams() { return {}; }
FlutingParams defaultFlutingParams() { return {}; }
PrismParams defaultPrismParams() { return {}; }
EdgeFormParams defaultEdgeFormParams() { return {}; }
InlayParams defaultInlayParams() { return {}; }

TextureParams defaultTextureParams() {
  // Start depth, angle and boundary offset keep the zeros of the fresh record.
  TextureParams p;
  p.minDepth = 0.5;
  p.maxDepth = 1.5;
  p.minLength = 10;
  p.maxLength = 30;
  p.maxOverlap = 50;
  p.variation = 50;
  p.useSelection = true;
  p.seed = 1;
  return p;
}

FinishPass defaultFinishPass() { return {}; }
AdaptiveSettings defaultAdaptiveSettings() { return {}; }

bool finishPassWanted(const FinishPass& finish) {
  return finish.enabled && finish.allowance > 1e-9;
}

bool profileRunsReversed(const ProfileParams& params) {
  // Outside with climb compares false with false, so the flag is false; outside with conventional
  // compares false with true, so it is true.
  bool flag = params.side == csOnLine
                  ? params.direction == cdClimb
                  : (params.side == csInside) != (params.direction == cdConventional);
  return params.reverse ? !flag : flag;
}

Vec2 sideNormal(bool a, Vec2 direction, bool b) {
  // Direction (1, 0) gives (0, 1) when a equals b, otherwise (0, -1).
  return a == b ? Vec2{-direction.y, direction.x} : Vec2{direction.y, -direction.x};
}

}  // namespace torlen
