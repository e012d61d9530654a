#pragma once

// The document's images lying on the top of the material in the 3D view, translucent, with the
// selected ones outlined. UI thread only.

namespace torlen {

struct AppState;

// Each image of the active sheet and side on a visible layer as a textured quad at the stock
// top (0.25 opaque while the trace form dims it, else 0.6), and the selection outlines.
void imageOverlayPass(AppState& app);

}  // namespace torlen
