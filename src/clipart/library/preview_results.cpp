/*
 * Hands finished clip previews from the shared results to the clips waiting for them. Each poll
 * first lets the library scan advance, then collects previews only while some clip is waiting. A
 * result is matched by path and file stamp, and its pixels become the clip's GPU texture.
 */
#include <span>
#include <utility>
#include <vector>
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "gpu/gpu.h"
#include "state/app_state.h"

namespace torlen {

namespace {

void takePreview(ClipItem& item, ClipPreviewResult& result) {
  item.previewState = 2;
  // A clip loaded meanwhile keeps its own data, and only its preview state changes.
  if (item.loaded) return;
  ClipPreview& preview = result.preview;
  if (preview.broken) {
    item.broken = true;
    item.error = std::move(preview.error);
    return;
  }
  item.rings = std::move(preview.rings);
  item.png = std::move(preview.png);
  if (item.width == 0 && item.height == 0) {
    item.width = preview.width;
    item.height = preview.height;
  }
  if (result.pixels.empty()) return;
  if (item.texture) freeGpuTexture(item.texture);
  item.texture = nullptr;
  item.texture =
      newGpuTexture(result.pixelWidth, result.pixelHeight, tfRGBA8,
                    std::as_bytes(std::span<const std::uint8_t>(result.pixels)), true, true);
  item.textureStamp = result.size;
}

}  // namespace

void applyPreviewResults(AppState& app) {
  app.redrawRequest = true;
  ClipartState& clipart = clipartOf(app);
  std::vector<ClipPreviewResult> results;
  {
    // The swap keeps the lock short; textures are made after it is released.
    const std::lock_guard<std::mutex> guard(clipart.previews.lock);
    results.swap(clipart.previews.results);
  }
  for (ClipPreviewResult& result : results) {
    const auto it = clipart.waitingPreviews.find(result.path);
    if (it == clipart.waitingPreviews.end()) continue;
    // A result for another stamp is dropped, and the clip goes on waiting.
    if (!(it->second->stamp == result.stamp)) continue;
    const ClipItemRef item = std::move(it->second);
    clipart.waitingPreviews.erase(it);
    takePreview(*item, result);
  }
}

void pollClipLibrary(AppState& app) {
  if (!app.clipart) return;
  pollLibraryScan(app);
  if (!app.clipart->waitingPreviews.empty()) applyPreviewResults(app);
}

}  // namespace torlen
