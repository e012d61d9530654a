// Oracle: fontTools (font_oracle.py textpaths: TransformPen into a RecordingPen, the
// layout's transform T(anchor) R(rotation) T(x, y) S(scale)) and shapely's unary_union
// for welded outlines.
#include "fonts/text/text_outlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

#include "base/errors.h"
#include "fonts/sfnt_builder.h"
#include "geometry/polygon/polygon.h"
#include "support/test_support.h"
#include "text_oracle.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

Path polyline(std::vector<Vec2> points, bool closed) { return pathFromPoints(points, closed); }

TextSettings outlineSettings(const std::string& text, double size = 10) {
  TextSettings t;
  t.text = text;
  t.size = size;
  t.charSpacing = 100;
  t.lineSpacing = 100;
  return t;
}

// The name becomes part of the generated test's name, so it has to be unique and made of letters,
// digits or underscores.
struct LayoutCase {
  std::string name;
  std::string font;
  TextSettings text;
};

// The settings are changed step by step and copied into the list, so a case inherits what the one
// before it set unless it is overwritten. "RightNoSpacing", for example, still has the line
// spacing of 120 and the anchor of "CentreSpacedTurned". Inserting or moving a case therefore
// alters the ones after it.
std::vector<LayoutCase> layoutCases() {
  std::vector<LayoutCase> cases;
  // The text has kerned pairs, a two-byte character and double quotes, which also have to survive
  // the trip through JSON.
  TextSettings t = outlineSettings("AV To\nW\xC3\xA9lt, \"Yo\"");
  cases.push_back({"Left", test::kDejaVuSans, t});
  t.align = taCenter;
  t.charSpacing = 150;
  t.lineSpacing = 120;
  t.rotation = std::numbers::pi / 2;
  t.anchor = {12.5, -3};
  cases.push_back({"CentreSpacedTurned", test::kDejaVuSans, t});
  t.align = taRight;
  t.charSpacing = 0;
  t.rotation = -0.7;
  cases.push_back({"RightNoSpacing", test::kDejaVuSans, t});
  // The empty middle line must take up a line step without adding a path.
  TextSettings cff = outlineSettings("Type AVA\n\n1 & 2", 7.5);
  cff.align = taCenter;
  cases.push_back({"CffCentre", test::kNimbusSans, cff});

  TextSettings open = outlineSettings("Text runs past its curve", 6);
  open.onCurve = true;
  // The curve is two segments of about 31.6 each, so roughly 63.2 long, and the text continues
  // beyond its end.
  open.curve = polyline({{0, 0}, {30, 10}, {60, 0}}, false);
  open.curveOffset = 2;
  cases.push_back({"OpenCurve", test::kDejaVuSans, open});
  // Right alignment ends the text 20 along the curve, which leaves its beginning before the
  // curve's start. The negative offset moves the letters to the other side.
  open.align = taRight;
  open.hasCurvePos = true;
  open.curvePos = 20;
  open.curveOffset = -1.5;
  cases.push_back({"OpenCurveBeforeItsStart", test::kDejaVuSans, open});
  TextSettings closed = outlineSettings("Round and round the square", 5);
  closed.onCurve = true;
  // The square's outline is 160 long. Text centred at 150 has only 10 left before the starting
  // corner, so its second half wraps round to the first side.
  closed.curve = polyline({{0, 0}, {40, 0}, {40, 40}, {0, 40}}, true);
  closed.align = taCenter;
  closed.hasCurvePos = true;
  closed.curvePos = 150;
  cases.push_back({"ClosedCurveWraps", test::kNimbusSans, closed});
  return cases;
}

class TextLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(TextLayout, MatchesFontTools) {
  const LayoutCase& c = GetParam();
  FontPtr font = loadFontFile(c.font);
  const std::vector<Path> ours = layoutText(c.text, font.get());
  const test::OracleText theirs = test::oracleText(c.font, c.text);
  // Paths are compared by position in the list, so the order of glyphs and contours has to agree
  // as well as their number.
  ASSERT_EQ(ours.size(), theirs.paths.size());
  for (std::size_t i = 0; i < ours.size(); ++i)
    EXPECT_TRUE(test::samePath(ours[i], theirs.paths[i], 1e-9)) << "path " << i;
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextLayout, testing::ValuesIn(layoutCases()),
                         [](const auto& info) { return info.param.name; });

TEST(TextOutlines, LinesScaleAndSpacing) {
  FontPtr font = loadFontFile(test::kDejaVuSans);
  // The cap height is the top of the letter H, and the text size is the height of a capital: size
  // 10 gives a scale of 10 / cap.
  const double cap = capHeight(*font);
  EXPECT_EQ(cap, outlineGlyph(*font, glyphIndex(*font, 'H')).yMax);
  EXPECT_DOUBLE_EQ(textScale(outlineSettings("x", 10), *font), 10 / cap);
  // A font without a capital H takes 0.7 units per em.
  const Bytes square = test::simpleGlyph({{{0, 0}, {500, 0}, {500, 500}}});
  FontPtr tiny = parseTrueType(test::glyfFont({square, square}), 0);
  EXPECT_EQ(capHeight(*tiny), 700);

  EXPECT_EQ(textLines("AB\r\nC"), (std::vector<std::string>{"AB", "C"}));
  // Empty lines are kept, and an empty text is one empty line rather than none.
  EXPECT_EQ(textLines("A\n\nB"), (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(textLines(""), std::vector<std::string>{""});

  // Spacing 0 leaves only kerning; 200 doubles advances but not kerning.
  const double scale = 0.01;
  const std::vector<PlacedGlyph> none = placeTextLine(*font, "AVA", scale, 0);
  const std::vector<PlacedGlyph> plain = placeTextLine(*font, "AVA", scale, 100);
  const std::vector<PlacedGlyph> wide = placeTextLine(*font, "AVA", scale, 200);
  const double kern = lookupKerning(*font, glyphIndex(*font, 'A'), glyphIndex(*font, 'V')) * scale;
  ASSERT_NE(kern, 0);
  // With no spacing the first glyph's advance counts for nothing, so the second pen position is
  // the kerning alone.
  EXPECT_DOUBLE_EQ(none[1].pen, kern);
  // A pen position is the scaled advance plus the kerning. The kerning has to be taken off on both
  // sides before the advances show their ratio of 2.
  EXPECT_DOUBLE_EQ(wide[1].pen - kern, 2 * (plain[1].pen - kern));
  // The line's width reaches from 0 to the last pen position plus the last advance.
  EXPECT_DOUBLE_EQ(measureTextLine("AVA", *font, scale, 100), plain[2].pen + plain[2].advance);
  EXPECT_EQ(alignOffset(taCenter, 40), -20);
  EXPECT_EQ(alignOffset(taRight, 40), -40);

  // An empty text or no font: no paths; a curve of one vertex: none either.
  EXPECT_TRUE(layoutText(outlineSettings(""), font.get()).empty());
  EXPECT_TRUE(layoutText(outlineSettings("A"), nullptr).empty());
  TextSettings dot = outlineSettings("A");
  dot.onCurve = true;
  dot.curve = polyline({{1, 1}}, false);
  EXPECT_TRUE(layoutText(dot, font.get()).empty());
}

TEST(TextOutlines, PointAlongPolyline) {
  // Open, this line is 20 long. Closed, it gains a diagonal of 10 * sqrt(2) back to the start,
  // about 34.14 in all.
  const std::vector<Vec2> line{{0, 0}, {10, 0}, {10, 10}};
  struct Case {
    bool closed;
    double d;
    Vec2 point, dir;
  };
  // An open line is extended straight past both ends: 25 lies 5 beyond (10, 10), at (10, 15), and
  // -3 lies before the start. A closed one wraps: 35 is about 0.86 along the first side, and -5 is
  // 5 back along the diagonal from (0, 0), at about (3.54, 3.54).
  for (const Case& c : std::vector<Case>{{false, 5, {5, 0}, {1, 0}},
                                         {false, 25, {10, 15}, {0, 1}},
                                         {false, -3, {-3, 0}, {1, 0}},
                                         {true, 35, {35 - (20 + 10 * std::sqrt(2.0)), 0}, {1, 0}},
                                         {true,
                                          -5,
                                          {5 / std::sqrt(2.0), 5 / std::sqrt(2.0)},
                                          {-std::sqrt(0.5), -std::sqrt(0.5)}}}) {
    const double length = polylineLength(line, c.closed);
    // The length is passed in and has to be measured with the same closed flag, since it decides
    // where a closed line wraps.
    const PolylinePoint p = pointAlongPolyline(line, length, c.closed, c.d);
    EXPECT_NEAR(p.point.x, c.point.x, 1e-9) << c.d;
    EXPECT_NEAR(p.point.y, c.point.y, 1e-9) << c.d;
    EXPECT_NEAR(p.dir.x, c.dir.x, 1e-9) << c.d;
    EXPECT_NEAR(p.dir.y, c.dir.y, 1e-9) << c.d;
  }
}

// A library whose one folder holds two DejaVu Sans files, so the tests know which file a family
// and style lead to. The object has to outlive the use of its library, which refers to the folder
// only by its path.
struct LibraryFolder {
  test::TempDir dir;
  FontLibrary library;
  LibraryFolder() {
    fs::copy_file(test::kDejaVuSans, dir / "DejaVuSans.ttf");
    fs::copy_file(test::kDejaVuSansBold, dir / "DejaVuSans-Bold.ttf");
    library.folders = {dir.path().string()};
  }
};

TEST(TextOutlines, WeldedOutlinesMatchShapely) {
  LibraryFolder f;
  // Large letters: the union's grid of 0.0001 mm stays far below the tolerance.
  for (const auto& [letters, spacing] : {std::pair{"VWXYZ", 70.0}, std::pair{"XXX", 30.0}}) {
    // The narrow spacings push neighbouring letters into each other, so welding has something to
    // join.
    DocObjectPtr text =
        newTextObject(f.library, letters, 60, {0, 0}, "DejaVu Sans", false, false, taLeft);
    text->text.charSpacing = spacing;  // the letters overlap
    // Changing the settings does not touch the outlines. They follow only when this is called.
    updateTextOutlines(f.library, *text);
    // A copy, because the welded outlines replace these further down.
    const std::vector<Path> unwelded = text->outlines;
    test::TempDir dir;
    {
      // The inner block destroys the stream, which flushes and closes the file before the oracle
      // reads it.
      std::ofstream rings(dir / "rings.txt");
      rings.precision(17);
      for (const Path& p : unwelded) {
        // Both sides flatten the curves with the same tolerance of 0.02, so the two areas come
        // from the same polygons and can agree to one part in a million.
        for (const Vec2& v : flattenPath(p, 0.02)) rings << v.x << " " << v.y << " ";
        rings << "\n";
      }
    }
    const double expected = std::stod(
        test::fontOracle("unionarea " + test::shellQuote((dir / "rings.txt").string()))[0]);
    text->text.weld = true;
    updateTextOutlines(f.library, *text);
    ASSERT_FALSE(text->outlines.empty());
    PolygonSet rings;
    for (const Path& p : text->outlines) {
      EXPECT_TRUE(p.closed);
      // Unlike the letters' own outlines, a welded result of several paths is made of straight
      // segments only.
      for (const Vertex& v : p.verts) EXPECT_EQ(v.kind, skLine);
      rings.push_back(flattenPath(p, 0.02));
    }
    EXPECT_NEAR(polygonsArea(rings), expected, expected * 1e-6) << letters;
    double letterAreas = 0;
    // The area of a single ring carries a sign that depends on its direction, hence the absolute
    // value.
    for (const Path& p : unwelded) letterAreas += std::abs(polygonsArea({flattenPath(p, 0.02)}));
    // Guards the test itself: if the letters did not overlap, the union would equal their sum and
    // welding would go unproven.
    EXPECT_LT(expected, letterAreas * 0.99) << letters << " overlap";
  }

  // One outline path is left as it is, curves and all.
  DocObjectPtr o = newTextObject(f.library, "O", 20, {0, 0}, "DejaVu Sans", false, false, taLeft);
  DocObjectPtr c = newTextObject(f.library, "C", 20, {0, 0}, "DejaVu Sans", false, false, taLeft);
  ASSERT_EQ(c->outlines.size(), 1u);
  // The copy keeps the state before welding. The kind of vertex 1 then shows that the curves were
  // not turned into line segments, as joining several paths would do.
  const Path before = c->outlines[0];
  c->text.weld = true;
  updateTextOutlines(f.library, *c);
  ASSERT_EQ(c->outlines.size(), 1u);
  EXPECT_EQ(c->outlines[0].verts.size(), before.verts.size());
  EXPECT_EQ(c->outlines[0].verts[1].kind, before.verts[1].kind);
  // The letter O has an inner and an outer contour, in contrast to the single path of C.
  EXPECT_EQ(o->outlines.size(), 2u);
}

TEST(TextOutlines, ObjectsFontsAndMissingFonts) {
  LibraryFolder f;
  DocObjectPtr text =
      newTextObject(f.library, "Hi", 10, {1, 2}, "DejaVu Sans", true, false, taCenter);
  EXPECT_EQ(text->kind, okText);
  EXPECT_EQ(text->name, "Text");
  // Asking for bold leads to the bold file, and its full path is stored in the settings.
  EXPECT_EQ(text->text.fontPath, (f.dir / "DejaVuSans-Bold.ttf").string());
  EXPECT_EQ(text->text.charSpacing, 100);
  EXPECT_FALSE(text->outlines.empty());
  text->layer = 7;
  // There is one path object for each outline, in the same order, and they take over the text's
  // layer.
  const std::vector<DocObjectPtr> paths = textOutlineObjects(*text);
  ASSERT_EQ(paths.size(), text->outlines.size());
  EXPECT_EQ(paths[0]->kind, okPath);
  EXPECT_EQ(paths[0]->name, "Text outline");
  EXPECT_EQ(paths[0]->layer, 7);
  EXPECT_EQ(paths[0]->path.verts.size(), text->outlines[0].verts.size());

  // A stored file that is gone: the family's file is stored at the next rebuild.
  text->text.fontPath = (f.dir / "gone.ttf").string();
  // The font does not count as missing, because its family can still be found in the library.
  // Asking does not change the stored path. That happens in the update below.
  EXPECT_EQ(missingFontName(f.library, text->text), "");
  updateTextOutlines(f.library, *text);
  EXPECT_EQ(text->text.fontPath, (f.dir / "DejaVuSans-Bold.ttf").string());

  TextSettings missing = outlineSettings("x");
  missing.fontFamily = "Nonesuch";
  TextSettings foo = outlineSettings("x");
  // With only a path to go by, the reported name is the file name without folder and extension,
  // here "Foo". Backslashes have to count as separators on any platform.
  foo.fontPath = "C:\\Fonts\\Foo.TTF";
  // Builds the object directly, because newTextObject would look up a font and store its path.
  auto textObject = [](const TextSettings& t) {
    auto o = std::make_shared<DocObject>();
    o->kind = okText;
    o->text = t;
    return o;
  };
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  group->children = {textObject(missing), textObject(missing), textObject(foo)};
  // The search goes into groups, lists a name once however often it occurs, and keeps the order of
  // first appearance. The text "y" names no font and adds nothing.
  EXPECT_EQ(missingFonts(f.library, {group, textObject(outlineSettings("y")), textObject(missing)}),
            (std::vector<std::string>{"Nonesuch", "Foo"}));
  EXPECT_EQ(missingFontName(f.library, outlineSettings("z")), "");

  // Nothing to draw with: the outlines stay.
  FontLibrary empty;
  empty.folders = {(f.dir / "none").string()};
  DocObject keep = *text;
  // The stored path still leads to an existing file, so it has to be cleared before the empty
  // library leaves nothing to draw with.
  keep.text.fontPath.clear();
  updateTextOutlines(empty, keep);
  EXPECT_EQ(keep.outlines.size(), text->outlines.size());
  EXPECT_EQ(keep.text.fontPath, "");
}

TEST(TextOutlines, SettingsThatAreNotNumbersAreRefused) {
  LibraryFolder f;
  DocObjectPtr text =
      newTextObject(f.library, "Hi", 10, {0, 0}, "DejaVu Sans", false, false, taLeft);
  const std::vector<Path> before = text->outlines;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    // Lambdas without captures convert to plain function pointers, so each case can carry its own
    // way to spoil one setting.
    void (*damage)(TextSettings&, double);
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {[](TextSettings&t, double v) { t.size = v; }, "the text's size is not a finite number"},
           {[](TextSettings&t, double v) { t.charSpacing = v; }, "the text's character spacing"},
           {[](TextSettings&t, double v) { t.lineSpacing = v; }, "the text's line spacing"},
           {[](TextSettings&t, double v) { t.anchor.y = v; }, "the text's anchor"},
           {[](TextSettings&t, double v) { t.rotation = v; }, "the text's rotation"},
           {[](TextSettings&t, double v) { t.curveOffset = v; }, "the text's curve offset"}}) {
    for (double bad : {nan, inf}) {
      // A fresh copy for each value keeps the damage to one setting at a time, so the message
      // names the right one.
      DocObject copy = *text;
      c.damage(copy.text, bad);
      try {
        updateTextOutlines(f.library, copy);
        ADD_FAILURE() << c.message;
      } catch (const ValueError& e) {
        // Searching backwards from position 0 matches only at the start, so the expected text may
        // be just the beginning of the message.
        EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      }
      // The settings have to be refused before the old outlines are replaced, so a failed update
      // loses nothing.
      ASSERT_EQ(copy.outlines.size(), before.size());
      EXPECT_EQ(copy.outlines[0].verts.size(), before[0].verts.size());
    }
  }
}

// The UI thread and the calculation worker lay out text over one library at once.
TEST(TextOutlines, TwoThreadsShareOneLibrary) {
  LibraryFolder f;
  // The font list is filled before the second thread starts.
  ensureFontList(f.library);
  // Each thread fills a vector of its own, so the counts need no lock. Sizes cycle through 5, 6
  // and 7, and odd rounds are bold.
  const auto work = [&](const std::string& text, std::vector<std::size_t>& counts) {
    for (int i = 0; i < 30; ++i) {
      DocObjectPtr o =
          newTextObject(f.library, text, 5 + i % 3, {0, 0}, "DejaVu Sans", i % 2, false, taLeft);
      counts.push_back(o->outlines.size());
    }
  };
  std::vector<std::size_t> a, b;
  std::thread worker([&] { work("Calculation worker 0123456789", b); });
  work("User interface text", a);
  // The worker has to be finished before b is read.
  worker.join();
  // The number of outlines depends on the text and style but not on the size. Even rounds must
  // therefore all match round 0, and odd ones round 1.
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], a[i % 2]);
  for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i], b[i % 2]);
  EXPECT_GT(a[0], 0u);
}

}  // namespace
}  // namespace torlen
