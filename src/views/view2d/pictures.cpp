/*
 * Renders a component's height grid from above through a temporary 3D surface into a GPU target,
 * and decides when a kept target has gone stale. The size, z scale, mask length and a hash of
 * heights and mask form a text key; refreshComponentPicture compares it with the key stored beside
 * the target and renders again on a difference. The image variant renders afresh, reads the pixels
 * back and frees the target. Hashing needs a grid, so the public functions test for one first.
 */
#include "views/view2d/pictures.h"

#include <farmhash.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "base/errors.h"
#include "document/document.h"
#include "gpu/gpu_errors.h"
#include "imaging/image_rows.h"
#include "relief/relief.h"
#include "simulation/heightfield/heightfield.h"
#include "simulation/scene/scene.h"
#include "state/app_state.h"

namespace torlen {

namespace {

constexpr std::uint8_t kPictureRed = 205, kPictureGreen = 192, kPictureBlue = 168;

// Every height's bits and every mask byte.
std::uint64_t gridFingerprint(const Component& c) {
  const HeightGrid& g = *c.field;
  const std::uint64_t heights = util::Fingerprint64(reinterpret_cast<const char*>(g.data.data()),
                                                    g.data.size() * sizeof(float));
  const std::uint64_t mask =
      util::Fingerprint64(reinterpret_cast<const char*>(c.mask.data()), c.mask.size());
  // The two hashes sit in separate halves of the 128-bit value, so a change in the heights and a
  // change in the mask both reach the result. The caller has checked c.field.
  return util::Fingerprint(util::Uint128(heights, mask));
}

// std::to_chars writes the shortest text that reads back as the same number, independent of
// locale, so two different z scales cannot share a key. The 32 bytes hold a 64-bit integer (at
// most 20 characters) or a double (at most 24).
void appendNumber(std::string& out, auto value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

// A 200 x 100 grid with z scale 1.5, fingerprint 77 and a full mask gives "200x100:1.5:77:20000".
// The separators keep neighbouring numbers from running together.
std::string pictureKeyText(const Component& c, std::uint64_t fingerprint) {
  const HeightGrid& g = *c.field;
  std::string key;
  appendNumber(key, g.w);
  key += 'x';
  appendNumber(key, g.h);
  key += ':';
  appendNumber(key, c.zScale);
  key += ':';
  appendNumber(key, fingerprint);
  key += ':';
  appendNumber(key, c.mask.size());
  return key;
}

bool hasPictureCells(const Component& c) {
  if (!c.field) return false;
  const HeightGrid& g = *c.field;
  return g.w > 0 && g.h > 0 &&
         g.data.size() >= static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h);
}

// #CDC0A8 per cell; a cell whose mask byte is 0 gets alpha 0. Cells past a short mask count
// as covered.
std::vector<std::uint8_t> pictureColours(const Component& c, std::size_t cells) {
  std::vector<std::uint8_t> rgba(cells * 4);
  for (std::size_t i = 0; i < cells; ++i) {
    rgba[i * 4] = kPictureRed;
    rgba[i * 4 + 1] = kPictureGreen;
    rgba[i * 4 + 2] = kPictureBlue;
    rgba[i * 4 + 3] = i < c.mask.size() && c.mask[i] == 0 ? 0 : 255;
  }
  return rgba;
}

}  // namespace

std::string componentPictureKey(const Component& c) {
  if (!c.field) return {};
  return pictureKeyText(c, gridFingerprint(c));
}

// With maxSize 2048 on a device that takes 16384, a 4000 x 1000 grid becomes 2048 x 512. A 5000 x
// 1 grid would floor to 0 on its short side, which the clamp raises to 1.
PictureSize componentPictureSize(std::int64_t w, std::int64_t h, int maxSize,
                                 std::int64_t largestSide) {
  const double longer = static_cast<double>(std::max(w, h));
  const double largest = static_cast<double>(std::max<std::int64_t>(largestSide, 1));
  // A device that takes less than maxSize scales the picture down further, keeping its shape.
  const double most = std::min(static_cast<double>(maxSize), largest);
  const auto side = [&](std::int64_t cells) {
    double n = static_cast<double>(cells);
    // cells x most / longer rather than cells x (most / longer): both products are exact, so a
    // side that fits exactly is not cut one short.
    if (most < longer) n = std::floor(n * most / longer);
    return static_cast<std::int64_t>(std::clamp(n, 1.0, largest));
  };
  return {side(w), side(h)};
}

// The caller owns the returned target and frees it. Failures while making the target or surface
// become nil; a failure during upload or rendering frees both and is thrown on.
GpuFramebuffer renderComponentPicture(AppState& app, const Component& c, int maxSize) {
  if (!hasPictureCells(c) || !app.renderer3d) return nullptr;
  const HeightGrid& g = *c.field;
  const PictureSize size = componentPictureSize(g.w, g.h, maxSize, gpuMaxTextureSize());
  GpuFramebuffer target;
  HeightFieldSurface surface;
  try {
    target = newGpuFramebuffer(size.w, size.h, true, 1, tfRGBA8, false);
    const double cell = g.cell > 0 && std::isfinite(g.cell) ? g.cell : 1.0;
    surface = newHeightFieldSurface(g.w, g.h, {g.ox, g.oy}, cell);
  } catch (const GpuMemoryError&) {
    // The target is already set when it was the surface that failed.
    if (target) freeGpuFramebuffer(target);
    return nullptr;
  } catch (const ValueError&) {
    if (target) freeGpuFramebuffer(target);
    return nullptr;
  }
  try {
    surface->zScale = c.zScale;
    surface->zOffset = c.zOffset;
    uploadHeights(*surface, g.data);
    uploadColors(*surface, pictureColours(c, static_cast<std::size_t>(g.w * g.h)));
    renderSurfaceTopDown(*app.renderer3d, *surface, target, false);
  } catch (...) {
    releaseSurfaceGpu(*surface);
    freeGpuFramebuffer(target);
    throw;
  }
  releaseSurfaceGpu(*surface);
  return target;
}

ImagePtr componentPictureImage(AppState& app, const Component& c, int maxSize) {
  GpuFramebuffer target = renderComponentPicture(app, c, maxSize);
  if (!target) return nullptr;
  const HeightGrid& g = *c.field;
  // Same inputs as in renderComponentPicture, so this matches the target's size. A target also
  // proves that c.field is set.
  const PictureSize size = componentPictureSize(g.w, g.h, maxSize, gpuMaxTextureSize());
  ImagePtr image = newImage(size.w, size.h, 4);
  try {
    readFramebufferPixels(target, 0, 0, size.w, size.h, image->pixels);
  } catch (...) {
    freeGpuFramebuffer(target);
    throw;
  }
  freeGpuFramebuffer(target);
  // The framebuffer is read from its bottom row up, while the image wants its top row first.
  flipImageRows(*image);
  return image;
}

// The returned target stays owned by picture, so callers must not free it.
GpuFramebuffer refreshComponentPicture(AppState& app, ComponentPicture& picture, const Component& c,
                                       std::int64_t generation, int maxSize) {
  if (!c.field) {
    releaseComponentPicture(picture);
    // Resets the generation to -1 too, so a grid that appears later is hashed anew.
    picture = {};
    return nullptr;
  }
  // A still frame costs one comparison: every composition bumps the generation, so the whole
  // grid is read again only after one.
  if (picture.generation != generation) {
    picture.fingerprint = gridFingerprint(c);
    picture.generation = generation;
  }
  // Built on each call from the live size and z scale, so a changed z scale is noticed even while
  // the generation, and with it the hash, stays the same.
  std::string key = pictureKeyText(c, picture.fingerprint);
  if (key != picture.key || !picture.target) {
    releaseComponentPicture(picture);
    picture.target = renderComponentPicture(app, c, maxSize);
    // A failed render leaves the key empty and the target nil, so the next call tries again.
    picture.key = picture.target ? std::move(key) : std::string();
  }
  return picture.target;
}

// Generation and fingerprint survive, which lets refreshComponentPicture render again without
// rereading the grid. A second call does nothing harmful, as the target is nil by then.
void releaseComponentPicture(ComponentPicture& picture) {
  if (picture.target) freeGpuFramebuffer(picture.target);
  picture.target = nullptr;
  picture.key.clear();
}

void collectBitmapKeys(const DocObject& object, std::set<std::int64_t>& keys) {
  if (object.kind == okBitmap && object.bitmap) keys.insert(object.bitmap->id);
  for (const DocObjectPtr& child : object.children)
    if (child) collectBitmapKeys(*child, keys);
}

}  // namespace torlen
