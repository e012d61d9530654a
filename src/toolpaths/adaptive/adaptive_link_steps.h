#pragma once

// The search and the open list of findLinkPath, for the tests.

#include <cstdint>
#include <utility>
#include <vector>

#include "toolpaths/adaptive/adaptive_grid.h"

namespace torlen {

// A min-heap of (key, cell); equal keys leave by the smaller cell. Each pair is kept as one
// 64-bit word whose unsigned order is that of (key, cell), in a heap of four children a node.
class LinkHeap {
 public:
  void push(float key, std::int32_t cell);
  std::pair<float, std::int32_t> pop();
  bool empty() const { return items_.empty(); }
  // The same on the pairs' words.
  void pushWord(std::uint64_t w);
  std::uint64_t popWord();
  std::uint64_t topWord() const { return items_.front(); }  // the heap must not be empty

 private:
  std::vector<std::uint64_t> items_;
};

// The A* search from cell sa to cell sb over clear cells; true when sb is reached, its cost
// then in grid.cost[sb] and its path through grid.parent.
bool searchLinkCells(AdaptiveGrid& grid, std::int64_t sa, std::int64_t sb);

}  // namespace torlen
