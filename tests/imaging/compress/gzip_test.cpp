// Oracles: files made by gzip at several levels, with and without a stored
// name, are read back byte for byte; hand-built headers with every optional
// field are accepted by gzip -t before we read them.
#include "imaging/compress/gzip.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "imaging/compress/checksum.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::bytesOf;
using test::runOrFail;
using test::shellQuote;
using test::valueErrorOf;

// Repetitive text that compresses well, then 3000 random bytes that hardly compress, so one input
// exercises both kinds of data. The fixed seed makes two calls return equal bytes.
Bytes sampleContent() {
  std::mt19937 rng(5);
  std::string s;
  for (int i = 0; i < 4000; ++i)
    s += "G1 X" + std::to_string(rng() % 1000) + " Y" + std::to_string(i) + "\n";
  Bytes b = bytesOf(s);
  for (int i = 0; i < 3000; ++i) b.push_back(static_cast<std::uint8_t>(rng()));
  return b;
}

// gzip's own file of the content, made in dir.
Bytes gzipped(const test::TempDir& dir, const Bytes& content, const std::string& options) {
  // Both file names are reused, so a second call in the same dir overwrites the first. That works
  // because the result is read into memory before returning. Passing a file name instead of
  // standard input gives gzip a name to store.
  test::writeFile(dir / "content.bin", content);
  runOrFail("gzip -c " + options + " " + shellQuote((dir / "content.bin").string()) + " > " +
            shellQuote((dir / "content.gz").string()));
  return test::readFile(dir / "content.gz");
}

TEST(Gzip, ReadsWhatGzipWrites) {
  test::TempDir dir;
  const Bytes content = sampleContent();
  for (const char* options : {"-1", "-6", "-9", "-9 -n", "-1 -n"}) {
    SCOPED_TRACE(options);
    Bytes gz = gzipped(dir, content, options);
    // Bit 8 of the flag byte at offset 3 announces a stored name, and -n leaves it out. The check
    // proves that the options really yield both header shapes.
    EXPECT_EQ((gz[3] & 8) != 0, std::string(options).find("-n") == std::string::npos);
    EXPECT_TRUE(gunzip(gz) == content);
  }
  EXPECT_TRUE(gunzip(gzipped(dir, {}, "-9")).empty());
}

TEST(Gzip, OptionalHeaderFieldsAreSkipped) {
  test::TempDir dir;
  const Bytes content = sampleContent();
  const Bytes plain = gzipped(dir, content, "-6 -n");
  // With -n the header is the bare 10 bytes, so this tail fits behind any hand-made header for the
  // same content.
  const Bytes body(plain.begin() + 10, plain.end());  // deflate data and trailer
  for (std::uint8_t flags : {2, 4, 8, 16, 4 | 8 | 16, 2 | 4 | 8 | 16}) {
    SCOPED_TRACE(int(flags));
    Bytes gz(plain.begin(), plain.begin() + 10);
    gz[3] = flags;
    // The fields must follow in the format's order, extra, name, comment, header CRC, which is not
    // the order of the flag bits.
    if (flags & 4) {
      // Six bytes follow the length: the id "AB", the sub-length 2 in two bytes, and "xy". The
      // explicit count in the string keeps its zero byte.
      appendU16le(gz, 6);
      for (char c : std::string("AB\x02\x00xy", 6)) gz.push_back(static_cast<std::uint8_t>(c));
    }
    if (flags & 8) {
      for (char c : std::string("job.nc")) gz.push_back(static_cast<std::uint8_t>(c));
      gz.push_back(0);
    }
    if (flags & 16) {
      for (char c : std::string("a comment")) gz.push_back(static_cast<std::uint8_t>(c));
      gz.push_back(0);
    }
    // Must come last: the header CRC is the low half of the CRC-32 over everything written so far.
    if (flags & 2) appendU16le(gz, crc32(gz) & 0xFFFF);
    gz.insert(gz.end(), body.begin(), body.end());
    test::writeFile(dir / "fields.gz", gz);
    runOrFail("gzip -t " + shellQuote((dir / "fields.gz").string()));
    EXPECT_TRUE(gunzip(gz) == content);
  }
}

TEST(Gzip, FirstMemberOfSeveralAndTrailingPadding) {
  test::TempDir dir;
  const Bytes first = gzipped(dir, bytesOf("first member\n"), "-9");
  const Bytes second = gzipped(dir, bytesOf("second member\n"), "-9");
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  // The reader has to take the trailer from right behind the first deflate stream. The last 8
  // bytes here belong to the second member, and in the padded file below they are zeros.
  EXPECT_TRUE(gunzip(both) == bytesOf("first member\n"));
  Bytes padded = first;
  padded.resize(padded.size() + 512, 0);
  EXPECT_TRUE(gunzip(padded) == bytesOf("first member\n"));
}

TEST(Gzip, TrailerMustMatchTheContent) {
  test::TempDir dir;
  const Bytes content = sampleContent();
  const Bytes gz = gzipped(dir, content, "-6");
  struct Case {
    const char* what;
    // The trailer holds a 4-byte CRC and then a 4-byte size, low byte first. So 8 and 5 are the
    // CRC's low and top bytes, 4 and 1 those of the size.
    std::size_t fromEnd;  // byte changed, counted back from the end
  };
  for (Case c :
       {Case{"CRC", 8}, Case{"CRC top byte", 5}, Case{"size", 4}, Case{"size top byte", 1}}) {
    Bytes bad = gz;
    bad[bad.size() - c.fromEnd] ^= 0x40;
    EXPECT_EQ(valueErrorOf([&] { gunzip(bad); }), "gzip data does not check out") << c.what;
  }
  // The deflate data is still whole here, so the trailer check reports it. Cutting at half the
  // file breaks the deflate data itself, and the inflater's own message comes through.
  Bytes noTrailer(gz.begin(), gz.end() - 8);
  EXPECT_EQ(valueErrorOf([&] { gunzip(noTrailer); }), "gzip data does not check out");
  Bytes cut(gz.begin(), gz.begin() + static_cast<std::ptrdiff_t>(gz.size() / 2));
  EXPECT_EQ(valueErrorOf([&] { gunzip(cut); }), "truncated deflate stream");
}

TEST(Gzip, DamagedHeaders) {
  // The smallest real file: empty content, 20 bytes.
  const Bytes empty = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(gunzip(empty).empty());
  auto with = [&](std::function<void(Bytes&)> change) {
    Bytes b = empty;
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    Bytes data;
    std::string message;
  };
  // The smallest case that passes the size test keeps 18 bytes: 10 of header, 2 of deflate data
  // and 6 where the trailer needs 8.
  const Case cases[] = {
      {"17 bytes", Bytes(empty.begin(), empty.begin() + 17), "not a gzip file"},
      {"wrong magic", with([](Bytes& b) { b[1] = 0x8C; }), "not a gzip file"},
      {"method 7", with([](Bytes& b) { b[2] = 7; }), "not a gzip file"},
      // 18 bytes pass the size test; what is left is no complete member.
      {"18 bytes", Bytes(empty.begin(), empty.begin() + 18), "gzip data does not check out"},
      {"name without its zero", with([](Bytes& b) {
         b[3] = 8 | 16 | 2;
         std::fill(b.begin() + 10, b.end(), 'n');
       }),
       "a damaged gzip file"},
      {"comment without its zero", with([](Bytes& b) {
         b[3] = 16;
         std::fill(b.begin() + 10, b.end(), 'c');
       }),
       "a damaged gzip file"},
      {"extra field past the end", with([](Bytes& b) {
         b[3] = 4;
         // The extra length reads as 200 while only 8 bytes follow it.
         b[10] = 200;
       }),
       "a damaged gzip file"},
      {"header ends at the end", with([](Bytes& b) {
         b[3] = 8;
         std::fill(b.begin() + 10, b.end() - 1, 'n');
         // The name is properly ended, but by the file's last byte, so no data is left.
         b.back() = 0;
       }),
       "a damaged gzip file"},
      {"wrong header CRC", with([](Bytes& b) {
         b[3] = 2;
         b.insert(b.begin() + 10, {0x12, 0x34});
       }),
       "a damaged gzip file"},
  };
  for (const Case& c : cases) EXPECT_EQ(valueErrorOf([&] { gunzip(c.data); }), c.message) << c.what;
}

TEST(Gzip, OutputIsBounded) {
  test::TempDir dir;
  const Bytes zeros(1 << 20, 0);
  const Bytes gz = gzipped(dir, zeros, "-9");
  // The limit is inclusive: exactly 1 MiB passes, one byte less fails.
  EXPECT_EQ(gunzip(gz, 1 << 20).size(), zeros.size());
  EXPECT_EQ(valueErrorOf([&] { gunzip(gz, (1 << 20) - 1); }), "inflated data too large");
}

}  // namespace
}  // namespace torlen
