#include "document/object_transform.h"

#include <algorithm>
#include <cmath>

#include "document/text_curve.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "imaging/bitmap.h"

namespace torlen {
namespace {

constexpr double kMinBitmapExtent = 1e-6;

// Extents below the minimum, and NaN ones, become the minimum.
double boxExtent(double extent) { return extent >= kMinBitmapExtent ? extent : kMinBitmapExtent; }

void transformBitmapBox(DocObject& object, const Affine2& m) {
  const Vec2 o = object.origin, s = object.size;
  const Vec2 corners[] = {o, o + Vec2{s.x, 0}, o + s, o + Vec2{0, s.y}};
  Rect box = emptyRect();
  for (Vec2 corner : corners) box = includePoint(box, applyAffine(m, corner));
  object.origin = {box.minX, box.minY};
  object.size = {boxExtent(box.maxX - box.minX), boxExtent(box.maxY - box.minY)};
  // A mirror along an axis of the box turns the picture over too; a box cannot show any other
  // turn of it.
  const bool alongAxes = std::abs(m.b) < 1e-12 && std::abs(m.c) < 1e-12;
  if (object.bitmap && alongAxes && (m.a < 0 || m.d < 0)) {
    if (BitmapPtr turned = mirroredBitmap(*object.bitmap, m.a < 0, m.d < 0))
      object.bitmap = std::move(turned);
  }
}

bool keepsLengths(const Affine2& m) {
  return std::abs(m.a * m.a + m.b * m.b - 1) < 1e-9 && std::abs(m.c * m.c + m.d * m.d - 1) < 1e-9 &&
         std::abs(m.a * m.c + m.b * m.d) < 1e-9;
}

void transformText(DocObject& object, const Affine2& m) {
  for (Path& outline : object.outlines) outline = transformPath(outline, m);
  TextSettings& text = object.text;
  text.anchor = applyAffine(m, text.anchor);
  text.rotation += std::atan2(m.b, m.a);
  const double k = std::sqrt(std::abs(m.a * m.d - m.b * m.c));  // mean scale
  const bool scales = std::abs(k - 1) > 1e-9;
  if (scales) text.size *= k;
  if (!text.onCurve) return;
  if (keepsLengths(m) || !text.hasCurvePos) {
    text.curve = transformPath(text.curve, m);
  } else {
    // Keep the text's relative place along a curve that changes length.
    const double before = curveLength(text.curve);
    text.curve = transformPath(text.curve, m);
    if (before > 1e-9) text.curvePos *= curveLength(text.curve) / before;
  }
  if (scales) text.curveOffset *= k;
}

}  // namespace

void transformObject(DocObject& object, const Affine2& m) {
  switch (object.kind) {
    case okPath:
      object.path = transformPath(object.path, m);
      break;
    case okText:
      transformText(object, m);
      break;
    case okGroup:
      for (const DocObjectPtr& child : object.children) transformObject(*child, m);
      break;
    case okBitmap:
      transformBitmapBox(object, m);
      break;
  }
}

}  // namespace torlen
