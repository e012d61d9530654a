#pragma once

// Pictures of 3D components seen from above, for the 2D view (a GPU target kept across frames)
// and for the setup sheets (an image), with the key that says when a kept picture is stale;
// and the image keys still shown by bitmap objects, which let the texture cache drop the rest.

#include <cstdint>
#include <set>
#include <string>

#include "gpu/gpu.h"
#include "imaging/image.h"

namespace torlen {

struct AppState;
struct Component;
struct DocObject;

// The sizes the 2D view's and the setup sheets' pictures are made at, on their longer side.
inline constexpr int kViewPictureSize = 2048;
inline constexpr int kSheetPictureSize = 768;

// Equal keys mean the kept picture still shows the component: the grid's size, the z scale, the
// mask's length and a fingerprint of every height and mask byte. Empty without a grid.
std::string componentPictureKey(const Component& c);

// The picture's size: w x h scaled down to maxSize (or the GPU's largest texture side, when
// smaller) on the longer side, never more than a pixel per cell, each side at least 1.
struct PictureSize {
  std::int64_t w = 0, h = 0;
};
PictureSize componentPictureSize(std::int64_t w, std::int64_t h, int maxSize,
                                 std::int64_t largestSide);

// The component's height grid rendered from straight above in #CDC0A8, cells outside its mask
// transparent. Nothing without a grid, without the 3D renderer, or when the target cannot be
// made (GPU memory exhausted, a grid beyond the device's texture size).
GpuFramebuffer renderComponentPicture(AppState& app, const Component& c, int maxSize);
// The same picture read back as RGBA rows from the top; nothing when there is none.
ImagePtr componentPictureImage(AppState& app, const Component& c, int maxSize);

// A kept picture of one component.
struct ComponentPicture {
  std::string key;
  std::int64_t generation = -1;  // of the relief when the fingerprint below was taken
  std::uint64_t fingerprint = 0;
  GpuFramebuffer target;
};
// Keeps the picture in step with the component: the fingerprint of the heights and mask is
// taken anew only when the relief's generation differs from the one kept with it, the picture
// rendered anew when the key changed. The picture's target, nil when there is none.
GpuFramebuffer refreshComponentPicture(AppState& app, ComponentPicture& picture, const Component& c,
                                       std::int64_t generation, int maxSize = kViewPictureSize);
// Frees the kept picture's GPU target now.
void releaseComponentPicture(ComponentPicture& picture);

// Adds the image keys of the object's bitmaps and of its children's, at any depth.
void collectBitmapKeys(const DocObject& object, std::set<std::int64_t>& keys);

}  // namespace torlen
