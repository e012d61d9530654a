/*
 * Enforces the bound on moves, with one shared error for counts known beforehand and for running
 * counts.
 */
#include "toolpaths/move_limit.h"

#include <string>

#include "base/errors.h"

namespace torlen {

void checkOperationMoves(double count, std::string_view operation, std::string_view setting) {
  // Negated so that NaN, which fails every comparison, is refused too.
  if (!(count <= static_cast<double>(kMaxOperationMoves))) failOperationMoves(operation, setting);
}

void failOperationMoves(std::string_view operation, std::string_view setting) {
  throw ValueError(std::string(operation) + ": " + std::string(setting) + " asks for more than " +
                   std::to_string(kMaxOperationMoves) + " moves");
}

}  // namespace torlen
