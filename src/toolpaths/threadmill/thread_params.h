#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "toolpaths/params/params.h"

namespace torlen {

enum ThreadSide : std::uint8_t {
  tsInternal = 0,  // a thread in a hole
  tsExternal = 1,  // a thread on a stud
};

enum ThreadHand : std::uint8_t {
  thRight = 0,
  thLeft = 1,
};

// The Thread Mill parameters. Depths below the material top, lengths in mm. Default member
// values are the defaults.
struct ThreadMillParams {
  double startDepth = 0;  // where the thread starts
  double cutDepth = 10;   // where it ends
  ThreadSide side = tsInternal;
  ThreadHand hand = thRight;
  CutDirection direction = cdClimb;
  bool useVectorSize = true;  // each hole's diameter from its vector, else diameter
  double diameter = 6;        // major diameter
  double pitch = 1;
  bool tpi = false;  // the form shows the pitch as threads per inch; the operation reads pitch
  double threadDepth = 0;   // radial; 0 or less: the standard 60 degree thread's
  std::int64_t passes = 1;  // radial passes
  bool springPass = false;  // the last radial pass once more
};

ThreadMillParams defaultThreadMillParams();

// The twelve keys in field order; side, hand, direction and passes as integers, numbers that are
// not finite as realToJson writes them.
nlohmann::ordered_json threadMillParamsToJson(const ThreadMillParams& params);
// The defaults for a node that is not an object; each key read with its default: side, hand and
// direction only from JSON integers, clamped to 0..1 in 64 bits before they narrow (256 reads
// 1), passes from an integer with 0 or less read as 1, flags only from booleans, numbers from
// floats or integers.
ThreadMillParams threadMillParamsFromJson(const nlohmann::ordered_json& node);

}  // namespace torlen
