// Oracles: ImageMagick makes the stored JPEG picture, base64 -w0 gives the
// text the "png" member must hold.
#include "imaging/bitmap_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "base/errors.h"
#include "imaging/image_sniff.h"
#include "imaging/png/png.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;
using test::valueErrorOf;

ImagePtr smallPicture() {
  auto image = newImage(9, 5, 4);
  for (std::size_t i = 0; i < image->pixels.size(); ++i)
    image->pixels[i] = static_cast<std::uint8_t>(i * 11);
  return image;
}

TEST(BitmapJson, JpegBytesGoOutAsBase64AndComeBackAsTheSamePicture) {
  test::TempDir dir;
  test::writeFile(dir / "in.png", encodePng(*smallPicture(), true));
  test::runOrFail("convert " + test::shellQuote((dir / "in.png").string()) +
                  " -alpha off -quality 85 " + test::shellQuote((dir / "in.jpg").string()));
  const Bytes jpeg = test::readFile(dir / "in.jpg");
  const std::string base64 =
      test::runOrFail("base64 -w0 " + test::shellQuote((dir / "in.jpg").string()));

  // A JPEG imported and saved keeps its JPEG bytes under "png".
  BitmapPtr bitmap = decodeBitmap(jpeg);
  const Json node = bitmapToJson(*bitmap);
  EXPECT_EQ(node.dump(), R"({"width":9,"height":5,"png":")" + base64 + R"("})");

  // The size members are not read: the picture gives it.
  Json edited = node;
  edited["width"] = 1000;
  edited.erase("height");
  BitmapPtr back = bitmapFromJson(edited);
  EXPECT_EQ(back->width, 9);
  EXPECT_EQ(back->height, 5);
  EXPECT_EQ(back->pixels, bitmap->pixels);
  EXPECT_EQ(back->fileBytes, jpeg);
  EXPECT_NE(back->id, bitmap->id);
}

TEST(BitmapJson, MissingOrDamagedPngMember) {
  // No bytes reach the BMP decoder, whose error for empty data is the result.
  const std::string emptyDataError = "not a bitmap";
  for (const char* text :
       {R"({"width":3,"height":3})", R"({"png":17})", R"({"png":null})", "[]", R"({"png":""})"}) {
    EXPECT_EQ(valueErrorOf([&] { bitmapFromJson(Json::parse(text)); }), emptyDataError) << text;
  }
  EXPECT_EQ(valueErrorOf([] { bitmapFromJson(Json{{"png", "#not base64#"}}); }), "bad base64 data");
  // Bytes of a format that is recognised but damaged: its decoder's error.
  EXPECT_EQ(valueErrorOf([] {
              bitmapFromJson(Json{{"png", "UklGRgQAAABXRUJQ"}});
            }),
            "WebP: bad RIFF size");
}

}  // namespace
}  // namespace torlen
