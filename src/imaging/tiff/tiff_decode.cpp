/*
 * Decodes the first image of a TIFF into RGBA. TiffDecoder first reads and checks the tags, then
 * walks the strips or tiles plane by plane, treating a strip as a tile as wide as the image. JPEG
 * chunks go through the JPEG decoder and are copied in as pixels; the others are decompressed,
 * have their predictor undone, are reduced to a byte per sample and reach the image through
 * applySample. Orientation is applied last, once the whole image is filled.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/compress/compress.h"
#include "imaging/jpeg/jpeg.h"
#include "imaging/tiff/tiff.h"
#include "imaging/tiff/tiff_steps.h"

namespace torlen {
namespace {

// Tags of TIFF 6.0 (section 8 and the extensions of sections 17 to 22).
enum TiffTag : std::uint64_t {
  ttImageWidth = 256,
  ttImageLength = 257,
  ttBitsPerSample = 258,
  ttCompression = 259,
  ttPhotometric = 262,
  ttFillOrder = 266,
  ttStripOffsets = 273,
  ttOrientation = 274,
  ttSamplesPerPixel = 277,
  ttRowsPerStrip = 278,
  ttStripByteCounts = 279,
  ttPlanarConfiguration = 284,
  ttPredictor = 317,
  ttColorMap = 320,
  ttTileWidth = 322,
  ttTileLength = 323,
  ttTileOffsets = 324,
  ttTileByteCounts = 325,
  ttInkSet = 332,
  ttExtraSamples = 338,
  ttSampleFormat = 339,
  ttJpegTables = 347,
};

enum TiffCompression : std::int64_t {
  tcNone = 1,
  tcCcittRle = 2,
  tcCcittFax4 = 4,
  tcLzw = 5,
  tcOldJpeg = 6,
  tcJpeg = 7,
  tcDeflate = 8,
  tcPackBits = 32773,
  tcOldDeflate = 32946,
};

enum TiffPhotometric : std::int64_t {
  tpWhiteIsZero = 0,
  tpBlackIsZero = 1,
  tpRgb = 2,
  tpPalette = 3,
  tpSeparated = 5,  // CMYK
  tpYCbCr = 6,
};

constexpr std::int64_t kMaxTiffSide = std::int64_t{1} << 20;
// At four bytes a pixel this allows an RGBA image of up to 512 MiB.
constexpr std::int64_t kMaxTiffPixels = std::int64_t{1} << 27;
constexpr std::int64_t kMaxChunkBytes = std::int64_t{1} << 30;
constexpr std::int64_t kMaxTileSide = 65536;

// How the samples of a pixel become RGBA.
struct Conversion {
  std::int64_t photometric = tpBlackIsZero;
  int colourSamples = 1;  // samples the photometric reads
  // When present, alpha is the first sample after the colour samples.
  int alphaIndex = -1;    // sample index of alpha, -1 when none
  // True when the colours are stored already multiplied by alpha.
  bool associated = false;
  // Maps a raw sample byte to 0..255. Palette images index palette with the raw byte instead.
  std::array<std::uint8_t, 256> scale{};
  std::array<std::array<std::uint8_t, 3>, 256> palette{};
};

// Applies sample `index` of n pixels (samples at src, src + stride, ...) to
// RGBA pixels. Samples are applied in ascending index, so CMYK's black and
// associated alpha find the colour channels already set.
void applySample(const Conversion& c, int index, const std::uint8_t* src, int stride,
                 std::int64_t n, std::uint8_t* out) {
  const auto& scale = c.scale;
  if (index == c.alphaIndex) {
    for (std::int64_t x = 0; x < n; ++x, src += stride, out += 4) {
      const int a = scale[*src];
      out[3] = static_cast<std::uint8_t>(a);
      // Divides the alpha back out of the colours, rounding to nearest: colour 64 with alpha 128
      // gives (64 * 255 + 64) / 128 = 128. Alpha 255 needs no change, alpha 0 gives black instead
      // of a division by zero, and a colour above its alpha is held at 255.
      if (!c.associated || a == 255) continue;
      for (int ch = 0; ch < 3; ++ch) {
        out[ch] =
            a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (out[ch] * 255 + a / 2) / a));
      }
    }
    return;
  }
  // Extra samples that are not alpha are ignored.
  if (index >= c.colourSamples) return;
  switch (c.photometric) {
    case tpWhiteIsZero:
    case tpBlackIsZero:
      for (std::int64_t x = 0; x < n; ++x, src += stride, out += 4) {
        const std::uint8_t v = c.photometric == tpWhiteIsZero ? 255 - scale[*src] : scale[*src];
        out[0] = out[1] = out[2] = v;
      }
      break;
    case tpRgb:
      for (std::int64_t x = 0; x < n; ++x, src += stride, out += 4) out[index] = scale[*src];
      break;
    case tpPalette:
      for (std::int64_t x = 0; x < n; ++x, src += stride, out += 4) {
        std::memcpy(out, c.palette[*src].data(), 3);
      }
      break;
    case tpSeparated:
      for (std::int64_t x = 0; x < n; ++x, src += stride, out += 4) {
        // Cyan, magenta and yellow are stored as their inverse; black then scales all three. Cyan
        // 55 gives red 200, and black 155 leaves 100, so red ends as (200 * 100 + 127) / 255 = 78.
        const int inverse = 255 - scale[*src];
        if (index < 3) {
          out[index] = static_cast<std::uint8_t>(inverse);
        } else {
          for (int ch = 0; ch < 3; ++ch)
            out[ch] = static_cast<std::uint8_t>((out[ch] * inverse + 127) / 255);
        }
      }
      break;
    default:
      // YCbCr would end up here, but readPhotometric admits it only with JPEG, whose pixels do not
      // pass through applySample.
      break;
  }
}

// The frame size of the first SOF segment of a JPEG stream, or {0, 0}.
std::array<std::int64_t, 2> jpegFrameSize(std::span<const std::uint8_t> s) {
  JpegMarkerWalk walk(s);
  JpegSegment segment;
  while (walk.next(segment) == jwSegment) {
    if (isJpegFrameMarker(segment.marker)) {
      // Y and X may stand in a segment that runs past the data.
      if (segment.length < 7 || segment.payload.size() < 5) break;
      ByteReader in = jpegPayloadReader(segment, "truncated frame header");
      const JpegFrameHeader frame = readJpegFrameHeader(in);
      return {frame.width, frame.height};
    }
    // Nothing can follow a segment that runs past the data, so the search ends.
    if (!segment.complete()) break;
  }
  return {0, 0};
}

// State of one decoding run. readFields must fill the layout and the conversion before any chunk
// is decoded, since decodeChunk and decodeJpegChunk rely on its checks and do not repeat them.
struct TiffDecoder {
  TiffSource src;
  std::vector<TiffEntry> entries;
  // A reference, so the caller's function must outlive the decoder.
  const ProgressFn& progress;

  std::int64_t width = 0, height = 0, spp = 1, bits = 1, compression = 1, predictor = 1;
  // planar 1 keeps the samples of a pixel together, planar 2 stores each sample in a plane of its
  // own. chunkSpp is the number of samples per pixel inside one strip or tile.
  std::int64_t planar = 1, planes = 1, chunkSpp = 1, fillOrder = 1;
  std::int64_t tw = 0, tl = 0, tilesAcross = 0, tilesDown = 0, chunks = 0, rowBytes = 0;
  int msbIndex = 0;
  bool tiled = false;
  std::vector<std::int64_t> offsets, counts;
  Bytes jpegTables;
  Conversion conversion;

  // Working buffers kept as members so that their memory is reused from chunk to chunk.
  Bytes reversed, decoded, rowCopy, samples;

  TiffDecoder(std::span<const std::uint8_t> data, const ProgressFn& p) : progress(p) {
    src.data = data;
  }

  std::int64_t get(std::uint64_t tag, std::int64_t fallback) {
    return tagInt(src, entries, tag, fallback);
  }

  void readFields();
  void readImageSize();
  void readSampleLayout();
  void readCompression();
  void readPhotometric();
  void readChunkLayout();
  void readJpegTables();
  void makeSampleScale();
  void readColourMap();
  ImagePtr decode();
  void decodeJpegChunk(std::span<const std::uint8_t> chunk, std::int64_t x, std::int64_t y,
                       std::int64_t cw, std::int64_t cr, Image& out);
  void decodeChunk(std::span<const std::uint8_t> chunk, int plane, std::int64_t x, std::int64_t y,
                   std::int64_t cw, std::int64_t cr, Image& out);
};

// The phases run in this order, so a file with several faults is refused
// with the message of the first check it fails.
void TiffDecoder::readFields() {
  entries = readFirstIfd(src);
  readImageSize();
  readSampleLayout();
  readCompression();
  readPhotometric();
  readChunkLayout();
  if (compression == tcJpeg) readJpegTables();
  makeSampleScale();
  if (conversion.photometric == tpPalette && compression != tcJpeg) readColourMap();
}

void TiffDecoder::readImageSize() {
  width = get(ttImageWidth, 0);
  height = get(ttImageLength, 0);
  // The sides are limited before they are multiplied, so the product stays within 2^40.
  if (width < 1 || width > kMaxTiffSide || height < 1 || height > kMaxTiffSide ||
      width * height > kMaxTiffPixels) {
    tiffFail("bad image size");
  }
}

// Samples per pixel, their bits and format, and whether they lie in planes.
void TiffDecoder::readSampleLayout() {
  spp = get(ttSamplesPerPixel, 1);
  if (spp < 1 || spp > 16) tiffFail("bad SamplesPerPixel");
  const std::vector<std::int64_t> bitsValues = tagInts(src, entries, ttBitsPerSample);
  bits = bitsValues.empty() ? 1 : bitsValues[0];
  // Fewer values than samples are accepted: a single 8 stands for all of them. Values beyond spp
  // are not looked at.
  for (std::size_t i = 0; i < bitsValues.size() && static_cast<std::int64_t>(i) < spp; ++i) {
    if (bitsValues[i] != bits) tiffFail("mixed BitsPerSample");
  }
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 32) {
    tiffFail("unsupported BitsPerSample " + std::to_string(bits));
  }
  for (const std::int64_t format : tagInts(src, entries, ttSampleFormat)) {
    // 1 is unsigned integer and 4 undefined, which is read as unsigned too; signed and
    // floating-point samples are refused.
    if (format != 1 && format != 4) tiffFail("unsupported SampleFormat " + std::to_string(format));
  }
  // With a single sample both arrangements are the same, so the tag is not even read.
  planar = spp != 1 ? get(ttPlanarConfiguration, 1) : 1;
  if (planar != 1 && planar != 2) tiffFail("bad PlanarConfiguration");
}

void TiffDecoder::readCompression() {
  compression = get(ttCompression, tcNone);
  // Lets through 1 to 8 and the two large codes; the checks below then take out CCITT and
  // old-style JPEG with messages of their own.
  if (compression < tcNone ||
      (compression > tcDeflate && compression != tcPackBits && compression != tcOldDeflate)) {
    tiffFail("unsupported compression " + std::to_string(compression));
  }
  if (compression >= tcCcittRle && compression <= tcCcittFax4) {
    tiffFail("CCITT compression is not supported");
  }
  if (compression == tcOldJpeg) tiffFail("old-style JPEG compression is not supported");
  predictor = get(ttPredictor, 1);
  if (predictor != 1 && predictor != 2)
    tiffFail("unsupported Predictor " + std::to_string(predictor));
  // JPEG data is not differenced, so the tag has no effect there, though an unknown value has
  // already been refused.
  if (compression == tcJpeg) predictor = 1;
  // undoPredictor leaves rows of other widths unchanged, so they have to be refused here.
  if (predictor == 2 && bits != 8 && bits != 16 && bits != 32) {
    tiffFail("predictor with " + std::to_string(bits) + "-bit samples");
  }
}

// What the samples mean: the photometric, the samples it reads and alpha.
void TiffDecoder::readPhotometric() {
  Conversion& c = conversion;
  // Without the tag, three or more samples are taken as RGB and fewer as grey.
  c.photometric = get(ttPhotometric, spp > 2 ? tpRgb : tpBlackIsZero);
  switch (c.photometric) {
    case tpWhiteIsZero:
    case tpBlackIsZero:
      c.colourSamples = 1;
      break;
    case tpRgb:
      c.colourSamples = 3;
      break;
    case tpPalette:
      c.colourSamples = 1;
      // The palette has 256 places, enough for indices of up to 8 bits.
      if (bits > 8) tiffFail("palette with " + std::to_string(bits) + "-bit indices");
      break;
    case tpSeparated:
      c.colourSamples = 4;
      if (get(ttInkSet, 1) != 1) tiffFail("separated image that is not CMYK");
      break;
    case tpYCbCr:
      c.colourSamples = 3;
      if (compression != tcJpeg) tiffFail("YCbCr is only supported with JPEG compression");
      break;
    default:
      tiffFail("unsupported Photometric " + std::to_string(c.photometric));
  }
  if (spp < c.colourSamples) tiffFail("too few samples for the photometric");
  if (spp > c.colourSamples) {
    const std::vector<std::int64_t> extra = tagInts(src, entries, ttExtraSamples);
    // Without ExtraSamples the first extra sample is taken as unassociated alpha (2). Kind 1 is
    // associated alpha; any other kind leaves the image without alpha. RGB with four samples gets
    // alphaIndex 3.
    const std::int64_t kind = extra.empty() ? 2 : extra[0];
    if (kind == 1 || kind == 2) c.alphaIndex = c.colourSamples;
    c.associated = kind == 1;
  }
}

// Strips or tiles: their size, count, offsets and byte counts.
void TiffDecoder::readChunkLayout() {
  // Either tag is enough to mark the file as tiled; a missing tile size then fails the check
  // below.
  tiled = findTag(entries, ttTileWidth) || findTag(entries, ttTileOffsets);
  if (tiled) {
    tw = get(ttTileWidth, 0);
    tl = get(ttTileLength, 0);
    if (tw < 1 || tw > kMaxTileSide || tl < 1 || tl > kMaxTileSide) tiffFail("bad tile size");
  } else {
    tw = width;
    const std::int64_t rows = get(ttRowsPerStrip, height);
    // Some files give a huge RowsPerStrip to mean one single strip, so it is cut to the height.
    // Values below 1 are read the same way.
    tl = rows < 1 ? height : std::min(rows, height);
  }
  planes = planar == 2 ? spp : 1;
  chunkSpp = planar == 2 ? 1 : spp;
  // Rounds up so that a partly filled last column or row counts: width 1000 with tiles of 256
  // gives 1255 / 256 = 4.
  tilesAcross = (width + tw - 1) / tw;
  tilesDown = (height + tl - 1) / tl;
  chunks = tilesAcross * tilesDown * planes;
  // Rows begin on a byte boundary: 10 one-bit samples take 17 / 8 = 2 bytes.
  rowBytes = (tw * chunkSpp * bits + 7) / 8;
  offsets = tagInts(src, entries, tiled ? ttTileOffsets : ttStripOffsets);
  // decode indexes both lists by chunk number without a further test, so they must cover every
  // chunk. Surplus entries do no harm.
  if (static_cast<std::int64_t>(offsets.size()) < chunks) tiffFail("missing strip/tile offsets");
  counts = tagInts(src, entries, tiled ? ttTileByteCounts : ttStripByteCounts);
  if (static_cast<std::int64_t>(counts.size()) < chunks) tiffFail("missing strip/tile byte counts");
  if (tl * rowBytes > kMaxChunkBytes) tiffFail("strip or tile too large");
}

// The tables that JPEG strips and tiles share, without their end marker.
void TiffDecoder::readJpegTables() {
  if (planar == 2) tiffFail("JPEG with separate planes");
  const TiffEntry* t = findTag(entries, ttJpegTables);
  if (!t) return;
  // readTiffEntry has limited the count to the file size, so this product cannot overflow.
  const std::int64_t bytes = t->count * tiffTypeSize(t->type);
  if (t->position < 0 || t->position > src.size() || bytes > src.size() - t->position) {
    tiffFail("JPEGTables out of range");
  }
  const auto table =
      src.data.subspan(static_cast<std::size_t>(t->position), static_cast<std::size_t>(bytes));
  if (table.size() >= 4 && table[0] == 0xFF && table[1] == 0xD8) {
    std::size_t n = table.size();
    // The end marker has to go because the strip's own data is appended to the tables. A table
    // that does not begin with the start marker FF D8 is ignored.
    if (table[n - 2] == 0xFF && table[n - 1] == 0xD9) n -= 2;
    jpegTables.assign(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n));
  }
}

// Bit order, where the top byte of wide samples lies, and the scale of
// samples under 8 bits to 0..255.
void TiffDecoder::makeSampleScale() {
  fillOrder = get(ttFillOrder, 1);
  // The top byte comes last in little-endian samples, at index 1 of 16 bits and 3 of 32, and first
  // in big-endian ones.
  msbIndex = (bits == 16 || bits == 32) && src.littleEndian ? static_cast<int>(bits / 8 - 1) : 0;
  // With 4 bits the maximum is 15, so 7 becomes 7 * 255 / 15 = 119 and 15 becomes 255. From 8 bits
  // up the table maps each byte to itself.
  const std::int64_t maximum = bits <= 7 ? (std::int64_t{1} << bits) - 1 : 255;
  for (std::int64_t v = 0; v < 256; ++v) {
    conversion.scale[static_cast<std::size_t>(v)] =
        static_cast<std::uint8_t>(std::min(v, maximum) * 255 / maximum);
  }
}

// The palette: red, green and blue values of 16 bits (of 8 in some files).
void TiffDecoder::readColourMap() {
  const std::vector<std::int64_t> map = tagInts(src, entries, ttColorMap);
  // readPhotometric has limited bits to 8, so n is at most 256 and fits the palette.
  const std::int64_t n = std::int64_t{1} << bits;
  if (static_cast<std::int64_t>(map.size()) < 3 * n) tiffFail("missing or short ColorMap");
  // If no value reaches 256 the map is taken as 8-bit; shifting it would turn every colour black.
  const bool eightBit =
      std::all_of(map.begin(), map.begin() + 3 * n, [](std::int64_t v) { return v < 256; });
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t ch = 0; ch < 3; ++ch) {
      // The map lists all reds, then all greens, then all blues. With n = 256, green of entry 5 is
      // at 5 + 256 = 261.
      const std::int64_t v = map[static_cast<std::size_t>(i + ch * n)];
      conversion.palette[static_cast<std::size_t>(i)][static_cast<std::size_t>(ch)] =
          static_cast<std::uint8_t>(std::clamp<std::int64_t>(eightBit ? v : v >> 8, 0, 255));
    }
  }
}

void TiffDecoder::decodeJpegChunk(std::span<const std::uint8_t> chunk, std::int64_t x,
                                  std::int64_t y, std::int64_t cw, std::int64_t cr, Image& out) {
  // Also makes the reads of the first two bytes below valid.
  if (chunk.size() <= 3) tiffFail("empty JPEG strip/tile");
  Bytes joined;
  std::span<const std::uint8_t> stream = chunk;
  if (!jpegTables.empty() && chunk[0] == 0xFF && chunk[1] == 0xD8) {
    joined.reserve(jpegTables.size() + chunk.size() - 2);
    joined.assign(jpegTables.begin(), jpegTables.end());
    // Drops the chunk's own start marker, so that the tables and the chunk form one stream with a
    // single start. joined must live as long as stream, which only refers to it.
    joined.insert(joined.end(), chunk.begin() + 2, chunk.end());
    stream = joined;
  }
  // Every strip or tile is decoded on its own, so a frame much larger than
  // its strip or tile would multiply the work by the number of chunks.
  const auto [frameWidth, frameHeight] = jpegFrameSize(stream);
  // Up to twice the size is accepted. A stream without a readable frame gives {0, 0}, passes here
  // and is left to decodeJpeg.
  if (frameWidth > 2 * tw || frameHeight > 2 * tl)
    tiffFail("JPEG image far larger than its strip/tile");
  const ImagePtr image = decodeJpeg(stream);
  // Only the overlap is copied: the frame may include padding beyond the image edge or be smaller
  // than its chunk.
  const std::int64_t w = std::min(image->width, cw);
  const std::int64_t h = std::min(image->height, cr);
  for (std::int64_t r = 0; r < h; ++r) {
    std::memcpy(out.pixels.data() + ((y + r) * width + x) * 4,
                image->pixels.data() + r * image->width * 4, static_cast<std::size_t>(w * 4));
  }
}

void TiffDecoder::decodeChunk(std::span<const std::uint8_t> chunk, int plane, std::int64_t x,
                              std::int64_t y, std::int64_t cw, std::int64_t cr, Image& out) {
  // Only the rows inside the image are decoded; what the data does not
  // reach stays zero.
  const std::int64_t wanted = cr * rowBytes;
  const auto count = static_cast<std::int64_t>(chunk.size());
  std::span<const std::uint8_t> rows;
  auto decodeInto = [&](std::int64_t bound, auto&& codec) {
    // The bound is the most the input can expand to, so a tiny chunk that claims a large area does
    // not cause a large allocation. rows then covers just the bytes the codec reports as written.
    decoded.assign(static_cast<std::size_t>(std::min(wanted, bound)), 0);
    const std::int64_t n = codec(std::span<std::uint8_t>(decoded));
    rows = std::span<const std::uint8_t>(decoded).first(static_cast<std::size_t>(n));
  };
  switch (compression) {
    case tcNone:
      // Uncompressed rows are used in place, without a copy.
      rows = chunk.first(static_cast<std::size_t>(std::min(count, wanted)));
      break;
    case tcPackBits:
      // Two input bytes give at most 128 output bytes, hence 64 for each byte.
      decodeInto(64 * count + 128,
                 [&](std::span<std::uint8_t> o) { return decodePackBits(chunk, o); });
      break;
    case tcLzw: {
      // The stream opens with clear code 256 in 9 bits. Written from the least significant bit
      // that is a zero byte followed by a byte with its low bit set; written from the most
      // significant bit the first byte is 0x80.
      const bool oldStyle = count > 1 && chunk[0] == 0 && (chunk[1] & 1);
      decodeInto(lzwOutputBound(count * 8 / 9 + 1),  // codes of 9 bits or more
                 [&](std::span<std::uint8_t> o) {
                   return oldStyle ? decodeLzwLsb(chunk, o) : decodeLzwMsb(chunk, o);
                 });
      break;
    }
    default:  // deflate; a strip or tile without data is left empty, as for the other codecs
      if (count == 0) break;
      // Deflate expands by at most about 1032 to 1, which caps the size asked for. The result may
      // still be longer than wanted, so rows is cut below.
      decoded = inflate(chunk, true, {}, std::min(wanted, 1032 * count + 64), tl * rowBytes);
      rows = std::span<const std::uint8_t>(decoded).first(
          std::min(decoded.size(), static_cast<std::size_t>(wanted)));
      break;
  }

  rowCopy.resize(static_cast<std::size_t>(rowBytes));
  samples.resize(static_cast<std::size_t>(cw * chunkSpp));
  const auto have = static_cast<std::int64_t>(rows.size());
  for (std::int64_t r = 0; r < cr; ++r) {
    const std::int64_t start = r * rowBytes;
    const std::uint8_t* row = rowCopy.data();
    // A complete row without a predictor is read in place. Any other is copied, because
    // undoPredictor writes into it and a short row needs its missing end filled with zeros.
    if (start + rowBytes <= have && predictor != 2) {
      row = rows.data() + start;
    } else {
      std::fill(rowCopy.begin(), rowCopy.end(), 0);
      if (start < have) {
        std::memcpy(rowCopy.data(), rows.data() + start,
                    static_cast<std::size_t>(std::min(rowBytes, have - start)));
      }
      if (predictor == 2) {
        // Runs over the full stored width tw, not just the visible cw, and before unpackSamples,
        // which drops the lower bytes of wide samples that the sums need.
        undoPredictor(rowCopy, rowBytes, 1, tw, static_cast<int>(chunkSpp), static_cast<int>(bits),
                      src.littleEndian);
      }
    }
    // 8-bit samples are read where they are.
    const std::uint8_t* rowSamples = row;
    // Narrow samples are spread to a byte each, still unscaled; wide ones keep only their top
    // byte.
    if (bits != 8) {
      unpackSamples(row, cw, static_cast<int>(chunkSpp), static_cast<int>(bits), msbIndex,
                    samples.data(), chunkSpp);
      rowSamples = samples.data();
    }
    std::uint8_t* dst = out.pixels.data() + ((y + r) * width + x) * 4;
    for (int s = 0; s < chunkSpp; ++s) {
      // With separate planes chunkSpp is 1 and plane is the sample index; otherwise plane is 0 and
      // s is. Either way the indices arrive in the ascending order that applySample needs.
      applySample(conversion, plane + s, rowSamples + s, static_cast<int>(chunkSpp), cw, dst);
    }
  }
}

ImagePtr TiffDecoder::decode() {
  readFields();
  ImagePtr image = newImage(width, height, 4);
  // No sample will set alpha in this case, so the image is made opaque up front. JPEG chunks bring
  // their own alpha with the copied pixels.
  if (conversion.alphaIndex < 0 && compression != tcJpeg) {
    for (std::size_t i = 3; i < image->pixels.size(); i += 4) image->pixels[i] = 255;
  }
  // Planes past the last sample the conversion reads are never decoded.
  const std::int64_t usedPlanes =
      planar == 2 ? std::max<std::int64_t>(conversion.colourSamples, conversion.alphaIndex + 1) : 1;
  std::int64_t finished = 0, lastReported = -1;
  for (std::int64_t p = 0; p < planes; ++p) {
    for (std::int64_t j = 0; j < tilesDown; ++j) {
      for (std::int64_t k = 0; k < tilesAcross; ++k) {
        // Chunks are numbered plane by plane, then row by row. With 4 across and 3 down, plane 1,
        // row 0, column 2 is number 12 + 2 = 14.
        const std::int64_t index = p * tilesAcross * tilesDown + j * tilesAcross + k;
        const std::int64_t offset = offsets[static_cast<std::size_t>(index)];
        std::int64_t count = counts[static_cast<std::size_t>(index)];
        // Applies to skipped planes too, so a bad offset there still refuses the file. A byte
        // count that runs past the end of the file is only shortened.
        if (offset < 0 || offset > src.size() || count < 0) tiffFail("strip/tile out of range");
        count = std::min(count, src.size() - offset);
        if (p < usedPlanes) {
          std::span<const std::uint8_t> chunk =
              src.data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
          // The reversal concerns the stored bytes, so it must come before any decompression. It
          // works on a copy because the file data is read-only.
          if (fillOrder == 2) {
            reversed.assign(chunk.begin(), chunk.end());
            reverseBitOrder(reversed);
            chunk = reversed;
          }
          const std::int64_t x = k * tw, y = j * tl;
          // Chunks at the right and bottom edges reach past the image; cw and cr are their visible
          // parts.
          const std::int64_t cw = std::min(tw, width - x), cr = std::min(tl, height - y);
          if (compression == tcJpeg)
            decodeJpegChunk(chunk, x, y, cw, cr, *image);
          else
            decodeChunk(chunk, static_cast<int>(p), x, y, cw, cr, *image);
        }
        ++finished;
        // Chunks account for the first 900 of 1000 steps; the rest is reported after the
        // orientation step. chunks is at least 1, because width and height are.
        const std::int64_t done = finished * 900 / chunks;
        if (progress && done != lastReported) progress(done, 1000);
        lastReported = done;
      }
    }
  }
  const std::int64_t orientation = get(ttOrientation, 1);
  // Comes after all chunks, since they are placed by unturned coordinates. 1 means no turn, and
  // values outside 1 to 8 are ignored.
  if (orientation >= 2 && orientation <= 8) image = applyOrientation(*image, orientation);
  if (progress) progress(1000, 1000);
  return image;
}

}  // namespace

ImagePtr decodeTiff(std::span<const std::uint8_t> data, const ProgressFn& progress) {
  TiffDecoder decoder(data, progress);
  return decoder.decode();
}

}  // namespace torlen
