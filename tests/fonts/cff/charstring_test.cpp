// Oracles: fontTools' T2CharString.draw into a RecordingPen (on-curve points
// and cubic pairs exactly) and FreeType's FT_LOAD_NO_SCALE outlines through
// FT_Outline_Decompose (within one unit), on packaged CFF fonts, a sample of
// the CJK collection and a CFF2 variable font built with fontTools.
#include "fonts/cff/charstring.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/byte_reader.h"
#include "fonts/cff/cff_steps.h"
#include "fonts/font_oracles.h"
#include "fonts/ttf/ttf.h"

namespace torlen {
namespace {

// Checks the charstring interpreter in two ways: whole fonts against outlines from two other
// readers, and short hand-written programs against known points. For the second, Cs writes operand
// and operator bytes, program lays a charstring and its subroutines end to end in a TestCff, and
// testReader presents those bytes as a one-glyph CffReader. outlineOf then interprets glyph 0, and
// pointsOf flattens the contours for comparison. Several tests pair a program just inside a limit
// (stack, nesting, work) with one just past it, where the whole glyph must come out empty.
class CffOutlines : public testing::TestWithParam<test::FontCase> {};

TEST_P(CffOutlines, GlyphsMatchFontToolsAndFreeType) {
  const test::FontCase& c = GetParam();
  const std::string path = c.file();
  // A face other than 0 is chosen by a "#" suffix on the path: face 5 loads path + "#5".
  FontPtr font = loadFontFile(path + (c.face ? "#" + std::to_string(c.face) : ""));
  ASSERT_TRUE(font->cff);
  EXPECT_EQ(font->cff->isCff2, c.path.empty());
  const auto expected = test::oracleOutlines(path, c.face, c.step);
  test::FtFace face(path, c.face);
  ASSERT_NE(face.get(), nullptr);
  // The oracle's map drives the loop, so glyphs the script skips are not compared here; the size
  // check after the loop limits how many that may be.
  for (const auto& [g, contours] : expected) {
    const GlyphOutline outline = outlineGlyph(*font, g);
    ASSERT_EQ(outline.contours.size(), contours.size()) << path << " glyph " << g;
    for (std::size_t k = 0; k < contours.size(); ++k) {
      const GlyphContour& ours = outline.contours[k];
      ASSERT_EQ(ours.size(), contours[k].size()) << path << " glyph " << g << " contour " << k;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        const GlyphPoint& want = contours[k][i];
        // Coordinates are compared as exact doubles. Each point must be either on the curve or a
        // cubic control, so a quadratic control point would fail.
        ASSERT_TRUE(ours[i].x == want.x && ours[i].y == want.y && ours[i].cubic == want.cubic &&
                    ours[i].onCurve == !want.cubic)
            << path << " glyph " << g << " point " << i << ": (" << ours[i].x << ", " << ours[i].y
            << ") against (" << want.x << ", " << want.y << ")";
      }
    }
    // segmentDifference returns an empty string on agreement, so comparing with "" makes a failure
    // print the first mismatch.
    ASSERT_EQ(test::segmentDifference(test::outlineSegments(outline),
                                      test::freeTypeSegments(face.get(), g), 1.0),
              "")
        << path << " glyph " << g;
  }
  // Guards against a run that passes because the oracle returned little: with 1000 glyphs and step
  // 1, more than 900 must have been compared.
  EXPECT_GT(expected.size(), static_cast<std::size_t>(font->numGlyphs / c.step * 9 / 10));
}

// The third value is the face and the fourth the glyph step, so the CJK faces are sampled at every
// 61st, 251st and 257th glyph. The empty path makes file() build the CFF2 font on first use.
INSTANTIATE_TEST_SUITE_P(PackagedFonts, CffOutlines,
                         testing::Values(test::FontCase{"NimbusSans", test::kNimbusSans},
                                         test::FontCase{"NimbusRomanBold", test::kNimbusRomanBold},
                                         test::FontCase{"FreeSerif", test::kFreeSerif},
                                         test::FontCase{"Cantarell", test::kCantarell},
                                         test::FontCase{"NotoSansCjkFace0", test::kNotoCjk, 0, 61},
                                         test::FontCase{"NotoSansCjkFace5", test::kNotoCjk, 5, 251},
                                         test::FontCase{"NotoSansCjkFace9", test::kNotoCjk, 9, 257},
                                         test::FontCase{"Cff2VariableFont", ""}),
                         test::fontCaseName);

// A reader over bytes that are all one table: the charstrings, then the
// subroutines, as ranges into it.
struct TestCff {
  Bytes bytes;
  std::vector<CffRange> charstrings, subrs;
};

// Copies the bytes into shared ownership, so the reader stays valid after the TestCff is gone.
// There are no global subroutines, and the per-FD lists hold one entry each, so the glyph uses
// t.subrs and vsindex 0.
CffReaderPtr testReader(const TestCff& t, bool isCff2, double scale = 1) {
  auto reader = std::make_shared<CffReader>();
  reader->data = std::make_shared<const Bytes>(t.bytes);
  // The table ends after the subroutines, not after the charstring, so the two limits can be
  // tested apart.
  reader->tableEnd = static_cast<std::int64_t>(t.bytes.size());
  reader->isCff2 = isCff2;
  reader->charStrings = std::make_shared<const CffRanges>(t.charstrings);
  reader->globalSubrs = std::make_shared<const CffRanges>();
  reader->fdLocalSubrs = {std::make_shared<const CffRanges>(t.subrs)};
  reader->fdVsindex = {0};
  reader->scale = scale;
  return reader;
}

// One charstring and its local subroutines.
TestCff program(const Bytes& charstring, const std::vector<Bytes>& subrs = {}) {
  // Ranges are start and exclusive end offsets into bytes. A 12-byte charstring followed by a
  // 3-byte subroutine gives {0, 12} and {12, 15}.
  TestCff t;
  t.bytes = charstring;
  t.charstrings.push_back({0, static_cast<std::int64_t>(charstring.size())});
  for (const Bytes& s : subrs) {
    const auto start = static_cast<std::int64_t>(t.bytes.size());
    t.bytes.insert(t.bytes.end(), s.begin(), s.end());
    t.subrs.push_back({start, static_cast<std::int64_t>(t.bytes.size())});
  }
  return t;
}

constexpr int kHstem = 1, kLineTo = 5, kCallsubr = 10, kReturn = 11, kEndchar = 14, kBlend = 16,
              kHintmask = 19, kRmoveto = 21;
// These codes only have this meaning after the escape byte 12, so they must be written with esc:
// through op, kSub would be read as kReturn, as both are 11.
constexpr int kDiv = 12, kSub = 11, kDrop = 18, kMul = 24, kSqrt = 26, kDup = 27;

// Charstring bytes written operand by operand.
struct Cs {
  Bytes bytes;
  // Small values take one byte, v + 139, so -107 becomes 32 and 107 becomes 246. Others take 28
  // and a big-endian 16-bit number: 200 becomes 28, 0, 200. Values must fit in a signed 16-bit
  // integer, as the cast drops higher bits.
  Cs& n(int v) {
    if (v >= -107 && v <= 107) {
      bytes.push_back(static_cast<std::uint8_t>(v + 139));
    } else {
      bytes.push_back(28);
      appendU16be(bytes, static_cast<std::uint16_t>(v));
    }
    return *this;
  }
  Cs& ns(std::initializer_list<int> values) {
    for (int v : values) n(v);
    return *this;
  }
  Cs& op(int code) {
    bytes.push_back(static_cast<std::uint8_t>(code));
    return *this;
  }
  Cs& esc(int code) { return op(12).op(code); }
  Cs& raw(std::initializer_list<std::uint8_t> more) {
    bytes.insert(bytes.end(), more);
    return *this;
  }
  // 30000 squared seven times: past the largest double.
  Cs& huge() {
    n(30000);
    // Six squarings reach about 1e286, which still fits a double; the seventh overflows to
    // infinity.
    for (int i = 0; i < 7; ++i) esc(kDup).esc(kMul);
    return *this;
  }
  // A 10 by 10 square from (x, y).
  Cs& square(int x, int y) {
    // The operands are relative steps. Only three sides are drawn and the fourth is left to the
    // implicit closing of the contour, so the outline has four points.
    return ns({x, y}).op(kRmoveto).ns({10, 0, 0, 10, -10, 0}).op(kLineTo);
  }
};

std::vector<CffContour> outlineOf(const TestCff& t, bool isCff2 = false, double scale = 1) {
  return charstringOutline(*testReader(t, isCff2, scale), 0);
}

// Contour boundaries and point kinds are lost here; tests that care about the number of contours
// check size() instead.
std::vector<std::pair<double, double>> pointsOf(const std::vector<CffContour>& contours) {
  std::vector<std::pair<double, double>> points;
  for (const CffContour& c : contours) {
    for (const CffPoint& p : c) points.emplace_back(p.x, p.y);
  }
  return points;
}

using Points = std::vector<std::pair<double, double>>;

TEST(Charstring, OutlinesOfSmallPrograms) {
  const Points square = {{10, 20}, {20, 20}, {20, 30}, {10, 30}};
  Cs stack48, stack49, dup47, dup48;
  // 46 ones plus the 10 and 20 make 48 values on the stack at rmoveto.
  for (int i = 0; i < 46; ++i) stack48.n(1);
  stack48.ns({10, 20}).op(kRmoveto).ns({10, 0, 0, 10, -10, 0}).op(kLineTo).op(kEndchar);
  for (int i = 0; i < 47; ++i) stack49.n(1);
  stack49.square(10, 20).op(kEndchar);
  dup47.n(5);
  // One 5 and 47 copies make 48 values; rmoveto uses the top two, so the path starts at (5, 5).
  for (int i = 0; i < 47; ++i) dup47.esc(kDup);
  dup47.op(kRmoveto).ns({10, 0, 0, 10}).op(kLineTo).op(kEndchar);
  dup48 = dup47;
  // The first operand is a single byte, so inserting at offset 1 puts one more dup right after it,
  // and the 49th value overflows the stack.
  dup48.bytes.insert(dup48.bytes.begin() + 1, {12, static_cast<std::uint8_t>(kDup)});
  struct Case {
    const char* what;
    Bytes code;
    Points points;
  };
  const Case cases[] = {
      {"a moveto alone", Cs().ns({10, 20}).op(kRmoveto).op(kEndchar).bytes, {}},
      {"a square back to its start",
       Cs().square(10, 20).ns({0, -10}).op(kLineTo).op(kEndchar).bytes, square},
      {"a square of three lines", Cs().square(10, 20).op(kEndchar).bytes, square},
      {"the width below rmoveto",
       Cs().ns({200, 10, 20})
           .op(kRmoveto)
           .ns({10, 0, 0, 10, -10, 0})
           .op(kLineTo)
           .op(kEndchar)
           .bytes,
       square},
      {"48 operands", stack48.bytes, square},
      {"49 operands", stack49.bytes, {}},
      {"47 dups fill the stack", dup47.bytes, {{5, 5}, {15, 5}, {15, 15}}},
      {"a 48th dup overflows it", dup48.bytes, {}},
      {"div by 0 and sqrt of a negative leave 0",
       Cs().ns({7, 0})
           .esc(kDiv)
           .ns({-4})
           .esc(kSqrt)
           .op(kRmoveto)
           .ns({16})
           .esc(kSqrt)
           .ns({0})
           .op(kLineTo)
           .ns({0, 4})
           .op(kLineTo)
           .op(kEndchar)
           .bytes,
       {{0, 0}, {4, 0}, {4, 4}}},
      {"accents on endchar draw nothing more",
       Cs().square(10, 20).ns({0, 0, 65, 66}).op(kEndchar).bytes, square},
      {"a point past the range of numbers",
       Cs().huge().n(0).op(kRmoveto).ns({10, 0, 0, 10}).op(kLineTo).op(kEndchar).bytes,
       {}},
      {"infinity less infinity",
       Cs().huge()
           .esc(kDup)
           .esc(kSub)
           .n(0)
           .op(kRmoveto)
           .ns({10, 0, 0, 10})
           .op(kLineTo)
           .op(kEndchar)
           .bytes,
       {}},
      {"an operand cut by the end of the table", Cs().square(10, 20).raw({28, 1}).bytes, {}},
  };
  // An empty expected list means that nothing may be left of the glyph, even where lines were
  // drawn before the failure.
  for (const Case& c : cases) EXPECT_EQ(pointsOf(outlineOf(program(c.code))), c.points) << c.what;
  // An operand may run past the end of its charstring inside the table; the
  // charstring then ends.
  TestCff pastEnd = program(Cs().square(10, 20).raw({28, 1}).bytes);
  // The charstring's range was fixed by program, so this byte extends only the table. The operand
  // now reads whole as 28, 1, 2, which is 258, and the square drawn before it is kept.
  pastEnd.bytes.push_back(2);
  EXPECT_EQ(pointsOf(outlineOf(pastEnd)), square);
  // 513 values fit a CFF2 stack; the 514th does not.
  for (int count : {513, 514}) {
    Cs cff2;
    // The 10 and 20 that follow complete the count: 511 ones give 513 values. No endchar is
    // written, since CFF2 has no such operator.
    for (int i = 0; i < count - 2; ++i) cff2.n(1);
    cff2.ns({10, 20}).op(kRmoveto).ns({10, 0, 0, 10}).op(kLineTo);
    EXPECT_EQ(outlineOf(program(cff2.bytes), true).size(), count == 513 ? 1u : 0u) << count;
  }
  // In CFF2 rmoveto takes the top two values and leaves the others.
  EXPECT_EQ(
      pointsOf(outlineOf(
          program(Cs().ns({200, 10, 20}).op(kRmoveto).ns({10, 0, 0, 10}).op(kLineTo).bytes), true)),
      (Points{{10, 20}, {20, 20}, {20, 30}}));
}

TEST(Charstring, Subroutines) {
  std::vector<Bytes> ten(10, Cs().op(kReturn).bytes);
  ten[0] = Cs().square(1, 2).op(kReturn).bytes;
  // Each subroutine calls the next; the last draws.
  auto chain = [](int length) {
    std::vector<Bytes> subrs;
    // With fewer than 1240 subroutines the bias is 107, so the operand i + 1 - 107 calls
    // subroutine i + 1. The main program's call counts too, so chain(10) nests exactly ten calls.
    for (int i = 0; i + 1 < length; ++i) subrs.push_back(Cs().n(i + 1 - 107).op(kCallsubr).bytes);
    subrs.push_back(Cs().square(0, 0).op(kReturn).bytes);
    return program(Cs().n(-107).op(kCallsubr).op(kEndchar).bytes, subrs);
  };
  struct Case {
    const char* what;
    TestCff t;
    std::size_t contours;
  };
  const Case cases[] = {
      {"-107 calls subroutine 0", program(Cs().n(-107).op(kCallsubr).op(kEndchar).bytes, ten), 1},
      {"-108 is out of range", program(Cs().n(-108).op(kCallsubr).op(kEndchar).bytes, ten), 0},
      {"ten nested calls", chain(10), 1},
      {"eleven nested calls", chain(11), 0},
      {"a subroutine that calls itself",
       program(Cs().n(-107).op(kCallsubr).bytes, {Cs().n(-107).op(kCallsubr).bytes}), 0},
      {"endchar in a subroutine ends the glyph",
       program(Cs().n(-107).op(kCallsubr).square(50, 50).op(kEndchar).bytes,
               {Cs().square(0, 0).op(kEndchar).bytes}),
       1},
  };
  // In the endchar case a second contour would mean that the caller went on to draw its square at
  // (50, 50).
  for (const Case& c : cases) EXPECT_EQ(outlineOf(c.t).size(), c.contours) << c.what;
}

TEST(Charstring, WorkPerGlyphIsBounded) {
  // Ten calls per level: five levels run about 170,000 tokens, six about
  // 1.7 million, past the limit of 200,000.
  auto fanOut = [](int levels) {
    std::vector<Bytes> subrs;
    for (int level = 0; level + 1 < levels; ++level) {
      Cs s;
      // Each level multiplies the calls by ten, so the last subroutine runs 10,000 times for five
      // levels and 100,000 times for six. Six levels stay within the ten nested calls allowed, so
      // only the work limit can stop them.
      for (int i = 0; i < 10; ++i) s.n(level + 1 - 107).op(kCallsubr);
      subrs.push_back(s.op(kReturn).bytes);
    }
    // The drop removes the pushed 1, so repeated calls never fill the stack.
    subrs.push_back(Cs().n(1).esc(kDrop).op(kReturn).bytes);
    // The square comes before the calls, so an empty result shows that contours already drawn are
    // discarded when the limit is hit.
    return program(Cs().square(0, 0).n(-107).op(kCallsubr).op(kEndchar).bytes, subrs);
  };
  EXPECT_EQ(outlineOf(fanOut(5)).size(), 1u);
  EXPECT_TRUE(outlineOf(fanOut(6)).empty());
}

TEST(Charstring, HintMasksAreSteppedOver) {
  // hstem with 4 values and hintmask with 2 (implicit vstems): 3 stems, one
  // mask byte; 0xFF there would otherwise read as a 32-bit operand.
  const TestCff one = program(Cs().ns({0, 10, 20, 10})
                                  .op(kHstem)
                                  .ns({0, 10})
                                  .op(kHintmask)
                                  .raw({0xFF})
                                  .square(3, 4)
                                  .op(kEndchar)
                                  .bytes);
  CharstringState state;
  auto reader = testReader(one, false);
  // Runs the interpreter directly because the stem count is in the state, not in the outline that
  // charstringOutline returns.
  runCharstring(*reader, state, 0, static_cast<std::int64_t>(one.bytes.size()), {}, 0);
  EXPECT_EQ(state.stems, 3);
  EXPECT_EQ(pointsOf(state.contours).front(), (std::pair<double, double>{3, 4}));
  // Nine stems take two mask bytes.
  Cs nine;
  // 18 values make nine stems, one more than a single mask byte covers.
  for (int i = 0; i < 18; ++i) nine.n(i);
  nine.op(kHstem).op(kHintmask).raw({0xFF, 0xFF}).square(3, 4).op(kEndchar);
  EXPECT_EQ(pointsOf(outlineOf(program(nine.bytes))).front(), (std::pair<double, double>{3, 4}));
  // Hundreds of stems before a mask at the end of the table step past it.
  Cs many = Cs().square(3, 4);
  // 30 hstems of 12 pairs give 360 stems, so the mask would need 45 bytes where the table has none
  // left. The square drawn first must survive.
  for (int k = 0; k < 30; ++k) {
    for (int i = 0; i < 24; ++i) many.n(i);
    many.op(kHstem);
  }
  many.op(kHintmask);
  EXPECT_EQ(outlineOf(program(many.bytes)).size(), 1u);
}

TEST(Charstring, BlendKeepsTheDefaults) {
  // Two regions: one default value takes two deltas.
  auto run = [](const Bytes& code) {
    TestCff t = program(code);
    auto reader = std::const_pointer_cast<CffReader>(testReader(t, true));
    // One entry, for vsindex 0, which testReader gives the glyph.
    reader->regionCounts = {2};
    return pointsOf(charstringOutline(*reader, 0));
  };
  // The 1 asks for one blended value, so blend takes 20 with its deltas 5 and 6 and puts back 20,
  // leaving 10 and 20 for rmoveto.
  EXPECT_EQ(run(Cs().ns({10, 20, 5, 6, 1}).op(kBlend).op(kRmoveto).ns({10, 0}).op(kLineTo).bytes),
            (Points{{10, 20}, {20, 20}}));
  // Here blend needs a default and two deltas but finds only 20 and 6 below the count, so the
  // glyph comes out empty.
  EXPECT_TRUE(
      run(Cs().ns({20, 6, 1}).op(kBlend).n(0).op(kRmoveto).ns({10, 0}).op(kLineTo).bytes).empty());
}

TEST(Charstring, ScaleAndGlyphRange) {
  const TestCff t =
      program(Cs().ns({1000, 500}).op(kRmoveto).ns({10, 0, 0, 10}).op(kLineTo).op(kEndchar).bytes);
  EXPECT_EQ(pointsOf(outlineOf(t, false, 1.024)).front(), (std::pair<double, double>{1024, 512}));
  // 1000 times 1e306 is 1e309, beyond the largest double of about 1.8e308.
  EXPECT_TRUE(outlineOf(t, false, 1e306).empty());  // scaled past the range of numbers
  auto reader = testReader(t, false);
  // The reader holds only glyph 0, so 1 and -1 fall just outside on either side and give an empty
  // outline.
  EXPECT_TRUE(charstringOutline(*reader, 1).empty());
  EXPECT_TRUE(charstringOutline(*reader, -1).empty());
  // The bias is added to a call's operand to get the subroutine index, and it steps up at 1240 and
  // at 33900 subroutines.
  EXPECT_EQ(subrBias(1239), 107);
  EXPECT_EQ(subrBias(1240), 1131);
  EXPECT_EQ(subrBias(33900), 32768);
}

}  // namespace
}  // namespace torlen
