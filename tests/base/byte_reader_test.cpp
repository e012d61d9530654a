/*
 * Pins down how a ByteReader walks over bytes: reads advance a position, a sub-reader takes its
 * slice out of the parent, and a read past the end calls the fail function with the message, both
 * given at construction. The shared bytes count up from 1, so an expected value shows which
 * offsets were read and in which order.
 */
#include "base/byte_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// The prefix proves that an error went through this function and was not thrown by the reader
// itself.
[[noreturn]] void testFail(std::string_view text) {
  throw ValueError("Test: " + std::string(text));
}

const Bytes kData = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(ByteReader, ReadsBothByteOrders) {
  ByteReader in(kData, testFail, "cut short");
  EXPECT_EQ(in.u8(), 0x01);
  EXPECT_EQ(in.u16be(), 0x0203);
  EXPECT_EQ(in.u16le(), 0x0504);
  EXPECT_EQ(in.u32be(), 0x06070809u);
  EXPECT_TRUE(in.atEnd());
  // Offset 1 leaves exactly eight of the nine bytes, so this read ends on the last one.
  in.seek(1);
  EXPECT_EQ(in.u64le(), 0x0908070605040302ull);
  in.seek(0);
  EXPECT_EQ(in.u24be(), 0x010203u);
  EXPECT_EQ(in.u24le(), 0x060504u);
  EXPECT_EQ(in.remaining(), 3u);
  in.seek(0);
  EXPECT_EQ(in.u64be(), 0x0102030405060708ull);
  in.seek(2);
  EXPECT_EQ(in.i16be(), 0x0304);
  // The bytes form 0xFFFE, which is -2 as a signed 16-bit value.
  EXPECT_EQ(ByteReader(Bytes{0xFE, 0xFF}, testFail, "").i16le(), -2);
  EXPECT_EQ(loadU32le(kData.data()), 0x04030201u);
  EXPECT_EQ(loadU32be(kData.data()), 0x01020304u);
  EXPECT_EQ(loadU64le(kData.data()), 0x0807060504030201ull);
}

TEST(ByteReader, SubReadersAndViewsStayInsideTheirBytes) {
  ByteReader in(kData, testFail, "cut short");
  in.skip(2);
  ByteReader part = in.sub(3);
  // Taking a part moves the parent past it: 2 skipped and 3 handed over make 5.
  EXPECT_EQ(in.position(), 5u);
  EXPECT_EQ(part.u16be(), 0x0304);
  // The part has one byte left. The parent still holds four more, which the part must not reach.
  EXPECT_EQ(test::valueErrorOf([&] { part.u16be(); }), "Test: cut short");
  EXPECT_EQ(part.u8(), 0x05);  // the failed read moved nothing
  std::span<const std::uint8_t> b = in.bytes(2);
  EXPECT_EQ(b[0], 0x06);
  EXPECT_EQ(in.rest().size(), 2u);
}

TEST(ByteReader, EveryReadPastTheEndFailsWithTheCallersMessage) {
  const Bytes three = {1, 2, 3};
  using Read = void (*)(ByteReader&);
  const Read reads[] = {
      [](ByteReader& r) { r.u32be(); },        [](ByteReader& r) { r.u32le(); },
      [](ByteReader& r) { r.u64le(); },        [](ByteReader& r) { r.skip(4); },
      [](ByteReader& r) { r.bytes(4); },       [](ByteReader& r) { r.seek(4); },
      [](ByteReader& r) { r.sub(99); },        [](ByteReader& r) { r.text(SIZE_MAX); },
      [](ByteReader& r) { r.skip(SIZE_MAX); },
  };
  for (Read read : reads) {
    // A new reader for each read, so that position 0 afterwards shows the failed read moved
    // nothing.
    ByteReader in(three, testFail, "cut short");
    EXPECT_EQ(test::valueErrorOf([&] { read(in); }), "Test: cut short");
    EXPECT_EQ(in.position(), 0u);
  }
  ByteReader empty(Bytes{}, testFail, "empty");
  EXPECT_EQ(test::valueErrorOf([&] { empty.u8(); }), "Test: empty");
  EXPECT_EQ(test::valueErrorOf([&] { empty.fail("other text"); }), "Test: other text");
}

}  // namespace
}  // namespace torlen
