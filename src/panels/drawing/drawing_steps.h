#pragma once

// Steps of the drawing forms that tests call: the font preview cache behind the Text form's
// family list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fonts/atlas/atlas.h"
#include "ui/widgets/combos/search_combo.h"

namespace torlen {

struct AppState;

struct Font;

// At most this many previews are kept, and made per frame; fonts above the size are not read.
inline constexpr std::size_t kFontPreviewLimit = 40;
inline constexpr std::int64_t kFontPreviewsPerFrame = 3;
inline constexpr std::int64_t kFontPreviewMaxFileSize = 4000000;  // bytes
inline constexpr int kFontPreviewAtlasSize = 256;                 // texels a side

// The family's preview atlas, made on first ask from its regular face; none for a family
// whose face cannot be read, is larger than the limit or cannot draw its own name (an empty
// entry, never tried again in the run). notReady is set when the answer is none only because
// this frame has made its previews already. A GPU memory error of the texture passes through.
GlyphAtlasPtr fontPreviewAtlas(AppState& app, const std::string& family, std::int64_t frame,
                               bool& notReady);
// The family list's picture of each family: its name in its own face from fontPreviewAtlas at
// the UI frame, asking for another frame while previews are still to be made.
RowFontSource fontPreviewFor(AppState& app);
// Every code point of the text but the space has a glyph in the font, and at least one of them
// an outline with a contour; malformed UTF-8 counts as U+FFFD.
bool canDrawText(Font& font, std::string_view text);

// The families in the cache, those with an atlas and without.
std::size_t fontPreviewEntries(AppState& app);
// Empties the cache and the atlases waiting to be released; a texture maker that is not empty
// replaces the GPU's for the atlases made from now on.
void resetFontPreviews(AppState& app, const AtlasTextureMaker& makeTexture = {});

}  // namespace torlen
