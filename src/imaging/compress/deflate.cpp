#include "imaging/compress/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "base/byte_reader.h"
#include "imaging/compress/checksum.h"
#include "imaging/compress/deflate_tables.h"
#include "imaging/compress/huffman_lengths.h"

namespace torlen {
namespace {

// Length code (0-28, the symbol less 257) of every match length 3-258.
constexpr std::array<std::uint8_t, 259> kLengthCode = [] {
  std::array<std::uint8_t, 259> table{};
  for (int code = 0; code < 29; ++code) {
    const int end = code == 28 ? 259 : kLengthBase[static_cast<std::size_t>(code) + 1];
    for (int len = kLengthBase[static_cast<std::size_t>(code)]; len < end; ++len) {
      table[static_cast<std::size_t>(len)] = static_cast<std::uint8_t>(code);
    }
  }
  table[258] = 28;
  return table;
}();

constexpr int distanceCode(int distance) {
  const unsigned d1 = static_cast<unsigned>(distance - 1);
  if (d1 <= 3) return static_cast<int>(d1);
  const int h = std::bit_width(d1) - 1;
  return 2 * h + static_cast<int>((d1 >> (h - 1)) & 1);
}
static_assert(distanceCode(5) == 4 && distanceCode(7) == 5 && distanceCode(32768) == 29);

constexpr std::int64_t kMaxBlockBytes = 65535;
constexpr std::int64_t kWindow = kDeflateWindow;
constexpr std::int64_t kReportStep = 65536;
constexpr std::uint16_t kNoPrev = 0xFFFF;
constexpr std::int32_t kNoHead = std::numeric_limits<std::int32_t>::min();

// Per level: how many chain candidates a search looks at, the match length
// that ends a search at once, and whether a match may be put off for a
// longer one at the next position. Level 0 writes stored blocks only.
struct LevelParams {
  int maxChain;
  int niceLength;
  bool lazy;
};
constexpr std::array<LevelParams, 10> kDeflateLevels = {{{0, 0, false},
                                                         {4, 8, false},
                                                         {8, 16, false},
                                                         {16, 32, false},
                                                         {32, 32, true},
                                                         {64, 64, true},
                                                         {128, 128, true},
                                                         {256, 258, true},
                                                         {1024, 258, true},
                                                         {4096, 258, true}}};

// A literal is the byte itself; a match has bit 31 set, length - 3 in bits
// 16-23 and distance - 1 in bits 0-15.
using DeflateToken = std::uint32_t;
constexpr DeflateToken kMatchFlag = 0x80000000u;

// Bits are packed least significant first. The buffer is stored as a whole
// 64-bit word once it holds 32 bits or more, and the write point advances by
// the whole bytes in it; this gives the same bytes as sending each byte as
// soon as it is complete. Callers make room with reserve() before writing.
class BitWriter {
 public:
  explicit BitWriter(std::size_t expected) { out_.reserve(expected + kSlack); }

  // Room for `bytes` more output bytes. Only that much is made ready, as
  // fresh memory costs a page fault when first touched.
  void reserve(std::size_t bytes) {
    const std::size_t need = size_ + bytes + kSlack;
    if (need > out_.size()) out_.resize(need);
  }

  // count is at most 32.
  void putBits(std::uint64_t value, int count) {
    buffer_ |= value << bitCount_;
    bitCount_ += count;
    if (bitCount_ >= 32) {
      std::uint64_t word = buffer_;
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      std::memcpy(out_.data() + size_, &word, 8);
      const int whole = bitCount_ & ~7;
      size_ += static_cast<std::size_t>(whole / 8);
      buffer_ >>= whole;
      bitCount_ -= whole;
    }
  }

  // Pads with zero bits to the next byte boundary and empties the buffer.
  void flushBits() {
    while (bitCount_ > 0) {
      out_[size_++] = static_cast<std::uint8_t>(buffer_);
      buffer_ >>= 8;
      bitCount_ = std::max(bitCount_ - 8, 0);
    }
    buffer_ = 0;
  }

  // Appends whole bytes; the buffer must be empty.
  void putBytes(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return;
    std::memcpy(out_.data() + size_, bytes, count);
    size_ += count;
  }

  Bytes take() {
    out_.resize(size_);
    return std::move(out_);
  }

 private:
  // putBits stores a whole word at the write point, up to 7 bytes past it.
  static constexpr std::size_t kSlack = 16;
  Bytes out_;
  std::size_t size_ = 0;
  std::uint64_t buffer_ = 0;
  int bitCount_ = 0;
};

void writeStoredBlocks(BitWriter& bits, const std::uint8_t* data, std::int64_t count, bool final) {
  // Per chunk: up to 5 bytes of pending bits and the block header, LEN, NLEN.
  bits.reserve(static_cast<std::size_t>(count + 9 * (count / kMaxBlockBytes + 1)));
  std::int64_t remaining = count;
  do {
    const std::int64_t chunk = std::min(remaining, kMaxBlockBytes);
    remaining -= chunk;
    bits.putBits(final && remaining == 0 ? 1 : 0, 1);
    bits.putBits(0, 2);
    bits.flushBits();
    const auto len = static_cast<std::uint16_t>(chunk);
    const auto nlen = static_cast<std::uint16_t>(~len);
    const std::uint8_t header[4] = {
        static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8),
        static_cast<std::uint8_t>(nlen), static_cast<std::uint8_t>(nlen >> 8)};
    bits.putBytes(header, 4);
    bits.putBytes(data, static_cast<std::size_t>(chunk));
    data += chunk;
  } while (remaining > 0);
}

struct Match {
  int length = 0;
  int distance = 0;
};

// Equal bytes of a and b from the start, at most limit.
inline int matchLength(const std::uint8_t* a, const std::uint8_t* b, int limit) {
  int i = 0;
  while (i + 8 <= limit) {
    const std::uint64_t diff = loadU64le(a + i) ^ loadU64le(b + i);
    if (diff != 0) return i + std::countr_zero(diff) / 8;
    i += 8;
  }
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

// A block's dynamic Huffman codes and the code-length code that sends
// them; unused codes at the ends of both lists are not sent.
struct DynamicCodes {
  std::vector<std::int64_t> litLens;
  std::vector<std::int64_t> distLens;
  int numLit = 0;
  int numDist = 0;
  std::vector<CodeLengthSymbol> clSyms;
  std::vector<std::int64_t> clLens;
  int numCL = 0;
};

class DeflateState {
 public:
  DeflateState(std::span<const std::uint8_t> data, const LevelParams& params, BitWriter& bits)
      : head_(kWindow, kNoHead),
        prevGap_(kWindow, kNoPrev),
        maxChain_(params.maxChain),
        niceLength_(params.niceLength),
        lazy_(params.lazy),
        data_(data.data()),
        size_(static_cast<std::int64_t>(data.size())),
        bits_(bits) {
    tokens_.resize(static_cast<std::size_t>(kMaxBlockBytes));
  }

  void run(const ProgressFn& progress) {
    std::int64_t nextReport = progress ? kReportStep : std::numeric_limits<std::int64_t>::max();
    bool deferred = false;
    Match held;
    std::int64_t p = 0;
    while (p < size_) {
      if (p >= nextReport) {
        progress(p, size_);
        nextReport = p + kReportStep;
      }
      // A match that does not beat the deferred one is dropped unseen, so
      // the search only looks for longer ones.
      const Match m = p + 2 < size_ ? findMatch(p, deferred ? held.length : 0) : Match{};
      if (deferred) {
        if (held.length >= m.length) {
          emitMatch(held);
          insertRange(p + 1, p - 1 + held.length);
          p = p - 1 + held.length;
          deferred = false;
        } else {
          emitLiteral(data_[p - 1]);
          held = m;
          ++p;
        }
      } else if (m.length == 0) {
        emitLiteral(data_[p]);
        ++p;
      } else if (lazy_ && m.length < niceLength_) {
        held = m;
        deferred = true;
        ++p;
      } else {
        emitMatch(m);
        insertRange(p + 1, p + m.length);
        p += m.length;
      }
    }
    flushBlock(true);
    bits_.flushBits();
    if (progress) progress(size_, size_);
  }

 private:
  static std::uint32_t hashAt(const std::uint8_t* s) {
    const std::uint32_t v = (std::uint32_t{s[0]} << 16) | (std::uint32_t{s[1]} << 8) | s[2];
    return (v * 0x9E3779B1u) >> 17;
  }

  // hashAt where 4 bytes lie ahead: one load.
  static std::uint32_t hashAt4(const std::uint8_t* s) {
    return ((loadU32be(s) >> 8) * 0x9E3779B1u) >> 17;
  }

  std::uint32_t hashAtPos(std::int64_t p) const {
    return p + 3 < size_ ? hashAt4(data_ + p) : hashAt(data_ + p);
  }

  // A negative entry in head_ (none, or a position from 2^31 on stored in
  // 32 bits) lies more than kWindow back from any position, as kNoHead does.
  void insert(std::int64_t p, std::uint32_t h) {
    const std::int64_t gap = p - head_[h];
    prevGap_[static_cast<std::size_t>(p & (kWindow - 1))] =
        static_cast<std::uint16_t>(gap > kWindow ? kNoPrev : gap);
    head_[h] = static_cast<std::int32_t>(p);
  }

  // Inserts the positions [from, to) that have three bytes ahead; the search
  // goes on at `to`, whose chain head is fetched meanwhile.
  void insertRange(std::int64_t from, std::int64_t to) {
    if (to + 3 < size_) __builtin_prefetch(&head_[hashAt4(data_ + to)]);
    to = std::min(to, size_ - 2);
    const std::int64_t fast = std::min(to, size_ - 3);
    std::int64_t q = from;
    for (; q < fast; ++q) insert(q, hashAt4(data_ + q));
    for (; q < to; ++q) insert(q, hashAt(data_ + q));
  }

  // A candidate can only beat the best match when it agrees with the
  // searched bytes on every offset up to the best length, so first its 4
  // bytes ending there (3 bytes from 0 while the best length is 2) are
  // compared under mask: base + candidate points at them. The words are
  // loaded little-endian, so byte k of them is bits 8k to 8k+7.
  struct Filter {
    const std::uint8_t* base;
    std::uint32_t tail;
    std::uint32_t mask;
  };

  // One walk along a hash chain for the longest match at p: the best so far.
  struct Walk {
    const std::uint8_t* s;
    std::int64_t p;
    int limit;
    int best;
    std::int64_t bestDistance;
    Filter filter;
  };

  // Where a walk stands on its chain; kept apart from Walk so that it stays
  // in registers.
  struct Cursor {
    std::int64_t candidate;
    std::int64_t lowest;  // the oldest position in the window, at least 0
    int chain;
  };

  void setFilter(Walk& w) const {
    if (w.best >= 3) {
      // best < limit, so the 4 bytes lie within the input
      w.filter = {data_ + (w.best - 3), loadU32le(w.s + (w.best - 3)), 0xFFFFFFFFu};
    } else {
      w.filter = {data_,
                  std::uint32_t{w.s[0]} | std::uint32_t{w.s[1]} << 8 | std::uint32_t{w.s[2]} << 16,
                  0x00FFFFFFu};
    }
  }

  // A walk from `first` that reports only matches longer than `shorter`: its
  // result is that of a search from length 0 when that one is longer, and
  // none otherwise. A full search stops at the first match of niceLength,
  // which may be no longer than `shorter`; starting just below niceLength
  // keeps that stop. Matches of 2 bytes or less are never reported and never
  // end a walk, so the walk starts at 2.
  Cursor startWalk(Walk& w, std::int64_t p, int shorter, std::int64_t first) const {
    w = {};
    w.s = data_ + p;
    w.p = p;
    w.limit = static_cast<int>(std::min<std::int64_t>(kDeflateMaxMatch, size_ - p));
    w.best = std::max(kDeflateMinMatch - 1, std::min(shorter, niceLength_ - 1));
    Cursor c{-1, std::max<std::int64_t>(0, p - kWindow), maxChain_};
    if (shorter < w.limit) {
      c.candidate = first;
      setFilter(w);
    }
    return c;
  }

  // Measures a candidate that passed the filter; false when it ends the walk.
  [[gnu::always_inline]] bool measure(Walk& w, std::int64_t candidate) const {
    const int len = matchLength(w.s, data_ + candidate, w.limit);
    if (len > w.best) {
      w.best = len;
      w.bestDistance = w.p - candidate;
      if (len >= niceLength_ || len >= w.limit) return false;
      setFilter(w);
    }
    return true;
  }

  // Looks at the walk's next candidate; false once the walk is over. Once
  // the best length is 3 or more the mask is all ones and may be left out.
  template <bool kMasked>
  [[gnu::always_inline]] bool step(Cursor& c, Filter& f, Walk& w,
                                   const std::uint16_t* links) const {
    if (c.chain <= 0 || c.candidate < c.lowest) return false;
    const std::uint32_t word = loadU32le(f.base + c.candidate);
    if (kMasked ? ((word ^ f.tail) & f.mask) == 0 : word == f.tail) {
      if (!measure(w, c.candidate)) return false;
      f = w.filter;
    }
    c.candidate -= links[c.candidate & (kWindow - 1)];
    --c.chain;
    return true;
  }

  // Walks on until the walk is over or its best length is 3 or more.
  bool stepWhileMasked(Cursor& c, Filter& f, Walk& w, const std::uint16_t* links) const {
    bool go = true;
    while (go && w.best < 3) go = step<true>(c, f, w, links);
    return go;
  }

  static Match result(const Walk& w, int shorter) {
    if (w.best <= shorter || w.best < kDeflateMinMatch ||
        (w.best == kDeflateMinMatch && w.bestDistance > 4096)) {
      return {};
    }
    return {w.best, static_cast<int>(w.bestDistance)};
  }

  // Longest match at p (which has three bytes ahead) along its hash chain,
  // the nearest of equal length, and longer than `shorter`; p joins the chain.
  //
  // Joining p first does not change the walk: p's slot in prevGap_ is also
  // that of a candidate exactly kWindow back, and any link from there leads
  // out of the window, before and after.
  //
  // The chain walk is bound by memory latency. With lazy matching a fresh
  // search at p is nearly always followed by one at p + 1 (unless a match is
  // taken at p at once), so the two walks run side by side and the one for
  // p + 1 is kept for the next call. It is found before p + 1 joins the
  // chain, as the next call would find it, and p is in the chain already.
  Match findMatch(std::int64_t p, int shorter) {
    const std::uint32_t h = hashAtPos(p);
    if (p == aheadPos_) {
      insert(p, h);
      aheadPos_ = -1;
      return ahead_.length > shorter ? ahead_ : Match{};
    }
    const std::uint16_t* links = prevGap_.data();
    Walk a;
    Cursor ca = startWalk(a, p, shorter, head_[h]);
    Filter fa = a.filter;
    insert(p, h);
    if (!lazy_ || shorter > 0 || p + 3 >= size_) {
      if (p + 4 < size_) __builtin_prefetch(&head_[hashAt4(data_ + p + 1)]);
      if (stepWhileMasked(ca, fa, a, links)) {
        while (step<false>(ca, fa, a, links)) {}
      }
      return result(a, shorter);
    }
    Walk b;
    Cursor cb = startWalk(b, p + 1, 0, head_[hashAtPos(p + 1)]);
    Filter fb = b.filter;
    bool goA = stepWhileMasked(ca, fa, a, links);
    bool goB = stepWhileMasked(cb, fb, b, links);
    while (goA && goB) {
      goA = step<false>(ca, fa, a, links);
      goB = step<false>(cb, fb, b, links);
    }
    while (goA && step<false>(ca, fa, a, links)) {}
    while (goB && step<false>(cb, fb, b, links)) {}
    ahead_ = result(b, 0);
    aheadPos_ = p + 1;
    return result(a, shorter);
  }

  void emitLiteral(std::uint8_t byte) {
    if (pos_ - blockStart_ + 1 > kMaxBlockBytes) flushBlock(false);
    tokens_[tokenCount_++] = byte;
    ++litFreq_[byte];
    ++pos_;
  }

  void emitMatch(const Match& m) {
    if (pos_ - blockStart_ + m.length > kMaxBlockBytes) flushBlock(false);
    tokens_[tokenCount_++] =
        (kMatchFlag | (static_cast<std::uint32_t>(m.length - kDeflateMinMatch) << 16) |
         static_cast<std::uint32_t>(m.distance - 1));
    const int lc = kLengthCode[static_cast<std::size_t>(m.length)];
    const int dc = distanceCode(m.distance);
    ++litFreq_[static_cast<std::size_t>(257 + lc)];
    ++distFreq_[static_cast<std::size_t>(dc)];
    extraBits_ +=
        kLengthExtra[static_cast<std::size_t>(lc)] + kDistanceExtra[static_cast<std::size_t>(dc)];
    pos_ += m.length;
  }

  // Ends the current block: writes it as a stored, fixed or dynamic block,
  // whichever is shortest, and starts the next one.
  void flushBlock(bool final);
  DynamicCodes dynamicCodes() const;
  std::int64_t dynamicCost(const DynamicCodes& codes) const;
  std::int64_t fixedCost() const;
  void writeDynamicBlock(const DynamicCodes& codes, bool final);
  void writeFixedBlock(bool final);
  void writeSymbols(std::span<const std::uint16_t> litCodes, std::span<const std::int64_t> litLens,
                    std::span<const std::uint16_t> distCodes,
                    std::span<const std::int64_t> distLens);

  std::vector<std::int32_t> head_;
  // The chain link of each position as its distance back, which halves the
  // table that the search walks. A link further than the window back, or to
  // none, is kNoPrev: the walk stops at either, so both read the same.
  // Positions from 2^31 on appear in head_ as negative or wrapped values and
  // stop the walk before their link is read.
  std::vector<std::uint16_t> prevGap_;
  int maxChain_;
  int niceLength_;
  bool lazy_;
  Match ahead_;                 // the search result for aheadPos_,
  std::int64_t aheadPos_ = -1;  // found before that position joined the chain
  // The current block's tokens: one per input byte at most, so a block never
  // holds more than kMaxBlockBytes.
  std::vector<DeflateToken> tokens_;
  std::size_t tokenCount_ = 0;
  std::array<std::int64_t, kDeflateLitLenSymbols> litFreq_{};
  std::array<std::int64_t, kDeflateDistanceCodes> distFreq_{};
  std::int64_t extraBits_ = 0;
  std::int64_t blockStart_ = 0;
  std::int64_t pos_ = 0;
  const std::uint8_t* data_;
  std::int64_t size_;
  BitWriter& bits_;
};

// What the block choice counts for n bytes sent as stored blocks of up to
// kMaxBlockBytes each.
std::int64_t storedCost(std::int64_t n) {
  return 8 * n + 40 * std::max<std::int64_t>(1, (n + kMaxBlockBytes - 1) / kMaxBlockBytes) + 7;
}

int codeLengthExtraBits(int symbol) {
  return symbol >= kRepeatPrevious ? codeLengthRepeat(symbol).extraBits : 0;
}

void DeflateState::flushBlock(bool final) {
  ++litFreq_[256];  // the end-of-block symbol
  const DynamicCodes codes = dynamicCodes();
  const std::int64_t dynamic = dynamicCost(codes);
  const std::int64_t fixed = fixedCost();
  const std::int64_t n = pos_ - blockStart_;
  const std::int64_t coded = std::min(dynamic, fixed);
  if (coded >= storedCost(n)) {
    writeStoredBlocks(bits_, data_ + blockStart_, n, final);
  } else {
    // The costs count every bit written; the margin holds the pending bits.
    bits_.reserve(static_cast<std::size_t>(coded / 8 + 64));
    if (dynamic < fixed) {
      writeDynamicBlock(codes, final);
    } else {
      writeFixedBlock(final);
    }
  }
  tokenCount_ = 0;
  litFreq_.fill(0);
  distFreq_.fill(0);
  extraBits_ = 0;
  blockStart_ = pos_;
}

DynamicCodes DeflateState::dynamicCodes() const {
  DynamicCodes c;
  c.litLens = buildCodeLengths(litFreq_, kDeflateMaxCodeBits);
  c.distLens = buildCodeLengths(distFreq_, kDeflateMaxCodeBits);
  c.numLit = kDeflateLitLenSymbols;
  while (c.numLit > 257 && c.litLens[static_cast<std::size_t>(c.numLit) - 1] == 0) --c.numLit;
  c.numDist = kDeflateDistanceCodes;
  while (c.numDist > 1 && c.distLens[static_cast<std::size_t>(c.numDist) - 1] == 0) --c.numDist;

  std::vector<std::int64_t> sent(c.litLens.begin(), c.litLens.begin() + c.numLit);
  sent.insert(sent.end(), c.distLens.begin(), c.distLens.begin() + c.numDist);
  c.clSyms = encodeCodeLengths(sent);
  std::array<std::int64_t, kCodeLengthOrder.size()> clFreq{};
  for (const CodeLengthSymbol& s : c.clSyms) ++clFreq[static_cast<std::size_t>(s.symbol)];
  c.clLens = buildCodeLengths(clFreq, kDeflateMaxCodeLengthBits);
  c.numCL = static_cast<int>(kCodeLengthOrder.size());
  while (c.numCL > 4 && c.clLens[kCodeLengthOrder[static_cast<std::size_t>(c.numCL) - 1]] == 0) {
    --c.numCL;
  }
  return c;
}

std::int64_t DeflateState::dynamicCost(const DynamicCodes& c) const {
  std::int64_t cost = 17 + 3 * std::int64_t{c.numCL} + extraBits_;
  for (const CodeLengthSymbol& s : c.clSyms) {
    cost += c.clLens[static_cast<std::size_t>(s.symbol)] + codeLengthExtraBits(s.symbol);
  }
  for (std::size_t s = 0; s < litFreq_.size(); ++s) cost += litFreq_[s] * c.litLens[s];
  for (std::size_t d = 0; d < distFreq_.size(); ++d) cost += distFreq_[d] * c.distLens[d];
  return cost;
}

std::int64_t DeflateState::fixedCost() const {
  std::int64_t cost = 3 + extraBits_;
  for (std::size_t s = 0; s < litFreq_.size(); ++s) {
    cost += litFreq_[s] * fixedLitLenLength(static_cast<int>(s));
  }
  for (const std::int64_t f : distFreq_) cost += f * kFixedDistanceLength;
  return cost;
}

void DeflateState::writeDynamicBlock(const DynamicCodes& c, bool final) {
  bits_.putBits(final ? 1 : 0, 1);
  bits_.putBits(2, 2);
  bits_.putBits(static_cast<std::uint64_t>(c.numLit - 257), 5);
  bits_.putBits(static_cast<std::uint64_t>(c.numDist - 1), 5);
  bits_.putBits(static_cast<std::uint64_t>(c.numCL - 4), 4);
  for (int i = 0; i < c.numCL; ++i) {
    bits_.putBits(
        static_cast<std::uint64_t>(c.clLens[kCodeLengthOrder[static_cast<std::size_t>(i)]]), 3);
  }
  const std::vector<std::uint16_t> clCodes = canonicalCodes(c.clLens);
  for (const CodeLengthSymbol& s : c.clSyms) {
    const auto sym = static_cast<std::size_t>(s.symbol);
    bits_.putBits(clCodes[sym], static_cast<int>(c.clLens[sym]));
    const int extra = codeLengthExtraBits(s.symbol);
    if (extra > 0) bits_.putBits(static_cast<std::uint64_t>(s.extra), extra);
  }
  writeSymbols(canonicalCodes(c.litLens), c.litLens, canonicalCodes(c.distLens), c.distLens);
}

void DeflateState::writeFixedBlock(bool final) {
  static const std::vector<std::int64_t> kFixedLitLens = [] {
    std::vector<std::int64_t> lens(kFixedLitLenSymbols);
    for (int s = 0; s < kFixedLitLenSymbols; ++s) {
      lens[static_cast<std::size_t>(s)] = fixedLitLenLength(s);
    }
    return lens;
  }();
  static const std::vector<std::int64_t> kFixedDistLens(kDeflateDistanceCodes,
                                                        kFixedDistanceLength);
  static const std::vector<std::uint16_t> kFixedLitCodes = canonicalCodes(kFixedLitLens);
  static const std::vector<std::uint16_t> kFixedDistCodes = canonicalCodes(kFixedDistLens);
  bits_.putBits(final ? 1 : 0, 1);
  bits_.putBits(1, 2);
  writeSymbols(kFixedLitCodes, kFixedLitLens, kFixedDistCodes, kFixedDistLens);
}

void DeflateState::writeSymbols(std::span<const std::uint16_t> litCodes,
                                std::span<const std::int64_t> litLens,
                                std::span<const std::uint16_t> distCodes,
                                std::span<const std::int64_t> distLens) {
  // Each match length and distance code with its code and extra bits joined
  // into one value (at most 20 and 28 bits), so a match takes two writes.
  struct Code {
    std::uint32_t bits;
    std::uint32_t count;
  };
  std::array<Code, 256> lit;
  for (std::size_t b = 0; b < 256; ++b)
    lit[b] = {litCodes[b], static_cast<std::uint32_t>(litLens[b])};
  std::array<Code, kDeflateMaxMatch + 1> len{};
  for (int length = kDeflateMinMatch; length <= kDeflateMaxMatch; ++length) {
    const auto lc = static_cast<std::size_t>(kLengthCode[static_cast<std::size_t>(length)]);
    const auto codeLen = static_cast<std::uint32_t>(litLens[257 + lc]);
    len[static_cast<std::size_t>(length)] = {
        litCodes[257 + lc] | static_cast<std::uint32_t>(length - kLengthBase[lc]) << codeLen,
        codeLen + static_cast<std::uint32_t>(kLengthExtra[lc])};
  }
  std::array<Code, kDeflateDistanceCodes> dist;
  for (std::size_t dc = 0; dc < kDeflateDistanceCodes; ++dc)
    dist[dc] = {distCodes[dc], static_cast<std::uint32_t>(distLens[dc])};

  for (const DeflateToken t : std::span(tokens_).first(tokenCount_)) {
    if ((t & kMatchFlag) == 0) {
      bits_.putBits(lit[t].bits, static_cast<int>(lit[t].count));
      continue;
    }
    const Code& l = len[((t >> 16) & 0xFF) + kDeflateMinMatch];
    bits_.putBits(l.bits, static_cast<int>(l.count));
    const int distance = static_cast<int>(t & 0xFFFF) + 1;
    const auto dc = static_cast<std::size_t>(distanceCode(distance));
    const Code& d = dist[dc];
    bits_.putBits(d.bits | static_cast<std::uint64_t>(distance - kDistanceBase[dc]) << d.count,
                  static_cast<int>(d.count) + kDistanceExtra[dc]);
  }
  bits_.putBits(litCodes[256], static_cast<int>(litLens[256]));
}

// The raw stream, or with zlib set the zlib stream around it.
Bytes compress(std::span<const std::uint8_t> data, int level, const ProgressFn& progress,
               bool zlib) {
  level = std::clamp(level, 0, 9);
  BitWriter bits(data.size() / 2 + 64);
  if (zlib) {
    // RFC 1950 section 2.2: CMF 0x78 (deflate, 32 KiB window), FLG with the
    // level class and a check value that makes CMF * 256 + FLG a multiple
    // of 31.
    const std::uint8_t flg = level <= 1 ? 0x01 : level <= 5 ? 0x5E : level == 6 ? 0x9C : 0xDA;
    const std::uint8_t header[2] = {0x78, flg};
    bits.reserve(2);
    bits.putBytes(header, 2);
  }
  if (level == 0) {
    writeStoredBlocks(bits, data.data(), static_cast<std::int64_t>(data.size()), true);
    bits.flushBits();
  } else {
    DeflateState state(data, kDeflateLevels[static_cast<std::size_t>(level)], bits);
    state.run(progress);
  }
  if (zlib) {
    const std::uint32_t check = adler32(data);
    const std::uint8_t trailer[4] = {
        static_cast<std::uint8_t>(check >> 24), static_cast<std::uint8_t>(check >> 16),
        static_cast<std::uint8_t>(check >> 8), static_cast<std::uint8_t>(check)};
    bits.reserve(4);
    bits.putBytes(trailer, 4);
  }
  return bits.take();
}

}  // namespace

Bytes deflateRaw(std::span<const std::uint8_t> data, int level, const ProgressFn& progress) {
  return compress(data, level, progress, false);
}

Bytes zlibCompress(std::span<const std::uint8_t> data, int level) {
  return compress(data, level, {}, true);
}

}  // namespace torlen
