#pragma once

#include <cstdint>
#include <string_view>

namespace torlen {

// The form or tool the side panel shows, by one byte.
enum FeatureKey : std::uint8_t {
  fkNone = 0,
  fkJobSetup = 1,
  fkRect = 2,
  fkCircle = 3,
  fkEllipse = 4,
  fkPolygon = 5,
  fkStar = 6,
  fkPolyline = 7,
  fkText = 8,
  fkMove = 9,
  fkScale = 10,
  fkRotate = 11,
  fkMirror = 12,
  fkAlign = 13,
  fkArray = 14,
  fkCircularArray = 15,
  fkOffset = 16,
  fkMeasure = 17,
  fkCreateShape = 18,
  fkImportMesh = 19,
  fkComponentEdit = 20,
  fkProfile = 21,
  fkPocket = 22,
  fkDrill = 23,
  fkVCarve = 24,
  fkEngrave = 25,
  fkRough3D = 26,
  fkFinish3D = 27,
  fkSaveToolpaths = 28,
  fkPreview = 29,
  fkFillet = 30,
  fkFluting = 31,
  fkPrism = 32,
  fkInlay = 33,
  fkTraceBitmap = 34,
  fkSweep = 35,
  fkExtrude = 36,
  fkTexture = 37,
  fkDimension = 38,
  fkNest = 39,
  fkBitmapComponent = 40,
  fkSculpt = 41,
  fkCompSize = 42,
  fkCompMove = 43,
  fkCompAlign = 44,
  fkCompRotate = 45,
  fkCompMirror = 46,
  fkCompCut = 47,
  fkLaserCut = 48,
  fkLaserFill = 49,
  fkLaserPicture = 50,
  fkEdgeForm = 51,
  fkMoulding = 52,
  fkRope = 53,
  fkThreadMill = 54,
  fkChamfer = 55,
  fkPhotoVCarve = 56,
  fkSmoothVectors = 57,
  fkSmoothComponents = 58,
  fkAvoidArea = 59,
  fkReduceHeight = 60,
  fkFreehand = 61,
  fkSmartCut = 62,
  fkModelTabs = 63,
  fkTiltFade = 64,
};

inline constexpr std::int64_t kFeatureKeyCount = 65;

// The value's name ("fkProfile"); the empty text outside 0..64.
std::string_view featureKeyText(std::int64_t key);
// The 19 toolpath operations: keys 21 to 27, 31 to 33, 37, 48 to 52 and 54 to 56.
bool isToolpathFeature(std::int64_t key);

}  // namespace torlen
