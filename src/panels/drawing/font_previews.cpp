/*
 * Makes and keeps small glyph atlases that draw font family names in their own faces. A list row
 * asks through the callback from fontPreviewFor, which calls fontPreviewAtlas: a cached entry is
 * answered at once, otherwise the family's regular face is located, checked and turned into an
 * atlas within the frame's allowance. The cache hangs on the application state and is made on
 * first use. Evicted atlases move to a second list and are dropped when a later frame asks.
 */
#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/utf8.h"
#include "fonts/library/font_library.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "panels/drawing/drawing.h"
#include "panels/drawing/drawing_steps.h"
#include "state/app_state.h"
#include "ui/core/core.h"

namespace torlen {

struct PreviewEntry {
  std::string family;
  GlyphAtlasPtr atlas;  // none: the family is drawn in the UI font
  std::int64_t lastUse = 0;
};

// An evicted atlas is kept until a later frame: the frame that evicted it may already have
// queued its texture's handle in the 2D renderer, which draws only after the panels.
struct RetiredAtlas {
  GlyphAtlasPtr atlas;
  std::int64_t frame = 0;
};

// UI-thread state of the module, held by the application state; entries in the order they
// were made.
struct FontPreviewCache {
  std::vector<PreviewEntry> entries;
  std::vector<RetiredAtlas> retired;
  // Frame of the latest attempt to make a preview; createdInFrame counts the attempts in it,
  // failed ones included.
  std::int64_t creationFrame = -1;
  std::int64_t createdInFrame = 0;
  AtlasTextureMaker makeTexture;
};

namespace {

using PreviewCache = FontPreviewCache;

PreviewCache& cache(AppState& app) {
  if (!app.gpuCaches.fontPreviews) app.gpuCaches.fontPreviews = std::make_shared<PreviewCache>();
  return *app.gpuCaches.fontPreviews;
}

void freeAtlasTexture(const GlyphAtlasPtr& atlas) {
  const auto* texture =
      atlas ? dynamic_cast<const GpuAtlasTexture*>(atlas->texture.get()) : nullptr;
  if (texture) freeGpuTexture(texture->texture());
}

void releaseRetired(PreviewCache& c, std::int64_t frame) {
  // An atlas retired in frame 7 stays through the calls of frame 7 and goes at the first call of
  // frame 8.
  std::erase_if(c.retired, [&](const RetiredAtlas& r) { return r.frame < frame; });
}

// Needs at least one entry, because begin() is dereferenced; fontPreviewAtlas calls it only at the
// limit. The strict comparison lets the entry made first lose a tie.
void evictOldest(PreviewCache& c, std::int64_t frame) {
  auto oldest = c.entries.begin();
  for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
    if (it->lastUse < oldest->lastUse) oldest = it;
  if (oldest->atlas) c.retired.push_back({std::move(oldest->atlas), frame});
  c.entries.erase(oldest);
}

// The family's regular face as a preview atlas, or none. The font readers' file and format
// errors leave it empty; the texture's GPU errors pass through.
GlyphAtlasPtr makePreviewAtlas(PreviewCache& c, const std::string& family) {
  FontPtr font;
  try {
    FontLibrary& library = fontLibrary();
    const std::lock_guard<std::recursive_mutex> hold(library.lock);
    const std::string path = findFontPath(library, family, false, false);
    if (path.empty()) return nullptr;
    const auto entry = std::find_if(library.entries.begin(), library.entries.end(),
                                    [&](const FontEntry& e) { return e.pathSpec == path; });
    // The size comes from the library's entry, so a file over the limit is turned away before
    // loadFontFile is called.
    if (entry == library.entries.end() || entry->fileSize > kFontPreviewMaxFileSize) return nullptr;
    font = loadFontFile(path);
    if (!font || !canDrawText(*font, family)) return nullptr;
  } catch (const IOError&) {
    return nullptr;
  } catch (const ValueError&) {
    return nullptr;
  } catch (const FontRangeError&) {
    return nullptr;
  }
  // Stands after the try block, so errors of the texture maker reach the caller instead of turning
  // into an empty preview.
  const AtlasTextureMaker& maker = c.makeTexture ? c.makeTexture : gpuAtlasTextureMaker();
  return newGlyphAtlas(std::move(font), kFontPreviewAtlasSize, maker);
}

}  // namespace

bool canDrawText(Font& font, std::string_view text) {
  std::int64_t drawn = 0;
  for (const char32_t cp : decodeUtf8(text)) {
    if (cp == U' ') continue;
    if (!hasCodePoint(font, cp)) return false;
    if (!outlineGlyph(font, glyphIndex(font, cp)).contours.empty()) ++drawn;
  }
  // Empty text, or text of spaces alone, has drawn nothing and gives false.
  return drawn > 0;
}

GlyphAtlasPtr fontPreviewAtlas(AppState& app, const std::string& family, std::int64_t frame,
                               bool& notReady) {
  PreviewCache& c = cache(app);
  releaseRetired(c, frame);
  for (PreviewEntry& entry : c.entries) {
    if (!namesEqual(entry.family, family)) continue;
    entry.lastUse = frame;
    return entry.atlas;
  }
  // With four new families in frame 10, the first sets the count to 1, the next two raise it to 3,
  // and the fourth gets notReady. The flag is only ever set here, so the caller must start it at
  // false.
  if (frame == c.creationFrame) {
    if (c.createdInFrame >= kFontPreviewsPerFrame) {
      notReady = true;
      return nullptr;
    }
    ++c.createdInFrame;
  } else {
    c.creationFrame = frame;
    c.createdInFrame = 1;
  }
  GlyphAtlasPtr atlas = makePreviewAtlas(c, family);
  // Eviction and insertion follow the making, so an exception from it leaves the entries as they
  // were.
  if (c.entries.size() >= kFontPreviewLimit) evictOldest(c, frame);
  c.entries.push_back({family, atlas, frame});
  return atlas;
}

RowFontSource fontPreviewFor(AppState& app) {
  return [&app](std::string_view family) {
    UiContext& ui = *app.ui;
    bool notReady = false;
    GlyphAtlasPtr atlas = fontPreviewAtlas(app, std::string(family), ui.frameCount, notReady);
    if (notReady) ui.needsFrame = true;
    return atlas;
  };
}

std::size_t fontPreviewEntries(AppState& app) { return cache(app).entries.size(); }

void resetFontPreviews(AppState& app, const AtlasTextureMaker& makeTexture) {
  PreviewCache& c = cache(app);
  c.entries.clear();
  c.retired.clear();
  c.creationFrame = -1;
  c.createdInFrame = 0;
  c.makeTexture = makeTexture;
}

// Frees the GPU textures explicitly, then drops the whole cache, including a replaced texture
// maker. The next request starts with a new cache.
void releaseFontPreviews(AppState& app) {
  if (!app.gpuCaches.fontPreviews) return;
  PreviewCache& c = *app.gpuCaches.fontPreviews;
  for (const PreviewEntry& entry : c.entries) freeAtlasTexture(entry.atlas);
  for (const RetiredAtlas& retired : c.retired) freeAtlasTexture(retired.atlas);
  app.gpuCaches.fontPreviews.reset();
}

}  // namespace torlen
