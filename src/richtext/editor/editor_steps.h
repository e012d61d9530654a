#pragma once

// What the editor's units share beyond the face.

#include <cstdint>

#include "richtext/editor/editor.h"

namespace torlen {

// The block at the index; raises IndexError before any access outside the list.
RichBlock& richBlockAt(RichDoc& doc, std::int64_t index);
const RichBlock& richBlockAt(const RichDoc& doc, std::int64_t index);

}  // namespace torlen
