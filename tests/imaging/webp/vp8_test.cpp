/*
 * Compares decodeVp8 with libwebp pixel by pixel and checks the errors for malformed frames.
 * Payloads come from three places: files written by libwebp's encoder or cwebp, small frames that
 * makePayload writes field by field, and random frames from RandomFrameWriter. The latter two go
 * through BoolEncoder, which has its own test against readBit. Its bits carry no markers, so
 * header, modes and tokens must be written in the order and with the probabilities the decoder
 * uses, or everything after the first slip reads as noise. expectSameAsLibwebp takes a whole file,
 * so bare payloads pass through wrapPayload first.
 */
#include "imaging/webp/vp8.h"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "imaging/webp/vp8_bool_decoder.h"
#include "imaging/webp/vp8_tables.h"
#include "imaging/webp/webp.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// --- Fixtures made with libwebp's encoder --------------------------------

enum Pattern { patPhoto, patEdges, patFlat };

// RGB test pictures: a smooth gradient with noise (photo-like), hard-edged
// stripes and dots (text-like), or a flat colour with one small square.
Bytes makePicture(int width, int height, Pattern pattern, unsigned seed = 1) {
  Bytes rgb(static_cast<std::size_t>(width) * height * 3);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-24, 24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      int r, g, b;
      if (pattern == patPhoto) {
        // Red climbs from 40 towards 210 across the width and green falls from 200 towards 50 down
        // the height, each with noise of up to 24 either way.
        r = 40 + 170 * x / std::max(width, 1) + noise(rng);
        g = 200 - 150 * y / std::max(height, 1) + noise(rng);
        b = 90 + ((x * y) % 97) + noise(rng);
      } else if (pattern == patEdges) {
        // Blocks of 3 x 5 pixels alternate like a chessboard, so edges fall at changing places
        // within the 4 x 4 blocks of the codec.
        const bool stripe = ((x / 3 + y / 5) & 1) != 0;
        const bool dot = (x * 7 + y * 13) % 11 == 0;
        r = stripe ? 250 : 10;
        g = dot ? 255 : stripe ? 20 : 230;
        b = (x ^ y) & 1 ? 0 : 255;
      } else {
        // The square is 5 x 5 pixels and starts a third of the way in: at 64 x 48 it covers x 21
        // to 25 and y 16 to 20. The rest of the picture is plain grey.
        const bool square =
            x >= width / 3 && x < width / 3 + 5 && y >= height / 3 && y < height / 3 + 5;
        r = square ? 20 : 128;
        g = square ? 240 : 128;
        b = 128;
      }
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
    }
  }
  return rgb;
}

// The case table names these fields in designated initialisers, which C++ accepts only in
// declaration order, so moving a field can break the table.
struct EncoderSettings {
  float quality = 75;
  int sns = 50;
  int segments = 4;
  int filterStrength = 60;
  int sharpness = 0;
  int filterType = 1;  // 0 simple, 1 strong
  int partitionsLog2 = 0;
  int method = 4;
  bool autoFilter = false;
};

// A simple lossy .webp file of the picture.
Bytes encodeWebp(const Bytes& rgb, int width, int height, const EncoderSettings& s) {
  WebPConfig config;
  EXPECT_TRUE(WebPConfigInit(&config));
  config.quality = s.quality;
  config.sns_strength = s.sns;
  config.segments = s.segments;
  config.filter_strength = s.filterStrength;
  config.filter_sharpness = s.sharpness;
  config.filter_type = s.filterType;
  config.partitions = s.partitionsLog2;
  config.method = s.method;
  config.autofilter = s.autoFilter ? 1 : 0;
  // Catches a setting outside libwebp's range here, before it shows up as a failed encode.
  EXPECT_TRUE(WebPValidateConfig(&config));
  WebPPicture picture;
  EXPECT_TRUE(WebPPictureInit(&picture));
  picture.width = width;
  picture.height = height;
  EXPECT_TRUE(WebPPictureImportRGB(&picture, rgb.data(), width * 3));
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  // WebPEncode hands its output to this callback in pieces, and the memory writer behind
  // custom_ptr gathers them. Both have to be set before encoding.
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  EXPECT_TRUE(WebPEncode(&config, &picture));
  WebPPictureFree(&picture);
  Bytes file(writer.mem, writer.mem + writer.size);
  // The writer owns mem, so it is cleared only after the bytes have been copied into file.
  WebPMemoryWriterClear(&writer);
  return file;
}

std::uint32_t le32(const std::uint8_t* p) {
  // The top byte is cast before its shift, because as an int a value from 0x80 up would run into
  // the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The payload of the "VP8 " chunk of a simple lossy file.
Bytes vp8Payload(const Bytes& file) {
  // 12 bytes of RIFF header and 8 of chunk header come before the payload.
  EXPECT_GE(file.size(), 20u);
  EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "VP8 ");
  const std::uint32_t size = le32(&file[16]);
  EXPECT_LE(size, file.size() - 20);
  // Copies the declared size, which leaves out the padding byte behind a chunk of odd length.
  return Bytes(file.begin() + 20, file.begin() + 20 + size);
}

// A simple lossy file around a payload, for libwebp to decode.
Bytes wrapPayload(const Bytes& payload) {
  // The zeros at 4 and 16 stand for the two sizes, which are filled in once the payload is in
  // place.
  Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ', 0, 0, 0, 0};
  auto put32 = [&file](std::size_t at, std::size_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(16, payload.size());
  file.insert(file.end(), payload.begin(), payload.end());
  // RIFF pads chunks to even length. The pad byte counts in the file's size but not in the
  // chunk's: 31 payload bytes give a chunk size of 31, a file of 52 bytes and a RIFF size of 44.
  if (payload.size() & 1) file.push_back(0);
  put32(4, file.size() - 8);
  return file;
}

// RGBA from libwebp's decoder (default settings: fancy upsampling, no
// dithering, the same as `dwebp`).
Bytes libwebpRgba(const Bytes& file, int& width, int& height) {
  std::uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &width, &height);
  EXPECT_NE(rgba, nullptr);
  // EXPECT_NE records the failure but lets the function go on, so null needs its own way out.
  if (!rgba) return {};
  Bytes out(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
  WebPFree(rgba);
  return out;
}

// Checks decodeVp8 against libwebp on a file's "VP8 " payload, byte for
// byte; reports the first differing pixel.
void expectSameAsLibwebp(const Bytes& file, const std::string& label) {
  int width = 0, height = 0;
  const Bytes expected = libwebpRgba(file, width, height);
  ImagePtr image = decodeVp8(vp8Payload(file));
  // These ASSERTs have to come before the loop, which indexes both buffers with one position. They
  // leave this function only, so the calling test carries on with its next case.
  ASSERT_EQ(image->width, width) << label;
  ASSERT_EQ(image->height, height) << label;
  ASSERT_EQ(image->channels, 4) << label;
  ASSERT_EQ(image->pixels.size(), expected.size()) << label;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (image->pixels[i] != expected[i]) {
      // Four bytes make a pixel: at width 17, byte 75 is channel 3 of pixel 18, which is (1, 1).
      const std::size_t pixel = i / 4;
      FAIL() << label << ": first difference at pixel (" << pixel % width << ", " << pixel / width
             << ") channel " << i % 4 << ": " << int{image->pixels[i]} << " instead of "
             << int{expected[i]};
    }
  }
}

// Oracle: libwebp decodes the same payloads to the same RGBA bytes over the
// range of encoder settings (quantisers, segments, both loop filters and
// their strengths and sharpness, token partitions) and of picture sizes.
TEST(Vp8Decode, MatchesLibwebpAcrossEncoderSettingsAndSizes) {
  struct Case {
    int width, height;
    Pattern pattern;
    EncoderSettings settings;
  };
  // The first six cases vary the size: 33 x 65 needs 3 x 5 macroblocks, and the last column and
  // row of them hold a single line of picture. The later cases move the quantiser, segments, loop
  // filter, partitions and encoder method, mostly a few at a time.
  const Case cases[] = {
      {1, 1, patPhoto, {}},
      {2, 3, patEdges, {}},
      {3, 2, patPhoto, {}},
      {17, 9, patPhoto, {}},
      {33, 65, patEdges, {}},
      {64, 48, patFlat, {}},
      {96, 80, patPhoto, {.quality = 100}},
      {96, 80, patEdges, {.quality = 100, .sns = 0}},
      {96, 80, patPhoto, {.quality = 0}},
      {96, 80, patEdges, {.quality = 5, .filterStrength = 100}},
      {81, 47, patPhoto, {.quality = 30, .segments = 1}},
      {81, 47, patPhoto, {.quality = 60, .sns = 100, .segments = 2}},
      {81, 47, patEdges, {.quality = 60, .sns = 80, .segments = 3}},
      {81, 47, patPhoto, {.quality = 85, .sns = 100, .segments = 4}},
      {70, 70, patPhoto, {.quality = 40, .filterStrength = 0}},
      {70, 70, patEdges, {.quality = 40, .filterStrength = 100, .filterType = 0}},
      {70, 70, patPhoto, {.quality = 20, .filterStrength = 80, .filterType = 0}},
      {70, 70, patEdges, {.quality = 20, .filterStrength = 100, .sharpness = 3, .filterType = 0}},
      {70, 70, patPhoto, {.quality = 20, .filterStrength = 100, .sharpness = 7}},
      {70, 70, patEdges, {.quality = 20, .filterStrength = 90, .sharpness = 1}},
      {70, 70, patPhoto, {.quality = 20, .filterStrength = 90, .sharpness = 5}},
      {90, 90, patPhoto, {.quality = 50, .autoFilter = true}},
      {90, 90, patEdges, {.quality = 50, .filterType = 0, .autoFilter = true}},
      {100, 130, patPhoto, {.partitionsLog2 = 1}},
      {100, 130, patEdges, {.quality = 90, .partitionsLog2 = 2}},
      {100, 130, patPhoto, {.quality = 95, .partitionsLog2 = 3}},
      {40, 40, patEdges, {.quality = 70, .method = 0}},
      {40, 40, patPhoto, {.quality = 70, .method = 6}},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + " q" +
                              std::to_string(static_cast<int>(c.settings.quality)) + " pattern " +
                              std::to_string(c.pattern);
    const Bytes rgb = makePicture(c.width, c.height, c.pattern);
    expectSameAsLibwebp(encodeWebp(rgb, c.width, c.height, c.settings), label);
  }
}

// Oracle: the command-line tools. cwebp writes the file, dwebp -pam its RGBA.
TEST(Vp8Decode, MatchesDwebpPamOutput) {
  test::TempDir dir;
  const int width = 45, height = 38;
  const Bytes rgb = makePicture(width, height, patPhoto, 7);
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes ppmFile(ppm.begin(), ppm.end());
  ppmFile.insert(ppmFile.end(), rgb.begin(), rgb.end());
  test::writeFile(dir / "in.ppm", ppmFile);
  struct Case {
    const char* options;
  };
  const Case cases[] = {{"-q 100 -sns 0"},
                        {"-q 3 -f 100 -sharpness 6 -strong"},
                        {"-q 50 -nostrong -f 70 -segments 2"},
                        {"-q 90 -partition_limit 100 -af"},
                        {"-q 60 -segments 1 -f 0"}};
  for (const Case& c : cases) {
    const std::string webp = (dir / "out.webp").string();
    const std::string pam = (dir / "out.pam").string();
    test::runOrFail("cwebp -quiet " + std::string(c.options) + " " +
                    test::shellQuote((dir / "in.ppm").string()) + " -o " + test::shellQuote(webp));
    test::runOrFail("dwebp -quiet " + test::shellQuote(webp) + " -pam -o " + test::shellQuote(pam));
    const Bytes pamFile = test::readFile(pam);
    const std::size_t rgbaSize = static_cast<std::size_t>(width) * height * 4;
    ASSERT_GE(pamFile.size(), rgbaSize);
    // The samples stand at the very end of a PAM file, so they can be taken from the back without
    // parsing its header.
    const Bytes expected(pamFile.end() - static_cast<std::ptrdiff_t>(rgbaSize), pamFile.end());
    ImagePtr image = decodeVp8(vp8Payload(test::readFile(webp)));
    EXPECT_EQ(image->pixels, expected) << c.options;
  }
}

// --- Payloads written bit by bit -----------------------------------------

// The boolean encoder of RFC 6386 section 7.3.
class BoolEncoder {
 public:
  // Splits the current range in two: the lower part, about probability / 256 of it, stands for 0
  // and the rest for 1. With range 255 and probability 128 the split is 1 + (254 * 128 >> 8) =
  // 128, so a 0 leaves a range of 128, while a 1 adds 128 to bottom_ and leaves 127. The 1 added
  // to the split keeps the part for 0 from being empty even at probability 0.
  void writeBit(int probability, int bit) {
    const std::uint32_t split = 1 + (((range_ - 1) * static_cast<std::uint32_t>(probability)) >> 8);
    if (bit) {
      bottom_ += split;
      range_ -= split;
    } else {
      range_ = split;
    }
    // Doubles the range until it is at least 128 again, so that the next split has enough
    // precision. A range of 127 takes one step, to 254.
    while (range_ < 128) {
      range_ <<= 1;
      // The top bit is a carry into bytes already written. It has to be looked at before the shift
      // drops it.
      if (bottom_ & (1u << 31)) addOneToOutput();
      bottom_ <<= 1;
      if (!--bitCount_) {
        out_.push_back(static_cast<std::uint8_t>(bottom_ >> 24));
        // Removes the byte just written, so that it is not sent twice.
        bottom_ &= (1 << 24) - 1;
        bitCount_ = 8;
      }
    }
  }
  // Sends the highest bit first, each at even odds: n = 3 and value 5 give 1, 0, 1. Bits of value
  // above the lowest n are dropped.
  void writeLiteral(int n, std::uint32_t value) {
    while (n-- > 0) writeBit(128, (value >> n) & 1);
  }
  // The magnitude comes first and the sign after it, even for 0, which gets sign bit 0.
  void writeSigned(int n, int value) {
    writeLiteral(n, static_cast<std::uint32_t>(value < 0 ? -value : value));
    writeBit(128, value < 0);
  }
  // Writes out what is still pending. Call it once, after the last bit: the four bytes it adds
  // stay in out_ and the state is not reset. An encoder that was given no bits returns four zero
  // bytes.
  Bytes finish() {
    int c = bitCount_;
    std::uint32_t v = bottom_;
    // The shift by bitCount_ that follows would push this bit just past the top, so it is the last
    // carry and has to be added first.
    if (v & (1u << (32 - c))) addOneToOutput();
    // Makes up the bitCount_ shifts still due, first the odd bits and then whole bytes: 20 is 4
    // bits and 2 bytes.
    v <<= c & 7;
    c >>= 3;
    while (--c >= 0) v <<= 8;
    for (c = 0; c < 4; ++c) {
      out_.push_back(static_cast<std::uint8_t>(v >> 24));
      v <<= 8;
    }
    return out_;
  }

 private:
  // Carries ripple backwards: each 255 at the end turns to 0 and the byte before them goes up by
  // one, so 12 FF FF becomes 13 00 00.
  void addOneToOutput() {
    std::size_t i = out_.size();
    while (i > 0 && out_[i - 1] == 255) out_[--i] = 0;
    if (i > 0) ++out_[i - 1];
  }
  Bytes out_;
  std::uint32_t range_ = 255;
  std::uint32_t bottom_ = 0;
  // The first byte is complete after 24 shifts, later ones after 8 each.
  int bitCount_ = 24;
};

TEST(Vp8BoolDecoder, ReadsWhatTheStandardEncoderWrote) {
  // Each length stands for eight times as many bits, from 8 up to 3200, so the data ends at many
  // different distances from a whole machine word.
  for (int length : {1, 5, 6, 7, 8, 13, 14, 15, 400}) {
    std::mt19937 rng(static_cast<unsigned>(length));
    std::vector<std::pair<int, int>> bits;  // probability, bit
    BoolEncoder encoder;
    for (int i = 0; i < length * 8; ++i) {
      const int probability = i % 3 == 0 ? 128 : static_cast<int>(rng() % 256);
      // Draws a 0 with a chance of probability / 256, the odds the coder assumes. Probability 0
      // therefore gives a 1 each time.
      const int bit = static_cast<int>(rng() % 256) >= probability ? 1 : 0;
      bits.emplace_back(probability, bit);
      encoder.writeBit(probability, bit);
    }
    const Bytes data = encoder.finish();
    BoolDecoder decoder;
    initBoolDecoder(decoder, data.data(), 0, data.size());
    for (std::size_t i = 0; i < bits.size(); ++i) {
      ASSERT_EQ(readBit(decoder, bits[i].first), bits[i].second)
          << "bit " << i << " of " << length * 8;
    }
    // The bytes that finish adds are enough for the decoder to look ahead without running out.
    EXPECT_FALSE(decoder.atEnd);
  }
}

TEST(Vp8BoolDecoder, EndOfRangeReadsZerosAndIsFlagged) {
  BoolDecoder empty;
  // The 0xFF lies outside the empty range. If the decoder touched it, a 1 would turn up among the
  // bits below.
  const std::uint8_t none[1] = {0xFF};
  initBoolDecoder(empty, none, 0, 0);
  EXPECT_TRUE(empty.atEnd);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(readBit(empty, 128), 0);

  // Two zero bytes last for the first 8 bits read; 9 more run past them.
  const std::uint8_t two[3] = {0x00, 0x00, 0xFF};
  BoolDecoder d;
  initBoolDecoder(d, two, 0, 2);
  EXPECT_EQ(readLiteral(d, 8), 0u);
  EXPECT_FALSE(d.atEnd);
  for (int i = 0; i < 9; ++i) readBit(d, 128);
  EXPECT_TRUE(d.atEnd);
}

// Frame header fields of a synthetic key frame.
struct FrameLayout {
  int width = 16, height = 16;
  int version = 0;
  bool keyFrame = true, show = true;
  int filterLevel = 0;
  bool simpleFilter = false;
  int partitionsLog2 = 0;
  int quantizer = 10;
  // When false, macroblocks carry no skip flag and each one needs its tokens.
  bool useSkipProb = true;
  int skipProb = 200;
  // Writes the modes of every macroblock after the header.
  std::function<void(BoolEncoder&)> modes;
  std::function<void(BoolEncoder&)> tokens;  // every token partition's bits
  // Lets a test declare a wrong length. Partitions without an entry here get their real size.
  std::vector<std::uint32_t> declaredSizes;  // sizes in the partition table
};

// A 16x16 DC_PRED macroblock with DC_PRED chroma; skipped when asked.
void writeDcMacroblock(BoolEncoder& e, const FrameLayout& layout, bool skip) {
  // The flag is present only if the header announced a skip probability, so this test has to agree
  // with the one in makePayload.
  if (layout.useSkipProb) e.writeBit(layout.skipProb, skip);
  // Key frames code these modes with fixed probabilities from the standard, which are not sent in
  // the header.
  e.writeBit(145, 1);  // 16x16
  e.writeBit(156, 0);
  e.writeBit(163, 0);  // DC_PRED
  e.writeBit(142, 0);  // chroma DC_PRED
}

// Writes the header fields in bitstream order into the first partition and the macroblock modes
// right behind them. The token partitions are coded on their own, and the pieces are then joined
// behind the 10-byte frame header.
Bytes makePayload(const FrameLayout& layout) {
  BoolEncoder e;
  e.writeLiteral(2, 0);  // colour space, clamping
  e.writeBit(128, 0);    // no segmentation
  e.writeBit(128, layout.simpleFilter);
  e.writeLiteral(6, static_cast<std::uint32_t>(layout.filterLevel));
  e.writeLiteral(3, 0);  // sharpness
  e.writeBit(128, 0);    // no loop filter deltas
  e.writeLiteral(2, static_cast<std::uint32_t>(layout.partitionsLog2));
  e.writeLiteral(7, static_cast<std::uint32_t>(layout.quantizer));
  for (int i = 0; i < 5; ++i) e.writeBit(128, 0);  // no quantizer deltas
  e.writeBit(128, 0);                              // refresh entropy probabilities
  for (int t = 0; t < 4; ++t) {
    for (int b = 0; b < 8; ++b) {
      for (int c = 0; c < 3; ++c) {
        // One flag for each of the 4 * 8 * 3 * 11 = 1056 token probabilities. A 0 leaves the
        // default in place, but each flag has its own probability and has to be written.
        for (int i = 0; i < 11; ++i) e.writeBit(kCoefficientUpdateProbs[t][b][c][i], 0);
      }
    }
  }
  e.writeBit(128, layout.useSkipProb);
  if (layout.useSkipProb) e.writeLiteral(8, static_cast<std::uint32_t>(layout.skipProb));
  if (layout.modes) layout.modes(e);
  Bytes first = e.finish();

  const int partitions = 1 << layout.partitionsLog2;
  std::vector<Bytes> parts;
  for (int i = 0; i < partitions; ++i) {
    BoolEncoder t;
    if (layout.tokens) layout.tokens(t);
    parts.push_back(t.finish());
  }

  // Bit 0 is 0 for a key frame, bits 1 to 3 hold the version, bit 4 says whether to show the
  // frame, and the first partition's size starts at bit 5. A shown key frame of version 0 with a
  // first partition of 30 bytes gives 30 * 32 + 16 = 976.
  const std::uint32_t tag =
      (static_cast<std::uint32_t>(first.size()) << 5) | (layout.show ? 16 : 0) |
      static_cast<std::uint32_t>(layout.version << 1) | (layout.keyFrame ? 0 : 1);
  // After the three tag bytes, lowest first, come the start code 9D 01 2A and the two sizes. Each
  // size takes 14 bits, with a scaling hint in the 2 bits above.
  Bytes payload = {static_cast<std::uint8_t>(tag),
                   static_cast<std::uint8_t>(tag >> 8),
                   static_cast<std::uint8_t>(tag >> 16),
                   0x9D,
                   0x01,
                   0x2A,
                   static_cast<std::uint8_t>(layout.width),
                   static_cast<std::uint8_t>(layout.width >> 8),
                   static_cast<std::uint8_t>(layout.height),
                   static_cast<std::uint8_t>(layout.height >> 8)};
  payload.insert(payload.end(), first.begin(), first.end());
  // The table holds three bytes for each partition but the last, which runs to the end of the
  // data. With one partition it is empty.
  for (int i = 0; i + 1 < partitions; ++i) {
    const std::uint32_t size =
        i < static_cast<int>(layout.declaredSizes.size())
            ? layout.declaredSizes[static_cast<std::size_t>(i)]
            : static_cast<std::uint32_t>(parts[static_cast<std::size_t>(i)].size());
    for (int k = 0; k < 3; ++k) payload.push_back(static_cast<std::uint8_t>(size >> (8 * k)));
  }
  for (const Bytes& part : parts) payload.insert(payload.end(), part.begin(), part.end());
  return payload;
}

// Every macroblock DC_PRED and skipped.
FrameLayout flatFrame(int width, int height) {
  FrameLayout layout;
  layout.width = width;
  layout.height = height;
  // Sizes round up to whole macroblocks: 50 x 40 pixels need 4 x 3 = 12.
  const int count = ((width + 15) / 16) * ((height + 15) / 16);
  // The lambda holds a copy of layout made here. Changing the skip settings of the returned layout
  // later does not reach the modes, whereas a new size or version needs no change to them.
  layout.modes = [count, layout](BoolEncoder& e) {
    for (int i = 0; i < count; ++i) writeDcMacroblock(e, layout, true);
  };
  return layout;
}

std::size_t firstPartitionEnd(const Bytes& payload) {
  // Reads the size from bit 5 of the tag upwards and adds the 10 bytes of frame header.
  return 10 + ((payload[0] | (payload[1] << 8) | (std::size_t{payload[2]} << 16)) >> 5);
}

void setFirstPartitionSize(Bytes& payload, std::size_t size) {
  // Keeps the low five bits, with the frame type, version and show flag, and replaces the size
  // alone.
  const std::size_t tag = (payload[0] & 0x1F) | (size << 5);
  for (int i = 0; i < 3; ++i)
    payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(tag >> (8 * i));
}

// Expected sizes of 0 switch off the comparison with the container. The empty callback means that
// no progress is reported.
std::string vp8DecodeError(const Bytes& payload, std::int64_t expectedWidth = 0,
                           std::int64_t expectedHeight = 0) {
  return test::valueErrorOf(
      [&] { decodeVp8(payload, {}, 0, 1000, expectedWidth, expectedHeight); });
}

TEST(Vp8Decode, FlatFrameIsPlainGreyAndMatchesLibwebp) {
  // DC_PRED without coefficients at the top-left gives 128 in Y, U and V.
  const Bytes payload = makePayload(flatFrame(16, 16));
  ImagePtr image = decodeVp8(payload);
  ASSERT_EQ(image->width, 16);
  // Luma 128 in the range 16 to 235 becomes (128 - 16) * 255 / 219 = 130.4, cut to 130. Neutral
  // chroma keeps the three colours equal.
  for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
    ASSERT_EQ(image->pixels[i], 130);
    ASSERT_EQ(image->pixels[i + 1], 130);
    ASSERT_EQ(image->pixels[i + 2], 130);
    ASSERT_EQ(image->pixels[i + 3], 255);
  }
  // With more than one macroblock, most are predicted from neighbours instead of the fixed start
  // values, and the picture ends inside the last column and row of macroblocks.
  expectSameAsLibwebp(wrapPayload(makePayload(flatFrame(50, 40))), "flat 50x40");
}

TEST(Vp8Decode, RefusesDamagedHeaders) {
  struct Case {
    const char* name;
    // Alters the fields before the payload is written, while damage works on the finished bytes.
    // Either may be empty.
    std::function<void(FrameLayout&)> change;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  // A height of 0xC000 sets just the two scaling bits, so the 14 bits of size are 0. A first
  // partition of p.size() - 9 bytes is one longer than what follows the frame header. Four token
  // partitions need a table of 3 * 3 = 9 bytes, and the case with no room for it leaves 8.
  const Case cases[] = {
      {"9 bytes", {}, [](Bytes& p) { p.resize(9); }, "WebP: VP8 frame too short"},
      {"interframe",
       [](FrameLayout& s) { s.keyFrame = false; },
       {},
       "WebP: VP8 interframe (not a key frame)"},
      {"version 4", [](FrameLayout& s) { s.version = 4; }, {}, "WebP: bad VP8 profile"},
      {"version 7", [](FrameLayout& s) { s.version = 7; }, {}, "WebP: bad VP8 profile"},
      {"hidden", [](FrameLayout& s) { s.show = false; }, {}, "WebP: VP8 frame not displayable"},
      {"start code", {}, [](Bytes& p) { p[4] = 0x02; }, "WebP: bad VP8 start code"},
      {"zero width", [](FrameLayout& s) { s.width = 0; }, {}, "WebP: zero VP8 frame size"},
      {"zero height", [](FrameLayout& s) { s.height = 0xC000; }, {}, "WebP: zero VP8 frame size"},
      {"first partition too long",
       {},
       [](Bytes& p) { setFirstPartitionSize(p, p.size() - 9); },
       "WebP: bad VP8 partition length"},
      {"empty first partition",
       {},
       [](Bytes& p) {
         // Leaves the frame header and nothing else. The declared length of 0 then agrees with the
         // data, so the failure has to come from reading the header fields.
         p.resize(10);
         setFirstPartitionSize(p, 0);
       },
       "WebP: cannot parse VP8 header"},
      {"no room for the partition sizes", [](FrameLayout& s) { s.partitionsLog2 = 2; },
       [](Bytes& p) { p.resize(firstPartitionEnd(p) + 8); }, "WebP: cannot parse VP8 partitions"},
      {"declared size past the end",
       [](FrameLayout& s) {
         // The first of two partitions claims 1000 bytes, though a partition without tokens is
         // four bytes long.
         s.partitionsLog2 = 1;
         s.declaredSizes = {1000};
       },
       {},
       "WebP: VP8 partitions truncated"},
      {"nothing after the first partition",
       {},
       [](Bytes& p) { p.resize(firstPartitionEnd(p)); },
       "WebP: VP8 partitions truncated"},
  };
  for (const Case& c : cases) {
    FrameLayout layout = flatFrame(16, 16);
    // Calling an empty std::function throws, so both steps are tested first.
    if (c.change) c.change(layout);
    Bytes payload = makePayload(layout);
    if (c.damage) c.damage(payload);
    EXPECT_EQ(vp8DecodeError(payload), c.message) << c.name;
  }
}

TEST(Vp8Decode, AcceptsProfilesOneToThreeAndIgnoresScalingBits) {
  FrameLayout layout = flatFrame(20, 12);
  const Bytes reference = decodeVp8(makePayload(layout))->pixels;
  for (int version = 1; version <= 3; ++version) {
    // Rebuilds the frame with another version in its tag and the same macroblocks; the pixels have
    // to stay as they were.
    layout.version = version;
    EXPECT_EQ(decodeVp8(makePayload(layout))->pixels, reference) << version;
  }
  layout.version = 0;
  Bytes scaled = makePayload(layout);
  // Bytes 7 and 9 are the high bytes of width and height. The bits set here lie above the 14 bits
  // of size, so the picture stays 20 x 12.
  scaled[7] |= 0xC0;
  scaled[9] |= 0x40;
  ImagePtr image = decodeVp8(scaled);
  EXPECT_EQ(image->width, 20);
  EXPECT_EQ(image->height, 12);
  EXPECT_EQ(image->pixels, reference);
}

TEST(Vp8Decode, ChecksTheSizeTheContainerExpects) {
  const Bytes payload = makePayload(flatFrame(100, 81));
  // Each call gets one dimension wrong by one, so width and height are seen to be checked
  // separately.
  EXPECT_EQ(vp8DecodeError(payload, 100, 80), "WebP: VP8 frame size does not match the container");
  EXPECT_EQ(vp8DecodeError(payload, 99, 81), "WebP: VP8 frame size does not match the container");
  EXPECT_EQ(decodeVp8(payload, {}, 0, 1000, 100, 81)->height, 81);
  EXPECT_EQ(decodeVp8(payload, {}, 0, 1000, 0, 0)->width, 100);
}

TEST(Vp8Decode, RefusesDataThatEndsBeforeThePicture) {
  // Modes cut short: the first row whose modes run out fails.
  FrameLayout modesCut = flatFrame(64, 64);
  // 64 x 64 pixels need the modes of 16 macroblocks, and this writes one.
  modesCut.modes = [layout = modesCut](BoolEncoder& e) { writeDcMacroblock(e, layout, true); };
  EXPECT_EQ(vp8DecodeError(makePayload(modesCut)), "WebP: premature end of VP8 partition 0");

  // Tokens cut short in the middle of the picture.
  FrameLayout tokensCut;
  tokensCut.width = tokensCut.height = 256;
  // Without skip flags the decoder has to read tokens for each macroblock, so missing data cannot
  // go unnoticed.
  tokensCut.useSkipProb = false;
  tokensCut.modes = [layout = tokensCut](BoolEncoder& e) {
    // 256 x 256 pixels are 16 x 16 = 256 macroblocks.
    for (int i = 0; i < 256; ++i) writeDcMacroblock(e, layout, false);
  };
  // Macroblocks without coefficients: end of block at once in the Y2 block,
  // the 16 luma and the 8 chroma blocks (their contexts stay 0).
  tokensCut.tokens = [](BoolEncoder& e) {
    for (int i = 0; i < 256; ++i) {
      // Each of the 25 blocks takes one bit here. The first index is the block type: 1 for Y2, 0
      // for luma beside a Y2 block and 2 for chroma. Such luma starts at position 1, hence band 1
      // in the second index.
      e.writeBit(kDefaultCoefficientProbs[1][0][0][0], 0);
      for (int k = 0; k < 16; ++k) e.writeBit(kDefaultCoefficientProbs[0][1][0][0], 0);
      for (int k = 0; k < 8; ++k) e.writeBit(kDefaultCoefficientProbs[2][0][0][0], 0);
    }
  };
  Bytes payload = makePayload(tokensCut);
  // The uncut payload has to decode first; otherwise the error below could have another cause.
  EXPECT_EQ(decodeVp8(payload)->width, 256);
  // Keeps the whole first partition and half of the tokens, so the modes can be read and the data
  // ends within the token partition.
  payload.resize(firstPartitionEnd(payload) + (payload.size() - firstPartitionEnd(payload)) / 2);
  EXPECT_EQ(vp8DecodeError(payload), "WebP: premature end of VP8 data");
}

// Random key frames written through the standard's trees and contexts
// (RFC 6386 sections 9 to 13): header fields that encoders seldom send
// (relative segment values, loop filter deltas, probability updates, eight
// partitions), every mode and token category. Coefficients stay small, as
// in real pictures.
class RandomFrameWriter {
 public:
  // The seed alone decides the frame, as mt19937 gives the same numbers everywhere, so the seed in
  // a failure message is enough to build the same frame again.
  explicit RandomFrameWriter(unsigned seed) : rng_(seed) {}

  Bytes write() {
    // Sizes run from 1 to 80, which gives up to 5 x 5 macroblocks, often with the last ones partly
    // outside the picture.
    width_ = 1 + chance(80);
    height_ = 1 + chance(80);
    mbWidth_ = (width_ + 15) / 16;
    const int mbHeight = (height_ + 15) / 16;
    BoolEncoder first;
    first.writeLiteral(2, static_cast<std::uint32_t>(chance(4)));  // colour space, clamping
    writeSegmentHeader(first);
    writeFilterHeader(first);
    const int partitionsLog2 = chance(4);
    first.writeLiteral(2, static_cast<std::uint32_t>(partitionsLog2));
    first.writeLiteral(7, static_cast<std::uint32_t>(chance(24)));  // small quantisers
    for (int i = 0; i < 5; ++i) writeOptionalSigned(first, 4, 3);
    first.writeBit(128, chance(2));
    for (int t = 0; t < 4; ++t) {
      for (int b = 0; b < 8; ++b) {
        for (int c = 0; c < 3; ++c) {
          for (int i = 0; i < 11; ++i) {
            const bool update = chance(16) == 0;
            first.writeBit(kCoefficientUpdateProbs[t][b][c][i], update);
            // probs_ has to end up the same as the decoder's table, because writeBlock codes the
            // tokens with it. New values run from 1 to 255, never 0.
            probs_[t][b][c][i] = update ? static_cast<std::uint8_t>(1 + chance(255))
                                        : kDefaultCoefficientProbs[t][b][c][i];
            if (update) first.writeLiteral(8, probs_[t][b][c][i]);
          }
        }
      }
    }
    useSkipProb_ = chance(2) == 0;
    first.writeBit(128, useSkipProb_);
    skipProb_ = 1 + chance(255);
    if (useSkipProb_) first.writeLiteral(8, static_cast<std::uint32_t>(skipProb_));

    // One, two, four or eight partitions, each with an encoder of its own that stays open across
    // rows.
    std::vector<BoolEncoder> partitions(std::size_t{1} << partitionsLog2);
    // What the row above left behind: four sub-block modes and nine non-zero flags for each
    // macroblock column. The zeros stand for the edge of the frame.
    topModes_.assign(4 * static_cast<std::size_t>(mbWidth_), 0);
    topNonZero_.assign(9 * static_cast<std::size_t>(mbWidth_), 0);
    for (int mbY = 0; mbY < mbHeight; ++mbY) {
      // The left contexts start afresh in each row, while the top ones carry over from the row
      // above.
      std::uint8_t leftModes[4] = {};
      std::uint8_t leftNonZero[9] = {};
      for (int mbX = 0; mbX < mbWidth_; ++mbX) {
        // Rows take the partitions in turn. The count is a power of two, so the mask gives the
        // remainder: with four partitions, row 4 goes back to partition 0. With at most five rows,
        // some of eight partitions stay without tokens.
        writeMacroblock(first, partitions[static_cast<std::size_t>(mbY) & (partitions.size() - 1)],
                        mbX, leftModes, leftNonZero);
      }
    }

    Bytes firstBytes = first.finish();
    // Bit 0 stays clear for a key frame and 0x10 marks it as shown. The version is one of the
    // valid values 0 to 3.
    const std::uint32_t tag = (static_cast<std::uint32_t>(firstBytes.size()) << 5) | 0x10 |
                              static_cast<std::uint32_t>(chance(4) << 1);
    Bytes payload = {static_cast<std::uint8_t>(tag),
                     static_cast<std::uint8_t>(tag >> 8),
                     static_cast<std::uint8_t>(tag >> 16),
                     0x9D,
                     0x01,
                     0x2A,
                     static_cast<std::uint8_t>(width_),
                     static_cast<std::uint8_t>(width_ >> 8),
                     static_cast<std::uint8_t>(height_),
                     static_cast<std::uint8_t>(height_ >> 8)};
    payload.insert(payload.end(), firstBytes.begin(), firstBytes.end());
    std::vector<Bytes> parts;
    for (BoolEncoder& part : partitions) parts.push_back(part.finish());
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      for (int k = 0; k < 3; ++k)
        payload.push_back(static_cast<std::uint8_t>(parts[i].size() >> (8 * k)));
    }
    for (const Bytes& part : parts) payload.insert(payload.end(), part.begin(), part.end());
    return payload;
  }

 private:
  // A number from 0 to n - 1, so chance(n) == 0 holds about once in n calls. n must be above 0.
  int chance(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  // Writes a presence flag and, when it is set, a value over the full range that the bits allow: 4
  // bits give chance(31) - 15, from -15 to 15.
  void writeOptionalSigned(BoolEncoder& e, int bits, int oneIn) {
    const bool present = chance(oneIn) == 0;
    e.writeBit(128, present);
    if (present) e.writeSigned(bits, chance(2 * (1 << bits) - 1) - ((1 << bits) - 1));
  }

  void writeSegmentHeader(BoolEncoder& e) {
    const bool enabled = chance(2) == 0;
    e.writeBit(128, enabled);
    // writeMacroblock sends segment numbers only while this is set, so it must be false before the
    // early return.
    updateMap_ = false;
    if (!enabled) return;
    updateMap_ = chance(3) != 0;
    const bool updateData = chance(3) != 0;
    e.writeBit(128, updateMap_);
    e.writeBit(128, updateData);
    if (updateData) {
      e.writeBit(128, chance(2));  // absolute or relative values
      // Four quantiser values of 7 bits, then four filter levels of 6 bits, each with a sign.
      for (int s = 0; s < 4; ++s) writeOptionalSigned(e, 7, 2);
      for (int s = 0; s < 4; ++s) writeOptionalSigned(e, 6, 2);
    }
    // A probability that is not sent counts as 255 in the decoder, so the segment numbers have to
    // be coded with 255 as well.
    for (int i = 0; i < 3; ++i) segmentProbs_[i] = 255;
    if (updateMap_) {
      for (int& p : segmentProbs_) {
        const bool sent = chance(2) == 0;
        e.writeBit(128, sent);
        if (sent) {
          p = 1 + chance(255);
          e.writeLiteral(8, static_cast<std::uint32_t>(p));
        }
      }
    }
  }

  void writeFilterHeader(BoolEncoder& e) {
    e.writeBit(128, chance(2));  // simple or normal
    // Levels often at the edges of the variance thresholds (15 and 40).
    static constexpr int kEdgeLevels[4] = {14, 15, 39, 40};
    // One frame in five has level 0, which turns the filter off. A third of the others take an
    // edge level, and the rest any level from 0 to 63.
    const int level = chance(5) == 0 ? 0 : chance(3) == 0 ? kEdgeLevels[chance(4)] : chance(64);
    e.writeLiteral(6, static_cast<std::uint32_t>(level));
    e.writeLiteral(3, static_cast<std::uint32_t>(chance(8)));
    const bool deltas = chance(2) == 0;
    e.writeBit(128, deltas);
    if (!deltas) return;
    const bool update = chance(3) != 0;
    e.writeBit(128, update);
    if (update) {
      for (int i = 0; i < 8; ++i) writeOptionalSigned(e, 6, 2);
    }
  }

  // Writes `mode` with a tree of the standard's form.
  template <std::size_t n>
  void writeTree(BoolEncoder& e, const std::int8_t (&tree)[n], const std::uint8_t* probs,
                 int mode) {
    // Bits go out from the root down, but the tree is searched for its leaf. The search therefore
    // collects the branches first, and the loop below writes them.
    std::vector<int> path;
    std::function<bool(int)> find = [&](int node) {
      for (int branch = 0; branch < 2; ++branch) {
        const int next = tree[node + branch];
        path.push_back(branch);
        // An entry above 0 is the index of the next node; the others are leaves that hold the
        // negated mode. Mode 0 can be stored as 0 because no branch leads back to the root. A
        // branch that fails is taken off the path again.
        if (next > 0 ? find(next) : -next == mode) return true;
        path.pop_back();
      }
      return false;
    };
    find(0);
    int node = 0;
    for (int branch : path) {
      // A node is a pair of entries, so its probability has half its index. Mode 2 of the
      // sub-block tree takes branches 1, 1, 0 through nodes 0, 2 and 4, with probs 0, 1 and 2.
      e.writeBit(probs[node >> 1], branch);
      node = tree[node + branch];
    }
  }

  void writeMacroblock(BoolEncoder& first, BoolEncoder& tokens, int mbX, std::uint8_t* leftModes,
                       std::uint8_t* leftNonZero) {
    if (updateMap_) {
      // Two levels of a tree: the high bit uses the first probability and also picks the one for
      // the low bit. Segment 3 is a 1 with probability 0 and a 1 with probability 2.
      const int segment = chance(4);
      first.writeBit(segmentProbs_[0], segment >> 1);
      first.writeBit(segmentProbs_[1 + (segment >> 1)], segment & 1);
    }
    const bool skip = useSkipProb_ && chance(3) == 0;
    if (useSkipProb_) first.writeBit(skipProb_, skip);
    const bool is4x4 = chance(2) == 0;
    first.writeBit(145, !is4x4);
    std::uint8_t* top = &topModes_[4 * static_cast<std::size_t>(mbX)];
    if (!is4x4) {
      const int mode = chance(4);  // DC, V, H, TM
      // The first bit separates DC and V from H and TM, and the second picks within the pair, with
      // a probability that depends on the first.
      first.writeBit(156, mode >= 2);
      first.writeBit(mode >= 2 ? 128 : 163, mode & 1);
      // Neighbours with 4 x 4 modes use this macroblock's mode as context, so it is stored under
      // its sub-block number. V, for example, is 1 for a macroblock but 2 for a sub-block.
      static constexpr std::uint8_t kAsSubblock[4] = {0, 2, 3, 1};
      std::memset(top, kAsSubblock[mode], 4);
      std::memset(leftModes, kAsSubblock[mode], 4);
    } else {
      static constexpr std::int8_t kSubblockTree[18] = {-0, 2,  -1, 4,  -2, 6,  8,  12, -3,
                                                        10, -5, -6, -4, 14, -7, 16, -8, -9};
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          const int mode = chance(10);
          // The modes above and to the left choose the probabilities. They have to be read here,
          // before the next line replaces both with the new mode.
          writeTree(first, kSubblockTree, kKeyFrameSubblockModeProbs[top[x]][leftModes[y]], mode);
          top[x] = leftModes[y] = static_cast<std::uint8_t>(mode);
        }
      }
    }
    const int chromaMode = chance(4);  // DC, V, H, TM
    // The code grows with the mode: 0 for DC, 10 for V, 110 for H and 111 for TM.
    first.writeBit(142, chromaMode != 0);
    if (chromaMode != 0) {
      first.writeBit(114, chromaMode != 1);
      if (chromaMode != 1) first.writeBit(183, chromaMode == 3);
    }

    // Non-zero contexts: 0-3 luma columns or rows, 4-5 U, 6-7 V, 8 Y2.
    std::uint8_t* topNz = &topNonZero_[9 * static_cast<std::size_t>(mbX)];
    if (skip) {
      // A skipped macroblock counts as having no coefficients. One with 4 x 4 modes has no Y2
      // block, so flag 8 then keeps its value from the last macroblock that had one.
      std::memset(topNz, 0, 8);
      std::memset(leftNonZero, 0, 8);
      if (!is4x4) topNz[8] = leftNonZero[8] = 0;
      return;
    }
    // With 4 x 4 modes each luma block codes all 16 positions as type 3. Otherwise the Y2 block
    // carries their first coefficients, and luma is type 0 from position 1.
    int firstPosition = 0, lumaType = 3;
    if (!is4x4) {
      // Y2 has to be written before luma. The context is the sum of the flags above and to the
      // left, so 0, 1 or 2, and the result replaces both.
      topNz[8] = leftNonZero[8] = writeBlock(tokens, 1, topNz[8] + leftNonZero[8], 0, 10);
      firstPosition = 1;
      lumaType = 0;
    }
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        topNz[x] = leftNonZero[y] =
            writeBlock(tokens, lumaType, topNz[x] + leftNonZero[y], firstPosition, 40);
      }
    }
    for (int plane = 0; plane < 2; ++plane) {
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
          // Plane 0 uses flags 4 and 5, plane 1 flags 6 and 7, by column above and by row to the
          // left.
          std::uint8_t& above = topNz[4 + 2 * plane + x];
          std::uint8_t& left = leftNonZero[4 + 2 * plane + y];
          above = left = writeBlock(tokens, 2, above + left, 0, 40);
        }
      }
    }
  }

  // Random tokens of one block, magnitudes mostly small and up to `largest`
  // now and then; returns whether any is non-zero.
  std::uint8_t writeBlock(BoolEncoder& e, int type, int context, int firstPosition, int largest) {
    // The index is the position in coding order, not the place in the 4 x 4 block.
    int values[16] = {};
    int last = -1;
    // At least a third of the blocks stay empty. The count is at most 16 - firstPosition, which
    // keeps n within the array.
    const int count = chance(3) == 0 ? 0 : chance(17 - firstPosition);
    for (int n = firstPosition; n < firstPosition + count; ++n) {
      const int magnitude = chance(3) == 0   ? 0
                            : chance(8) == 0 ? 1 + chance(largest)
                                             : 1 + chance(3);
      values[n] = chance(2) ? magnitude : -magnitude;
      // Zeros after the last non-zero value are not written; the end-of-block bit takes their
      // place.
      if (magnitude) last = n;
    }
    bool afterZero = false;
    for (int n = firstPosition; n < 16; ++n) {
      const std::uint8_t* p = probs_[type][kCoefficientBands[n]][context];
      // The standard has no end-of-block bit right after a zero, so none is written there. This
      // works because a zero is reached only when a non-zero value still follows. A block whose
      // last value is at position 15 gets no end bit either.
      if (!afterZero) {
        e.writeBit(p[0], n <= last);
        if (n > last) break;
      }
      const int v = values[n];
      const int a = v < 0 ? -v : v;
      e.writeBit(p[1], a != 0);
      if (a == 0) {
        context = 0;
        afterZero = true;
        continue;
      }
      afterZero = false;
      e.writeBit(p[2], a > 1);
      if (a > 1) writeLargeValue(e, p, a);
      e.writeBit(128, v < 0);
      // The size of this value is the context for the next one: 0 after a zero, 1 after a
      // magnitude of 1, 2 after anything larger.
      context = a == 1 ? 1 : 2;
    }
    // This flag becomes the context of the blocks to the right and below. An empty block leaves
    // last at -1 and gives 0.
    return last >= firstPosition ? 1 : 0;
  }

  static void writeExtra(BoolEncoder& e, const std::uint8_t* probs, int bits, int value) {
    // Highest bit first, each with its own probability: 5 in three bits is 1, 0, 1 with probs 0, 1
    // and 2.
    for (int i = bits - 1; i >= 0; --i) e.writeBit(probs[bits - 1 - i], (value >> i) & 1);
  }

  static void writeLargeValue(BoolEncoder& e, const std::uint8_t* p, int a) {
    // Sorts the magnitude into 2 to 4, 5 to 6, 7 to 10, or 11 and up. For 9 the bits are 1 for
    // above 4, 0 for not above 10, 1 for above 6, and then 9 - 7 = 2 as 1, 0.
    e.writeBit(p[3], a > 4);
    if (a <= 4) {
      e.writeBit(p[4], a > 2);
      if (a > 2) e.writeBit(p[5], a == 4);
      return;
    }
    e.writeBit(p[6], a > 10);
    if (a <= 10) {
      e.writeBit(p[7], a > 6);
      if (a <= 6) {
        e.writeBit(159, a == 6);
      } else {
        e.writeBit(165, (a - 7) >> 1);
        e.writeBit(145, (a - 7) & 1);
      }
      return;
    }
    // Each category starts at its base and sends the distance from it. For 40 that is category 2,
    // coded 1, 0, followed by 40 - 35 = 5 in five bits. The thresholds here have to match kBase.
    const int category = a < 19 ? 0 : a < 35 ? 1 : a < 67 ? 2 : 3;
    e.writeBit(p[8], category >> 1);
    e.writeBit(p[9 + (category >> 1)], category & 1);
    static constexpr int kBase[4] = {11, 19, 35, 67};
    static constexpr int kBits[4] = {3, 4, 5, 11};
    static constexpr const std::uint8_t* kProbs[4] = {kCategory3Probs, kCategory4Probs,
                                                      kCategory5Probs, kCategory6Probs};
    writeExtra(e, kProbs[category], kBits[category], a - kBase[category]);
  }

  std::mt19937 rng_;
  int width_ = 0, height_ = 0, mbWidth_ = 0;
  bool updateMap_ = false;
  int segmentProbs_[3] = {255, 255, 255};
  // The token probabilities in force after the header. write fills them before the first
  // macroblock is coded.
  std::uint8_t probs_[4][8][3][11] = {};
  bool useSkipProb_ = false;
  int skipProb_ = 0;
  std::vector<std::uint8_t> topModes_, topNonZero_;
};

// Oracle: libwebp decodes random frames of every feature to the same pixels.
TEST(Vp8Decode, MatchesLibwebpOnRandomFramesOfEveryFeature) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    const Bytes payload = RandomFrameWriter(seed).write();
    expectSameAsLibwebp(wrapPayload(payload), "random frame " + std::to_string(seed));
  }
}

// Garbage after a valid start (huge coefficients, any modes, cut data)
// decodes to a whole picture or fails with the reader's error.
TEST(Vp8Decode, DamagedFramesDecodeWholeOrFailCleanly) {
  std::mt19937 rng(99);
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Bytes payload = RandomFrameWriter(seed).write();
    // Starts somewhere behind the 10-byte frame header, so start code and size stay intact and the
    // damage reaches the coded data.
    const std::size_t start = 10 + rng() % (payload.size() - 10);
    for (std::size_t i = start; i < payload.size(); ++i) {
      // About a third of the bytes from start on are replaced.
      if (rng() % 3 == 0) payload[i] = static_cast<std::uint8_t>(rng());
    }
    // Each fourth frame also loses half of what follows start.
    if (seed % 4 == 0) payload.resize(start + (payload.size() - start) / 2);
    try {
      ImagePtr image = decodeVp8(payload);
      EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(image->width * image->height * 4));
    } catch (const ValueError& e) {
      // rfind from position 0 can match only at the start, so this tests the prefix. Another type
      // of exception is not caught here and fails the test.
      EXPECT_EQ(std::string(e.what()).rfind("WebP: ", 0), 0u) << e.what();
    }
  }
}

// A file found by fuzzing: its coefficients drive the second pass of the
// inverse transform past the range of 32-bit products, which the sanitizer
// build reports as undefined behaviour.
TEST(Vp8Decode, CraftedCoefficientsDecodeWithoutOverflow) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const Bytes file =
      test::readFile(std::filesystem::path(source) / "tests/fixtures/webp" / "idct-overflow.webp");
  const ImagePtr image = decodeWebp(file);
  EXPECT_EQ(image->width, 10);
  EXPECT_EQ(image->height, 17);
}

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand; AddressSanitizer's runtime supplies it and calls the two hooks on each
// allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*));
std::size_t gLargestAllocation = 0;
bool gWatchAllocations = false;
// Runs inside the allocator, so it just compares and stores. Allocating here would call the hook
// again.
void watchAllocation(const volatile void*, std::size_t size) {
  if (gWatchAllocations && size > gLargestAllocation) gLargestAllocation = size;
}
void ignoreFree(const volatile void*) {}
#endif

TEST(Vp8Decode, LargestFrameWithLittleDataFailsWithoutAllocatingThePicture) {
#if defined(__SANITIZE_ADDRESS__)
  // The static installs the hooks once for the process, even if the test is repeated;
  // gWatchAllocations then switches the recording on and off.
  static const bool hooked =
      __sanitizer_install_malloc_and_free_hooks(watchAllocation, ignoreFree) != 0;
  ASSERT_TRUE(hooked);
#endif
  FrameLayout layout = flatFrame(16383, 16383);
  const int rows = 2;  // modes for two of 1024 macroblock rows
  layout.modes = [layout](BoolEncoder& e) {
    // 16383 pixels round up to 1024 macroblocks across, so this fills two whole rows and leaves
    // the third without data.
    for (int i = 0; i < rows * 1024; ++i) writeDcMacroblock(e, layout, true);
  };
  const Bytes payload = makePayload(layout);
#if defined(__SANITIZE_ADDRESS__)
  // Watching starts after the payload has been built, so the memory for building it does not
  // count.
  gLargestAllocation = 0;
  gWatchAllocations = true;
#endif
  EXPECT_EQ(vp8DecodeError(payload), "WebP: premature end of VP8 partition 0");
#if defined(__SANITIZE_ADDRESS__)
  gWatchAllocations = false;
  // The whole picture would take 1 GiB of RGBA and 256 MiB of luma.
  EXPECT_LT(gLargestAllocation, std::size_t{16} << 20);
#endif
}

TEST(Vp8Decode, ReportsProgressEveryEightRowsAndPassesCallbackErrorsOn) {
  const Bytes payload = makePayload(flatFrame(16, 40 * 16));
  std::vector<std::int64_t> reports;
  decodeVp8(payload, [&reports](std::int64_t done, std::int64_t total) {
    EXPECT_EQ(total, 1000);
    reports.push_back(done);
  });
  // Rows take 900 of the 1000 steps: 8 of 40 rows make 900 * 8 / 40 = 180, and all 40 make 900.
  // The end of decoding reports the full 1000.
  EXPECT_EQ(reports, (std::vector<std::int64_t>{180, 360, 540, 720, 900, 1000}));

  reports.clear();
  decodeVp8(
      makePayload(flatFrame(16, 20 * 16)),
      [&reports](std::int64_t done, std::int64_t) { reports.push_back(done); }, 200, 600);
  // Span 400, rows take 360 of it: after rows 7, 15 and the last (19).
  EXPECT_EQ(reports, (std::vector<std::int64_t>{344, 488, 560, 600}));

  EXPECT_THROW(decodeVp8(payload,
                         [](std::int64_t done, std::int64_t) {
                           // Throws at the second report, in the middle of the picture, and the
                           // exception has to arrive with its own type.
                           if (done >= 360) throw std::runtime_error("cancelled");
                         }),
               std::runtime_error);
}

}  // namespace
}  // namespace torlen
