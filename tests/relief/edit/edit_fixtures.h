#pragma once

// Shared fixtures of the relief editing tests: reliefs and components made to measure.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "relief/compose.h"
#include "relief/edit/edit.h"

namespace torlen::test {

// A relief of w x h cells of 1 mm at (0, 0).
inline ReliefRef editTestRelief(std::int64_t w, std::int64_t h) {
  auto relief = std::make_shared<Relief>();
  relief->width = w;
  relief->height = h;
  relief->cell = 1;
  relief->composed = newHeightGrid(w, h, {0, 0}, 1, 0);
  return relief;
}

// A component of w x h cells of constant height placed at (cellX, cellY) of a 1 mm lattice at
// (0, 0), given the relief's next id; appended to the relief when one is given.
inline ComponentRef editTestComponent(Relief* relief, std::int64_t cellX, std::int64_t cellY,
                                      std::int64_t w, std::int64_t h, float height,
                                      CombineMode mode = cmAdd, std::int64_t id = 0) {
  ComponentRef c = newComponent();
  c->id = id != 0 ? id : (relief ? relief->nextId++ : 1);
  c->name = "C" + std::to_string(c->id);
  c->mode = mode;
  c->cellX = cellX;
  c->cellY = cellY;
  c->field =
      newHeightGrid(w, h, {static_cast<double>(cellX), static_cast<double>(cellY)}, 1, height);
  if (relief) {
    relief->components.push_back(c);
    relief->dirty = true;
  }
  return c;
}

// The ids of a component list, in order.
inline std::vector<std::int64_t> editIdsOf(const std::vector<ComponentRef>& list) {
  std::vector<std::int64_t> out;
  for (const ComponentRef& c : list) out.push_back(c->id);
  return out;
}

}  // namespace torlen::test
