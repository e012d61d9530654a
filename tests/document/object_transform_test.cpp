/*
 * Applies affine maps to bitmaps, texts and groups and checks which stored values follow: boxes,
 * pixel order, text size, curve and position along it. Expected numbers come from simple shapes,
 * compared exactly where no rounding is allowed and with a tolerance where sines or lengths enter.
 * The mirror test also sends the document through its JSON text and back, and the last test covers
 * the curve lengths and starting positions that text placement uses.
 */
#include "document/object_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "document/object_edit.h"
#include "document/projectjson/project_json.h"
#include "document/text_curve.h"
#include "document_fixtures.h"
#include "geometry/core/affine.h"
#include "geometry/core/core.h"
#include "imaging/bitmap.h"

namespace torlen {
namespace {

using test::squarePath;

// The curve is a straight line of length 50 along the x axis, so a position along it equals an x
// coordinate.
DocObjectPtr textOnCurve(double curvePos, double curveOffset) {
  auto o = std::make_shared<DocObject>();
  o->kind = okText;
  o->text.size = 10;
  o->text.onCurve = true;
  o->text.curve = test::polygonPath({{0, 0}, {50, 0}}, false);
  o->text.curvePos = curvePos;
  o->text.hasCurvePos = true;
  o->text.curveOffset = curveOffset;
  o->text.anchor = {1, 2};
  o->outlines = {squarePath(0, 0, 1)};
  return o;
}

TEST(ObjectTransform, BitmapBoxBecomesTheBoxOfItsMappedCorners) {
  DocObjectPtr bitmap = test::bitmapObject(1, {0, 0}, {10, 5});
  transformObject(*bitmap, rotateAffine(std::numbers::pi / 2));
  // The quarter turn sends (10, 0) to (0, 10) and (0, 5) to (-5, 0), so the box starts at (-5, 0)
  // and measures 5 by 10. The tolerance is needed because the cosine of a rounded pi / 2 is not
  // exactly 0.
  EXPECT_NEAR(bitmap->origin.x, -5, 1e-12);
  EXPECT_NEAR(bitmap->origin.y, 0, 1e-12);
  EXPECT_NEAR(bitmap->size.x, 5, 1e-12);
  EXPECT_NEAR(bitmap->size.y, 10, 1e-12);

  // A box flattened to nothing, or not a number, keeps a least extent.
  transformObject(*bitmap, scaleAffine(0, 1));
  EXPECT_EQ(bitmap->size.x, 1e-6);
  DocObjectPtr nan = test::bitmapObject(2, {0, 0}, {10, 5});
  transformObject(*nan, scaleAffine(std::nan(""), 1));
  EXPECT_EQ(nan->size.x, 1e-6);
  // The limit applies to each axis alone: the NaN width is replaced while the height keeps its 5.
  EXPECT_NEAR(nan->size.y, 5, 1e-12);
}

// A mirror turns the picture over, and a saved and reopened project shows it turned: pixel
// (x, y) of a 3 x 2 picture is x + 3 y in its red byte.
TEST(ObjectTransform, MirroredPictureIsKeptWhenSaved) {
  struct Case {
    const char* name;
    Affine2 m;
    std::vector<std::uint8_t> reds;  // row by row after the transform
  };
  // A left-to-right mirror reverses each row, 0 1 2 becoming 2 1 0, and a top-to-bottom one swaps
  // the rows. Mirroring both ways has determinant +1, like a rotation, so the determinant alone
  // would not reveal that the picture must turn.
  const Case cases[] = {
      {"left to right", scaleAbout(-1, 1, {5, 2.5}), {2, 1, 0, 5, 4, 3}},
      {"top to bottom", scaleAbout(1, -1, {5, 2.5}), {3, 4, 5, 0, 1, 2}},
      {"both ways", scaleAbout(-1, -1, {0, 0}), {5, 4, 3, 2, 1, 0}},
      {"a quarter turn keeps the picture", rotateAffine(std::numbers::pi / 2), {0, 1, 2, 3, 4, 5}},
      {"a move keeps the picture", translateAffine({3, 4}), {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = std::make_shared<Image>();
    image->width = 3;
    image->height = 2;
    image->channels = 4;
    // Red carries the pixel's index, so the order after a transform can be read back directly.
    for (std::uint8_t i = 0; i < 6; ++i) image->pixels.insert(image->pixels.end(), {i, 9, 9, 255});
    DocumentPtr doc = newDocument();
    DocObjectPtr bitmap = test::bitmapObject(0, {0, 0}, {10, 5});
    bitmap->bitmap = newBitmap(image, {}, false);
    addObject(*doc, bitmap);
    transformObject(*bitmap, c.m);
    // The JSON is written out as text and parsed again, so the pixels have to survive the full
    // written form.
    DocumentPtr reopened =
        documentFromJson(nlohmann::ordered_json::parse(documentToJson(*doc).dump()));
    ASSERT_EQ(reopened->objects.size(), 1u);
    // The live object and the reopened one must agree, which shows that the turn is in the stored
    // pixels.
    for (const DocObjectPtr& o : {bitmap, reopened->objects[0]}) {
      ASSERT_TRUE(o->bitmap);
      ASSERT_EQ(o->bitmap->pixels.size(), 24u);
      std::vector<std::uint8_t> reds;
      for (std::size_t i = 0; i < 6; ++i) reds.push_back(o->bitmap->pixels[i * 4]);
      EXPECT_EQ(reds, c.reds);
      EXPECT_EQ(o->bitmap->width, 3);
    }
  }
}

TEST(ObjectTransform, TextScalesItsSizeOffsetAndPlaceAlongTheCurve) {
  DocObjectPtr text = textOnCurve(30, 1);
  transformObject(*text, scaleAffine(2, 2));
  EXPECT_EQ(text->text.size, 20);
  // The start keeps its share of the curve: 30 of 50 becomes 60 of 100.
  EXPECT_NEAR(text->text.curvePos, 60, 1e-9);
  EXPECT_EQ(text->text.curveOffset, 2);
  EXPECT_EQ(text->text.anchor, (Vec2{2, 4}));
  EXPECT_EQ(text->text.curve.verts[1].p, (Vec2{100, 0}));
  EXPECT_EQ(text->outlines[0].verts[2].p, (Vec2{2, 2}));

  DocObjectPtr rotated = textOnCurve(30, 1);
  transformObject(*rotated, rotateAffine(0.5));
  // A rotation preserves lengths, so position, size and offset must stay exactly as they were,
  // without rounding from sine and cosine.
  EXPECT_EQ(rotated->text.curvePos, 30);
  EXPECT_EQ(rotated->text.size, 10);
  EXPECT_EQ(rotated->text.curveOffset, 1);
  EXPECT_NEAR(rotated->text.rotation, 0.5, 1e-15);
  EXPECT_NEAR(rotated->text.curve.verts[1].p.y, 50 * std::sin(0.5), 1e-12);

  DocObjectPtr mirrored = textOnCurve(30, 1);
  transformObject(*mirrored, scaleAffine(-1, 1));
  // The mirror sends the x direction to (-1, 0), whose angle is pi. The size stays positive.
  EXPECT_DOUBLE_EQ(mirrored->text.rotation, std::numbers::pi);
  EXPECT_EQ(mirrored->text.size, 10);

  // Off the curve, the curve settings stay untouched; without a set start the
  // curve is mapped and the start left to the alignment.
  DocObjectPtr flat = textOnCurve(30, 1);
  flat->text.onCurve = false;
  transformObject(*flat, scaleAffine(3, 3));
  EXPECT_EQ(flat->text.curve.verts[1].p, (Vec2{50, 0}));
  EXPECT_EQ(flat->text.curveOffset, 1);
  // The size scales even when the text is off its curve.
  EXPECT_EQ(flat->text.size, 30);
  DocObjectPtr aligned = textOnCurve(30, 1);
  aligned->text.hasCurvePos = false;
  transformObject(*aligned, scaleAffine(3, 1));
  // The stored start stays at 30 while the curve triples from 50 to 150.
  EXPECT_EQ(aligned->text.curvePos, 30);
  EXPECT_EQ(aligned->text.curve.verts[1].p, (Vec2{150, 0}));
}

// The bitmap lies two groups deep and moves from x 1 to 11, so the shift reaches it exactly once.
TEST(ObjectTransform, GroupsTransformTheirChildren) {
  auto group =
      test::groupObject(1, {test::pathObject(2, squarePath(0, 0, 1)),
                            test::groupObject(3, {test::bitmapObject(4, {1, 1}, {2, 2})})});
  transformObject(*group, translateAffine({10, 0}));
  EXPECT_EQ(group->children[0]->path.verts[0].p, (Vec2{10, 0}));
  EXPECT_EQ(group->children[1]->children[0]->origin, (Vec2{11, 1}));
}

TEST(TextCurve, LengthsAndAlignedStarts) {
  const Path square = squarePath(0, 0, 10);
  // A closed square counts its closing edge, 4 x 10 = 40. Opened below, it loses that edge and
  // measures 30.
  EXPECT_NEAR(curveLength(square), 40, 1e-12);
  EXPECT_NEAR(curveAlignPos(square, taCenter), 20, 1e-12);
  EXPECT_NEAR(curveAlignPos(square, taRight), 40, 1e-12);
  EXPECT_EQ(curveAlignPos(square, taLeft), 0);
  // An unknown alignment value falls back to the start of the curve.
  EXPECT_EQ(curveAlignPos(square, 7), 0);
  Path open = square;
  open.closed = false;
  EXPECT_NEAR(curveLength(open), 30, 1e-12);
  // A single point or an empty path has no segment, so its length is 0.
  EXPECT_EQ(curveLength(test::polygonPath({{3, 3}}, false)), 0);
  EXPECT_EQ(curveLength(Path{}), 0);

  TextSettings text;
  text.curve = square;
  text.align = taCenter;
  EXPECT_NEAR(textCurvePos(text), 20, 1e-12);
  // A start that is set wins over the alignment: 3 replaces the centred 20.
  text.hasCurvePos = true;
  text.curvePos = 3;
  EXPECT_EQ(textCurvePos(text), 3);
}

}  // namespace
}  // namespace torlen
