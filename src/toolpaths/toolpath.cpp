/*
 * Creates, copies and shifts toolpaths, and hands out the revision numbers by which caches notice
 * changed moves.
 */
#include "toolpaths/toolpath.h"

#include <atomic>

namespace torlen {

ToolpathPtr newToolpath(std::string name, std::string opKind, std::shared_ptr<Tool> tool) {
  auto toolpath = std::make_shared<Toolpath>();
  toolpath->name = std::move(name);
  toolpath->opKind = std::move(opKind);
  toolpath->tool = std::move(tool);
  return toolpath;
}

std::uint64_t nextMovesRevision() {
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the old value, so the first revision is 1 and 0 stays with untouched
  // toolpaths. Relaxed order is enough because only uniqueness matters.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void copyToolpathObj(Toolpath& dst, const Toolpath& src) {
  // The revision is copied too, as the moves are equal.
  if (&dst != &src) dst = src;
}

std::string_view spoilBoardName(std::uint8_t value) {
  switch (value) {
    case sbAsk:
      return "ask";
    case sbCut:
      return "cut";
    case sbStop:
      return "stop";
  }
  return {};
}

void translateToolpath(Toolpath& toolpath, Vec2 offset) {
  for (Move& move : toolpath.moves) {
    move.x += offset.x;
    move.y += offset.y;
    // Other moves keep their centre at 0.
    if (move.kind == mkArcCW || move.kind == mkArcCCW) {
      move.cx += offset.x;
      move.cy += offset.y;
    }
  }
  for (Polyline& ring : toolpath.linkRegion) {
    for (Vec2& p : ring) p = p + offset;
  }
  touchToolpathMoves(toolpath);
}

}  // namespace torlen
