/*
 * Checks that RGBA bytes are split into packed RGB and an optional alpha plane, that copying an
 * image handle shares one image, and that impossible sizes throw.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/errors.h"
#include "pages/pagedoc/pagedoc.h"

namespace torlen {
namespace {

TEST(PageImage, RgbAlwaysAlphaOnlyWhenSomePixelIsNotOpaque) {
  std::vector<std::uint8_t> rgba{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
  PageImage opaque = newPageImage(2, 2, rgba);
  EXPECT_EQ(opaque->rgb, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_TRUE(opaque->alpha.empty());
  // Byte 7 is the alpha of the second pixel, 4 * 1 + 3. One translucent pixel brings in an alpha
  // entry for the opaque ones too.
  rgba[7] = 128;
  PageImage clear = newPageImage(2, 2, rgba);
  EXPECT_EQ(clear->alpha, (std::vector<std::uint8_t>{255, 128, 255, 255}));
  PageImage shared = copyPageImage(clear);
  EXPECT_EQ(shared.get(), clear.get());
  destroyPageImage(shared);
  EXPECT_FALSE(shared);
  EXPECT_EQ(clear.use_count(), 1);
  // Sizes that are not positive, too large for the bytes, or whose product wraps.
  const std::int64_t wraps = std::int64_t{1} << 31;
  // The buffer has 16 bytes: 3 x 2 would need 24, and four times 2^62 wraps to 0 in 64 bits.
  for (auto [w, h] : {std::pair<std::int64_t, std::int64_t>{0, 2}, {2, -1}, {3, 2}, {wraps, wraps}})
    EXPECT_THROW(newPageImage(w, h, rgba), ValueError) << w << " x " << h;
}

}  // namespace
}  // namespace torlen
