#include "state/app/state_frame.h"

namespace torlen {
namespace {

// The share of a pass in its part's average, as the other frame figures take it.
constexpr double kPassWeight = 0.1;

bool sameParts(const FrameParts& a, const FrameParts& b) {
  return (a.view2d > 0) == (b.view2d > 0) && (a.view3d > 0) == (b.view3d > 0) &&
         (a.sim > 0) == (b.sim > 0);
}

}  // namespace

void averageFrameParts(FrameParts& average, const FrameParts& pass) {
  if (average.total() <= 0 || !sameParts(average, pass)) {
    average = pass;
    return;
  }
  for (auto part : {&FrameParts::ui, &FrameParts::view2d, &FrameParts::view3d, &FrameParts::sim,
                    &FrameParts::submit, &FrameParts::present, &FrameParts::other})
    average.*part = kPassWeight * pass.*part + (1 - kPassWeight) * average.*part;
}

}  // namespace torlen
