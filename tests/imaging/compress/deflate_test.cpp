// Oracle: zlib inflates every stream; a small block tracer in this file shows
// the blocks and tokens that the compressor chose.
#include "imaging/compress/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "base/bytes.h"
#include "imaging/compress/checksum.h"
#include "support/byte_fixtures.h"

namespace torlen {
namespace {

using test::bytesOf;
using test::filteredRows;
using test::randomBytes;

// Words drawn with a skewed distribution: compressible, but not trivially.
Bytes text(std::size_t n, unsigned seed) {
  static const char* const kWords[] = {"the",    "cut",     "depth",  "tool",  "pass",   "of",
                                       "and",    "spindle", "feed",   "rate",  "vector", "a",
                                       "pocket", "profile", "offset", "climb", "ramp",   "to"};
  // The geometric draw favours the words at the front of the list; the modulo below folds the rare
  // large draws back into it.
  std::mt19937 rng(seed);
  std::geometric_distribution<int> pick(0.25);
  std::string s;
  while (s.size() < n) {
    s += kWords[static_cast<std::size_t>(pick(rng)) % std::size(kWords)];
    s += rng() % 11 == 0 ? ".\n" : " ";
  }
  // Cuts the last word if needed, so the length is exactly n.
  s.resize(n);
  return bytesOf(s);
}

// Many small objects with coordinates, as a project file holds.
Bytes projectJson(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coord(-500.0, 500.0);
  std::string s = "{\"format\":1,\"vectors\":[";
  for (int id = 0; s.size() < n; ++id) {
    s += "{\"id\":" + std::to_string(id) + ",\"layer\":\"Layer " + std::to_string(id % 5) +
         "\",\"closed\":true,\"points\":[";
    for (int k = 0; k < 6; ++k) {
      char buf[64];
      // One draw per statement, in the order that made the pinned streams.
      const double y = coord(rng);
      const double x = coord(rng);
      // The longest text is 40 characters, with both numbers at -500.0000 and a leading comma, so
      // 64 bytes leave room to spare.
      std::snprintf(buf, sizeof buf, "%s{\"x\":%.4f,\"y\":%.4f,\"bulge\":0}", k ? "," : "", x, y);
      s += buf;
    }
    s += "]},";
  }
  // The cut may fall inside an object. The result need not parse, since only its bytes are
  // compressed.
  s.resize(n);
  return bytesOf(s);
}

// Runs of 1 to 600 bytes over four values. Many exceed the longest match of 258, and neighbouring
// runs may join when they draw the same value.
Bytes runs(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    // One draw per statement, in the order that made the pinned streams.
    const auto value = static_cast<std::uint8_t>(rng() % 4);
    const std::size_t count = rng() % 600 + 1;
    b.insert(b.end(), count, value);
  }
  b.resize(n);
  return b;
}

// Copies of earlier stretches at every length and distance the format
// allows, among short literal runs: long chains and every search limit.
Bytes copies(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    for (unsigned k = rng() % 9; k > 0; --k)
      b.push_back(static_cast<std::uint8_t>('a' + rng() % 12));
    // A copy needs earlier bytes to refer to, so the literals come first until there are at least
    // 8.
    if (b.size() < 8) continue;
    // One draw per statement, in the order that made the pinned streams.
    const std::size_t reach = rng() % 4 ? 5000 : 40000;
    const std::size_t draw = rng();
    const std::size_t distance = 1 + draw % std::min<std::size_t>(b.size(), reach);
    // Two draws in three give lengths of 3 to 22, the rest 3 to 302, which goes beyond the 258
    // bytes of a single match.
    const std::size_t length = 3 + (rng() % 3 ? rng() % 20 : rng() % 300);
    // Reads while appending, so a distance shorter than the length repeats the new bytes, just as
    // an overlapping match does: distance 1 repeats the last byte.
    for (std::size_t i = 0; i < length; ++i) b.push_back(b[b.size() - distance]);
  }
  b.resize(n);
  return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Inflates the whole stream in one call. A windowBits of -15 expects raw deflate, 15 expects the
// zlib header and trailer.
Bytes zlibInflate(const Bytes& stream, int windowBits, std::size_t expectedSize) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, windowBits), Z_OK);
  // The 16 spare bytes let a stream that yields too much show up as a longer result, and they give
  // zlib a buffer even when no output is expected.
  Bytes out(expectedSize + 16);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END) << (z.msg ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// --- A minimal block tracer: decodes a raw deflate stream and records what
// each block holds.

struct Token {
  // Any value from 0 to 255 is a literal byte; -1 marks a match, and only then do length and
  // distance count.
  int literal = -1;  // or a match:
  int length = 0;
  int distance = 0;
  bool operator==(const Token&) const = default;
};
Token lit(int byte) { return {byte, 0, 0}; }
Token match(int length, int distance) { return {-1, length, distance}; }

// What one block held, with inputBytes counting the bytes it decodes to. Stored blocks leave
// tokens empty, and only type 2 fills numDist and distLens.
struct Block {
  int type = 0;
  bool final = false;
  std::size_t inputBytes = 0;
  std::vector<Token> tokens;
  int numDist = 0;
  std::vector<int> distLens;
};

// Decodes by the plainest method, so that the choices of the compressor can be read off. run()
// walks the block headers, Code turns code lengths into a decoder, and symbols() reads the tokens
// of a block. They share the bit position, the output so far and the failure flag, none of which
// is reset, so an object serves one call of run(). The stream is held by reference and must
// outlive the tracer.
class Tracer {
 public:
  explicit Tracer(const Bytes& s) : s_(s) {}

  std::vector<Block> run() {
    std::vector<Block> blocks;
    do {
      Block b;
      b.final = bits(1);
      b.type = static_cast<int>(bits(2));
      const std::size_t start = out_.size();
      if (b.type == 0) {
        // A stored block continues at the next byte boundary: bit 3 moves to 8, and bit 8 stays.
        bit_ = (bit_ + 7) / 8 * 8;
        const auto len = static_cast<std::size_t>(bits(16));
        // The length is followed by its complement; 5, for example, is paired with 0xFFFA.
        EXPECT_EQ(bits(16), (~len) & 0xFFFF);
        for (std::size_t i = 0; i < len; ++i) out_.push_back(static_cast<std::uint8_t>(bits(8)));
      } else if (b.type == 1) {
        // The fixed code uses 8 bits for 0 to 143, 9 up to 255, 7 up to 279 and 8 for the rest.
        // All distance codes have 5 bits.
        std::vector<int> lens(288, 8);
        std::fill(lens.begin() + 144, lens.begin() + 256, 9);
        std::fill(lens.begin() + 256, lens.begin() + 280, 7);
        symbols(Code(lens), Code(std::vector<int>(30, 5)), b);
      } else if (b.type == 2) {
        const int numLit = static_cast<int>(bits(5)) + 257;
        b.numDist = static_cast<int>(bits(5)) + 1;
        const int numCL = static_cast<int>(bits(4)) + 4;
        // The lengths of the code length code arrive in this order, and the sender may drop the
        // tail. Entries that are not sent stay 0, meaning unused.
        static const int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
        std::vector<int> clLens(19, 0);
        for (int i = 0; i < numCL; ++i)
          clLens[static_cast<std::size_t>(kOrder[i])] = static_cast<int>(bits(3));
        const Code cl(clLens);
        std::vector<int> lens;
        // Literal and distance lengths form one sequence, because a repeat may run across the
        // border between them. They are split only once all are read. Each turn adds at least one
        // length, so the loop ends even after a failure.
        while (lens.size() < static_cast<std::size_t>(numLit + b.numDist)) {
          const int sym = cl.decode(*this);
          if (sym < 16) {
            lens.push_back(sym);
          } else if (sym == 16) {
            EXPECT_FALSE(lens.empty());
            // Symbol 16 repeats the previous length 3 to 6 times. With nothing before it the
            // failure is recorded and 0 is used, since back() needs a non-empty vector.
            lens.insert(lens.end(), bits(2) + 3, lens.empty() ? 0 : lens.back());
          } else {
            // Symbol 17 stands for 3 to 10 zeros, symbol 18 for 11 to 138.
            lens.insert(lens.end(), sym == 17 ? bits(3) + 3 : bits(7) + 11, 0);
          }
        }
        b.distLens.assign(lens.begin() + numLit, lens.end());
        lens.resize(static_cast<std::size_t>(numLit));
        symbols(Code(lens), Code(b.distLens), b);
      } else {
        fail("block type 3");
        break;
      }
      b.inputBytes = out_.size() - start;
      blocks.push_back(b);
    } while (!blocks.back().final && !failed_);
    // Rounds the position up to whole bytes: the final block may end inside the last byte, but no
    // further byte may follow.
    EXPECT_EQ((bit_ + 7) / 8, s_.size()) << "bytes after the final block";
    return blocks;
  }

  const Bytes& output() const { return out_; }

 private:
  struct Code {
    // Keeps the number of codes of each length and the symbols sorted by length, then by value. In
    // a canonical code that order alone fixes every code.
    explicit Code(const std::vector<int>& lens) : count(16, 0) {
      for (int len : lens) ++count[static_cast<std::size_t>(len)];
      // Length 0 marks an unused symbol, which must not take up a code.
      count[0] = 0;
      for (int len = 1; len <= 15; ++len) {
        for (std::size_t s = 0; s < lens.size(); ++s) {
          if (lens[s] == len) symbol.push_back(static_cast<int>(s));
        }
      }
    }
    // Canonical decoding, one bit at a time (codes arrive first bit first).
    int decode(Tracer& t) const {
      int code = 0;
      int first = 0;
      int index = 0;
      // first is the lowest code of the current length and index the place of its symbol. With
      // lengths {2, 1, 2} the symbols sort as 1, 0, 2. For the bits 1 1, length 1 has one code and
      // 1 - 0 is not below 1, so first becomes 2 and index 1. At length 2 the code is 3, and 3 - 2
      // = 1 selects symbol[2], which is 2.
      for (int len = 1; len <= 15; ++len) {
        code |= static_cast<int>(t.bits(1));
        const int n = count[static_cast<std::size_t>(len)];
        if (code - first < n) return symbol[static_cast<std::size_t>(index + code - first)];
        index += n;
        first = (first + n) << 1;
        code <<= 1;
      }
      t.fail("invalid code");
      // 256 is the end-of-block symbol, so an invalid literal or length code also stops symbols().
      return 256;
    }
    std::vector<int> count;
    std::vector<int> symbol;
  };

  // Takes the lowest bit of each byte first and puts the first bit read lowest in the result, so
  // the bits 1, 0, 0 give 1. At the end of the stream it records a failure and returns 0 without
  // moving on.
  std::size_t bits(int n) {
    std::size_t v = 0;
    for (int i = 0; i < n; ++i, ++bit_) {
      if (bit_ / 8 >= s_.size()) {
        fail("stream ends early");
        return 0;
      }
      v |= static_cast<std::size_t>((s_[bit_ / 8] >> (bit_ % 8)) & 1) << i;
    }
    return v;
  }

  void symbols(const Code& litLen, const Code& dist, Block& b) {
    while (!failed_) {
      const int sym = litLen.decode(*this);
      if (sym < 256) {
        out_.push_back(static_cast<std::uint8_t>(sym));
        b.tokens.push_back(lit(sym));
        continue;
      }
      if (sym == 256) return;
      // RFC 1951 section 3.2.5, bases rebuilt from the extra-bit counts.
      const int lc = sym - 257;
      int length = 3;
      // Adds up the sizes of the earlier codes. For symbol 266, lc is 9: 3 plus eight codes of one
      // length plus one code of two gives 13, and one extra bit selects 13 or 14.
      for (int i = 0; i < lc; ++i) length += 1 << (i < 8 ? 0 : (i - 4) / 4);
      // The last code breaks the pattern: the sum would give 259, but it means 258 and has no
      // extra bits.
      if (lc == 28) length = 258;
      length += static_cast<int>(bits(lc < 8 || lc == 28 ? 0 : (lc - 4) / 4));
      const int dc = dist.decode(*this);
      int distance = 1;
      // The same sum for distances: code 6 starts at 1 + 4 + 2 + 2 = 9, and its two extra bits
      // reach 12.
      for (int i = 0; i < dc; ++i) distance += 1 << (i < 4 ? 0 : i / 2 - 1);
      distance += static_cast<int>(bits(dc < 4 ? 0 : dc / 2 - 1));
      // Must come before the copy, which would otherwise index before the start of the output.
      if (static_cast<std::size_t>(distance) > out_.size()) {
        fail("distance too far back");
        return;
      }
      // Goes byte by byte because a match may overlap its own output: length 5 at distance 1
      // repeats one byte five times.
      for (int i = 0; i < length; ++i)
        out_.push_back(out_[out_.size() - static_cast<std::size_t>(distance)]);
      b.tokens.push_back(match(length, distance));
    }
  }

  void fail(const char* what) {
    // Reports only the first failure, since later ones may merely follow from it.
    if (!failed_) ADD_FAILURE() << what;
    failed_ = true;
  }

  const Bytes& s_;
  bool failed_ = false;
  std::size_t bit_ = 0;
  Bytes out_;
};

// Also compares the decoded output, so every test that looks at blocks checks the round trip as
// well.
std::vector<Block> trace(const Bytes& stream, const Bytes& expectedOutput) {
  Tracer t(stream);
  auto blocks = t.run();
  EXPECT_EQ(t.output(), expectedOutput);
  return blocks;
}

// --- Tests

TEST(Deflate, ZlibInflatesEveryLevelBackToTheInput) {
  // The last four inputs, of 65534 to 65537 bytes, surround the 65535 bytes that one stored block
  // can hold.
  const struct {
    const char* name;
    Bytes data;
  } inputs[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"text", text(40000, 1)},
      {"project json", projectJson(60000, 2)},
      {"random", randomBytes(30000, 3)},
      {"runs", runs(50000, 4)},
      {"one value", Bytes(70000, 0x20)},
      {"65534", concat({text(30000, 5), randomBytes(35534, 6)})},
      {"65535", concat({runs(35535, 7), text(30000, 8)})},
      {"65536", concat({text(65536, 9)})},
      {"65537", concat({randomBytes(65537, 10)})},
  };
  const std::uint8_t kFlg[10] = {0x01, 0x01, 0x5E, 0x5E, 0x5E, 0x5E, 0x9C, 0xDA, 0xDA, 0xDA};
  for (const auto& in : inputs) {
    for (int level = 0; level <= 9; ++level) {
      SCOPED_TRACE(std::string(in.name) + " level " + std::to_string(level));
      const Bytes raw = deflateRaw(in.data, level);
      ASSERT_EQ(zlibInflate(raw, -15, in.data.size()), in.data);
      for (const Block& b : trace(raw, in.data)) ASSERT_LE(b.inputBytes, 65535u);
      // zlib checks the Adler-32 trailer as it inflates.
      const Bytes z = zlibCompress(in.data, level);
      // Two header bytes and four of Adler-32 are there even before any deflate data.
      ASSERT_GE(z.size(), 6u);
      EXPECT_EQ(z[0], 0x78);
      EXPECT_EQ(z[1], kFlg[level]);
      // The zlib header requires the two bytes, read as one number, to be a multiple of 31: 0x789C
      // is 30876, or 996 x 31.
      EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0);
      ASSERT_EQ(zlibInflate(z, 15, in.data.size()), in.data);
    }
  }
}

// The exact streams, pinned as size and CRC-32 per level: the match search,
// the lazy rule and the block choice define every output byte, so a faster
// search must give the same ones.
TEST(Deflate, OutputBytesStayTheSame) {
  // Level 0 makes the framing visible: 150000 bytes need three stored blocks of 5 extra bytes
  // each, hence 150015. A higher level need not be smaller; for "copies", level 9 is one byte
  // longer than level 8.
  struct Pinned {
    std::size_t size;
    std::uint32_t crc;
  };
  const struct {
    const char* name;
    Bytes data;
    Pinned levels[10];
  } inputs[] = {
      {"text",
       text(150000, 31),
       {{150015, 0xAFE5E077},
        {33720, 0x90C5AF8F},
        {31426, 0xED3E7C9F},
        {29457, 0xA141E12E},
        {28284, 0x6DF7A781},
        {27043, 0xCB3B5177},
        {25856, 0x927F5365},
        {24967, 0x69C6844A},
        {23777, 0x14B2593C},
        {23616, 0xF65AB420}}},
      {"project json",
       projectJson(120000, 32),
       {{120010, 0xC93A0791},
        {34932, 0xA8872E6C},
        {32648, 0x1B237B51},
        {31426, 0x314E3DCC},
        {28963, 0x8DE8407C},
        {28763, 0x64299D3D},
        {28552, 0x495D928D},
        {28460, 0x8AEE1739},
        {28299, 0x2CB4AEE7},
        {28299, 0x2CB4AEE7}}},
      {"filtered rows",
       filteredRows(160, 120, 64, 48, 33),
       {{76930, 0x58D0B7DE},
        {16120, 0xFC960AE6},
        {15768, 0x5C01BDE9},
        {15114, 0x732B4E88},
        {14364, 0xD34D52E6},
        {13889, 0x87335573},
        {13501, 0x8BDE4C6A},
        {13177, 0x42F4F7BC},
        {12946, 0x14AF4204},
        {12841, 0xE4FA7020}}},
      {"copies",
       copies(140000, 34),
       {{140015, 0xBE936192},
        {17379, 0xBB27AF9D},
        {15504, 0xF71A6098},
        {14432, 0xC5A2721C},
        {13222, 0x98D0CC8F},
        {12721, 0xE7A980F1},
        {12371, 0x95FDFCCF},
        {12235, 0x8BC51153},
        {12204, 0xB700D4AE},
        {12205, 0x303D0C9E}}},
      {"runs, random, text",
       concat({runs(40000, 35), randomBytes(30000, 36), text(30000, 37)}),
       {{100010, 0xFF856221},
        {38639, 0x5C69A747},
        {38044, 0x5BBDCBC1},
        {37644, 0x955B8FF4},
        {37332, 0x0DA0397C},
        {37043, 0x6F46201C},
        {36816, 0xFA4FB9DD},
        {36556, 0x211256C3},
        {36426, 0x75BBCE9A},
        {36381, 0x260BD205}}},
      {"short",
       bytesOf("abcabcabcabcXabcabcabcabcabcY0123456789abcabcabcabca"),
       {{57, 0xB4E3B238},
        {25, 0xD01EFE02},
        {24, 0x051C5851},
        {24, 0x051C5851},
        {24, 0x051C5851},
        {24, 0x051C5851},
        {24, 0x051C5851},
        {24, 0x051C5851},
        {24, 0x051C5851},
        {24, 0x051C5851}}},
  };
  for (const auto& in : inputs) {
    for (int level = 0; level <= 9; ++level) {
      const Bytes raw = deflateRaw(in.data, level);
      const Pinned& want = in.levels[level];
      // On a mismatch the message prints size and CRC in the notation of the table above.
      EXPECT_TRUE(raw.size() == want.size && crc32(raw) == want.crc)
          << in.name << " level " << level << ": {" << raw.size() << ", 0x" << std::hex
          << crc32(raw) << "}";
    }
  }
}

TEST(Deflate, EmptyInputAndLevelClamping) {
  struct Case {
    int level;
    Bytes expected;
  };
  // The stored form is the final flag, length 0 and its complement. The fixed form needs ten bits:
  // 1 for final, 2 for the type and a 7-bit end code of zeros, which makes 03 00.
  for (const Case& c : {Case{0, {0x01, 0x00, 0x00, 0xFF, 0xFF}},
                        Case{-3, {0x01, 0x00, 0x00, 0xFF, 0xFF}}, Case{1, {0x03, 0x00}},
                        Case{6, {0x03, 0x00}}, Case{9, {0x03, 0x00}}, Case{12, {0x03, 0x00}}}) {
    EXPECT_EQ(test::hexBytes(deflateRaw({}, c.level)), test::hexBytes(c.expected))
        << "level " << c.level;
  }
  // The trailer is the Adler-32 of no data, 1, with the high byte first.
  EXPECT_EQ(test::hexBytes(zlibCompress({}, 6)), "78 9C 03 00 00 00 00 01");
  EXPECT_EQ(zlibCompress({}, 0)[1], 0x01);
  const Bytes data = projectJson(20000, 12);
  // Levels outside 0 to 9 must act as the nearest valid one, down to the last byte.
  EXPECT_EQ(deflateRaw(data, -1), deflateRaw(data, 0));
  EXPECT_EQ(deflateRaw(data, 10), deflateRaw(data, 9));
  EXPECT_EQ(zlibCompress(data, 10), zlibCompress(data, 9));
}

TEST(Deflate, LevelZeroCutsStoredBlocksAt65535Bytes) {
  const Bytes data = randomBytes(70000, 13);
  const Bytes raw = deflateRaw(data, 0);
  const auto blocks = trace(raw, data);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].type, 0);
  EXPECT_EQ(blocks[0].inputBytes, 65535u);
  EXPECT_FALSE(blocks[0].final);
  EXPECT_EQ(blocks[1].type, 0);
  EXPECT_EQ(blocks[1].inputBytes, 4465u);
  EXPECT_TRUE(blocks[1].final);
  // Each of the two stored blocks costs 5 bytes here: one for the block header and four for the
  // length and its complement.
  EXPECT_EQ(raw.size(), 70000u + 10u);
}

// Each block is chosen by its own cost: random data stored, short text with
// few repeats fixed, long skewed text dynamic.
TEST(Deflate, BlockTypeFollowsTheContent) {
  struct Case {
    const char* name;
    Bytes data;
    int type;
  };
  const Case cases[] = {
      {"random", randomBytes(20000, 14), 0},
      {"short text", bytesOf("Climb milling: the cutter turns with the feed."), 1},
      {"long text", text(30000, 15), 2},
  };
  for (const Case& c : cases) {
    for (int level : {1, 4, 9}) {
      SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
      for (const Block& b : trace(deflateRaw(c.data, level), c.data)) EXPECT_EQ(b.type, c.type);
    }
  }

  // No block exceeds 65535 bytes, so the first lies wholly in the 70000 bytes of text, and at
  // least one lies wholly in the 140000 random bytes. That is why both dynamic and stored blocks
  // must turn up.
  const Bytes mixed = concat({text(70000, 16), randomBytes(140000, 17), projectJson(60000, 18)});
  for (int level : {1, 6}) {
    const auto blocks = trace(deflateRaw(mixed, level), mixed);
    EXPECT_GE(blocks.size(), 4u);
    std::set<int> types;
    for (const Block& b : blocks) {
      EXPECT_LE(b.inputBytes, 65535u);
      types.insert(b.type);
    }
    EXPECT_TRUE(types.count(0) && types.count(2)) << "level " << level;
  }
}

TEST(Deflate, MatchesChosenByTheSearch) {
  // Joins the tokens of all blocks, so the expectations do not depend on where blocks are cut.
  auto tokensOf = [](const Bytes& data, int level) {
    const auto blocks = trace(deflateRaw(data, level), data);
    std::vector<Token> all;
    for (const Block& b : blocks) all.insert(all.end(), b.tokens.begin(), b.tokens.end());
    return all;
  };
  auto literals = [](std::string_view s) {
    std::vector<Token> t;
    // Without the cast a byte of 0x80 or more could become negative where char is signed and no
    // longer equal the literal that the tracer records.
    for (char c : s) t.push_back(lit(static_cast<unsigned char>(c)));
    return t;
  };
  auto join = [](std::vector<Token> a, const std::vector<Token>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  // A run: one literal, then distance-1 matches of the longest length.
  EXPECT_EQ(tokensOf(Bytes(1000, 'a'), 1),
            join({lit('a')}, {match(258, 1), match(258, 1), match(258, 1), match(225, 1)}));

  // Lazy levels put off a match when the next position has a longer one;
  // greedy levels take the first. At 10 "abc" lies 10 back; at 11 "bcdef"
  // lies 7 back; at 13 "def" lies 7 back.
  const Bytes lazyCase = bytesOf("abc1bcdef2abcdef3");
  // Taking "abc" at once leaves "def" to a second match.
  EXPECT_EQ(tokensOf(lazyCase, 1),
            join(literals("abc1bcdef2"), {match(3, 10), match(3, 7), lit('3')}));
  // Sending 'a' as a literal lets one match of 5 cover "bcdef", in place of two matches of 3.
  for (int level : {4, 6, 9}) {
    EXPECT_EQ(tokensOf(lazyCase, level),
              join(literals("abc1bcdef2"), {lit('a'), match(5, 7), lit('3')}))
        << "level " << level;
  }
  // A tie keeps the earlier match.
  EXPECT_EQ(tokensOf(bytesOf("abc1bcd2abcd3"), 6),
            join(literals("abc1bcd2"), {match(3, 8), lit('d'), lit('3')}));

  // A three-byte repeat further than 4096 back is not worth a match; four
  // bytes are. The filler holds none of the repeated letters.
  std::mt19937 rng(19);
  std::string filler(5000, ' ');
  for (char& c : filler) c = static_cast<char>('e' + rng() % 22);
  for (int level : {1, 6}) {
    // The second "abc" lies 5003 back, so its three bytes must come out as literals.
    const auto three = tokensOf(bytesOf("abc" + filler + "abc"), level);
    ASSERT_GE(three.size(), 3u);
    EXPECT_EQ(std::vector<Token>(three.end() - 3, three.end()), literals("abc"))
        << "level " << level;
    const auto four = tokensOf(bytesOf("abcd" + filler + "abcd"), level);
    // The distance is the 4 letters plus 5000 bytes of filler.
    EXPECT_EQ(four.back(), match(4, 5004)) << "level " << level;
  }

  // The window reaches exactly 32768 bytes back.
  Bytes piece(100);
  // The piece uses only values from 0x80 up and the gap only letters, so the second piece can find
  // a match nowhere but in the first.
  for (auto& v : piece) v = static_cast<std::uint8_t>(0x80 + rng() % 128);
  for (int distance : {32768, 32769}) {
    // Leaves out the length of the piece, so that the two copies start exactly distance bytes
    // apart.
    std::string gap(static_cast<std::size_t>(distance) - piece.size(), ' ');
    for (char& c : gap) c = static_cast<char>('a' + rng() % 26);
    const Bytes data = concat({piece, bytesOf(gap), piece});
    for (int level : {1, 6}) {
      const auto tokens = tokensOf(data, level);
      if (distance == 32768) {
        EXPECT_EQ(tokens.back(), match(100, 32768)) << "level " << level;
      } else {
        ASSERT_GE(tokens.size(), 100u);
        // One byte beyond the window, the whole second piece has to be sent as literals.
        for (auto t = tokens.end() - 100; t != tokens.end(); ++t) EXPECT_GE(t->literal, 0x80);
      }
    }
  }
}

TEST(Deflate, SingleDistanceCodeSendsTwoDistanceLengths) {
  // Runs of distinct bytes: every match has distance 1.
  Bytes data;
  // Each value fills 40 bytes, which suits one literal and a match of 39 at distance 1.
  for (int v = 0; v < 256; ++v) data.insert(data.end(), 40, static_cast<std::uint8_t>(v));
  const auto blocks = trace(deflateRaw(data, 6), data);
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].type, 2);
  for (const Token& t : blocks[0].tokens) {
    if (t.literal < 0) {
      EXPECT_EQ(t.distance, 1);
    }
  }
  // Only distance code 0 is used, yet two lengths of 1 are sent, so the distance code is complete
  // with one bit for each of two codes.
  EXPECT_EQ(blocks[0].numDist, 2);
  EXPECT_EQ(blocks[0].distLens, (std::vector<int>{1, 1}));
}

TEST(Deflate, ProgressEvery64KiBAndAtTheEnd) {
  const Bytes data = concat({text(120000, 20), randomBytes(80000, 21)});
  for (int level : {1, 6, 9}) {
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    deflateRaw(data, level,
               [&](std::int64_t done, std::int64_t total) { calls.emplace_back(done, total); });
    // Three reports lie at least 65536 bytes apart, and the fourth comes at the end. Even if each
    // overshoots by 257, the third is at 197379, still short of 200000.
    ASSERT_EQ(calls.size(), 4u) << "level " << level;
    std::int64_t last = 0;
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
      EXPECT_EQ(calls[i].second, 200000);
      // A report comes at the first position at or past its point; a match
      // may step over the point by up to 258 bytes.
      EXPECT_GE(calls[i].first, last + 65536);
      EXPECT_LT(calls[i].first, last + 65536 + 258);
      last = calls[i].first;
    }
    EXPECT_EQ(calls.back().first, 200000);
    EXPECT_EQ(calls.back().second, 200000);
  }

  int count = 0;
  deflateRaw(data, 0, [&](std::int64_t, std::int64_t) { ++count; });
  EXPECT_EQ(count, 0) << "level 0 reports nothing";
  std::vector<std::int64_t> empty;
  // Empty input is reported once, as 0 of 0; the sum puts both numbers into one value.
  deflateRaw({}, 5, [&](std::int64_t done, std::int64_t total) { empty.push_back(done + total); });
  EXPECT_EQ(empty, std::vector<std::int64_t>{0});

  EXPECT_THROW(deflateRaw(data, 6,
                          [](std::int64_t done, std::int64_t) {
                            // The first report stays below 131072, so the throw happens at the
                            // second, in the middle of the work. The exception must reach the
                            // caller unchanged.
                            if (done >= 131072) throw std::runtime_error("stopped");
                          }),
               std::runtime_error);
}

}  // namespace
}  // namespace torlen
