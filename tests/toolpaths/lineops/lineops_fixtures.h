#pragma once

#include "toolpaths/params/cut_setup.h"

namespace torlen::test {

// The set-up the line operations' tests cut with: safe Z 5 over a top at 0, home off the work.
inline CutSetup lineOpSetup(double tolerance = 0.01) {
  CutSetup s;
  s.safeZ = 5;
  s.homeX = -20;
  s.homeY = -20;
  s.topZ = 0;
  s.tolerance = tolerance;
  return s;
}

}  // namespace torlen::test
