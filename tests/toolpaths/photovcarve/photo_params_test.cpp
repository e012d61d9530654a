// Oracle: Python's json module reads the written keys, in order and of their kinds.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "toolpaths/json_key_kinds.h"
#include "toolpaths/photovcarve/photovcarve.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Each entry pairs a key with the kind Python reads: i for integer, f for float, b for boolean.
// Order counts, so moving a key in the writer fails here. The angle defaults to 0 and must still
// be written as a float.
TEST(PhotoVCarveJson, KeysInFieldOrderOfTheirKindsAsPythonReadsThem) {
  std::map<std::string, std::string> seen =
      test::jsonKeyKinds({{"photo", photoVCarveParamsToJson(initPhotoVCarveParams())}});
  EXPECT_EQ(seen["photo"],
            "lines:i spacing:f angle:f startDepth:f maxDepth:f minDepth:f brightness:f "
            "contrast:f gamma:f invert:b autoLevels:b smoothing:f retract:f liftLight:b "
            "bidirectional:b waveAmplitude:f waveLength:f useBoundary:b");
}

TEST(PhotoVCarveJson, ReaderKeepsDefaultsForWrongKindsAndBringsValuesIntoRange) {
  // Out-of-range integers go to the nearest end (9 to plSelectedVectors, -3 to plRaster), while a
  // value of the wrong kind, such as 2.0 for lines or 1 for invert, leaves the default. Angles
  // wrap into one turn: -90 becomes 270, and 725 - 720 gives 5.
  struct Case {
    const char* text;
    PhotoLines lines;
    double angle;
    bool invert;
    double spacing;
  } cases[] = {
      {"{}", plRaster, 0, false, 100},
      {"null", plRaster, 0, false, 100},
      {"[1, 2]", plRaster, 0, false, 100},
      {R"({"lines": 9})", plSelectedVectors, 0, false, 100},
      {R"({"lines": -3})", plRaster, 0, false, 100},
      {R"({"lines": 2.0})", plRaster, 0, false, 100},
      {R"({"lines": 3, "angle": -90})", plCircles, 270, false, 100},
      {R"({"angle": 725, "invert": 1})", plRaster, 5, false, 100},
      {R"({"invert": true, "spacing": 40})", plRaster, 0, true, 40},
      {R"({"spacing": "40"})", plRaster, 0, false, 100},
  };
  for (const Case& c : cases) {
    PhotoVCarveParams p = photoVCarveParamsFromJson(Json::parse(c.text));
    EXPECT_EQ(p.lines, c.lines) << c.text;
    EXPECT_DOUBLE_EQ(p.angle, c.angle) << c.text;
    EXPECT_EQ(p.invert, c.invert) << c.text;
    EXPECT_DOUBLE_EQ(p.spacing, c.spacing) << c.text;
    // No case names these three flags, so they must keep their default of true.
    EXPECT_TRUE(p.liftLight && p.useBoundary && p.bidirectional) << c.text;
  }
}

TEST(PhotoVCarveJson, WrittenRecordReadsBackTheSame) {
  // The values differ from the defaults, so a key that the reader ignored would come back changed.
  PhotoVCarveParams p;
  p.lines = plSpiral;
  p.spacing = 55.5;
  p.angle = 33.25;
  p.startDepth = 0.3;
  p.maxDepth = 2.5;
  p.minDepth = 0.1;
  p.brightness = -12;
  p.contrast = 40;
  p.gamma = 0.7;
  p.invert = true;
  p.autoLevels = true;
  p.smoothing = 2.5;
  p.retract = 0.5;
  p.liftLight = false;
  p.bidirectional = false;
  p.waveAmplitude = -3;
  p.waveLength = 7;
  p.useBoundary = false;
  Json j = Json::parse(photoVCarveParamsToJson(p).dump());
  EXPECT_EQ(photoVCarveParamsToJson(photoVCarveParamsFromJson(j)), j);
}

}  // namespace
}  // namespace torlen
