/*
 * Decodes lossless WebP streams into pixels. decodeVp8l reads the header and builds an RGBA image,
 * while decodeVp8lPixels takes a stream without a header and returns ARGB words. Both drive
 * Vp8lDecoder::decodeMain, which reads the transforms, decodes the entropy-coded pixels and passes
 * rows to a sink with the transforms undone. Transform data and the meta image are small images in
 * the same stream, decoded by the same routines. All of these share one bit reader, so the order
 * of the reads is the order of the format.
 */
#include "imaging/webp/vp8l.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/byte_reader.h"

#include "imaging/webp/vp8l_bit_reader.h"
#include "imaging/webp/vp8l_prefix.h"
#include "imaging/webp/vp8l_transform.h"
#include "imaging/webp/webp_fail.h"

namespace torlen {
namespace {

using Pixel = std::uint32_t;

// The green alphabet has three parts: symbols 0 to 255 are literals, 256 to 279 are length
// prefixes, and those from 280 on index the colour cache.
constexpr int kLiteralCount = 256;
constexpr int kLengthPrefixCount = 24;
constexpr int kDistanceAlphabet = 40;
// Allows at most 2048 cache entries, so the green alphabet has at most 256 + 24 + 2048 = 2328
// symbols.
constexpr int kMaxCacheBits = 11;
// Above this many groups, only the groups the meta image names are kept.
constexpr int kMaxGroupsKeptWhole = 1000;
// Progress is reported only after at least this many further rows.
constexpr int kProgressRows = 64;
// Rows whose transforms are undone together; this also sets the height of the buffer for widened
// rows.
constexpr int kBatchRows = 16;

// Distance codes 1 to 120 as (x, y) offsets to the pixel they name, x to the
// left and y rows up (lossless WebP bitstream, "Distance Mapping").
// clang-format off
constexpr std::array<std::array<std::int8_t, 2>, 120> kDistanceMap = {{
    {0, 1},  {1, 0},  {1, 1},  {-1, 1}, {0, 2},  {2, 0},  {1, 2},  {-1, 2},
    {2, 1},  {-2, 1}, {2, 2},  {-2, 2}, {0, 3},  {3, 0},  {1, 3},  {-1, 3},
    {3, 1},  {-3, 1}, {2, 3},  {-2, 3}, {3, 2},  {-3, 2}, {0, 4},  {4, 0},
    {1, 4},  {-1, 4}, {4, 1},  {-4, 1}, {3, 3},  {-3, 3}, {2, 4},  {-2, 4},
    {4, 2},  {-4, 2}, {0, 5},  {3, 4},  {-3, 4}, {4, 3},  {-4, 3}, {5, 0},
    {1, 5},  {-1, 5}, {5, 1},  {-5, 1}, {2, 5},  {-2, 5}, {5, 2},  {-5, 2},
    {4, 4},  {-4, 4}, {3, 5},  {-3, 5}, {5, 3},  {-5, 3}, {0, 6},  {6, 0},
    {1, 6},  {-1, 6}, {6, 1},  {-6, 1}, {2, 6},  {-2, 6}, {6, 2},  {-6, 2},
    {4, 5},  {-4, 5}, {5, 4},  {-5, 4}, {3, 6},  {-3, 6}, {6, 3},  {-6, 3},
    {0, 7},  {7, 0},  {1, 7},  {-1, 7}, {5, 5},  {-5, 5}, {7, 1},  {-7, 1},
    {4, 6},  {-4, 6}, {6, 4},  {-6, 4}, {2, 7},  {-2, 7}, {7, 2},  {-7, 2},
    {3, 7},  {-3, 7}, {7, 3},  {-7, 3}, {5, 6},  {-5, 6}, {6, 5},  {-6, 5},
    {8, 0},  {4, 7},  {-4, 7}, {7, 4},  {-7, 4}, {8, 1},  {8, 2},  {6, 6},
    {-6, 6}, {8, 3},  {5, 7},  {-5, 7}, {7, 5},  {-7, 5}, {8, 4},  {6, 7},
    {-6, 7}, {7, 6},  {-7, 6}, {8, 5},  {7, 7},  {-7, 7}, {8, 6},  {8, 7},
}};
// clang-format on

struct PrefixCodeGroup {
  // Root offsets of the green-length-cache, red, blue, alpha and distance
  // codes in the stream's table array.
  std::array<std::uint32_t, 5> codes{};
  // Red, blue and alpha are single-symbol codes: a literal needs only its
  // green symbol, or-ed with literalBits (alpha << 24 | red << 16 | blue).
  bool literalShortcut = false;
  // Valid only with literalShortcut set.
  Pixel literalBits = 0;
};

// The prefix codes of one image stream. Groups hold offsets and not pointers, because `tables`
// grows while codes are read and may move.
struct PrefixCodes {
  std::vector<std::uint32_t> tables;
  std::vector<PrefixCodeGroup> groups;
  // Group index per tile of 2^metaBits pixels; empty with one group.
  std::vector<std::uint32_t> meta;
  // With a meta image this is 2 to 9, that is tiles of 4 to 512 pixels a side.
  int metaBits = 0;
  int metaWidth = 0;
};

// The header of a "VP8L" payload: the signature byte 0x2F, then in 32 bits
// from the lowest: width less one (14 bits), height less one (14),
// alpha_is_used (1) and the version (3).
constexpr std::uint8_t kVp8lSignature = 0x2F;

// Holds the fields as read; decodeVp8l checks the signature and version.
struct Vp8lHeader {
  std::uint8_t signature = 0;
  int width = 0;
  int height = 0;
  bool alphaIsUsed = false;
  int version = 0;
};

// Takes five bytes. The stored sizes are one less than the real ones, so width and height lie
// between 1 and 16384 and cannot be zero.
Vp8lHeader readVp8lHeader(ByteReader& in) {
  Vp8lHeader header;
  header.signature = in.u8();
  const std::uint32_t bits = in.u32le();
  header.width = static_cast<int>(bits & 0x3FFF) + 1;
  header.height = static_cast<int>((bits >> 14) & 0x3FFF) + 1;
  header.alphaIsUsed = ((bits >> 28) & 1) != 0;
  header.version = static_cast<int>(bits >> 29);
  return header;
}

// Number of tiles of 2^bits pixels needed to cover size, rounded up: 17 pixels with bits 4 need 2
// tiles.
int subSampled(int size, int bits) { return (size + (1 << bits) - 1) >> bits; }

// Multiplies in 64 bits, so that large sizes can be compared with a limit without overflow.
std::int64_t pixelCount(int w, int h) { return std::int64_t{w} * std::int64_t{h}; }

// Length or distance from its prefix symbol and extra bits.
int readPrefixedValue(int prefix, Vp8lBitReader& reader) {
  // Prefixes 0 to 3 stand for the values 1 to 4. Above that, prefix 7 has 2 extra bits and offset
  // 3 << 2 = 12, which covers 13 to 16.
  if (prefix < 4) return prefix + 1;
  const int extra = (prefix - 2) >> 1;
  const int offset = (2 + (prefix & 1)) << extra;
  return offset + static_cast<int>(reader.readBits(extra)) + 1;
}

// Codes above 120 are plain distances plus 120. Lower codes name a nearby pixel: code 4 is (-1,
// 1), which is 99 at width 100. At width 1 the same code gives 0, so the result is raised to 1.
int distanceFromCode(int code, int width) {
  constexpr int kNearCodes = static_cast<int>(kDistanceMap.size());
  if (code > kNearCodes) return code - kNearCodes;
  const auto& offset = kDistanceMap[static_cast<std::size_t>(code - 1)];
  const int distance = offset[1] * width + offset[0];
  return std::max(distance, 1);
}

// Decodes one stream and is meant for a single decodeMain call, since the transforms read stay in
// the object. It keeps a reference to the progress callback, which must outlive it.
class Vp8lDecoder {
 public:
  Vp8lDecoder(std::span<const std::uint8_t> data, const ProgressFn& progress,
              std::int64_t rangeStart, std::int64_t rangeEnd)
      : reader_(data), progress_(progress), rangeStart_(rangeStart), rangeEnd_(rangeEnd) {}

  // Decodes the main image and hands its final ARGB rows to
  // sink(y0, y1, rows) in order, a few rows at a time.
  template <typename Sink>
  void decodeMain(int width, int height, Sink&& sink) {
    // The width of the coded image. Colour indexing can pack several pixels into one, which makes
    // it smaller than the picture's width.
    int w = width;
    while (reader_.readBit()) {
      if (reader_.exhausted()) failWebp("truncated VP8L data");
      readTransform(w, height);
    }
    const std::unique_ptr<Pixel[]> raw = decodeStream(w, height, true);
    if (transforms_.empty()) {
      // Without transforms the sink gets all rows in one call, so it must not assume batches of
      // kBatchRows.
      sink(0, height, raw.get());
      return;
    }
    const int finalWidth = transforms_.front().width;
    if (pixelCount(finalWidth, height) != pixelCount(width, height)) {
      failWebp("bad VP8L transform sizes");
    }
    // The transforms are undone a batch of rows at a time while the rows
    // are in the cache, in place unless bundled pixels must be widened;
    // each predictor keeps the last row it restored.
    std::vector<Pixel> widened;
    // Room for one batch at full width, needed only if the coded rows are narrower.
    if (w != width) {
      widened.resize(static_cast<std::size_t>(kBatchRows) * static_cast<std::size_t>(width));
    }
    // Only predictor entries get storage; the other transforms keep an empty row.
    std::vector<std::vector<Pixel>> above(transforms_.size());
    for (std::size_t i = 0; i < transforms_.size(); ++i) {
      if (transforms_[i].type == Vp8lTransform::vtPredictor) {
        above[i].resize(static_cast<std::size_t>(transforms_[i].width) + 1);
      }
    }
    for (int y0 = 0; y0 < height; y0 += kBatchRows) {
      const int y1 = std::min(height, y0 + kBatchRows);
      // The raw rows are w pixels apart, not width.
      Pixel* rows = raw.get() + static_cast<std::size_t>(y0) * static_cast<std::size_t>(w);
      if (!widened.empty()) {
        std::copy(rows, rows + static_cast<std::size_t>(y1 - y0) * static_cast<std::size_t>(w),
                  widened.begin());
        rows = widened.data();
      }
      // The transforms are undone in the reverse of their stream order. Batches must run from top
      // to bottom, because the predictor continues from the last row of the batch before.
      for (std::size_t i = transforms_.size(); i-- > 0;) {
        undoVp8lTransformRows(transforms_[i], y0, y1, rows, above[i].data());
      }
      sink(y0, y1, rows);
    }
  }

 private:
  // Reads one transform with its data and appends it to transforms_. Colour indexing reduces w for
  // whatever is read after it.
  void readTransform(int& w, int h) {
    Vp8lTransform t;
    t.type = static_cast<int>(reader_.readBits(2));
    // Each of the four types may occur once, which also limits the number of transforms to four.
    if (seenTransforms_ & (1u << t.type)) failWebp("repeated VP8L transform");
    seenTransforms_ |= 1u << t.type;
    t.width = w;
    t.height = h;
    switch (t.type) {
      case Vp8lTransform::vtPredictor:
      case Vp8lTransform::vtColour:
        t.bits = static_cast<int>(reader_.readBits(3)) + 2;
        t.data = decodeSubImage(subSampled(w, t.bits), subSampled(h, t.bits));
        break;
      case Vp8lTransform::vtSubtractGreen:
        break;
      default: {
        const int colours = static_cast<int>(reader_.readBits(8)) + 1;
        // Few colours allow packing: up to 2 colours put 8 pixels in one, up to 4 put 4 and up to
        // 16 put 2.
        t.bits = colours <= 2 ? 3 : colours <= 4 ? 2 : colours <= 16 ? 1 : 0;
        std::vector<Pixel> deltas = decodeSubImage(colours, 1);
        // Sized for each index the packed bits can express and padded with zeros. Ten colours give
        // bits 1 and 1 << (8 >> 1) = 16 entries, so indices 10 to 15 read as zero.
        t.data.assign(std::size_t{1} << (8 >> t.bits), 0);
        Pixel previous = 0;
        for (int i = 0; i < colours && i < static_cast<int>(t.data.size()); ++i) {
          const Pixel d = deltas[static_cast<std::size_t>(i)];
          // The palette is stored as differences from the previous colour. Adding alternate bytes
          // under a mask keeps carries out of the neighbouring channel, so each channel wraps
          // modulo 256.
          const Pixel ag = ((previous & 0xFF00FF00u) + (d & 0xFF00FF00u)) & 0xFF00FF00u;
          const Pixel rb = ((previous & 0x00FF00FFu) + (d & 0x00FF00FFu)) & 0x00FF00FFu;
          previous = ag | rb;
          t.data[static_cast<std::size_t>(i)] = previous;
        }
        // t.width keeps the width before packing, which is the one needed when the transform is
        // undone.
        w = subSampled(w, t.bits);
        break;
      }
    }
    transforms_.push_back(std::move(t));
  }

  // Decodes a helper image. Passing false for main means that it cannot have a meta image of its
  // own, which ends the recursion.
  std::vector<Pixel> decodeSubImage(int w, int h) {
    const std::unique_ptr<Pixel[]> pixels = decodeStream(w, h, false);
    return std::vector<Pixel>(pixels.get(), pixels.get() + pixelCount(w, h));
  }

  // One image stream of w x h, as entropy-coded (transforms not undone).
  // Every pixel is written before it is read, so the buffer starts unset.
  std::unique_ptr<Pixel[]> decodeStream(int w, int h, bool main) {
    int cacheBits = 0;
    if (reader_.readBit()) {
      cacheBits = static_cast<int>(reader_.readBits(4));
      // A size of 0 is rejected, because a stream without a cache says so with the flag bit before
      // it.
      if (cacheBits == 0 || cacheBits > kMaxCacheBits) failWebp("bad VP8L colour cache size");
    }
    PrefixCodes codes = readPrefixCodes(w, h, main, cacheBits);
    const std::int64_t count = pixelCount(w, h);
    if (count > kMaxImagePixels) failWebp("VP8L image too large");
    std::unique_ptr<Pixel[]> pixels(new Pixel[static_cast<std::size_t>(count)]);
    // Two instantiations, so streams without a cache skip its handling in the pixel loop.
    if (cacheBits > 0) {
      decodePixels<true>(pixels.get(), w, h, codes, cacheBits, main);
    } else {
      decodePixels<false>(pixels.get(), w, h, codes, 0, main);
    }
    return pixels;
  }

  // Reads the optional meta image and then five codes per group. groupCount is the number of
  // groups in the stream, keptCount the number stored.
  PrefixCodes readPrefixCodes(int w, int h, bool main, int cacheBits) {
    PrefixCodes codes;
    std::size_t groupCount = 1;
    std::vector<std::int32_t> renumber;  // old group -> kept index, -1 dropped
    std::size_t keptCount = 1;
    // Only the main image has this flag bit, so main must be tested before the bit is read.
    if (main && reader_.readBit()) {
      codes.metaBits = static_cast<int>(reader_.readBits(3)) + 2;
      codes.metaWidth = subSampled(w, codes.metaBits);
      codes.meta = decodeSubImage(codes.metaWidth, subSampled(h, codes.metaBits));
      std::uint32_t largest = 0;
      for (auto& word : codes.meta) {
        // The group index sits in the red and green bytes, so it has 16 bits.
        word = (word >> 8) & 0xFFFF;
        largest = std::max(largest, word);
      }
      groupCount = std::size_t{largest} + 1;
      if (groupCount > kMaxGroupsKeptWhole ||
          static_cast<std::int64_t>(groupCount) > pixelCount(w, h)) {
        renumber.assign(groupCount, -1);
        std::int32_t kept = 0;
        for (auto& word : codes.meta) {
          // Groups are renumbered in the order of their first use: 5, 2, 5 becomes 0, 1, 0 with
          // two groups kept.
          if (renumber[word] < 0) renumber[word] = kept++;
          word = static_cast<std::uint32_t>(renumber[word]);
        }
        keptCount = static_cast<std::size_t>(kept);
      } else {
        keptCount = groupCount;
      }
    }
    // Checked before the group loop, so a truncated stream does not start reading up to 65536
    // groups.
    if (reader_.exhausted()) failWebp("truncated VP8L data");

    // In stream order: green, red, blue, alpha and distance. Ten cache bits give a green alphabet
    // of 256 + 24 + 1024 = 1304 symbols.
    const int alphabets[5] = {
        kLiteralCount + kLengthPrefixCount + (cacheBits > 0 ? 1 << cacheBits : 0), kLiteralCount,
        kLiteralCount, kLiteralCount, kDistanceAlphabet};
    codes.groups.resize(keptCount);
    // Unused groups must be read too, since the next group starts where they end.
    for (std::size_t g = 0; g < groupCount; ++g) {
      const std::size_t tablesBefore = codes.tables.size();
      PrefixCodeGroup group;
      for (int c = 0; c < 5; ++c) {
        group.codes[static_cast<std::size_t>(c)] =
            readPrefixCode(reader_, alphabets[c], codes.tables);
      }
      if (!renumber.empty() && renumber[g] < 0) {
        codes.tables.resize(tablesBefore);  // never named by the meta image
        continue;
      }
      // These pointers are taken after all five codes are read, because reading a code can move
      // the table array.
      const std::uint32_t* red = codes.tables.data() + group.codes[1];
      const std::uint32_t* blue = codes.tables.data() + group.codes[2];
      const std::uint32_t* alpha = codes.tables.data() + group.codes[3];
      // Single-symbol codes use no bits in the stream, so decodePixels can skip reading all three
      // and stay in step.
      group.literalShortcut = isSingleSymbol(red) && isSingleSymbol(blue) && isSingleSymbol(alpha);
      if (group.literalShortcut) {
        group.literalBits =
            ((alpha[0] & 0xFFu) << 24) | ((red[0] & 0xFFu) << 16) | (blue[0] & 0xFFu);
      }
      codes.groups[renumber.empty() ? g : static_cast<std::size_t>(renumber[g])] = group;
    }
    return codes;
  }

  template <bool HasCache>
  void decodePixels(Pixel* pixels, int w, int h, const PrefixCodes& codes, int cacheBits,
                    bool main) {
    // Fills the buffer in scan order from literals, copies of earlier pixels and cache entries.
    // Each step writes at least one pixel or fails, so the loop ends after at most `total` steps.
    const std::int64_t total = pixelCount(w, h);
    const std::uint32_t* tables = codes.tables.data();
    const bool hasMeta = !codes.meta.empty();
    const int tileMask = hasMeta ? (1 << codes.metaBits) - 1 : 0;
    std::vector<Pixel> cache(HasCache ? std::size_t{1} << cacheBits : 0, 0);
    // Used only when a cache exists, where it lies between 21 and 31. At 32 the shift would be
    // undefined.
    const int cacheShift = 32 - cacheBits;
    std::int64_t cached = 0;  // pixels before this one are in the cache
    const bool report = main && progress_;
    // Pixel decoding reports within the first nine tenths of the range and leaves the rest for
    // undoing the transforms.
    const std::int64_t progressEnd = rangeStart_ + (rangeEnd_ - rangeStart_) * 9 / 10;
    int reportedRow = 0;

    const PrefixCodeGroup* group = &codes.groups[0];
    auto groupAt = [&](int x, int y) {
      return &codes.groups[codes.meta[static_cast<std::size_t>(y >> codes.metaBits) *
                                          static_cast<std::size_t>(codes.metaWidth) +
                                      static_cast<std::size_t>(x >> codes.metaBits)]];
    };
    auto rowsAdvanced = [&](int y) {
      if (report && y - reportedRow >= kProgressRows) {
        reportedRow = y;
        progress_(rangeStart_ + (progressEnd - rangeStart_) * y / h, 1000);
      }
    };
    // Enters decoded pixels into the cache only when a cache symbol needs it. They must go in by
    // position, because a later pixel replaces an earlier one in the same slot.
    auto cacheUpTo = [&](std::int64_t end) {
      for (; cached < end; ++cached) {
        const Pixel p = pixels[cached];
        // The top bits of the product choose the slot; the unsigned multiplication wraps by
        // design.
        cache[(0x1E35A7BDu * p) >> cacheShift] = p;
      }
    };

    std::int64_t pos = 0;
    int x = 0;
    int y = 0;
    while (pos < total) {
      // Also true at the start of each row. Between tile edges the group stays the same, so no
      // lookup is needed.
      if (hasMeta && (x & tileMask) == 0) group = groupAt(x, y);
      reader_.fill();
      const int green = readSymbol(tables + group->codes[0], reader_);
      if (green < kLiteralCount) {
        Pixel p;
        if (group->literalShortcut) {
          p = group->literalBits | (static_cast<Pixel>(green) << 8);
        } else {
          // Prefix codes have at most 15 bits, so red and blue take at most 30 after this refill;
          // alpha gets its own.
          reader_.fill();
          const Pixel red = static_cast<Pixel>(readSymbol(tables + group->codes[1], reader_));
          const Pixel blue = static_cast<Pixel>(readSymbol(tables + group->codes[2], reader_));
          reader_.fill();
          const Pixel alpha = static_cast<Pixel>(readSymbol(tables + group->codes[3], reader_));
          p = (alpha << 24) | (red << 16) | (static_cast<Pixel>(green) << 8) | blue;
        }
        if (reader_.exhausted()) failWebp("truncated VP8L data");
        pixels[pos++] = p;
        if (++x == w) {
          x = 0;
          rowsAdvanced(++y);
        }
      } else if (green < kLiteralCount + kLengthPrefixCount) {
        const int length = readPrefixedValue(green - kLiteralCount, reader_);
        reader_.fill();
        const int distanceSymbol = readSymbol(tables + group->codes[4], reader_);
        // The distance prefix yields a code, not yet a distance; distanceFromCode maps it using
        // the width of this image.
        const int distance = distanceFromCode(readPrefixedValue(distanceSymbol, reader_), w);
        if (reader_.exhausted()) failWebp("truncated VP8L data");
        // The source must start inside the pixels already written, and the copy must end inside
        // the image. The copies below rely on both.
        if (distance > pos || length > total - pos) failWebp("bad VP8L backward reference");
        Pixel* dst = pixels + pos;
        const Pixel* src = dst - distance;
        if (distance >= length) {
          std::copy(src, src + length, dst);
        } else if (distance == 1) {
          std::fill(dst, dst + length, src[0]);
        } else {
          // Source and target overlap, so the copy must run forward one pixel at a time. Distance
          // 2 and length 5 repeat a pair as A B A B A.
          for (int i = 0; i < length; ++i) dst[i] = src[i];
        }
        pos += length;
        x += length;
        if (x >= w) {
          // A copy may cross one or more row ends.
          y += x / w;
          x %= w;
          rowsAdvanced(y);
        }
        // The loop head reloads the group only at a tile's left edge, so a copy that ends inside a
        // tile has to do it here. At the end of the image there is no tile to look up.
        if (hasMeta && (x & tileMask) != 0 && pos < total) group = groupAt(x, y);
      } else {
        const int index = green - kLiteralCount - kLengthPrefixCount;
        if constexpr (HasCache) {
          if (index >= static_cast<int>(cache.size())) failWebp("bad VP8L symbol");
          // All earlier pixels must be entered before the lookup. The pixel found here follows
          // with the next update.
          cacheUpTo(pos);
          pixels[pos++] = cache[static_cast<std::size_t>(index)];
        } else {
          (void)index;
          failWebp("bad VP8L symbol");
        }
        if (++x == w) {
          x = 0;
          rowsAdvanced(++y);
        }
      }
    }
    // Cache symbols have no check of their own, so a stream that ran out during them is caught
    // here.
    if (reader_.exhausted()) failWebp("truncated VP8L data");
  }

  Vp8lBitReader reader_;
  // A reference, not a copy; see the class.
  const ProgressFn& progress_;
  std::int64_t rangeStart_;
  std::int64_t rangeEnd_;
  // In stream order; the first entry has the full picture width.
  std::vector<Vp8lTransform> transforms_;
  // One bit per transform type already read.
  unsigned seenTransforms_ = 0;
};

}  // namespace

// For streams whose size is known from elsewhere. The result holds width * height ARGB words in
// row order. Unlike decodeVp8l, it does not report rangeEnd when done.
std::vector<std::uint32_t> decodeVp8lPixels(std::span<const std::uint8_t> data, int width,
                                            int height, const ProgressFn& progress,
                                            std::int64_t rangeStart, std::int64_t rangeEnd) {
  if (width < 1 || height < 1 || pixelCount(width, height) > kMaxImagePixels) {
    failWebp("VP8L image too large");
  }
  std::vector<Pixel> pixels(static_cast<std::size_t>(pixelCount(width, height)));
  Vp8lDecoder decoder(data, progress, rangeStart, rangeEnd);
  decoder.decodeMain(width, height, [&](int y0, int y1, const Pixel* rows) {
    // The rows are copied at once, because the next batch may reuse the buffer behind them.
    std::copy(rows, rows + static_cast<std::size_t>(y1 - y0) * static_cast<std::size_t>(width),
              pixels.begin() + static_cast<std::ptrdiff_t>(y0) * width);
  });
  return pixels;
}

// The expected size comes from the container; an expectedWidth of 0 or less turns the comparison
// off. The image must match in both dimensions.
ImagePtr decodeVp8l(std::span<const std::uint8_t> payload, const ProgressFn& progress,
                    std::int64_t rangeStart, std::int64_t rangeEnd, std::int64_t expectedWidth,
                    std::int64_t expectedHeight) {
  ByteReader in(payload, failWebp, "bad VP8L signature");
  const Vp8lHeader header = readVp8lHeader(in);
  if (header.signature != kVp8lSignature) failWebp("bad VP8L signature");
  const int width = header.width;
  const int height = header.height;
  if (header.version != 0) failWebp("bad VP8L version");
  if (expectedWidth > 0 && (width != expectedWidth || height != expectedHeight)) {
    failWebp("VP8L image size does not match the container");
  }
  // The image is made only once the stream has been read up to its pixels.
  ImagePtr image;
  Vp8lDecoder decoder(in.rest(), progress, rangeStart, rangeEnd);
  decoder.decodeMain(width, height, [&](int y0, int y1, const Pixel* rows) {
    // The first sink call comes after all pixels are decoded, so a stream that fails before then
    // costs no image buffer.
    if (!image) image = newImage(width, height, 4);
    std::uint8_t* out = image->pixels.data() + static_cast<std::size_t>(y0) * width * 4;
    const std::size_t count = static_cast<std::size_t>(y1 - y0) * static_cast<std::size_t>(width);
    for (std::size_t i = 0; i < count; ++i) {
      const Pixel p = rows[i];
      // Pixels are ARGB words with alpha in the top byte. Taking the bytes by shifts gives R, G,
      // B, A in memory on any byte order.
      out[4 * i] = static_cast<std::uint8_t>(p >> 16);
      out[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
      out[4 * i + 2] = static_cast<std::uint8_t>(p);
      out[4 * i + 3] = static_cast<std::uint8_t>(p >> 24);
    }
  });
  if (progress) progress(rangeEnd, 1000);
  return image;
}

}  // namespace torlen
