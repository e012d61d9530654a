/*
 * Checks that newImage sets the size, zeroes the pixels and refuses sizes that are negative or
 * overflow.
 */
#include "imaging/image.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "support/error_text.h"

namespace torlen {
namespace {

TEST(Image, NewImageIsZeroedAndSized) {
  ImagePtr image = newImage(3, 2, 4);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->channels, 4);
  EXPECT_EQ(image->pixels, Bytes(24, 0));
  EXPECT_TRUE(newImage(0, 7, 4)->pixels.empty());
}

TEST(Image, NewImageRejectsNegativeAndOverflowingSizes) {
  struct Case {
    std::int64_t width, height;
    const char* message;
  };
  // 2^40 by 2^30 is 2^70 and overflows as a pixel count. 2^31 by 2^31 is 2^62, which fits in 64
  // signed bits; only the factor of 4 channels takes it too far.
  const Case cases[] = {
      {-1, 2, "negative image size"},
      {2, -1, "negative image size"},
      {-2, -3, "negative image size"},  // a positive product of negative sides
      {std::int64_t{1} << 40, std::int64_t{1} << 30, "image size overflows"},
      {std::int64_t{1} << 31, std::int64_t{1} << 31, "image size overflows"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::valueErrorOf([&] { newImage(c.width, c.height, 4); }), c.message);
  }
  EXPECT_THROW(newImage(std::int64_t{1} << 31, std::int64_t{1} << 31, 4), OverflowError);
}

}  // namespace
}  // namespace torlen
