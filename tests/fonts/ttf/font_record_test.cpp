/*
 * Checks two ways of reading font bytes: fixed-size big-endian reads from a font's data, which
 * throw when a byte would fall outside it, and range reads from a source, which shorten or come
 * back empty instead.
 */
#include <gtest/gtest.h>

#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(FontRecord, ReadsStayInsideTheData) {
  Font font;
  font.data = std::make_shared<const Bytes>(Bytes{0x12, 0x34, 0xFF, 0xFE, 'a', 'b', 'c', 'd'});
  EXPECT_EQ(readU16(font, 6), 0x6364);
  EXPECT_THROW(readU16(font, 7), FontRangeError);
  EXPECT_THROW(readU8(font, 8), FontRangeError);
  EXPECT_THROW(readU8(font, -1), FontRangeError);
  EXPECT_EQ(readI16(font, 2), -2);
  EXPECT_EQ(readU32(font, 0), 0x1234FFFE);
  EXPECT_EQ(tagAt(font, 4), "abcd");
  EXPECT_THROW(tagAt(font, 5), FontRangeError);
  // The low 32 bits of this offset are zero, so narrowing it would turn it into a valid read at 0.
  EXPECT_THROW(readU32(font, std::int64_t{1} << 62), FontRangeError);
}

TEST(FontRecord, FontBytesFromASource) {
  test::TempDir dir;
  const Bytes bytes{1, 2, 3, 4, 5};
  test::writeFile(dir / "font", bytes);
  // Bytes in memory and a file on disk must give identical results.
  for (const FontSource& source : {FontSource{bytes, {}}, FontSource{{}, dir / "font"}}) {
    EXPECT_EQ(readFontBytes(source, 1, 2), (Bytes{2, 3}));
    EXPECT_EQ(readFontBytes(source, 3, 100), (Bytes{4, 5}));
    EXPECT_TRUE(readFontBytes(source, 5, 1).empty());
    EXPECT_TRUE(readFontBytes(source, 9, 1).empty());
    // A negative offset yields nothing; it is not clipped to the two bytes that overlap the data.
    EXPECT_TRUE(readFontBytes(source, -1, 3).empty());
    EXPECT_TRUE(readFontBytes(source, 0, 0).empty());
  }
  EXPECT_THROW(readFontBytes(FontSource{{}, dir / "missing"}, 0, 4), IOError);
}

}  // namespace
}  // namespace torlen
