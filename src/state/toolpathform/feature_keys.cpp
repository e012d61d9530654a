/*
 * Turns a feature key's number into its name and tells whether the key is a toolpath operation.
 * Both answers come from tables indexed by the key's value, and the number is checked against the
 * key count before either table is read.
 */
#include "state/toolpathform/feature_keys.h"

#include <array>

namespace torlen {

namespace {

// The position is the key's value: fkProfile is 21, so its name must be the 22nd entry. A name put
// in the wrong place shifts the ones after it.
constexpr std::string_view kFeatureKeyNames[] = {
    "fkNone",
    "fkJobSetup",
    "fkRect",
    "fkCircle",
    "fkEllipse",
    "fkPolygon",
    "fkStar",
    "fkPolyline",
    "fkText",
    "fkMove",
    "fkScale",
    "fkRotate",
    "fkMirror",
    "fkAlign",
    "fkArray",
    "fkCircularArray",
    "fkOffset",
    "fkMeasure",
    "fkCreateShape",
    "fkImportMesh",
    "fkComponentEdit",
    "fkProfile",
    "fkPocket",
    "fkDrill",
    "fkVCarve",
    "fkEngrave",
    "fkRough3D",
    "fkFinish3D",
    "fkSaveToolpaths",
    "fkPreview",
    "fkFillet",
    "fkFluting",
    "fkPrism",
    "fkInlay",
    "fkTraceBitmap",
    "fkSweep",
    "fkExtrude",
    "fkTexture",
    "fkDimension",
    "fkNest",
    "fkBitmapComponent",
    "fkSculpt",
    "fkCompSize",
    "fkCompMove",
    "fkCompAlign",
    "fkCompRotate",
    "fkCompMirror",
    "fkCompCut",
    "fkLaserCut",
    "fkLaserFill",
    "fkLaserPicture",
    "fkEdgeForm",
    "fkMoulding",
    "fkRope",
    "fkThreadMill",
    "fkChamfer",
    "fkPhotoVCarve",
    "fkSmoothVectors",
    "fkSmoothComponents",
    "fkAvoidArea",
    "fkReduceHeight",
    "fkFreehand",
    "fkSmartCut",
    "fkModelTabs",
    "fkTiltFade",
};
// Catches a missing or an extra name, but not two names that have changed places.
static_assert(std::size(kFeatureKeyNames) == kFeatureKeyCount);

constexpr FeatureKey kToolpathFeatures[] = {
    fkProfile,  fkPocket,   fkDrill,      fkVCarve,  fkEngrave,     fkRough3D,   fkFinish3D,
    fkFluting,  fkPrism,    fkInlay,      fkTexture, fkLaserCut,    fkLaserFill, fkLaserPicture,
    fkEdgeForm, fkMoulding, fkThreadMill, fkChamfer, fkPhotoVCarve,
};

// One flag per key rather than a 64-bit mask: key 64 has no bit of its own in one.
constexpr auto kToolpathFeatureSet = [] {
  // The braces set every flag to false, so keys outside the list need no entry.
  std::array<bool, kFeatureKeyCount> set{};
  for (FeatureKey key : kToolpathFeatures) set[key] = true;
  return set;
}();

}  // namespace

// The view points at text that lasts for the whole run, so callers may keep it.
std::string_view featureKeyText(std::int64_t key) {
  return key >= 0 && key < kFeatureKeyCount ? kFeatureKeyNames[key] : std::string_view();
}

bool isToolpathFeature(std::int64_t key) {
  return key >= 0 && key < kFeatureKeyCount && kToolpathFeatureSet[key];
}

}  // namespace torlen
