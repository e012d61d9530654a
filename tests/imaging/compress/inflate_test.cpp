// Oracle: zlib's compressor at every level, strategy and flush mode; hand-made
// streams cover what it never writes.
#include "imaging/compress/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using test::bytesOf;
using test::valueErrorOf;

// Far above any output made here, so an error seen under it never comes from the size limit.
constexpr std::int64_t kNoLimit = std::int64_t{1} << 40;

Bytes inflateAll(const Bytes& data, bool zlib, std::int64_t sizeHint = 0) {
  return inflate(data, zlib, {}, sizeHint, kNoLimit);
}

// The hint of 0 keeps presizing out of the error cases, and valueErrorOf hands back the message
// for comparison.
std::string inflateError(const Bytes& data, bool zlib, std::int64_t maxOutput = kNoLimit) {
  return valueErrorOf([&] { inflate(data, zlib, {}, 0, maxOutput); });
}

// Oracle: zlib's own compressor. The input goes in `pieces` calls, each ended
// with `flush`, so that streams with empty stored blocks and block
// boundaries at byte edges come out too.
Bytes zlibCompress(const Bytes& input, int level, int strategy, bool raw, int pieces = 1,
                   int flush = Z_NO_FLUSH) {
  z_stream z{};
  // zlib takes negative window bits as a request for raw deflate without header and trailer. Both
  // forms use the full 32 KiB window.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, raw ? -15 : 15, 8, strategy), Z_OK);
  // deflateBound covers a stream finished in one go, while every flush adds some bytes of its own,
  // hence the extra 64 per piece. The output pointer is set only once, so all of the stream has to
  // fit.
  Bytes out(deflateBound(&z, input.size()) + 64 * pieces + 64);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  std::size_t done = 0;
  for (int p = 1; p <= pieces; ++p) {
    // The last piece always ends exactly at the input's size: 10 bytes in 3 pieces end at 3, 6 and
    // 10.
    std::size_t end = input.size() * p / pieces;
    // next_in may be declared without const, although deflate does not write to its input.
    z.next_in = const_cast<Bytef*>(input.data() + done);
    z.avail_in = static_cast<uInt>(end - done);
    // Only the last call finishes the stream. Any other result means that the output room ran out
    // or the stream is not what the test asked for.
    EXPECT_EQ(deflate(&z, p == pieces ? Z_FINISH : flush), p == pieces ? Z_STREAM_END : Z_OK);
    done = end;
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Text with a skewed alphabet (long codes for rare letters), binary data with
// repeats at every distance up to 32 KiB, noise, and long runs.
std::vector<std::pair<std::string, Bytes>> oracleInputs() {
  std::mt19937 rng(7);
  const std::vector<std::string> words = {
      "the",      "spindle", "feed",  "rate", "of", "a",    "router", "cuts",  "pocket",
      "toolpath", "Z",       "0.125", "mm",   "\n", "~{|}", "G1",     "X12.5", "qj"};
  std::string text;
  std::geometric_distribution<int> pick(0.22);
  while (text.size() < 40000) {
    // The geometric pick makes each word about 0.78 times as likely as the one before it. It has
    // no upper bound, so min sends the long tail to the last word.
    text += words[std::min<std::size_t>(pick(rng), words.size() - 1)];
    text += ' ';
  }
  Bytes binary;
  while (binary.size() < 40000) {
    // The first 300 bytes are literals, so that there is something to copy from.
    if (binary.size() > 300 && rng() % 3 == 0) {
      std::size_t distance = 1 + rng() % std::min<std::size_t>(binary.size(), 32768);
      std::size_t length = 3 + rng() % 300;
      // Byte by byte on purpose: when the length exceeds the distance, the copy goes on from bytes
      // it has just added, as an overlapping deflate match does.
      for (std::size_t i = 0; i < length; ++i) binary.push_back(binary[binary.size() - distance]);
    } else {
      for (int i = 0; i < 20; ++i) binary.push_back(static_cast<std::uint8_t>(rng() % 64));
    }
  }
  Bytes noise(5000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  // Run lengths go from 100 to 1543 bytes, so most need several matches of at most 258 bytes.
  Bytes runs;
  for (int i = 0; i < 40; ++i)
    runs.insert(runs.end(), 100 + i * 37, static_cast<std::uint8_t>(i * 5));
  // The order matters: other tests take entry 0 as the text and entry 1 as the binary data.
  return {
      {"text", bytesOf(text)}, {"binary", binary}, {"noise", noise}, {"runs", runs}, {"empty", {}}};
}

TEST(Inflate, DecodesZlibStreamsOfEveryLevelAndStrategyLikeZlib) {
  const std::vector<std::pair<const char*, int>> strategies = {{"default", Z_DEFAULT_STRATEGY},
                                                               {"filtered", Z_FILTERED},
                                                               {"huffman", Z_HUFFMAN_ONLY},
                                                               {"rle", Z_RLE},
                                                               {"fixed", Z_FIXED}};
  for (const auto& [name, input] : oracleInputs()) {
    // Level 0 writes stored blocks, so the loop covers those besides the coded ones.
    for (int level = 0; level <= 9; ++level) {
      for (const auto& [strategyName, strategy] : strategies) {
        for (bool raw : {true, false}) {
          SCOPED_TRACE(name + std::string(" level ") + std::to_string(level) + " " + strategyName +
                       (raw ? " raw" : " zlib"));
          Bytes stream = zlibCompress(input, level, strategy, raw);
          auto size = static_cast<std::int64_t>(input.size());
          // A caller that knows the size passes it as hint and as limit.
          EXPECT_EQ(inflate(stream, !raw, {}, size, size), input);
          // Without a hint the output has to grow while decoding, under a limit that is still
          // exactly the size. One level is enough for this second path.
          if (level == 6) {
            EXPECT_EQ(inflate(stream, !raw, {}, 0, size), input);
          }
        }
      }
    }
  }
}

TEST(Inflate, DecodesFlushedAndMixedBlocksLikeZlib) {
  Bytes input = oracleInputs()[1].second;
  // The flush kinds end a block differently. Sync and full flush add an empty stored block and so
  // reach a byte edge, partial flush adds an empty fixed block, and Z_BLOCK lets the next block
  // begin in the middle of a byte.
  for (int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK}) {
    for (int level : {0, 1, 9}) {
      SCOPED_TRACE("flush " + std::to_string(flush) + " level " + std::to_string(level));
      EXPECT_EQ(inflateAll(zlibCompress(input, level, Z_DEFAULT_STRATEGY, true, 23, flush), false),
                input);
    }
  }
}

// Writes a deflate stream bit by bit: values least significant bit first,
// Huffman codes most significant bit first (RFC 1951, 3.1.1).
class BitWriter {
 public:
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) put((value >> i) & 1);
  }
  void code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put((code >> i) & 1);
  }
  // Zero bits fill the open byte first, because the contents of a stored block start at a byte
  // edge. Afterwards bit_ is 0, so the next bit opens a new byte. The caller supplies the block's
  // length fields as part of data.
  void bytes(const Bytes& data) {
    while (bit_ != 0) put(0);
    out_.insert(out_.end(), data.begin(), data.end());
  }
  // Fixed-code literal/length symbol (RFC 1951, 3.2.6).
  void fixedSymbol(int sym) {
    // Each range has its own first code: 0x30 and 0xC0 with 8 bits, 0x190 with 9 and 0 with 7. So
    // 'a' (97) becomes 0x91 in 8 bits, and 200 becomes 0x1C8 in 9.
    if (sym < 144)
      code(0x30 + sym, 8);
    else if (sym < 256)
      code(0x190 + sym - 144, 9);
    else if (sym < 280)
      code(sym - 256, 7);
    else
      code(0xC0 + sym - 280, 8);
  }
  // Unwritten bits of the last byte are zero, and a test can rely on that for what follows the
  // final code.
  Bytes finish() const { return out_; }

 private:
  // bit_ is the place of the next bit in the last byte, and 0 means that no byte is open. A final
  // fixed block writes 1, then 1 and 0, then seven zeros for its end code: 10 bits, stored as 0x03
  // 0x00.
  void put(std::uint32_t bit) {
    if (bit_ == 0) out_.push_back(0);
    out_.back() |= static_cast<std::uint8_t>(bit << bit_);
    bit_ = (bit_ + 1) % 8;
  }
  Bytes out_;
  int bit_ = 0;
};

// Canonical codes for a list of code lengths (RFC 1951, 3.2.2).
std::vector<std::uint32_t> canonicalCodes(const std::vector<int>& lengths) {
  std::vector<std::uint32_t> count(16, 0), next(16, 0), codes(lengths.size(), 0);
  for (int l : lengths) ++count[l];
  // Unused symbols must not count, or they would shift the first code of every length.
  count[0] = 0;
  std::uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    // The first code of a length follows the last one of the shorter length, with a zero appended.
    // Lengths 2, 1, 3, 3 give the codes 2, 0, 6, 7. They are not reversed, since BitWriter::code
    // sends the high bit first.
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (std::size_t n = 0; n < lengths.size(); ++n) {
    if (lengths[n] != 0) codes[n] = next[lengths[n]]++;
  }
  return codes;
}

// A dynamic block whose code-length code gives every one of its 19 symbols 5
// bits, so that each length is written as its own 5-bit code.
struct DynamicBlock {
  // The lengths must stay declared before the codes: members are initialised in declaration order,
  // and canonicalCodes reads litLen and dist.
  std::vector<int> litLen;
  std::vector<int> dist;
  std::vector<std::uint32_t> litCodes;
  std::vector<std::uint32_t> distCodes;

  DynamicBlock(std::vector<int> litLengths, std::vector<int> distLengths)
      : litLen(std::move(litLengths)),
        dist(std::move(distLengths)),
        litCodes(canonicalCodes(litLen)),
        distCodes(canonicalCodes(dist)) {}

  void header(BitWriter& w, bool final) const {
    w.bits(final ? 1 : 0, 1);
    w.bits(2, 2);
    // Both counts are stored less their minimum in 5 bits, so litLen needs 257 to 288 entries and
    // dist 1 to 32.
    w.bits(static_cast<std::uint32_t>(litLen.size() - 257), 5);
    w.bits(static_cast<std::uint32_t>(dist.size() - 1), 5);
    // 15 stands for 19 code-length entries. They are all 5, so the special order in which deflate
    // lists them makes no difference.
    w.bits(15, 4);
    for (int i = 0; i < 19; ++i) w.bits(5, 3);
    // Nineteen codes of equal length are numbered from 0 in symbol order, so the code for length l
    // is l itself.
    for (int l : litLen) w.code(l, 5);
    for (int l : dist) w.code(l, 5);
  }
  // Only symbols with a nonzero length can be written: for others the length is 0 and no bits come
  // out.
  void literal(BitWriter& w, int sym) const { w.code(litCodes[sym], litLen[sym]); }
  void distance(BitWriter& w, int sym) const { w.code(distCodes[sym], dist[sym]); }
};

// A header that starts like DynamicBlock's and then writes raw code-length
// symbols (with their extra bits) for HLIT 257 and HDIST 1.
Bytes codeLengthSymbols(const std::vector<std::pair<int, int>>& symbolsAndExtra) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  // Both counts are at their minimum, so the symbols that follow have to describe exactly 257 + 1
  // = 258 lengths.
  w.bits(0, 5);
  w.bits(0, 5);
  w.bits(15, 4);
  for (int i = 0; i < 19; ++i) w.bits(5, 3);
  for (auto [sym, extra] : symbolsAndExtra) {
    w.code(sym, 5);
    // Repeat counts go low bit first, unlike the codes before them. For symbols below 16 the extra
    // value is ignored.
    if (sym == 16) w.bits(extra, 2);
    if (sym == 17) w.bits(extra, 3);
    if (sym == 18) w.bits(extra, 7);
  }
  return w.finish();
}

// One final block in the fixed code. Extra bits are not written, so the length and distance
// symbols in the list must be ones that have none, such as 257, 264 and 285. Leaving out the end
// code gives a stream that stops too early.
Bytes fixedBlock(const std::vector<int>& symbols, bool withEnd = true) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    // Negative entries are 5-bit fixed distance codes.
    if (symbols[i] < 0)
      w.code(-symbols[i] - 1, 5);
    else
      w.fixedSymbol(symbols[i]);
  }
  if (withEnd) w.fixedSymbol(256);
  return w.finish();
}

// Code 0 maps to -1 and code 30 to -31, so that distance code 0 stays distinct from literal 0 in
// the same list.
int fixedDistance(int code) { return -code - 1; }

TEST(Inflate, DecodesHandMadeStreams) {
  std::vector<int> allNine(288, 9);
  std::vector<int> allFive(32, 5);
  DynamicBlock wide(allNine, allFive);

  // Codes of every length from 1 to 15 for 'A' to 'O'; end of block shares 15.
  std::vector<int> deep(257, 0);
  for (int i = 0; i < 15; ++i) deep['A' + i] = i + 1;
  // Lengths 1 to 15 alone leave one 15-bit code free. Giving it to the end of block makes the code
  // complete.
  deep[256] = 15;
  DynamicBlock deepBlock(deep, {1});
  BitWriter deepStream;
  deepBlock.header(deepStream, true);
  // Starts with the 15-bit code and ends with the 1-bit one, so the decoder meets each length in
  // turn.
  for (char c = 'O'; c >= 'A'; --c) deepBlock.literal(deepStream, c);
  deepBlock.literal(deepStream, 256);

  BitWriter widest;  // HLIT 288 and HDIST 32 are accepted while 286, 287, 30 and 31 go unused
  wide.header(widest, true);
  wide.literal(widest, 'x');
  // Symbol 257 is length 3 and distance code 0 is distance 1, so the one 'x' becomes four.
  wide.literal(widest, 257);
  wide.distance(widest, 0);
  wide.literal(widest, 256);

  BitWriter storedThenFixed;  // a stored block followed by a fixed one in the same stream
  // Three zero bits: not final, stored. bytes() then pads to the byte edge and writes the length 2
  // and its complement 0xFFFD, low bytes first.
  storedThenFixed.bits(0, 3);
  storedThenFixed.bytes({2, 0, 0xFD, 0xFF, 'o', 'k'});
  storedThenFixed.bits(1, 1);
  storedThenFixed.bits(1, 2);
  storedThenFixed.fixedSymbol('!');
  storedThenFixed.fixedSymbol(256);

  struct Case {
    const char* name;
    Bytes stream;
    bool zlib;
    std::string expected;
  };
  // In zlib mode two bytes are skipped in front and nothing is required behind the final block, so
  // wrong header bytes and a missing trailer both decode. Two matches overlap their own output: 1
  // + 258 copied bytes make 259, and "abc" with length 10 at distance 3 makes 13.
  const std::vector<Case> cases = {
      {"raw empty final block", {0x03, 0x00}, false, ""},
      {"zlib empty with trailer", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, true, ""},
      {"zlib empty without trailer", {0x78, 0x9C, 0x03, 0x00}, true, ""},
      {"zlib header bytes are not checked", {0x00, 0x00, 0x03, 0x00}, true, ""},
      {"zlib trailer is not checked",
       [] {
         Bytes s = zlibCompress(bytesOf("hello hello"), 6, Z_DEFAULT_STRATEGY, false);
         // Changes the last byte of the Adler-32 checksum and leaves the deflate data as it was.
         s.back() ^= 0xFF;
         return s;
       }(),
       true, "hello hello"},
      {"raw stream after two skipped bytes",
       {0xAB, 0xCD, 0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i'},
       true,
       "hi"},
      {"stored NLEN is not compared",
       {0x01, 0x05, 0x00, 0x12, 0x34, 'h', 'e', 'l', 'l', 'o'},
       false,
       "hello"},
      {"stored then fixed", storedThenFixed.finish(), false, "ok!"},
      {"distance 1, length 258 after one literal", fixedBlock({'a', 285, fixedDistance(0)}), false,
       std::string(259, 'a')},
      {"distance 3, length 10", fixedBlock({'a', 'b', 'c', 264, fixedDistance(2)}), false,
       "abcabcabcabca"},
      {"every code length up to 15", deepStream.finish(), false, "ONMLKJIHGFEDCBA"},
      {"288 literal and 32 distance codes", widest.finish(), false, "xxxx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inflateAll(c.stream, c.zlib), bytesOf(c.expected));
  }
}

TEST(Inflate, ReportsDamagedStreams) {
  std::vector<int> allNine(288, 9);
  std::vector<int> allFive(32, 5);
  DynamicBlock wide(allNine, allFive);
  // Writes a correct header and the end code around the given symbols, so a bad symbol is the only
  // fault in the stream. The flag in each pair selects the distance table.
  auto wideStream = [&](std::vector<std::pair<bool, int>> symbols) {
    BitWriter w;
    wide.header(w, true);
    for (auto [isDistance, sym] : symbols) {
      if (isDistance)
        wide.distance(w, sym);
      else
        wide.literal(w, sym);
    }
    wide.literal(w, 256);
    return w.finish();
  };
  // A distance table with the single code 0 (one bit): '1' matches nothing.
  std::vector<int> litLengths(258, 0);
  // Lengths 1, 2, 2 form a complete literal code, which leaves the distance table as the only one
  // with a gap.
  litLengths['a'] = 1;
  litLengths[256] = 2;
  litLengths[257] = 2;
  DynamicBlock incomplete(litLengths, {1});
  auto incompleteStream = [&](std::uint32_t distanceBit) {
    BitWriter w;
    incomplete.header(w, true);
    incomplete.literal(w, 'a');
    incomplete.literal(w, 257);
    w.bits(distanceBit, 1);
    incomplete.literal(w, 256);
    return w.finish();
  };
  // The counterpart of the "uncovered code" case: with distance bit 0 the same stream is good, 'a'
  // followed by 3 copies of it. So the error for bit 1 comes from that bit alone.
  EXPECT_EQ(inflateAll(incompleteStream(0), false), bytesOf("aaaa"));

  BitWriter overSubscribed;
  // Only two codes of one bit exist, but 257 are claimed. The header alone is enough, as the table
  // is refused before any symbol is read.
  DynamicBlock(std::vector<int>(257, 1), {1}).header(overSubscribed, true);

  // A non-final block, then the input ends: the next block header comes
  // from spare bits of the last byte, or from past the end.
  auto unfinished = [](int nineBitLiterals) {
    BitWriter w;
    w.bits(0, 1);
    w.bits(1, 2);
    // One literal makes 3 + 9 + 7 = 19 bits and leaves 5 zero bits. Three of them read as the
    // header of a stored block, whose length is then missing. Four literals make 46 bits and leave
    // 2, too few for a header, hence the different message.
    for (int i = 0; i < nineBitLiterals; ++i) w.fixedSymbol(200);
    w.fixedSymbol(256);
    return w.finish();
  };

  Bytes textStream =
      zlibCompress(bytesOf(std::string(3000, 'q') + "tail"), 9, Z_DEFAULT_STRATEGY, true);

  struct Case {
    const char* name;
    Bytes stream;
    bool zlib;
    std::string message;
  };
  // The expected messages tell apart where decoding stopped. 0x07 is a final block of type 3. Two
  // symbols 18 with extra 127 claim 2 * 138 = 276 lengths where the lists hold 258. Distance code
  // 1 means distance 2, one more than the single byte written before it.
  const std::vector<Case> cases = {
      {"empty raw", {}, false, "empty deflate stream"},
      {"empty zlib", {}, true, "empty deflate stream"},
      {"block type 3", {0x07, 0x00}, false, "bad block type"},
      {"stored length cut", {0x01, 0x05, 0x00}, false, "truncated stored block"},
      {"stored data cut",
       {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e'},
       false,
       "truncated stored block"},
      {"repeat first", codeLengthSymbols({{16, 0}}), false, "repeat with no previous"},
      {"repeat past the lists", codeLengthSymbols({{18, 127}, {18, 127}}), false,
       "code lengths overrun"},
      {"over-subscribed lengths", overSubscribed.finish(), false, "bad code lengths"},
      {"uncovered code", incompleteStream(1), false, "bad huffman code"},
      {"literal code beyond the 288 of nine bits",
       [] {
         BitWriter w;
         DynamicBlock(std::vector<int>(288, 9), {1}).header(w, true);
         // The 288 codes of nine bits run from 0 to 287, so 0x1FF belongs to no symbol.
         w.code(0x1FF, 9);
         return w.finish();
       }(),
       false, "bad huffman code"},
      {"fixed distance code 30", fixedBlock({'a', 257, fixedDistance(30)}), false,
       "bad huffman code"},
      {"fixed distance code 31", fixedBlock({'a', 257, fixedDistance(31)}), false,
       "bad huffman code"},
      {"length symbol 286", wideStream({{false, 'a'}, {false, 286}}), false, "bad length symbol"},
      {"length symbol 287", wideStream({{false, 'a'}, {false, 287}}), false, "bad length symbol"},
      {"distance symbol 30", wideStream({{false, 'a'}, {false, 257}, {true, 30}}), false,
       "bad distance symbol"},
      {"distance before the start", fixedBlock({'a', 257, fixedDistance(1)}), false,
       "distance too far"},
      {"match first", fixedBlock({257, fixedDistance(0)}), false, "distance too far"},
      {"final fixed block without its end code", fixedBlock({'a', 'b'}, false), false,
       "truncated deflate stream"},
      {"no final block, next header in spare bits", unfinished(1), false, "truncated stored block"},
      {"no final block, next header past the end", unfinished(4), false,
       "truncated deflate stream"},
      {"zlib header only", {0x78, 0x9C}, true, "truncated deflate stream"},
      {"one byte in zlib mode", {0x03}, true, "truncated deflate stream"},
      {"cut after the header", Bytes(textStream.begin(), textStream.begin() + 3), false,
       "truncated deflate stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inflateError(c.stream, c.zlib), c.message);
  }
}

TEST(Inflate, DistanceTooFarEvenWhenTheHintMadeRoom) {
  // Only one byte has been written when distance 2 is asked for. The distance must be compared
  // with the bytes produced so far, not with the 100 that the hint may have reserved.
  EXPECT_THROW(inflate(fixedBlock({'a', 257, fixedDistance(1)}), false, {}, 100, 100), ValueError);
}

TEST(Inflate, EveryCutOfAStreamIsAnError) {
  const Bytes words = oracleInputs()[0].second;
  const std::string text(words.begin(), words.begin() + 1200);
  for (bool raw : {true, false}) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
      // Three flushed pieces put several block headers and empty stored blocks into a short
      // stream, so the cuts fall into headers, coded data and stored lengths alike.
      Bytes stream = zlibCompress(bytesOf(text), 9, strategy, raw, 3, Z_SYNC_FLUSH);
      // The zlib trailer is never read, so a zlib stream may lose it.
      std::size_t whole = stream.size() - (raw ? 0 : 4);
      for (std::size_t cut = 1; cut < whole; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Bytes part(stream.begin(), stream.begin() + cut);
        // Hint and limit equal the full size. Even when every byte of the text is already out, a
        // missing end code has to be an error.
        EXPECT_THROW(inflate(part, !raw, {}, 1200, 1200), ValueError);
      }
      // Shows that the bound of the loop is exact: one more byte than the longest cut, and the
      // stream decodes.
      EXPECT_EQ(inflate(Bytes(stream.begin(), stream.begin() + whole), !raw, {}, 0, kNoLimit),
                bytesOf(text));
    }
  }
}

TEST(Inflate, DamagedStreamsFailCleanlyOrStayWithinTheLimit) {
  const Bytes binary = oracleInputs()[1].second;
  const Bytes input(binary.begin(), binary.begin() + 4000);
  // Twice the real size, so a damaged stream has room to grow before the limit stops it.
  const std::int64_t limit = 8000;
  std::mt19937 rng(11);
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
    const Bytes stream = zlibCompress(input, 9, strategy, true);
    for (int trial = 0; trial < 150; ++trial) {
      Bytes damaged = stream;
      for (int flips = 1 + trial % 3; flips > 0; --flips)
        damaged[rng() % damaged.size()] ^= 1 << (rng() % 8);
      // Raw deflate has no checksum, so a flipped bit may still decode to other bytes, and the
      // content is not compared. An exception of another type is not caught and fails the test.
      try {
        Bytes out = inflate(damaged, false, {}, 0, limit);
        EXPECT_LE(static_cast<std::int64_t>(out.size()), limit);
      } catch (const ValueError&) {}
    }
  }
}

TEST(Inflate, OutputLimit) {
  const Bytes zeros(100000, 0);
  for (int level : {0, 1, 9}) {
    SCOPED_TRACE(level);
    Bytes stream = zlibCompress(zeros, level, Z_DEFAULT_STRATEGY, false);
    // The limit is inclusive: 99999 fails for 100000 zeros and 100000 passes, for stored and coded
    // blocks alike.
    EXPECT_EQ(inflateError(stream, true, 99999), "inflated data too large");
    EXPECT_EQ(inflateError(stream, true, 0), "inflated data too large");
    EXPECT_EQ(inflate(stream, true, {}, 0, 100000), zeros);
  }
  // A hint read from a file never reserves more than the limit or more than
  // the input could give, however large it claims to be.
  Bytes tiny = zlibCompress(bytesOf("abc"), 6, Z_DEFAULT_STRATEGY, false);
  EXPECT_EQ(inflate(tiny, true, {}, std::int64_t{1} << 50, std::int64_t{1} << 50), bytesOf("abc"));
  EXPECT_EQ(inflate(tiny, true, {}, std::int64_t{1} << 50, 3), bytesOf("abc"));
  EXPECT_EQ(inflateError(tiny, true, 2), "inflated data too large");

  // A caller's buffer longer than the limit does not lift it.
  Bytes buffer(50000, 0);
  EXPECT_THROW(
      inflateInto(zlibCompress(zeros, 6, Z_DEFAULT_STRATEGY, false), true, {}, buffer, 40000),
      ValueError);
  // The result is the number of bytes decoded, not the size of the buffer, which is 50000 here.
  EXPECT_EQ(inflateInto(tiny, true, {}, buffer, 3), 3u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), bytesOf("abc"));
}

// Digits and separators get codes of 3 to 5 bits, which the decoder reads
// two at a time; each output ends in a match, a run or literals.
std::vector<std::pair<std::string, Bytes>> bufferEndInputs() {
  std::mt19937 rng(11);
  std::string numbers;
  while (numbers.size() < 30000)
    numbers += std::to_string(rng() % 100000) + (rng() % 5 ? "," : ".\n");
  // The same 20 characters twice, so the compressor can code the last 20 bytes as one match.
  std::string endsInMatch = numbers + "0123456789abcdefghij0123456789abcdefghij";
  Bytes endsInRun = bytesOf(numbers);
  // Longer than the 258 bytes a single match can cover, so the run takes more than one.
  endsInRun.insert(endsInRun.end(), 300, 'z');
  auto inputs = oracleInputs();
  inputs.insert(inputs.end(), {{"numbers", bytesOf(numbers)},
                               {"numbers ending in a match", bytesOf(endsInMatch)},
                               {"numbers ending in a run", endsInRun}});
  return inputs;
}

TEST(Inflate, FillsACallersBufferExactlyToItsEnd) {
  // The buffers have no room past their end, so a write beyond it is a
  // sanitizer report; a limit short of the output fails however the last
  // bytes are coded.
  for (const auto& [name, input] : bufferEndInputs()) {
    for (int level : {1, 6, 9}) {
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
        SCOPED_TRACE(name + " level " + std::to_string(level) + " strategy " +
                     std::to_string(strategy));
        const Bytes stream = zlibCompress(input, level, strategy, false);
        // Full room is the exact fit. With half or none, inflateInto has to enlarge the caller's
        // buffer, since the comparison below reads the whole output from it.
        for (std::size_t room : {input.size(), input.size() / 2, std::size_t{0}}) {
          Bytes buffer(room);
          const std::size_t length = inflateInto(stream, true, {}, buffer, kNoLimit);
          // Must stop the test on a mismatch, because std::equal would otherwise read past a
          // shorter result.
          ASSERT_EQ(length, input.size());
          EXPECT_TRUE(std::equal(input.begin(), input.end(), buffer.begin()));
        }
        const auto size = static_cast<std::int64_t>(input.size());
        // Falls short by 3, 2 and 1 bytes, so the limit is hit at different places within the last
        // match or literals. The empty input has no limit below its size and is skipped.
        for (std::int64_t limit = size - 3; limit < size; ++limit) {
          if (limit < 0) continue;
          Bytes buffer(static_cast<std::size_t>(limit));
          EXPECT_EQ(valueErrorOf([&] { inflateInto(stream, true, {}, buffer, limit); }),
                    "inflated data too large")
              << limit;
        }
      }
    }
  }
}

TEST(Inflate, SizeHintOnlyPresizes) {
  Bytes stream = zlibCompress(bytesOf("some text, some text"), 6, Z_DEFAULT_STRATEGY, false);
  // The text is 20 bytes long, so the hints are negative, absent, too small, exact and far too
  // large.
  for (std::int64_t hint : {std::int64_t{-5}, std::int64_t{0}, std::int64_t{3}, std::int64_t{20},
                            std::int64_t{100000}}) {
    EXPECT_EQ(inflate(stream, true, {}, hint, kNoLimit), bytesOf("some text, some text")) << hint;
  }
}

TEST(Inflate, TellsWhereTheStreamEnds) {
  // Containers read their trailer right after the deflate data.
  for (int level : {0, 1, 6, 9}) {
    for (const auto& [name, input] : oracleInputs()) {
      Bytes stream = zlibCompress(input, level, Z_DEFAULT_STRATEGY, true);
      Bytes followed = stream;
      // Eight bytes, as many as a gzip trailer has, with values that must not be taken for part of
      // the stream.
      followed.insert(followed.end(), {0xA5, 0x5A, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78});
      std::size_t used = 0;
      EXPECT_EQ(inflate(followed, false, {}, 0, kNoLimit, &used), input) << name;
      // The count is in whole bytes: a partly used last byte belongs to the stream, but bytes that
      // a decoder has loaded ahead and not used must not be counted.
      EXPECT_EQ(used, stream.size()) << name << " level " << level;
    }
  }
}

TEST(Inflate, ReportsProgressBeforeEachBlockAndPropagatesItsErrors) {
  const Bytes input = oracleInputs()[0].second;
  // Each of the eight pieces ends its block, so there are at least eight blocks and as many
  // progress calls.
  const Bytes stream = zlibCompress(input, 6, Z_DEFAULT_STRATEGY, false, 8, Z_FULL_FLUSH);
  std::vector<std::int64_t> done;
  ProgressFn record = [&](std::int64_t d, std::int64_t total) {
    // Progress is measured in compressed bytes, so the total is the stream's size and not the
    // output's.
    EXPECT_EQ(total, static_cast<std::int64_t>(stream.size()));
    done.push_back(d);
  };
  EXPECT_EQ(inflate(stream, true, record, 0, kNoLimit), input);
  ASSERT_GE(done.size(), 8u);
  EXPECT_EQ(done.front(), 2);  // past the zlib header
  for (std::size_t i = 1; i < done.size(); ++i) EXPECT_LE(done[i - 1], done[i]);
  // The last call comes before the final block is decoded, so progress never reports the full
  // size.
  EXPECT_LT(done.back(), static_cast<std::int64_t>(stream.size()));

  ProgressFn stop = [](std::int64_t d, std::int64_t) {
    // The first call, at position 2, returns normally and a later one throws. The exception has to
    // leave inflate in the middle of the stream, which lets a callback cancel the work.
    if (d > 100) throw std::runtime_error("stopped");
  };
  EXPECT_THROW(inflate(stream, true, stop, 0, kNoLimit), std::runtime_error);
}

}  // namespace
}  // namespace torlen
