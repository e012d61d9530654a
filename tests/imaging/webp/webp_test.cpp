/*
 * Assembles WebP files byte by byte, or takes them from cwebp and webpmux, and checks the pixels
 * or the exact error text that the decoder gives for them. Small builders nest from the inside
 * out: payloads become chunks, chunks become animation frames, and the RIFF wrapper goes on last,
 * so a test can break one layer while the sizes around it stay right. The container tests go
 * through decodeWebp, while most alpha tests hand an ALPH payload straight to decodeAlphaPlane.
 * Where libwebp serves as the oracle, its output is computed first and compared byte for byte.
 */
#include "imaging/webp/webp.h"

#include <gtest/gtest.h>
#include <webp/demux.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "imaging/webp/webp_oracle.h"
#include "imaging/webp/webp_steps.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::Rgba;

// Appends the low 24 bits of v, least significant byte first, and drops the top 8. Callers pass
// sizes already reduced by one: width 5 goes in as 4 and becomes 4, 0, 0.
void put24(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One chunk: tag, size, payload and the pad byte of an odd size.
Bytes webpChunk(const std::string& tag, const Bytes& payload) {
  // The tag is copied as it stands, so it must have exactly four characters, hence the trailing
  // space in "VP8 ".
  Bytes out(tag.begin(), tag.end());
  appendU32le(out, static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  // The size field above leaves the pad out. A 3-byte payload gives size 3 but a chunk of 8 + 3 +
  // 1 = 12 bytes.
  if (payload.size() & 1) out.push_back(0);
  return out;
}

// Wraps finished chunks. The RIFF size counts "WEBP" and the chunks with their pads, but not the 8
// bytes of "RIFF" and the size itself: one 12-byte chunk gives 16. Nothing is padded here, so each
// chunk must already have an even length unless a test wants it cut.
Bytes riff(const std::vector<Bytes>& chunks) {
  Bytes body = {'W', 'E', 'B', 'P'};
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes out = {'R', 'I', 'F', 'F'};
  appendU32le(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Builds the 10-byte extended header: flags, three zero bytes, then both canvas sides minus one.
// The tests use flag 0x02 for animation, 0x10 for alpha and 0x20 for a colour profile. A side must
// be at least 1, since 0 would wrap round to the largest 24-bit value.
Bytes vp8x(std::uint8_t flags, std::uint32_t width, std::uint32_t height) {
  Bytes p = {flags, 0, 0, 0};
  put24(p, width - 1);
  put24(p, height - 1);
  return webpChunk("VP8X", p);
}

// Builds a frame chunk: a 16-byte header (five 24-bit fields and a flag byte), then the frame's
// own chunks. Offsets are stored halved, so an odd x or y loses its lowest bit: 5 is read back as
// 4. The duration is fixed at 100 ms, and flag byte 0 means blend onto the canvas and do not
// dispose.
Bytes anmf(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
           const std::vector<Bytes>& inner) {
  Bytes p;
  put24(p, x / 2);
  put24(p, y / 2);
  put24(p, width - 1);
  put24(p, height - 1);
  put24(p, 100);
  p.push_back(0);
  for (const Bytes& c : inner) p.insert(p.end(), c.begin(), c.end());
  return webpChunk("ANMF", p);
}

// Gives the text of the ValueError thrown, or "no error" when the file decodes.
std::string webpErrorOf(const Bytes& file) {
  return test::valueErrorOf([&] { decodeWebp(file); });
}

// A small lossless picture and its "VP8L" chunk, made by cwebp.
struct Lossless {
  Rgba rgba;
  // The whole chunk with header and pad, ready to go into riff() or anmf().
  Bytes vp8l;
};

// The alpha varies, so -exact is needed: without it cwebp may change the colour under fully
// transparent pixels, and rgba would no longer equal the decoded picture. The payload is cut out
// of cwebp's file and wrapped again, which leaves the chunk free of its original container.
Lossless lossless(int width, int height, std::uint32_t seed) {
  Lossless l{test::makePhoto(width, height, seed, true), {}};
  l.vp8l = webpChunk("VP8L", test::chunkPayload(test::cwebp(l.rgba, "-lossless -exact"), "VP8L"));
  return l;
}

TEST(WebpContainer, RefusesDamagedContainers) {
  const Bytes pic = lossless(4, 3, 1).vp8l;
  // Only the 8 header bytes exist. Adding the header or pad to this size in 32 bits would wrap to
  // a small number, so the case also covers the arithmetic of the bounds check.
  Bytes hugeChunk = {'V', 'P', '8', 'L'};
  appendU32le(hugeChunk, 0xFFFFFFFFu);
  // Declares 50 payload bytes but holds 20 - 8 = 12. Since riff() counts the real length, the RIFF
  // size is right and the error must come from the chunk check.
  Bytes cutLossy = {'V', 'P', '8', ' '};
  appendU32le(cutLossy, 50);
  cutLossy.resize(20, 0);
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  // The expected text shows which check stopped the file, so the order of the checks matters too.
  // The canvas limit is tested from both sides: 16385 x 16384 is 16384 pixels over 2^28, while
  // 16384 x 16384 gets past it and fails only for want of a picture. The frame beyond the canvas
  // spans 2 + 4 = 6 columns of 5. In the flag case an ANMF chunk does exist, but a still picture
  // comes before it.
  const std::vector<Case> cases = {
      {"empty", {}, "WebP: not a WebP file"},
      {"11 bytes", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B'}, "WebP: not a WebP file"},
      {"not WEBP", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
       "WebP: not a WebP file"},
      {"RIFF size 4", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'},
       "WebP: bad RIFF size"},
      {"RIFF size past the data", Bytes{'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'E', 'B', 'P'},
       "WebP: truncated file"},
      {"chunk past the RIFF end", riff({cutLossy}), "WebP: truncated VP8  chunk"},
      {"chunk of size 2^32 - 1", riff({hugeChunk}), "WebP: truncated VP8L chunk"},
      {"first chunk ALPH", riff({webpChunk("ALPH", {0, 1}), pic}), "WebP: unknown first chunk ALPH"},
      {"empty VP8L", riff({webpChunk("VP8L", {})}), "WebP: empty VP8L chunk"},
      {"empty VP8", riff({webpChunk("VP8 ", {})}), "WebP: empty VP8 chunk"},
      {"VP8X of 9 bytes", riff({webpChunk("VP8X", Bytes(9, 0)), pic}), "WebP: bad VP8X chunk"},
      {"canvas above 2^28 pixels", riff({vp8x(0, 16385, 16384), pic}), "WebP: canvas too large"},
      {"canvas of 2^28 pixels passes", riff({vp8x(0, 16384, 16384)}), "WebP: no image data"},
      {"VP8X and metadata only", riff({vp8x(0, 4, 3), webpChunk("EXIF", {1, 2, 3})}),
       "WebP: no image data"},
      {"still picture of another size", riff({vp8x(0, 5, 3), pic}),
       "WebP: VP8L image size does not match the container"},
      {"animation flag without ANMF", riff({vp8x(2, 4, 3), pic, anmf(0, 0, 4, 3, {pic})}),
       "WebP: animation without ANMF frames"},
      {"short ANMF", riff({vp8x(2, 4, 3), webpChunk("ANMF", Bytes(15, 0))}), "WebP: bad ANMF chunk"},
      {"frame beyond the canvas", riff({vp8x(2, 5, 3), anmf(2, 0, 4, 3, {pic})}),
       "WebP: ANMF frame outside the canvas"},
      {"frame without a picture", riff({vp8x(2, 4, 3), anmf(0, 0, 4, 3, {webpChunk("ALPH", {0, 0})})}),
       "WebP: no image data"},
      {"frame picture of another size", riff({vp8x(2, 4, 4), anmf(0, 0, 4, 4, {pic})}),
       "WebP: VP8L image size does not match the container"},
      {"chunk past the frame's end",
       riff({vp8x(2, 4, 3), anmf(0, 0, 4, 3, {Bytes(pic.begin(), pic.end() - 8)})}),
       "WebP: truncated VP8L chunk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(webpErrorOf(c.file), c.message) << c.name;
  }
}

// Oracle: libwebp's decoding of the simple file gives the expected pixels.
TEST(WebpContainer, FindsThePictureAmongOtherChunks) {
  const Lossless pic = lossless(7, 5, 2);
  const Bytes simple = riff({pic.vp8l});
  const Bytes expected = test::decodeWithLibwebp(simple).pixels;
  // Ties three things together before the cases run: cwebp kept each byte, libwebp gives it back,
  // and so the source picture is a valid reference.
  ASSERT_EQ(expected, pic.rgba.pixels);
  // The RIFF size is not updated, so these four bytes lie outside the payload.
  Bytes trailing = simple;
  trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
  struct Case {
    const char* name;
    Bytes file;
  };
  // The 3-byte ICCP chunk puts its pad right before the picture; a walk that forgot the pad would
  // read the next tag one byte early.
  const std::vector<Case> cases = {
      {"simple", simple},
      {"bytes after the RIFF payload", trailing},
      {"ALPH after a simple lossless picture", riff({pic.vp8l, webpChunk("ALPH", {0})})},
      {"extended, after an odd-sized chunk and its pad",
       riff({vp8x(0x20, 7, 5), webpChunk("ICCP", {1, 2, 3}), pic.vp8l})},
      {"extended, ALPH ignored for lossless",
       riff({vp8x(0x10, 7, 5), webpChunk("ALPH", {0}), pic.vp8l})},
  };
  for (const auto& c : cases) {
    const ImagePtr image = decodeWebp(c.file);
    EXPECT_EQ(image->width, 7) << c.name;
    EXPECT_EQ(image->height, 5) << c.name;
    EXPECT_EQ(image->pixels, expected) << c.name;
  }
}

// Oracle: webpmux builds the animation, libwebp's animation decoder renders
// its first frame.
TEST(WebpContainer, ReturnsTheFirstAnimationFrameOnItsCanvas) {
  test::TempDir dir;
  const Rgba small = test::makePhoto(5, 4, 3, true);
  const Rgba large = test::makePalette(12, 11, 16, 4);
  test::writeFile(dir / "small.webp", test::cwebp(small, "-lossless -exact"));
  test::writeFile(dir / "large.webp", test::cwebp(large, "-lossless"));
  // The small frame lasts 100 ms at column 2, row 4, with dispose 0 and no blending (-b), so its
  // pixels replace the canvas pixels unchanged. The 12 x 11 frame comes second and gives the
  // canvas its size, which makes the first frame smaller than the canvas.
  test::runOrFail("webpmux -frame " + test::shellQuote((dir / "small.webp").string()) +
                  " +100+2+4+0-b -frame " + test::shellQuote((dir / "large.webp").string()) +
                  " +100+0+0 -o " + test::shellQuote((dir / "anim.webp").string()));
  Bytes file = test::readFile(dir / "anim.webp");

  // WebPData only points into file, so file must stay alive and unchanged until the decoder is
  // deleted.
  WebPData data{file.data(), file.size()};
  WebPAnimDecoderOptions options;
  ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* anim = WebPAnimDecoderNew(&data, &options);
  ASSERT_NE(anim, nullptr);
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  ASSERT_TRUE(WebPAnimDecoderGetNext(anim, &frame, &timestamp));
  // The frame buffer belongs to the decoder, so the pixels are copied before WebPAnimDecoderDelete
  // frees it.
  const Bytes expected(frame, frame + 12 * 11 * 4);
  WebPAnimDecoderDelete(anim);

  const ImagePtr image = decodeWebp(file);
  ASSERT_EQ(image->width, 12);
  ASSERT_EQ(image->height, 11);
  EXPECT_EQ(image->pixels, expected);
  // The frame starts at column 2, row 4; the canvas elsewhere is 0, 0, 0, 0.
  EXPECT_TRUE(std::equal(small.pixels.begin(), small.pixels.begin() + 5 * 4,
                         image->pixels.begin() + (4 * 12 + 2) * 4));
  // The OR is 0 only if all four bytes of the top left pixel are 0.
  EXPECT_EQ(image->pixels[0] | image->pixels[1] | image->pixels[2] | image->pixels[3], 0);

  // Without the animation flag the first ANMF frame is still the picture.
  const std::size_t flags = 12 + 8;
  // The flag byte sits at 20, after the 12-byte file header and the 8-byte VP8X chunk header. This
  // check makes sure that a chunk tag beginning with V starts at 12 before the byte is changed.
  ASSERT_EQ(file[flags - 8], 'V');
  file[flags] &= static_cast<std::uint8_t>(~0x02);
  EXPECT_EQ(decodeWebp(file)->pixels, expected);
}

// Oracle: cwebp writes lossy files with alpha (VP8X, ALPH, "VP8 "); libwebp
// decodes them. The alpha comes from the ALPH chunk before the picture only.
TEST(WebpContainer, TakesLossyAlphaFromTheAlphChunkBeforeThePicture) {
  const Rgba picture = test::makePhoto(37, 23, 40, true);
  // One file with a losslessly compressed alpha plane and one with a raw plane.
  const std::vector<test::CwebpJob> jobs = {{&picture, "-q 80 -alpha_method 1 -alpha_filter best"},
                                            {&picture, "-q 60 -alpha_method 0"}};
  for (const Bytes& file : test::cwebpAll(jobs)) {
    const Rgba expected = test::decodeWithLibwebp(file);
    const ImagePtr image = decodeWebp(file);
    ASSERT_EQ(image->width, 37);
    ASSERT_EQ(image->height, 23);
    EXPECT_EQ(image->pixels, expected.pixels);

    // Both chunks are taken out and wrapped again so that they can be put back in another order.
    const Bytes lossy = webpChunk("VP8 ", test::chunkPayload(file, "VP8 "));
    const Bytes alph = webpChunk("ALPH", test::chunkPayload(file, "ALPH"));
    // Colour is coded apart from alpha, so ignoring the ALPH chunk must change nothing but each
    // fourth byte, which becomes 255.
    Bytes opaque = expected.pixels;
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    EXPECT_EQ(decodeWebp(riff({lossy, alph}))->pixels, opaque) << "simple file, ALPH after";
    EXPECT_EQ(decodeWebp(riff({vp8x(0x10, 37, 23), lossy, alph}))->pixels, opaque)
        << "extended file, ALPH after";
    // The canvas is one row too short (22 for 23), with the chunks in their proper order, so only
    // the size can be refused.
    EXPECT_EQ(webpErrorOf(riff({vp8x(0x10, 37, 22), alph, lossy})),
              "WebP: VP8 frame size does not match the container");
    EXPECT_EQ(webpErrorOf(riff({vp8x(0x10, 37, 23), webpChunk("ALPH", {}), lossy})),
              "WebP: ALPH chunk too short");
  }
}

// Flipped bytes anywhere after the canvas size decode or fail with a WebP
// message; they never crash or read outside the file.
TEST(WebpContainer, SurvivesDamagedFiles) {
  const Rgba picture = test::makePhoto(9, 7, 41, true);
  const Bytes lossyWithAlpha = test::cwebp(picture, "-q 70 -alpha_method 1 -alpha_filter fast");
  const Bytes frame = lossless(4, 3, 42).vp8l;
  // The first frame covers columns 2 to 5 and rows 4 to 6, touching the bottom edge of the 9 x 7
  // canvas. Its ALPH chunk before a lossless picture puts one more chunk in reach of the damage.
  const Bytes animation =
      riff({vp8x(2, 9, 7), webpChunk("ANIM", Bytes(6, 0)),
            anmf(2, 4, 4, 3, {webpChunk("ALPH", {0, 0}), frame}), anmf(0, 0, 4, 3, {frame})});
  // Proves that the undamaged animation decodes; otherwise the loop could pass on files that were
  // refused from the start.
  ASSERT_EQ(decodeWebp(animation)->width, 9);
  test::Lcg rng(43);
  for (const Bytes* file : {&lossyWithAlpha, &animation}) {
    // Leaving the first 30 bytes alone keeps the canvas small, so a flipped byte cannot ask for a
    // huge one.
    const std::size_t first = 12 + 8 + 10;  // past the VP8X canvas size
    for (int i = 0; i < 300; ++i) {
      Bytes damaged = *file;
      // The XOR value is 1 to 255, never 0, so each round really changes a byte. The fixed seed
      // makes a failure repeatable.
      damaged[first + rng.next() % (damaged.size() - first)] ^=
          static_cast<std::uint8_t>(1 + rng.next() % 255);
      const std::string message = webpErrorOf(damaged);
      ASSERT_TRUE(message == "no error" || message.rfind("WebP: ", 0) == 0) << message;
    }
  }
}

TEST(WebpContainer, ReportsProgressFromStartToEnd) {
  // 130 rows span more than two bands of 64, the step at which the lossless decoder reports, so
  // there are reports between start and end.
  const Bytes file = riff({lossless(3, 130, 5).vp8l});
  std::vector<std::int64_t> done;
  decodeWebp(file, [&](std::int64_t d, std::int64_t total) {
    EXPECT_EQ(total, 1000);
    done.push_back(d);
  });
  // Must be an ASSERT: front() and back() below need a vector that is not empty.
  ASSERT_GE(done.size(), 2u);
  EXPECT_EQ(done.front(), 0);
  EXPECT_EQ(done.back(), 1000);
  // Equal neighbours are allowed; only a step backwards fails.
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
}

TEST(WebpAlpha, UndoesFiltersOfRawPlanes) {
  struct Case {
    const char* name;
    Bytes payload;
    int width;
    int height;
    Bytes expected;
  };
  // The first byte holds compression in bits 0-1, the filter in bits 2-3 and level reduction in
  // bits 4-5. Whatever the filter, the first row is predicted from the left; the horizontal filter
  // starts later rows from the pixel above: 10 + 2 = 12, then 12 + 3 = 15. Predictions are clipped
  // but sums wrap at 256: 250 + 250 - 200 = 300 is clipped to 255, and 255 + 1 gives 0.
  const std::vector<Case> cases = {
      {"horizontal", {0x04, 10, 1, 1}, 3, 1, {10, 11, 12}},
      {"none, extra bytes ignored", {0x00, 5, 6, 7, 8, 9}, 2, 2, {5, 6, 7, 8}},
      {"level reduction needs no work", {0x10, 5, 6}, 2, 1, {5, 6}},
      {"horizontal in 2 rows", {0x04, 10, 1, 2, 3}, 2, 2, {10, 11, 12, 15}},
      {"vertical", {0x08, 10, 1, 2, 3}, 2, 2, {10, 11, 12, 14}},
      // Gradient: 11 + 12 - 10 = 13, plus 3; clipped predictions 255 and 0.
      {"gradient", {0x0C, 10, 1, 2, 3}, 2, 2, {10, 11, 12, 16}},
      {"gradient clipped high", {0x0C, 200, 50, 50, 1}, 2, 2, {200, 250, 250, 0}},
      {"gradient clipped low", {0x0C, 10, 246, 246, 7}, 2, 2, {10, 0, 0, 7}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeAlphaPlane(c.payload, c.width, c.height), c.expected) << c.name;
  }
}

TEST(WebpAlpha, RefusesBadPlanes) {
  struct Case {
    Bytes payload;
    const char* message;
  };
  // A 2 x 2 plane needs four bytes after the header, so three are too few. Compressed data starts
  // at the transform bit, with no VP8L signature. 0xF8 read from the lowest bit is three zeros (no
  // transform, cache or meta image), then a simple code of two 8-bit symbols with only two bits
  // left. 0x00 is used up by the start of a normal code, yet the empty code must be reported
  // rather than the truncation.
  const std::vector<Case> cases = {
      {{0x00}, "WebP: ALPH chunk too short"},
      {{0x02, 0, 0, 0, 0}, "WebP: bad ALPH header"},  // compression 2
      {{0x03, 0, 0, 0, 0}, "WebP: bad ALPH header"},  // compression 3
      {{0x20, 0, 0, 0, 0}, "WebP: bad ALPH header"},  // pre-processing 2
      {{0x30, 0, 0, 0, 0}, "WebP: bad ALPH header"},  // pre-processing 3
      {{0x40, 0, 0, 0, 0}, "WebP: bad ALPH header"},  // reserved bits
      {{0x80, 0, 0, 0, 0}, "WebP: bad ALPH header"},
      {{0x00, 1, 2, 3}, "WebP: ALPH data too short"},
      {{0x01, 0x00}, "WebP: empty prefix code"},    // compressed: all-zero code lengths
      {{0x01, 0xF8}, "WebP: truncated VP8L data"},  // compressed: cut in its first code
  };
  for (const auto& c : cases) {
    EXPECT_EQ(test::valueErrorOf([&] { decodeAlphaPlane(c.payload, 2, 2); }), c.message);
  }
}

// Oracle: cwebp writes lossy files with alpha planes, raw or lossless, with
// each filter; libwebp's decoded alpha is what decodeAlphaPlane must give.
TEST(WebpAlpha, DecodesLibwebpAlphaPlanes) {
  // Alpha constant along rows, along columns, a sum of both (what the
  // gradient filter predicts exactly), and noise.
  std::vector<Rgba> pictures;
  for (int kind = 0; kind < 4; ++kind) {
    Rgba picture = test::makePhoto(37, 23, 20 + static_cast<std::uint32_t>(kind), true);
    test::Lcg rng(30 + static_cast<std::uint32_t>(kind));
    std::vector<int> rows(23), columns(37);
    // Values stay below 128 so that a row plus a column is at most 127 + 127 = 254 and fits a byte
    // without wrapping, which would spoil the exact gradient.
    for (int& v : rows) v = static_cast<int>(rng.next() % 128);
    for (int& v : columns) v = static_cast<int>(rng.next() % 128);
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const int v = kind == 0   ? rows[y]
                      : kind == 1 ? columns[x]
                      : kind == 2 ? rows[y] + columns[x]
                                  : static_cast<int>(rng.next() % 256);
        // Offset 3 is the alpha byte; the colours from makePhoto stay.
        picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4 + 3] =
            static_cast<std::uint8_t>(v);
      }
    }
    pictures.push_back(std::move(picture));
  }
  // Raw planes are never filtered by cwebp; compressed ones with each filter
  // choice, with (40) and without (100) level reduction first.
  std::vector<std::string> optionSets = {"-q 70 -alpha_method 0 -alpha_q 100"};
  for (const char* filter : {"none", "fast", "best"}) {
    for (const char* quality : {"100", "40"}) {
      optionSets.push_back(std::string("-q 70 -alpha_method 1 -alpha_filter ") + filter +
                           " -alpha_q " + quality);
    }
  }
  // Four pictures with seven option sets make 28 jobs. Each job points into pictures, so that
  // vector must not grow from here until cwebpAll returns.
  std::vector<test::CwebpJob> jobs;
  for (const Rgba& picture : pictures) {
    for (const std::string& options : optionSets) jobs.push_back({&picture, options});
  }
  const std::vector<Bytes> files = test::cwebpAll(jobs);

  // cwebp picks the filter itself, so the header bytes are collected to prove that the comparison
  // really met each kind.
  std::set<int> filtersSeen;
  std::set<int> compressionsSeen;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    SCOPED_TRACE(jobs[j].options);
    const Bytes alph = test::chunkPayload(files[j], "ALPH");
    ASSERT_FALSE(alph.empty());
    // For example, header 0x0D gives filter 3 (gradient) and compression 1 (lossless).
    filtersSeen.insert((alph[0] >> 2) & 3);
    compressionsSeen.insert(alph[0] & 3);
    const Rgba expected = test::decodeWithLibwebp(files[j]);
    Bytes expectedAlpha;
    for (std::size_t i = 3; i < expected.pixels.size(); i += 4)
      expectedAlpha.push_back(expected.pixels[i]);
    ASSERT_EQ(decodeAlphaPlane(alph, expected.width, expected.height), expectedAlpha);
  }
  // The fixtures cover every filter and both compressions.
  EXPECT_EQ(filtersSeen, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(compressionsSeen, (std::set<int>{0, 1}));
}

}  // namespace
}  // namespace torlen
