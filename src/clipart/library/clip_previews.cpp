/*
 * Makes previews of clip files on background threads and draws them as tiles. A request marks the
 * item, notes it among the waiting previews and queues a job; a worker takes the job, uses the
 * cached preview or makes one from the file, reduces its picture to pixels and appends a result.
 * Drawing asks for a preview where none was asked for yet, then shows a busy bar, a mark, outlines
 * or a texture by the item's state. The queue, the results and the quit flag are shared under one
 * mutex, which is not held while files are read or pictures decoded.
 */
#include <algorithm>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include "base/json_parse.h"
#include "base/processors.h"
#include "clipart/clipart.h"
#include "clipart/clips/clips_steps.h"
#include "clipart/library/library.h"
#include "clipart/library/library_steps.h"
#include "document/object_query.h"
#include "document/projectjson/object_json.h"
#include "document/torlenfile.h"
#include "geometry/polygon/polyline_cleanup.h"
#include "gpu/gpu.h"
#include "imaging/bitmap.h"
#include "imaging/image_sniff.h"
#include "imaging/png/png.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "ui/widgets/forms/section.h"
#include "ui/widgets/text.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {

namespace {

// The side of the square that image files are fitted into, in pixels.
constexpr int kImageThumbnailSize = 160;
// Component thumbnails are halved while both sides are at least this.
constexpr std::int64_t kLargeThumbnailSide = 512;
constexpr int kMaxPreviewThreads = 3;
// The most bytes of an image file read for its thumbnail.
constexpr std::int64_t kMaxPreviewImageBytes = std::int64_t{512} << 20;

// The last dot counts only when it comes after the last slash, so "/a.b/clip" has no extension
// while "/a/X.PNG" gives ".png".
std::string previewExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// Compares exactly, so ext must already be lower case and start with its dot, as previewExtension
// returns it.
bool isPreviewImage(std::string_view ext) {
  for (std::string_view e : {".png", ".bmp", ".gif", ".jpg", ".jpeg", ".tif", ".tiff", ".webp"})
    if (ext == e) return true;
  return false;
}

// The comparisons are negated so that a NaN side counts as no extent too. A box of zero width or
// height, such as that of a straight line, still has one.
bool noExtent(const Rect& r) { return !(r.maxX >= r.minX) || !(r.maxY >= r.minY); }

// The component thumbnail as the preview keeps it: halved while both sides are 512 or more.
Bytes componentThumbnail(const Bytes& stored) {
  // A thumbnail that does not decode gives empty bytes, which leaves the preview without a picture
  // instead of making it broken.
  const ImagePtr decoded = decodePreviewPng(stored);
  if (!decoded) return {};
  Image image = rgbaImage(*decoded);
  // One side below 512 is enough to keep the stored bytes as they are, without encoding them
  // again: 600 by 300 passes through.
  if (image.width < kLargeThumbnailSide || image.height < kLargeThumbnailSide) return stored;
  // 2048 by 1024 becomes 1024 by 512, then 512 by 256, where the loop stops.
  while (image.width >= kLargeThumbnailSide && image.height >= kLargeThumbnailSide)
    image = halveImage(image);
  return encodePng(image, true);
}

void fillVectorPreview(ClipPreview& preview, std::span<const DocObjectPtr> objects) {
  // Without objects, or without a usable box, the preview keeps its zero size and has no rings;
  // neither case is an error.
  if (objects.empty()) return;
  const Rect bounds = objectsBounds(objects);
  if (noExtent(bounds)) return;
  preview.width = bounds.maxX - bounds.minX;
  preview.height = bounds.maxY - bounds.minY;
  std::vector<Path> paths;
  for (const DocObjectPtr& object : objects)
    for (Path& path : objectPaths(*object)) paths.push_back(std::move(path));
  preview.rings = previewRings(paths, bounds);
}

// A clip without an "objects" member gives an empty list, but one of another type throws, which
// makeClipPreview turns into a broken preview.
std::vector<DocObjectPtr> clipFileObjects(const std::string& path) {
  const Bytes data = readLibraryFile(path, kMaxClipFileBytes);
  const TorlenParts parts = unpackTorlen(data, "clip");
  const nlohmann::ordered_json clip = parseJson(parts.json);
  checkClip(clip);
  std::vector<DocObjectPtr> objects;
  const auto found = clip.find("objects");
  if (found == clip.end()) return objects;
  if (!found->is_array()) throw FileFormatError("its \"objects\" member is not a list");
  // One budget is handed to every object, so what it allows is shared by the whole file.
  PictureBudget budget;
  for (const auto& node : *found) objects.push_back(objectFromJson(node, &budget));
  return objects;
}

// The picture reduced while both sides are at least twice the drawn size.
bool reducedPixels(const Bytes& png, int size, Image& out) {
  // Writes to out only when it returns true.
  const ImagePtr decoded = decodePreviewPng(png);
  if (!decoded) return false;
  Image image = rgbaImage(*decoded);
  // With a size of zero the loop below would never end, as every width is at least 0, so the
  // smallest size is 1. For size 100, a 640 by 480 picture is halved to 320 by 240 and then 160 by
  // 120.
  const std::int64_t m = size > 0 ? size : 1;
  while (image.width >= 2 * m && image.height >= 2 * m) image = halveImage(image);
  if (image.width <= 0 || image.height <= 0) return false;
  out = std::move(image);
  return true;
}

void startPreviewThreads(PreviewThreadsShared& shared) {
  // One processor is left for the other threads where possible: eight processors give three
  // workers, two give one, and a single one still gives one.
  const int n = std::clamp(processorCount() - 1, 1, kMaxPreviewThreads);
  {
    // The flag is cleared before a thread exists, because a worker that finds it set returns at
    // once.
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.quit = false;
  }
  // The threads keep a reference to shared, so it must outlive them.
  for (int i = 0; i < n; ++i) shared.threads.emplace_back([&shared] { clipPreviewWorker(shared); });
}

}  // namespace

// The halving below steps through pixels of four bytes, so pictures with other channel counts are
// converted here first.
Image rgbaImage(const Image& image) {
  if (image.channels == 4) return image;
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.channels = 4;
  out.pixels = imageToRgba(image);
  return out;
}

// Averages each block of two by two pixels; the input must have four channels. An odd last column
// or row is dropped, so a width of 5 becomes 2 and a width of 1 becomes 0.
Image halveImage(const Image& image) {
  Image out;
  out.width = image.width / 2;
  out.height = image.height / 2;
  out.channels = 4;
  out.pixels.assign(static_cast<std::size_t>(out.width * out.height * 4), 0);
  const auto stride = static_cast<std::size_t>(image.width) * 4;
  for (std::int64_t y = 0; y < out.height; ++y) {
    const std::uint8_t* row0 = image.pixels.data() + static_cast<std::size_t>(2 * y) * stride;
    const std::uint8_t* row1 = row0 + stride;
    std::uint8_t* to = out.pixels.data() + static_cast<std::size_t>(y * out.width) * 4;
    for (std::int64_t x = 0; x < out.width; ++x, to += 4) {
      // Each output pixel covers two source pixels of four bytes in both rows, hence the step of
      // 8.
      const std::uint8_t* p[4] = {row0 + 8 * x, row0 + 8 * x + 4, row1 + 8 * x, row1 + 8 * x + 4};
      std::uint32_t a = 0, r = 0, g = 0, b = 0;
      for (const std::uint8_t* q : p) {
        // Colours are weighted by alpha, so the hidden colour of transparent pixels does not bleed
        // into visible edges. The sums reach at most 4 * 255 * 255 = 260100 and fit easily.
        a += q[3];
        r += std::uint32_t{q[0]} * q[3];
        g += std::uint32_t{q[1]} * q[3];
        b += std::uint32_t{q[2]} * q[3];
      }
      // A fully transparent block stays at the zeros it was filled with, which also avoids
      // dividing by zero below.
      if (a == 0) continue;
      // Adding half the divisor rounds to nearest. One opaque pixel of red 200 beside three
      // transparent ones gives a = 255 and r = 51000, so red stays 200 and alpha becomes 257 / 4 =
      // 64.
      to[0] = static_cast<std::uint8_t>((r + a / 2) / a);
      to[1] = static_cast<std::uint8_t>((g + a / 2) / a);
      to[2] = static_cast<std::uint8_t>((b + a / 2) / a);
      to[3] = static_cast<std::uint8_t>((a + 2) / 4);
    }
  }
  return out;
}

// Objects without extent are left out of the union. When none has any, the default Rect comes
// back, so callers test the result with noExtent.
Rect objectsBounds(std::span<const DocObjectPtr> objects) {
  Rect bounds;
  for (const DocObjectPtr& object : objects) {
    const Rect r = objectBounds(*object);
    if (!noExtent(r)) bounds = unionRects(bounds, r);
  }
  return bounds;
}

// The extension picks the way the preview is made; kind matters only for ".torlenclip", where a
// component shows its stored thumbnail and other clips their outlines. Whatever a step throws as a
// std::exception ends as a broken preview with its message.
ClipPreview makeClipPreview(const std::string& path, ClipKind kind) {
  ClipPreview preview;
  try {
    const std::string ext = previewExtension(path);
    if (isPreviewImage(ext)) {
      const ImagePtr image = decodeImage(readLibraryFile(path, kMaxPreviewImageBytes));
      if (const ImagePtr square = fitImageSquare(image, kImageThumbnailSize))
        preview.png = encodePng(*square, false);
      // The size kept is that of the full picture, not of the thumbnail.
      if (image) {
        preview.width = static_cast<double>(image->width);
        preview.height = static_cast<double>(image->height);
      }
    } else if (ext == ".torlenclip" && kind == ckComponent) {
      // One bounded read: a FIFO or a vanished file is an error, never a wait.
      const Bytes data = readLibraryFile(path, kMaxClipFileBytes);
      Bytes stored = peekTorlen(data, "clip").thumbnail;
      // The whole file is unpacked only when the peek found no thumbnail.
      if (stored.empty()) stored = unpackTorlen(data, "clip").thumbnail;
      if (!stored.empty()) preview.png = componentThumbnail(stored);
    } else if (ext == ".torlenclip") {
      fillVectorPreview(preview, clipFileObjects(path));
    } else if (ext != ".stl" && ext != ".obj") {
      // Models in ".stl" and ".obj" files match no branch and come back empty but not broken.
      fillVectorPreview(preview, vectorsFromFile(path, ext, clipDisplayName(path)));
    }
  } catch (const std::exception& error) {
    // Drops whatever was filled in before the failure, so a broken preview carries only its error.
    preview = {};
    preview.broken = true;
    preview.error = describeFileError(error);
  }
  return preview;
}

// Runs on each preview thread. The lock is held just to take a job and to hand in its result, so
// the workers can read and decode side by side.
void clipPreviewWorker(PreviewThreadsShared& shared) {
  for (;;) {
    ClipPreviewJob job;
    {
      std::unique_lock<std::mutex> guard(shared.lock);
      shared.wake.wait(guard, [&shared] { return shared.quit || !shared.queue.empty(); });
      // Quitting comes before the queue: jobs still waiting are left undone.
      if (shared.quit) return;
      job = std::move(shared.queue.front());
      shared.queue.pop_front();
    }
    ClipPreviewResult result;
    if (!readClipPreview(job.cacheFolder, job.path, job.stamp, result.preview)) {
      result.preview = makeClipPreview(job.path, job.kind);
      // A broken preview is not cached, so a later request tries the file again.
      if (!result.preview.broken)
        writeClipPreview(job.cacheFolder, job.path, job.stamp, result.preview);
    }
    if (!result.preview.png.empty()) {
      try {
        Image image;
        if (reducedPixels(result.preview.png, job.size, image)) {
          result.pixels = std::move(image.pixels);
          result.pixelWidth = static_cast<int>(image.width);
          result.pixelHeight = static_cast<int>(image.height);
        }
      } catch (const std::exception&) {
        // An undecodable picture leaves the item without a texture: it shows its mark.
        result.pixels.clear();
      }
    }
    // The path is moved out only here, after the cache calls above have used it.
    result.path = std::move(job.path);
    result.stamp = job.stamp;
    result.size = job.size;
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.results.push_back(std::move(result));
  }
}

void requestClipPreview(AppState& app, const ClipItemRef& item, int size) {
  // State 0 means not asked for, 1 waiting for a worker and 2 settled. Only 0 goes on, so drawing
  // a tile every frame queues one job, not one a frame.
  if (!item || item->previewState != 0) return;
  if (item->loaded || item->broken || item->kind == ckModel) {
    item->previewState = 2;
    return;
  }
  ClipartState& clipart = clipartOf(app);
  item->previewState = 1;
  // cancelPendingPreviews finds its way from a queued job's path back to the item through this
  // map.
  clipart.waitingPreviews[item->path] = item;
  PreviewThreadsShared& shared = clipart.previews;
  if (shared.threads.empty()) startPreviewThreads(shared);
  {
    const std::lock_guard<std::mutex> guard(shared.lock);
    shared.queue.push_back(
        ClipPreviewJob{item->path, clipCacheFolder(app), item->kind, item->stamp, size});
  }
  shared.wake.notify_one();
}

// The item's textureStamp holds the size its texture was made for, so asking again at that size
// costs nothing. Null means no picture or a failure.
GpuTexture clipPreviewTexture(ClipItem& item, int size) {
  if (item.texture && item.textureStamp == size) return item.texture;
  if (item.png.empty()) return nullptr;
  try {
    Image image;
    if (!reducedPixels(item.png, size, image)) return nullptr;
    GpuTexture texture =
        newGpuTexture(image.width, image.height, tfRGBA8,
                      std::as_bytes(std::span<const std::uint8_t>(image.pixels)), true, true);
    // The old texture is freed only once the new one exists, so an exception above leaves the item
    // with the texture it had.
    if (item.texture) freeGpuTexture(item.texture);
    item.texture = std::move(texture);
    item.textureStamp = size;
    return item.texture;
  } catch (const std::exception&) {
    return nullptr;
  }
}

namespace {

// The picture's square inside rect, and the pixels a side it is made at.
UiRect previewInner(const UiContext& ui, const UiRect& rect) {
  const double s = ui.scale;
  return UiRect{rect.x + 3 * s, rect.y + 3 * s, rect.w - 6 * s, rect.h - 6 * s};
}

// The longer side, rounded to the nearest pixel: 93.6 gives 94.
int previewSide(const UiRect& inner) { return static_cast<int>(std::max(inner.w, inner.h) + 0.5); }

}  // namespace

void askForClipPreview(AppState& app, const ClipItemRef& item, const UiRect& rect) {
  if (!item || !app.ui || item->previewState != 0) return;
  requestClipPreview(app, item, previewSide(previewInner(*app.ui, rect)));
}

void drawClipPreview(AppState& app, const ClipItemRef& item, const UiRect& rect, bool fit) {
  if (!item || !app.ui) return;
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const UiRect inner = previewInner(ui, rect);
  const int size = previewSide(inner);
  // Asking comes first, so an item just queued shows its busy bar in this very frame.
  askForClipPreview(app, item, rect);
  if (item->previewState == 1) {
    const double b = std::min(40 * s, rect.w / 2);
    busyBarAt(ui, UiRect{rect.x + (rect.w - b) / 2, rect.y + rect.h / 2 - 2 * s, b, 4 * s});
    return;
  }
  const Color dim = ui.theme.dimTextColor;
  if (item->broken) {
    drawUiText(ui, "?", rect, dim, 0.5, 0, false);
    return;
  }
  if (item->kind == ckVectors) {
    const UiRect box{rect.x + 6 * s, rect.y + 6 * s, rect.w - 12 * s, rect.h - 12 * s};
    const Color c = item->user ? ui.theme.accentColor : ui.theme.textColor;
    std::vector<Vec2> points;
    for (const Polyline& ring : item->rings) {
      if (ring.size() < 2) continue;
      // Points closer than half a pixel to the last one kept draw nothing of their own; the
      // ring's last point always stays, so a closed ring still closes.
      points.clear();
      for (std::size_t i = 0; i < ring.size(); ++i) {
        // Rings count y upwards and the window downwards, so y is flipped: 0.25 in a box at 10 of
        // height 100 lands on 85.
        const Vec2 q{box.x + ring[i].x * box.w, box.y + box.h - ring[i].y * box.h};
        if (!points.empty()) {
          const double dx = q.x - points.back().x, dy = q.y - points.back().y;
          if (dx * dx + dy * dy < 0.25) {
            // The last point replaces the one kept before it, but not when that is the ring's
            // first point, which would lose the start.
            if (i + 1 == ring.size() && points.size() > 1) points.back() = q;
            continue;
          }
        }
        points.push_back(q);
      }
      // A ring that shrank to one point gets it twice, so that there is still a segment to draw.
      if (points.size() < 2) points.push_back(points.back());
      // Then every point within a quarter pixel of the line its neighbours kept goes too: a
      // smooth outline is drawn with a few segments, not one a pixel.
      if (points.size() > 2) {
        const Polyline kept = simplifyPolyline(points, 0.25);
        drawPolyline(r, kept.data(), kept.size(), 1, c, false);
        continue;
      }
      drawPolyline(r, points.data(), points.size(), 1, c, false);
    }
    return;
  }
  // Without fit a texture of another size is stretched instead of remade, which saves decoding the
  // picture each time the rect changes.
  const GpuTexture texture =
      fit || !item->texture ? clipPreviewTexture(*item, size) : item->texture;
  if (texture) {
    drawTexture(r, texture, inner, whiteColor, 0, 0, 1, 1);
    return;
  }
  const bool solid = item->kind == ckComponent || item->kind == ckModel;
  drawUiText(ui, solid ? "3D" : "IMG", rect, dim, 0.5, 0, false);
}

}  // namespace torlen
