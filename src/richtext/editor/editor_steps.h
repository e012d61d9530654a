#pragma once

// What the editor's units share beyond the face.

#include <cstdint>
#include <vector>

#include "richtext/editor/editor.h"

namespace torlen {

// The block at the index; raises IndexError before any access outside the list.
RichBlock& richBlockAt(RichDoc& doc, std::int64_t index);
const RichBlock& richBlockAt(const RichDoc& doc, std::int64_t index);

inline bool isRichTable(const RichBlock& b) { return b.kind == RichBlockKind::rbTable; }
inline bool isRichRule(const RichBlock& b) { return b.kind == RichBlockKind::rbRule; }

// A copy of a list path that goes on inside the same items, showing no marker.
inline std::vector<ListLevel> continuedListPath(std::vector<ListLevel> path) {
  for (ListLevel& level : path) level.continued = true;
  return path;
}

}  // namespace torlen
