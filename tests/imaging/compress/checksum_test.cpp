// Oracle: zlib's crc32 and adler32.
#include "imaging/compress/checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>

#include "base/bytes.h"
#include "base/errors.h"
#include "support/byte_fixtures.h"

namespace torlen {
namespace {

using test::bytesOf;
using test::randomBytes;

// Bytes of 0xFF make the Adler-32 sums grow fastest. zlib adds at most 5552 bytes before it
// reduces them, as more could overflow 32 bits, so 5552 and 5553 lie on both sides of that limit.
std::vector<Bytes> inputs() {
  return {Bytes{},           bytesOf("a"),      bytesOf("123456789"), bytesOf("IEND"),
          Bytes(5552, 0xFF), Bytes(5553, 0xFF), Bytes(100000, 0xFF),  randomBytes(1 << 20, 3)};
}

TEST(Checksum, Crc32AndAdler32EqualZlibs) {
  for (const Bytes& in : inputs()) {
    const auto zcrc = ::crc32(0, in.data(), static_cast<uInt>(in.size()));
    const auto zadler = ::adler32(1, in.data(), static_cast<uInt>(in.size()));
    EXPECT_EQ(torlen::crc32(in), zcrc) << in.size() << " bytes";
    EXPECT_EQ(torlen::adler32(in), zadler) << in.size() << " bytes";
  }
  // Literal values pin the results independently of the linked zlib.
  EXPECT_EQ(torlen::crc32(bytesOf("IEND")), 0xAE426082u);
  EXPECT_EQ(torlen::crc32(bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(torlen::adler32(Bytes{}), 1u);
}

TEST(Checksum, Crc32OfARange) {
  const Bytes data = randomBytes(1000, 5);
  struct Case {
    std::int64_t start, count;
    std::size_t zStart, zCount;
  };
  // A count of -1 means up to the end: from 10 it covers 990 bytes. A start equal to the size is
  // allowed and gives an empty range.
  for (const Case c : {Case{3, 5, 3, 5}, Case{10, -1, 10, 990}, Case{1000, -1, 1000, 0},
                       Case{0, 1000, 0, 1000}, Case{999, 1, 999, 1}}) {
    EXPECT_EQ(torlen::crc32(data, c.start, c.count),
              ::crc32(0, data.data() + c.zStart, static_cast<uInt>(c.zCount)));
  }
  // These ranges start before the data, start past it, or end one byte beyond it, as 990 + 11 =
  // 1001 does.
  for (const auto& [start, count] : {std::pair{-1, 2}, {1001, -1}, {0, 1001}, {990, 11}}) {
    EXPECT_THROW(torlen::crc32(data, start, count), ValueError) << start << " " << count;
  }
}

// The table needs no set-up, so the first calls may come from many threads.
// Every short length at every alignment: the eight-byte steps and the bytes after them.
TEST(Checksum, Crc32OfEveryShortRangeAtEveryAlignment) {
  const Bytes data = randomBytes(64, 7);
  // Eight consecutive starts meet every offset from an eight-byte boundary, wherever the buffer
  // lies. The longest range ends at 7 + 40 = 47, within the 64 bytes.
  for (std::int64_t start = 0; start < 8; ++start)
    for (std::int64_t count = 0; count <= 40; ++count)
      EXPECT_EQ(torlen::crc32(data, start, count),
                ::crc32(0, data.data() + start, static_cast<uInt>(count)))
          << start << " " << count;
}

TEST(Checksum, Crc32FromSeveralThreadsAtOnce) {
  std::vector<Bytes> data;
  for (unsigned i = 0; i < 4; ++i) data.push_back(randomBytes(200000, 20 + i));
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates.
  std::vector<std::uint32_t> got(data.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < data.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = torlen::crc32(data[i]); });
  }
  // The results may be read only after every thread has finished.
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(got[i], ::crc32(0, data[i].data(), static_cast<uInt>(data[i].size())));
  }
}

}  // namespace
}  // namespace torlen
