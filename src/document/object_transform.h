#pragma once

#include "document/document.h"

namespace torlen {

// Applies the affine map to the object in place. A path is mapped; a group's
// children are, recursively; a bitmap's box becomes the box of its mapped
// corners (each extent at least 1e-6; the picture is not resampled); a text's
// outlines and anchor are mapped, its rotation grows by the map's angle, its
// size and curve offset scale by the map's mean scale, and its curve is
// mapped with its start kept at the same relative place along it.
void transformObject(DocObject& object, const Affine2& m);

}  // namespace torlen
