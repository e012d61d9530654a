/*
 * Checks how single objects, paths, text settings and pictures are turned into JSON and back. Most
 * tests feed hand-written JSON to a reader and compare fields, so they fix what happens to wrong
 * types, unknown names and missing keys; others write a fixture, read it back and compare text
 * dumps of both. Two kinds of bad input are told apart throughout: a damaged value falls back to a
 * default, while a missing required key raises KeyError with the key's name.
 */
#include "document/projectjson/object_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "document/document_dump.h"
#include "document/document_fixtures.h"
#include "imaging/bitmap_json.h"
#include "imaging/image.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Drops the object that was read and keeps only the error text. Only KeyError is caught, so an
// exception of another type leaves the function and fails the calling test.
std::string keyErrorOf(const Json& node) {
  try {
    objectFromJson(node);
  } catch (const KeyError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ObjectJson, RectangleRecord) {
  const Path rectangle = test::polygonPath({{0, 0}, {10, 0}, {10, 5}, {0, 5}});
  const Json node = pathToJson(rectangle);
  EXPECT_EQ(node.dump(), R"({"closed":true,"v":[{"p":[0.0,0.0]},{"p":[10.0,0.0]},{"p":[10.0,5.0]},)"
                         R"({"p":[0.0,5.0]}]})");
  EXPECT_EQ((test::Dump() << pathFromJson(node)).str(), (test::Dump() << rectangle).str());
}

TEST(ObjectJson, Vertices) {
  struct Case {
    const char* json;
    SegKind kind;
    double bulge;
  };
  // The presence of "b" alone makes an arc, even when its value is a text (bulge 0) or control
  // points stand beside it. Control points count only without "b", and a vertex with neither is a
  // line.
  const Case cases[] = {
      {R"({"p": [1, 2], "b": 0.5})", skArc, 0.5},
      {R"({"p": [1, 2], "b": "x"})", skArc, 0},
      {R"({"p": [1, 2], "b": 0.5, "c1": [0, 0], "c2": [1, 1]})", skArc, 0.5},
      {R"({"p": [1, 2], "c1": [3, 4], "c2": [5, 6]})", skBezier, 0},
      {R"({"p": [1, 2]})", skLine, 0},
  };
  for (const Case& c : cases) {
    const Path path = pathFromJson({{"v", Json::array({Json::parse(c.json)})}});
    ASSERT_EQ(path.verts.size(), 1u) << c.json;
    EXPECT_EQ(path.verts[0].kind, c.kind) << c.json;
    EXPECT_EQ(path.verts[0].bulge, c.bulge) << c.json;
    EXPECT_EQ(path.verts[0].p.y, 2) << c.json;
  }
  const Path bezier =
      pathFromJson(Json::parse(R"({"v": [{"p": [1, 2], "c1": [3, 4], "c2": [5, 6]}]})"));
  EXPECT_EQ(bezier.verts[0].c2.x, 5);
  // Damaged points and vertices read as defaults or are passed over.
  const Path damaged = pathFromJson(Json::parse(R"({"v": [{"p": [1]}, 7, {"p": ["a", 3, 4]}]})"));
  ASSERT_EQ(damaged.verts.size(), 2u);
  // x is 0 although the file gave 1: a point with fewer than two numbers isn't read in part. In
  // the longer point only the text entry falls back, and the third entry is ignored.
  EXPECT_EQ(damaged.verts[0].p.x, 0);
  EXPECT_EQ(damaged.verts[1].p.x, 0);
  EXPECT_EQ(damaged.verts[1].p.y, 3);
  EXPECT_TRUE(pathFromJson(Json()).verts.empty());
}

TEST(ObjectJson, RequiredKeys) {
  EXPECT_EQ(keyErrorOf(Json::parse(R"({"id": 3, "kind": "path"})")), "key not found: path");
  EXPECT_EQ(keyErrorOf(Json::parse(R"({"id": 3, "kind": "text"})")), "key not found: text");
  // An unknown kind is read as a path, so the key found missing is "path".
  EXPECT_EQ(keyErrorOf(Json::parse(R"({"kind": "Circle"})")), "key not found: path");
  EXPECT_EQ(keyErrorOf(Json::parse(R"({"path": {"v": [{"b": 1}]}})")), "key not found: p");
  EXPECT_EQ(keyErrorOf(Json::parse(R"({"path": {"v": [{"p": [0, 0], "c1": [1, 1]}]}})")),
            "key not found: c2");
  // The innermost {} has no kind and is read as a path; its error passes up through both groups
  // unchanged.
  EXPECT_EQ(keyErrorOf(Json::parse(
                R"({"kind": "group", "children": [{"kind": "group", "children": [{}]}]})")),
            "key not found: path");
}

TEST(ObjectJson, TextSettings) {
  const TextSettings plain =
      textFromJson(Json::parse(R"({"align": "center", "onCurve": false, "curveOffset": 2,
                                   "curve": {"closed": true, "v": [{"p": [1, 1]}]},
                                   "curvePos": 4})"));
  // Names match by exact case, so "center" falls back to left. With onCurve false the curve and
  // curvePos are ignored, yet curveOffset is still read.
  EXPECT_EQ(plain.align, taLeft);
  EXPECT_EQ(plain.charSpacing, 100);
  EXPECT_EQ(plain.lineSpacing, 100);
  EXPECT_TRUE(plain.curve.verts.empty());
  EXPECT_EQ(plain.curveOffset, 2);
  EXPECT_FALSE(plain.hasCurvePos);
  const TextSettings curved = textFromJson(Json::parse(
      R"({"align": "Right", "onCurve": true, "curve": {"v": [{"p": [1, 1]}]}, "curvePos": 4})"));
  EXPECT_EQ(curved.align, taRight);
  EXPECT_EQ(curved.curve.verts.size(), 1u);
  EXPECT_TRUE(curved.hasCurvePos);
  EXPECT_EQ(curved.curvePos, 4);
  // The offset of 2 that was read isn't written again, because the curve keys depend on onCurve.
  const Json written = textToJson(plain);
  EXPECT_FALSE(written.contains("onCurve"));
  EXPECT_FALSE(written.contains("curveOffset"));
}

TEST(ObjectJson, ObjectKeysAndKinds) {
  DocObjectPtr inner = test::groupObject(4, {test::pathObject(5, test::squarePath(0, 0, 1))});
  DocObjectPtr outer = test::groupObject(2, {test::groupObject(3, {inner})});
  const Json node = objectToJson(*outer);
  EXPECT_EQ(node.dump().substr(0, 48), R"({"id":2,"kind":"group","name":"","layer":0,"chil)");
  EXPECT_EQ(test::dumpObject(*objectFromJson(node)), test::dumpObject(*outer));

  DocObjectPtr bitmap = test::bitmapObject(6, {1, 2}, {3, 4});
  const Json bitmapNode = objectToJson(*bitmap);
  EXPECT_FALSE(bitmapNode.contains("bitmap"));
  EXPECT_EQ(bitmapNode["origin"], Json::parse("[1.0, 2.0]"));
  EXPECT_EQ(bitmapNode["size"], Json::parse("[3.0, 4.0]"));

  DocObjectPtr avoid = test::pathObject(7, test::squarePath(0, 0, 1));
  avoid->avoid = true;
  avoid->clearance = 2.5;
  avoid->passOver = true;
  const Json avoidNode = objectToJson(*avoid);
  EXPECT_FALSE(avoidNode.contains("side"));
  EXPECT_FALSE(avoidNode.contains("sheet"));
  EXPECT_EQ(avoidNode["avoid"].dump(), R"({"clearance":2.5,"passOver":true})");
  const DocObjectPtr back = objectFromJson(avoidNode);
  EXPECT_TRUE(back->avoid);
  EXPECT_EQ(back->clearance, 2.5);
  // Only an avoid record turns avoidance on; a bare true does not.
  EXPECT_FALSE(objectFromJson(Json::parse(R"({"avoid": true, "path": {}})"))->avoid);
}

TEST(ObjectJson, PicturesAreChargedToTheBudget) {
  ImagePtr image = newImage(4, 2, 4);
  BitmapPtr picture = newBitmap(image, {}, true);
  const Json node = {{"kind", "bitmap"}, {"bitmap", bitmapToJson(*picture)}};
  // The picture takes 4 * 2 * 4 = 32 bytes, which leaves 8 of the 40.
  PictureBudget budget{40, 40};
  EXPECT_EQ(objectFromJson(node, &budget)->bitmap->pixels.size(), 32u);
  EXPECT_EQ(budget.left, 8);
  PictureBudget small{8 << 20, 8 << 20};
  // 32 bytes don't fit in the 16 left. The message still names the full limit of 8 MiB, not the
  // remainder.
  small.left = 16;
  EXPECT_EQ(test::valueErrorOf([&] { objectFromJson(node, &small); }),
            "its pictures are too large to open (more than 8 MiB of pixels)");
}

}  // namespace
}  // namespace torlen
