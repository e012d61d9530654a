/*
 * Hands out the relief's next id and advances the counter, checking for exhaustion first so that a
 * throw leaves the relief unchanged.
 */
#include "relief/new_component.h"

#include <limits>

#include "base/errors.h"

namespace torlen {

ComponentRef newComponent(Relief& relief, std::string name, std::string kind) {
  if (relief.nextId == std::numeric_limits<std::int64_t>::max()) {
    throw OverflowError("component ids exhausted");
  }
  ComponentRef c = newComponent();
  c->id = relief.nextId++;
  c->name = std::move(name);
  c->kind = std::move(kind);
  return c;
}

}  // namespace torlen
