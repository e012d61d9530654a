#include "imaging/compress/inflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "imaging/compress/deflate_tables.h"

namespace torlen {
namespace {

// The most output one input byte can give: a 258-byte match in two bits.
constexpr std::uint64_t kMaxRatio = 1032;

// Zero bytes the reader may load past the end of the input before it fails.
constexpr std::size_t kPadding = 16;

// Room past a match that lets its copy run in whole chunks, the first two
// of them whatever its length.
constexpr std::size_t kCopySlack = 32;

constexpr int kFastBits = 10;
constexpr std::size_t kFastSize = std::size_t{1} << kFastBits;
constexpr std::uint64_t kFastMask = kFastSize - 1;

// Entries of InflateHuffTable::decoded: the bits to consume in the low byte,
// the code's own length in bits 8-11, a kind, and the literal byte, the base
// length or distance, or else the symbol in the top half. A length or
// distance takes its extra bits with its code, so one shift consumes both.
constexpr std::uint32_t kEntryLiteral = 0x4000;
constexpr std::uint32_t kEntryMatch = 0x5000;   // a length or a valid distance
constexpr std::uint32_t kEntrySymbol = 0x6000;  // end of block or a bad symbol
constexpr std::uint32_t kEntryKindMask = 0x7000;
// A literal entry of two literals: the first code's length in bits 8-11, the
// second byte in bits 24-31, and both codes' bits in the low byte.
constexpr std::uint32_t kEntryPair = 0x8000;

inline bool isLiteral(std::uint32_t decoded) { return (decoded & kEntryKindMask) == kEntryLiteral; }
inline bool isMatch(std::uint32_t decoded) { return (decoded & kEntryKindMask) == kEntryMatch; }

struct InflateHuffTable {
  // For the code-length code: (code length << 9) | symbol for every code of up
  // to kFastBits bits, in all entries whose low bits are that code (read least
  // significant bit first); 0 in the others.
  std::array<std::uint16_t, kFastSize> fast;
  // For the codes of a block: the decoded entries of the same codes.
  std::array<std::uint32_t, kFastSize> decoded;
  std::array<std::int64_t, 17> firstCode;
  std::array<std::int64_t, 17> firstSymbol;
  // Exclusive bound of each length's codes as a left-aligned 16-bit prefix.
  std::array<std::int64_t, 18> maxCode;
  std::array<std::uint8_t, 320> size;
  std::array<std::uint16_t, 320> value;
  // Whether the decoded entries hold pairs of literals.
  bool pairs;
};

// Bits are consumed least significant first. Bits above `count` are either
// zero or the input's next bits at their places, so OR-ing the same bytes in
// again changes nothing.
struct InflateBitReader {
  const std::uint8_t* data;
  std::size_t length;
  std::size_t pos;
  std::uint64_t bits;
  std::int64_t count;
};

// The output's size is its capacity; `length` bytes of it are produced.
struct InflateOutput {
  Bytes& bytes;
  std::size_t length = 0;
  std::size_t maxOutput = 0;

  // Where writing has to stop: the buffer's end, or the limit when the
  // caller's buffer is longer.
  std::size_t usable() const { return std::min(bytes.size(), maxOutput); }
};

bool consumedPastEnd(const InflateBitReader& r) {
  return r.pos * 8 - static_cast<std::size_t>(r.count) > r.length * 8;
}

[[noreturn]] void inflateFail(std::string_view text) { throw ValueError(std::string(text)); }

// Once decoding has taken bits from the zero bytes past the end, whatever
// went wrong is that the stream was cut short.
[[noreturn]] void inflateFail(const InflateBitReader& r, std::string_view text) {
  inflateFail(consumedPastEnd(r) ? "truncated deflate stream" : text);
}

[[gnu::noinline]] void refillSlow(InflateBitReader& r) {
  while (r.count <= 56) {
    if (r.pos < r.length) {
      r.bits |= std::uint64_t{r.data[r.pos]} << r.count;
    } else if (r.pos > r.length + kPadding) {
      inflateFail(r, "truncated deflate stream");
    }
    ++r.pos;
    r.count += 8;
  }
}

// Tops the buffer up to 57 to 64 bits, loading zero bytes past the end.
inline void refill(InflateBitReader& r) {
  if (r.count > 56) return;
  if (r.pos + 8 <= r.length) {
    r.bits |= loadU64le(r.data + r.pos) << r.count;
    auto n = static_cast<std::size_t>(64 - r.count) >> 3;
    r.pos += n;
    r.count += static_cast<std::int64_t>(n * 8);
    return;
  }
  refillSlow(r);
}

std::uint32_t readBits(InflateBitReader& r, int n) {
  if (r.count < n) refill(r);
  auto v = static_cast<std::uint32_t>(r.bits & ((std::uint64_t{1} << n) - 1));
  r.bits >>= n;
  r.count -= n;
  return v;
}

std::uint32_t reverse16(std::uint32_t v) {
  v = ((v & 0x5555) << 1) | ((v >> 1) & 0x5555);
  v = ((v & 0x3333) << 2) | ((v >> 2) & 0x3333);
  v = ((v & 0x0F0F) << 4) | ((v >> 4) & 0x0F0F);
  return ((v & 0x00FF) << 8) | ((v >> 8) & 0x00FF);
}

// The decoded entry of symbol sym with a code of that many bits, of a
// literal/length code when litLen is set, else of a distance code.
std::uint32_t decodedEntry(std::uint32_t bits, std::uint32_t sym, bool litLen) {
  if (litLen && sym < 256) return (sym << 16) | kEntryLiteral | (bits << 8) | bits;
  if (litLen && sym > 256 && sym < kDeflateLitLenSymbols) {
    const std::uint32_t extra = kLengthExtra[sym - 257];
    return (std::uint32_t{kLengthBase[sym - 257]} << 16) | kEntryMatch | (bits << 8) |
           (bits + extra);
  }
  if (!litLen && sym < kDeflateDistanceCodes) {
    const std::uint32_t extra = kDistanceExtra[sym];
    return (std::uint32_t{kDistanceBase[sym]} << 16) | kEntryMatch | (bits << 8) | (bits + extra);
  }
  return (sym << 16) | kEntrySymbol | (bits << 8) | bits;
}

// Turns each literal entry whose code leaves room in the fast bits for the
// code of a second literal into the pair of both. Runs from the top, so that
// the entry of the bits after the first code, at a lower index, is still
// single when it is read.
void pairLiterals(std::array<std::uint32_t, kFastSize>& decoded) {
  for (std::size_t i = kFastSize; i-- > 0;) {
    const std::uint32_t first = decoded[i];
    if (!isLiteral(first)) continue;
    const std::uint32_t length = first & 0xFF;
    const std::uint32_t second = decoded[i >> length];
    if (!isLiteral(second) || (second & 0xFF) > kFastBits - length) continue;
    decoded[i] = first + kEntryPair + ((second >> 16) << 24) + (second & 0xFF);
  }
}

// What a table decodes: the decoded entries are filled for the codes of a
// block only.
enum class CodeKind : std::uint8_t { codeLengths, litLen, distance };

// Fills the decoded entries of the codes of up to kFastBits bits, length by
// length: the entries of the codes up to s bits repeat every 2^s entries, so
// each length starts from a copy of the shorter codes' entries and then puts
// its own codes in once each. Needs firstCode, firstSymbol and value built.
void fillDecoded(InflateHuffTable& table, std::span<const std::int64_t> count, bool litLen) {
  table.decoded[0] = 0;
  for (int s = 1; s <= kFastBits; ++s) {
    const std::size_t half = std::size_t{1} << (s - 1);
    std::memcpy(table.decoded.data() + half, table.decoded.data(), half * sizeof(std::uint32_t));
    for (std::int64_t k = 0; k < count[static_cast<std::size_t>(s)]; ++k) {
      const auto code = static_cast<std::uint32_t>(table.firstCode[s] + k);
      const std::uint32_t reversed = reverse16(code) >> (16 - s);
      const std::uint32_t sym = table.value[static_cast<std::size_t>(table.firstSymbol[s] + k)];
      table.decoded[reversed] = decodedEntry(static_cast<std::uint32_t>(s), sym, litLen);
    }
  }
}

void buildHuffman(InflateHuffTable& table, std::span<const std::uint8_t> lengths, CodeKind kind) {
  if (kind == CodeKind::codeLengths) table.fast.fill(0);
  table.firstCode.fill(0);
  table.firstSymbol.fill(0);
  table.maxCode.fill(0);
  table.size.fill(0);
  table.value.fill(0);
  std::array<std::int64_t, 16> count{};
  for (std::uint8_t length : lengths) {
    if (length > 15) inflateFail("bad code length");
    ++count[length];
  }
  std::array<std::int64_t, 16> nextCode{};
  std::int64_t code = 0;
  std::int64_t k = 0;
  for (int s = 1; s <= 15; ++s) {
    nextCode[s] = table.firstCode[s] = code;
    table.firstSymbol[s] = k;
    code += count[s];
    if (count[s] != 0 && code - 1 >= (std::int64_t{1} << s)) inflateFail("bad code lengths");
    table.maxCode[s] = code << (16 - s);
    code <<= 1;
    k += count[s];
  }
  table.maxCode[16] = table.maxCode[17] = 65536;
  for (std::size_t j = 0; j < lengths.size(); ++j) {
    int s = lengths[j];
    if (s == 0) continue;
    auto i = static_cast<std::size_t>(nextCode[s] - table.firstCode[s] + table.firstSymbol[s]);
    table.size[i] = static_cast<std::uint8_t>(s);
    table.value[i] = static_cast<std::uint16_t>(j);
    if (kind == CodeKind::codeLengths && s <= kFastBits) {
      std::uint32_t reversed = reverse16(static_cast<std::uint32_t>(nextCode[s])) >> (16 - s);
      auto entry = static_cast<std::uint16_t>((s << 9) | j);
      for (std::uint32_t x = reversed; x < kFastSize; x += 1u << s) table.fast[x] = entry;
    }
    ++nextCode[s];
  }
  if (kind != CodeKind::codeLengths) fillDecoded(table, count, kind == CodeKind::litLen);
  // Pairs pay for their pass and for the variable step of the output only
  // where short literal codes are common: when codes of up to 5 bits hold a
  // quarter of the code space.
  table.pairs = false;
  if (kind == CodeKind::litLen) {
    std::int64_t shortWeight = 0;
    for (std::size_t j = 0; j < std::min<std::size_t>(lengths.size(), 256); ++j) {
      if (lengths[j] != 0 && lengths[j] <= 5) shortWeight += std::int64_t{1} << (5 - lengths[j]);
    }
    table.pairs = shortWeight >= 8;
    if (table.pairs) pairLiterals(table.decoded);
  }
}

// The canonical search for codes longer than the fast table covers. Needs at
// least 16 bits in the buffer.
[[gnu::noinline]] std::uint32_t decodeSlow(InflateBitReader& r, const InflateHuffTable& t) {
  auto k = static_cast<std::int64_t>(reverse16(static_cast<std::uint32_t>(r.bits & 0xFFFF)));
  int s = kFastBits + 1;
  while (s <= 15 && k >= t.maxCode[s]) ++s;
  if (s > 15) inflateFail(r, "bad huffman code");
  std::int64_t i = (k >> (16 - s)) - t.firstCode[s] + t.firstSymbol[s];
  if (i < 0 || i > 319 || t.size[i] != s) inflateFail(r, "bad huffman code");
  r.bits >>= s;
  r.count -= s;
  return t.value[i];
}

std::uint32_t decodeSym(InflateBitReader& r, const InflateHuffTable& t) {
  if (r.count <= 15) refill(r);
  std::uint32_t entry = t.fast[r.bits & kFastMask];
  if (entry == 0) return decodeSlow(r, t);
  r.bits >>= entry >> 9;
  r.count -= entry >> 9;
  return entry & 511;
}

// Makes room for `needed` more bytes, growing geometrically up to the limit.
[[gnu::noinline]] void growOutput(const InflateBitReader& r, InflateOutput& output,
                                  std::size_t needed) {
  if (needed > output.maxOutput - output.length) inflateFail(r, "inflated data too large");
  std::size_t required = output.length + needed;
  std::size_t capacity = output.bytes.size();
  if (capacity >= required) return;
  std::size_t next = std::max({required, capacity * 2, std::size_t{65536}});
  output.bytes.resize(std::min(next, output.maxOutput));
}

// Copies a match of `length` bytes from `distance` back in whole chunks,
// writing up to kCopySlack bytes past its end.
inline void copyMatchChunks(std::uint8_t* dst, std::size_t distance, std::size_t length) {
  const std::uint8_t* src = dst - distance;
  if (distance >= 16) {
    // Each chunk reads bytes written before it, so overlaps repeat correctly.
    // Most matches are short: the first two chunks go without a test.
    std::memcpy(dst, src, 16);
    std::memcpy(dst + 16, src + 16, 16);
    for (std::size_t i = 32; i < length; i += 16) std::memcpy(dst + i, src + i, 16);
  } else if (distance >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + 8, src + 8, 8);
    for (std::size_t i = 16; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
  } else if (distance == 1) {
    // A run of one byte, written in words.
    const std::uint64_t word = std::uint64_t{src[0]} * 0x0101010101010101ull;
    for (std::size_t i = 0; i < length; i += 8) std::memcpy(dst + i, &word, 8);
  } else {
    // A short period: write one multiple of it that spans 8 bytes, then copy
    // whole chunks from that far back.
    std::size_t period = (8 + distance - 1) / distance * distance;
    std::size_t head = std::min(length, period);
    for (std::size_t i = 0; i < head; ++i) dst[i] = src[i];
    for (std::size_t i = head; i < length; i += 8) std::memcpy(dst + i, dst + i - period, 8);
  }
}

// The same copy where `room`, the capacity left from dst on and at least
// `length`, may leave no slack: then it writes the match's bytes only.
inline void copyMatch(std::uint8_t* dst, std::size_t distance, std::size_t length,
                      std::size_t room) {
  if (room >= length + kCopySlack) {
    copyMatchChunks(dst, distance, length);
    return;
  }
  const std::uint8_t* src = dst - distance;
  if (distance == 1) {
    std::memset(dst, src[0], length);
  } else if (distance >= length) {
    std::memcpy(dst, src, length);
  } else {
    for (std::size_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

// The output room of one step of the fast loop: a longest match and the
// slack of its copy, which is more than a step's literals.
constexpr std::size_t kFastRoom = kDeflateMaxMatch + kCopySlack;

// The hot state of one Huffman-coded block's decoding, kept in a local
// object whose address never leaves inflateBlock (every step is inlined), so
// that the compiler holds it in registers and stores to the output cannot
// make it reload any of it. store() hands it back to the reader and the
// output before a slow path or a failure reads them.
//
// The steps come in two kinds: the fast ones (kFast) run while a whole word
// of input and kFastRoom bytes of output remain, so they need neither a test
// of the input's end nor of the output's room; the checked ones do the rest,
// exactly to the ends. Both top the buffer up at the same points, so that a
// stream cut short fails where it would fail with checks throughout.
class BlockDecoder {
 public:
  BlockDecoder(InflateBitReader& reader, InflateOutput& output)
      : reader_(reader),
        output_(output),
        in_(reader.data),
        wordEnd_(reader.length >= 8 ? in_ + reader.length - 8 : nullptr),
        ip_(in_ + reader.pos),
        bits_(reader.bits),
        count_(static_cast<std::size_t>(reader.count)),
        start_(output.bytes.data()),
        op_(start_ + output.length),
        end_(start_ + output.usable()) {}

  [[gnu::always_inline]] void store() {
    reader_.pos = static_cast<std::size_t>(ip_ - in_);
    reader_.bits = bits_;
    reader_.count = static_cast<std::int64_t>(count_ & 0xFF);
    output_.length = static_cast<std::size_t>(op_ - start_);
  }

  [[gnu::always_inline]] bool fastRoom() const {
    return ip_ <= wordEnd_ && static_cast<std::size_t>(end_ - op_) >= kFastRoom;
  }

  // 48 bits cover the longest length code, its extra bits, the longest
  // distance code and its extra bits, so one top-up serves a whole symbol.
  // The word top-up runs without a test of the count: every symbol takes at
  // least one bit, so the count is below 64 here, and it leaves 56 to 63
  // bits. A second top-up with no bits consumed in between changes nothing.
  // Below 64, the count's low six bits are the count and ~count & 63 is
  // 63 - count.
  template <bool kFast>
  [[gnu::always_inline]] void topUp() {
    if (kFast || ip_ <= wordEnd_) {
      bits_ |= loadU64le(ip_) << (count_ & 63);
      ip_ += (~count_ & 63) >> 3;
      count_ |= 56;
    } else if ((count_ & 0xFF) < 48) {
      store();
      refillSlow(reader_);
      load();
    }
  }

  // The decoded entry of the next code; valid while the buffer holds at
  // least kFastBits bits.
  [[gnu::always_inline]] std::uint32_t peekDecoded(const InflateHuffTable& table) const {
    return table.decoded[bits_ & kFastMask];
  }

  // Decodes one step: up to three literal entries of the fast table (at most
  // 10 bits each, so that the lookup after them is still valid), or one match, or
  // one symbol of a longer code. `entry` is the step's decoded entry, and on
  // return the next step's. Returns false at the end of the block.
  template <bool kFast, bool kPairs>
  [[gnu::always_inline]] bool step(std::uint32_t& entry, const InflateHuffTable& litLen,
                                   const InflateHuffTable& dist) {
    if (isLiteral(entry)) {
      putLiterals<kFast, kPairs>(entry);
      entry = peekDecoded(litLen);
      if (isLiteral(entry)) {
        putLiterals<kFast, kPairs>(entry);
        entry = peekDecoded(litLen);
        if (isLiteral(entry)) {
          putLiterals<kFast, kPairs>(entry);
          entry = peekDecoded(litLen);
        }
      }
      topUp<kFast>();
      return true;
    }
    if (isMatch(entry)) {
      // A length and its extra bits, consumed together.
      const std::size_t length = (entry >> 16) + takeExtra(entry);
      copyAtDistance<kFast>(length, entry, litLen, dist);
      return true;
    }
    const std::uint32_t sym = finishSymbol(entry, litLen);
    if (sym < 256) {
      putLiteral<kFast>(sym);
    } else if (sym == 256) {
      return false;
    } else {
      if (sym >= kDeflateLitLenSymbols) fail("bad length symbol");
      const std::size_t length = kLengthBase[sym - 257] + takeBits(kLengthExtra[sym - 257]);
      copyAtDistance<kFast>(length, entry, litLen, dist);
      return true;
    }
    topUp<kFast>();
    entry = peekDecoded(litLen);
    return true;
  }

 private:
  [[gnu::always_inline]] void load() {
    ip_ = in_ + reader_.pos;
    bits_ = reader_.bits;
    count_ = static_cast<std::size_t>(reader_.count);
  }

  [[gnu::always_inline]] void consume(std::size_t n) {
    bits_ >>= n;
    count_ -= n;
  }

  // Consumes the bits of a decoded entry's low byte, subtracting the whole
  // entry from the count: its low byte stays exact, the rest is never read.
  [[gnu::always_inline]] void consumeEntry(std::uint32_t entry) {
    bits_ >>= entry & 63;
    count_ -= entry;
  }

  [[gnu::always_inline]] std::size_t takeBits(std::size_t n) {
    const std::size_t v = static_cast<std::size_t>(bits_ & ((std::uint64_t{1} << n) - 1));
    consume(n);
    return v;
  }

  // The extra bits of a decoded length or distance entry, consuming them
  // with its code.
  [[gnu::always_inline]] std::size_t takeExtra(std::uint32_t entry) {
    const std::size_t total = entry & 0xFF;
    const std::size_t extra = static_cast<std::size_t>(
        (bits_ & ((std::uint64_t{1} << total) - 1)) >> ((entry >> 8) & 0xF));
    consumeEntry(entry);
    return extra;
  }

  // Consumes the code of a decoded entry of the symbol kind and gives its
  // symbol, or decodes a code longer than the table covers (entry 0).
  [[gnu::always_inline]] std::uint32_t finishSymbol(std::uint32_t entry,
                                                    const InflateHuffTable& table) {
    if (entry == 0) {
      store();
      std::uint32_t sym = decodeSlow(reader_, table);
      load();
      return sym;
    }
    consumeEntry(entry);
    return entry >> 16;
  }

  // The one or two literals of a literal entry. The fast step writes two
  // bytes either way; the checked one consumes each code before the room
  // test of its byte, so that a full output fails at the same bit.
  template <bool kFast, bool kPairs>
  [[gnu::always_inline]] void putLiterals(std::uint32_t entry) {
    if (kFast && kPairs) {
      consumeEntry(entry);
      op_[0] = static_cast<std::uint8_t>(entry >> 16);
      op_[1] = static_cast<std::uint8_t>(entry >> 24);
      op_ += 1 + ((entry & kEntryPair) >> 15);
      return;
    }
    if (kFast) {
      consumeEntry(entry);
      *op_++ = static_cast<std::uint8_t>(entry >> 16);
      return;
    }
    const std::size_t first = (entry >> 8) & 0xF;
    consume(first);
    putLiteral<kFast>((entry >> 16) & 0xFF);
    if (entry & kEntryPair) {
      consume((entry & 0xFF) - first);
      putLiteral<kFast>(entry >> 24);
    }
  }

  template <bool kFast>
  [[gnu::always_inline]] void putLiteral(std::uint32_t sym) {
    if (!kFast && op_ == end_) grow(1);
    *op_++ = static_cast<std::uint8_t>(sym);
  }

  // Decodes the distance of a match of that length and copies it, leaving
  // the next step's entry in `entry`. The fast step tops up and looks the
  // next code up before the copy, so that the lookup overlaps it; the
  // checked one after it, so that a full output fails before a short input.
  template <bool kFast>
  [[gnu::always_inline]] void copyAtDistance(std::size_t length, std::uint32_t& entry,
                                             const InflateHuffTable& litLen,
                                             const InflateHuffTable& dist) {
    const std::uint32_t distEntry = peekDecoded(dist);
    std::size_t distance = 0;
    if (isMatch(distEntry)) {
      distance = (distEntry >> 16) + takeExtra(distEntry);
    } else {
      const std::uint32_t sym = finishSymbol(distEntry, dist);
      if (sym >= kDeflateDistanceCodes) fail("bad distance symbol");
      distance = kDistanceBase[sym] + takeBits(kDistanceExtra[sym]);
    }
    if (distance > static_cast<std::size_t>(op_ - start_)) fail("distance too far");
    if (kFast) {
      topUp<kFast>();
      entry = peekDecoded(litLen);
      copyMatchChunks(op_, distance, length);
      op_ += length;
    } else {
      if (static_cast<std::size_t>(end_ - op_) < length) grow(length);
      copyMatch(op_, distance, length, static_cast<std::size_t>(end_ - op_));
      op_ += length;
      topUp<kFast>();
      entry = peekDecoded(litLen);
    }
  }

  [[gnu::always_inline]] void grow(std::size_t needed) {
    store();
    growOutput(reader_, output_, needed);
    start_ = output_.bytes.data();
    op_ = start_ + output_.length;
    end_ = start_ + output_.usable();
  }

  [[noreturn, gnu::always_inline]] void fail(std::string_view text) {
    store();
    inflateFail(reader_, text);
  }

  InflateBitReader& reader_;
  InflateOutput& output_;
  const std::uint8_t* const in_;
  // Word loads run while 8 input bytes remain; the last ones go a byte at a
  // time, with zero bytes past the end.
  const std::uint8_t* const wordEnd_;
  const std::uint8_t* ip_;
  std::uint64_t bits_;
  // The bit count in the low byte; the bits above it are left over from
  // consumeEntry.
  std::size_t count_;
  std::uint8_t* start_;
  std::uint8_t* op_;
  std::uint8_t* end_;
};

// Decodes the symbols of one Huffman-coded block up to and including its
// end-of-block symbol.
template <bool kPairs>
void decodeBlock(InflateBitReader& reader, InflateOutput& output, const InflateHuffTable& litLen,
                 const InflateHuffTable& dist) {
  BlockDecoder d(reader, output);
  d.topUp<false>();
  std::uint32_t entry = d.peekDecoded(litLen);
  for (;;) {
    bool more = true;
    while (more && d.fastRoom()) more = d.step<true, kPairs>(entry, litLen, dist);
    if (!more || !d.step<false, kPairs>(entry, litLen, dist)) break;
  }
  d.store();
}

// The same, by the decoder that the literal/length table's entries call for.
void inflateBlock(InflateBitReader& reader, InflateOutput& output, const InflateHuffTable& litLen,
                  const InflateHuffTable& dist) {
  if (litLen.pairs)
    decodeBlock<true>(reader, output, litLen, dist);
  else
    decodeBlock<false>(reader, output, litLen, dist);
}

void inflateStored(InflateBitReader& r, InflateOutput& output) {
  // Whole bytes still in the buffer go back; the rest of the current byte is
  // dropped.
  r.pos -= static_cast<std::size_t>(r.count / 8);
  r.bits = 0;
  r.count = 0;
  if (r.pos + 4 > r.length) inflateFail(r, "truncated stored block");
  std::size_t length = loadU16le(r.data + r.pos);
  r.pos += 4;  // NLEN is not compared
  if (length > r.length - r.pos) inflateFail(r, "truncated stored block");
  if (output.usable() - output.length < length) growOutput(r, output, length);
  if (length != 0) std::memcpy(output.bytes.data() + output.length, r.data + r.pos, length);
  output.length += length;
  r.pos += length;
}

// Reads a dynamic block's code lengths and builds its two tables.
void readDynamicTables(InflateBitReader& r, InflateHuffTable& codeLengthTable,
                       InflateHuffTable& litLen, InflateHuffTable& dist) {
  std::uint32_t hlit = readBits(r, 5) + 257;
  std::uint32_t hdist = readBits(r, 5) + 1;
  std::uint32_t hclen = readBits(r, 4) + 4;
  std::array<std::uint8_t, 19> codeLengthLengths{};
  for (std::uint32_t i = 0; i < hclen; ++i) {
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(readBits(r, 3));
  }
  if (consumedPastEnd(r)) inflateFail(r, "truncated deflate stream");
  buildHuffman(codeLengthTable, codeLengthLengths, CodeKind::codeLengths);

  std::array<std::uint8_t, 320> lengths{};
  std::uint32_t total = hlit + hdist;
  std::uint32_t n = 0;
  while (n < total) {
    std::uint32_t sym = decodeSym(r, codeLengthTable);
    if (sym < 16) {
      lengths[n++] = static_cast<std::uint8_t>(sym);
      continue;
    }
    std::uint8_t value = 0;
    if (sym == kRepeatPrevious) {
      if (n == 0) inflateFail(r, "repeat with no previous");
      value = lengths[n - 1];
    }
    const CodeLengthRepeat& run = codeLengthRepeat(static_cast<int>(sym));
    const std::uint32_t repeat =
        static_cast<std::uint32_t>(run.shortest) + readBits(r, run.extraBits);
    if (repeat > total - n) inflateFail(r, "code lengths overrun");
    std::fill_n(lengths.begin() + n, repeat, value);
    n += repeat;
  }
  if (consumedPastEnd(r)) inflateFail(r, "truncated deflate stream");
  buildHuffman(litLen, std::span(lengths).first(hlit), CodeKind::litLen);
  buildHuffman(dist, std::span(lengths).subspan(hlit, hdist), CodeKind::distance);
}

void buildFixedTables(InflateHuffTable& litLen, InflateHuffTable& dist) {
  std::array<std::uint8_t, kFixedLitLenSymbols> lengths{};
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    lengths[s] = static_cast<std::uint8_t>(fixedLitLenLength(static_cast<int>(s)));
  }
  buildHuffman(litLen, lengths, CodeKind::litLen);
  std::array<std::uint8_t, kDeflateDistanceCodes> distanceLengths;
  distanceLengths.fill(kFixedDistanceLength);
  buildHuffman(dist, distanceLengths, CodeKind::distance);
}

struct InflateTables {
  InflateHuffTable fixedLitLen;
  InflateHuffTable fixedDist;
  InflateHuffTable litLen;
  InflateHuffTable dist;
  InflateHuffTable codeLengths;
};

}  // namespace

std::size_t inflateInto(std::span<const std::uint8_t> data, bool zlib, const ProgressFn& progress,
                        Bytes& buffer, std::int64_t maxOutput, std::size_t* inputUsed) {
  if (data.empty()) inflateFail("empty deflate stream");
  InflateOutput output{buffer, 0, static_cast<std::size_t>(std::max<std::int64_t>(maxOutput, 0))};
  InflateBitReader reader{data.data(), data.size(), zlib ? std::size_t{2} : 0, 0, 0};
  // Every table is built before it is read.
  auto tables = std::make_unique_for_overwrite<InflateTables>();
  bool fixedBuilt = false;
  const auto total = static_cast<std::int64_t>(data.size());

  for (;;) {
    if (progress) {
      std::int64_t done = static_cast<std::int64_t>(reader.pos) - reader.count / 8;
      progress(std::clamp<std::int64_t>(done, 0, total), total);
    }
    std::uint32_t header = readBits(reader, 3);
    bool final = (header & 1) != 0;
    switch (header >> 1) {
      case 0:
        inflateStored(reader, output);
        break;
      case 1:
        if (!fixedBuilt) {
          buildFixedTables(tables->fixedLitLen, tables->fixedDist);
          fixedBuilt = true;
        }
        inflateBlock(reader, output, tables->fixedLitLen, tables->fixedDist);
        break;
      case 2:
        readDynamicTables(reader, tables->codeLengths, tables->litLen, tables->dist);
        inflateBlock(reader, output, tables->litLen, tables->dist);
        break;
      default:
        inflateFail(reader, "bad block type");
    }
    if (final) break;
  }
  // The end-of-block code of the final block must lie inside the input.
  if (consumedPastEnd(reader)) inflateFail("truncated deflate stream");
  if (inputUsed) *inputUsed = (reader.pos * 8 - static_cast<std::size_t>(reader.count) + 7) / 8;
  return output.length;
}

Bytes inflate(std::span<const std::uint8_t> data, bool zlib, const ProgressFn& progress,
              std::int64_t sizeHint, std::int64_t maxOutput, std::size_t* inputUsed) {
  // The hint may come from a file: never reserve more than the limit or more
  // than this input could inflate to.
  std::uint64_t reachable = data.size() > std::numeric_limits<std::uint64_t>::max() / kMaxRatio
                                ? std::numeric_limits<std::uint64_t>::max()
                                : data.size() * kMaxRatio;
  std::uint64_t initial = std::min<std::uint64_t>(
      {static_cast<std::uint64_t>(std::max<std::int64_t>(sizeHint, 0)),
       static_cast<std::uint64_t>(std::max<std::int64_t>(maxOutput, 0)), reachable});
  Bytes output(static_cast<std::size_t>(initial));
  output.resize(inflateInto(data, zlib, progress, output, maxOutput, inputUsed));
  return output;
}

}  // namespace torlen
