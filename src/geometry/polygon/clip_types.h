#pragma once

#include <cstdint>

namespace torlen {

// The operation of a Boolean combination of a subject and a clip set.
enum ClipOp : std::uint8_t {
  coUnion = 0,
  coIntersection = 1,
  coDifference = 2,  // subject and not clip
  coXor = 3,         // every value above 3 acts as this one
};

// How a winding number becomes inside; values other than 1 and 2 act as 0.
enum FillRule : std::uint8_t {
  frNonZero = 0,
  frEvenOdd = 1,
  frPositive = 2,
};

}  // namespace torlen
