/*
 * Finds the caret position nearest a point, the rectangle of a caret position, and the position
 * one line up or down. All three read finished lines, where a caret's top and bottom count from
 * the line's own y while its stops are plain x values. Moving up or down takes the rectangle
 * first, picks the nearest middle height in that direction and hands it to the hit test together
 * with goalX. The lines must be ordered by y, since the hit test stops at the first one whose
 * bottom lies below the point.
 */
#include <cmath>
#include <utility>
#include <vector>

#include "richtext/layout/layout.h"

namespace torlen {
namespace {

double outside(double v, double lo, double hi) {
  if (v < lo) return lo - v;
  if (v > hi) return v - hi;
  return 0;
}

}  // namespace

RichPos richHitTest(const std::vector<RichLine>& lines, double x, double y) {
  if (lines.empty()) return {};
  std::size_t chosen = lines.size() - 1;
  if (y < lines.front().y) {
    chosen = 0;
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (y < lines[i].y + lines[i].height) {
        chosen = i;
        break;
      }
    }
  }
  // Box headers and footers carry no carets, so a click on one goes to the nearest line above that
  // has some, and only then to one below.
  if (lines[chosen].carets.empty()) {
    bool found = false;
    for (std::size_t i = chosen; i-- > 0;) {
      if (!lines[i].carets.empty()) {
        chosen = i;
        found = true;
        break;
      }
    }
    for (std::size_t i = chosen + 1; !found && i < lines.size(); ++i) {
      if (!lines[i].carets.empty()) {
        chosen = i;
        found = true;
      }
    }
    if (!found) return {};
  }
  const RichLine& line = lines[chosen];
  const CaretLine* best = nullptr;
  double bestDistance = 0;
  for (const CaretLine& caret : line.carets) {
    if (caret.stops.empty()) continue;
    const double dy = outside(y - line.y, caret.top, caret.bottom);
    const double dx = outside(x, caret.stops.front(), caret.stops.back());
    // Height counts four times: a table cell 10 above the point costs 40, so a cell 30 to the side
    // but at the right height wins with 30.
    const double d = dx + 4 * dy;
    if (!best || d < bestDistance) {
      best = &caret;
      bestDistance = d;
    }
  }
  if (!best) return {};
  // The end of a wrapped line is the start of the next one: a click there stays on this line.
  std::size_t usable = best->stops.size();
  if (!best->last && usable > 1) --usable;
  std::size_t stop = 0;
  double nearest = std::fabs(best->stops[0] - x);
  for (std::size_t k = 1; k < usable; ++k) {
    const double d = std::fabs(best->stops[k] - x);
    if (d < nearest) {
      nearest = d;
      stop = k;
    }
  }
  RichPos pos = best->pos;
  pos.offset += static_cast<std::int64_t>(stop);
  return pos;
}

CaretRect richCaretRect(const std::vector<RichLine>& lines, const RichPos& pos) {
  auto rect = [&](std::size_t i, const CaretLine& caret, std::size_t stop) {
    CaretRect out;
    out.found = true;
    out.line = static_cast<std::int64_t>(i);
    out.x = caret.stops[stop];
    out.top = lines[i].y + caret.top;
    out.bottom = lines[i].y + caret.bottom;
    return out;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].block != pos.block) continue;
    for (const CaretLine& caret : lines[i].carets) {
      if (!sameRichText(caret.pos, pos) || caret.stops.empty()) continue;
      const std::int64_t o = caret.pos.offset;
      const std::int64_t n = static_cast<std::int64_t>(caret.stops.size()) - 1;
      // With offset 10 and five stops the line owns 10 to 13; 14 belongs to it only when it is the
      // last of its text.
      if ((o <= pos.offset && pos.offset < o + n) || (pos.offset == o + n && caret.last))
        return rect(i, caret, static_cast<std::size_t>(pos.offset - o));
    }
  }
  // Accepts the end of a wrapped line too, for an offset that found no owner above.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const CaretLine& caret : lines[i].carets) {
      if (!sameRichText(caret.pos, pos) || caret.stops.empty()) continue;
      const std::int64_t n = static_cast<std::int64_t>(caret.stops.size()) - 1;
      if (caret.pos.offset + n == pos.offset) return rect(i, caret, caret.stops.size() - 1);
    }
  }
  return {};
}

std::pair<bool, RichPos> richCaretVertical(const std::vector<RichLine>& lines, const RichPos& pos,
                                           double goalX, bool down) {
  const CaretRect r = richCaretRect(lines, pos);
  if (!r.found) return {false, pos};
  const double m = (r.top + r.bottom) / 2;
  bool found = false;
  double target = 0;
  for (const RichLine& line : lines) {
    for (const CaretLine& caret : line.carets) {
      const double middle = line.y + (caret.top + caret.bottom) / 2;
      // Middles within half a unit of the current one, such as those of cells in the same row, do
      // not count as another line.
      if (down ? middle > m + 0.5 && (!found || middle < target)
               : middle < m - 0.5 && (!found || middle > target)) {
        target = middle;
        found = true;
      }
    }
  }
  if (!found) return {false, pos};
  return {true, richHitTest(lines, goalX, target)};
}

}  // namespace torlen
