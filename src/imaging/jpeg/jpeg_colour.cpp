#include "imaging/jpeg/jpeg_colour.h"

#include <algorithm>
#include <array>

namespace torlen {

namespace {

enum ColourModel { cmGrey, cmRgb, cmYcbcr, cmYcck, cmInvertedCmyk, cmCmyk };

ColourModel chooseColourModel(const std::vector<JpegPlane>& planes, const JpegColourInputs& in) {
  if (in.componentCount == 1) return cmGrey;
  if (in.componentCount == 3) {
    bool transform;
    if (in.adobe) {
      transform = in.adobeTransform != 0;
    } else if (in.jfif) {
      transform = true;
    } else {
      transform = !(planes[0].id == 'R' && planes[1].id == 'G' && planes[2].id == 'B');
    }
    return transform ? cmYcbcr : cmRgb;
  }
  if (in.adobe) return in.adobeTransform == 2 ? cmYcck : cmInvertedCmyk;
  return cmCmyk;
}

constexpr std::int32_t clamp255(std::int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// YCbCr -> RGB with 16 fractional bits: 1.402, 0.71414, 0.34414 and 1.772
// scaled by 65536 (JFIF 1.02 conversion). Y * 65536 is a whole multiple of
// 65536, so each channel is Y plus a term of the chroma alone, shifted once:
// R = Y + rCr[Cr], G = Y + ((gCb[Cb] + gCr[Cr]) >> 16), B = Y + bCb[Cb].
struct YccTables {
  std::int32_t rCr[256], gCr[256], gCb[256], bCb[256];
};

constexpr YccTables makeYccTables() {
  YccTables t{};
  for (int i = 0; i < 256; ++i) {
    const std::int32_t c = i - 128;
    t.rCr[i] = (32768 + 91881 * c) >> 16;
    t.gCr[i] = -46802 * c;
    t.gCb[i] = 32768 - 22554 * c;
    t.bCb[i] = (32768 + 116130 * c) >> 16;
  }
  return t;
}

constexpr YccTables kYcc = makeYccTables();

// Clamps -384..639 to 0..255 by look-up: kRangeLimit[v + 384]. Y plus any of
// the chroma terms above lies well inside.
constexpr auto kRangeLimit = [] {
  std::array<std::uint8_t, 1024> t{};
  for (int i = 0; i < 1024; ++i) t[i] = static_cast<std::uint8_t>(clamp255(i - 384));
  return t;
}();

inline void ycbcrToRgb(std::int32_t y, std::int32_t cb, std::int32_t cr, std::int32_t& r,
                       std::int32_t& g, std::int32_t& b) {
  const std::uint8_t* limit = kRangeLimit.data() + 384;
  r = limit[y + kYcc.rCr[cr]];
  g = limit[y + ((kYcc.gCb[cb] + kYcc.gCr[cr]) >> 16)];
  b = limit[y + kYcc.bCb[cb]];
}

inline std::uint8_t mul255(std::int32_t a, std::int32_t b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

void convertRow(ColourModel model, const std::uint8_t* const* rows, std::int64_t width,
                std::uint8_t* out) {
  const std::uint8_t* c0 = rows[0];
  const std::uint8_t* c1 = rows[1];
  const std::uint8_t* c2 = rows[2];
  const std::uint8_t* c3 = rows[3];
  switch (model) {
    case cmGrey:
      for (std::int64_t x = 0; x < width; ++x, out += 4) {
        out[0] = out[1] = out[2] = c0[x];
        out[3] = 255;
      }
      break;
    case cmRgb:
      for (std::int64_t x = 0; x < width; ++x, out += 4) {
        out[0] = c0[x];
        out[1] = c1[x];
        out[2] = c2[x];
        out[3] = 255;
      }
      break;
    case cmYcbcr:
      for (std::int64_t x = 0; x < width; ++x, out += 4) {
        std::int32_t r, g, b;
        ycbcrToRgb(c0[x], c1[x], c2[x], r, g, b);
        out[0] = static_cast<std::uint8_t>(r);
        out[1] = static_cast<std::uint8_t>(g);
        out[2] = static_cast<std::uint8_t>(b);
        out[3] = 255;
      }
      break;
    case cmYcck:
      for (std::int64_t x = 0; x < width; ++x, out += 4) {
        std::int32_t r, g, b;
        ycbcrToRgb(c0[x], c1[x], c2[x], r, g, b);
        std::int32_t k = c3[x];
        out[0] = mul255(255 - r, k);
        out[1] = mul255(255 - g, k);
        out[2] = mul255(255 - b, k);
        out[3] = 255;
      }
      break;
    case cmInvertedCmyk:
      for (std::int64_t x = 0; x < width; ++x, out += 4) {
        std::int32_t k = c3[x];
        out[0] = mul255(c0[x], k);
        out[1] = mul255(c1[x], k);
        out[2] = mul255(c2[x], k);
        out[3] = 255;
      }
      break;
    case cmCmyk:
      for (std::int64_t x = 0; x < width; ++x, out += 4) {
        std::int32_t k = 255 - c3[x];
        out[0] = mul255(255 - c0[x], k);
        out[1] = mul255(255 - c1[x], k);
        out[2] = mul255(255 - c2[x], k);
        out[3] = 255;
      }
      break;
  }
}

}  // namespace

const std::uint8_t* upsampleRow(const JpegPlane& c, std::int64_t y, std::int64_t hmax,
                                std::int64_t vmax, std::int32_t* t, std::uint8_t* out) {
  const std::int64_t fh = hmax / c.h;
  const std::int64_t fv = vmax / c.v;
  if (c.h == hmax && c.v == vmax) return c.plane + y * c.stride;

  const std::int64_t w = c.width;
  if (hmax % c.h != 0 || vmax % c.v != 0 || fh > 2 || fv > 2) {
    const std::uint8_t* src = c.plane + std::min(y * c.v / vmax, c.height - 1) * c.stride;
    // Covers every output column: ceil(w * hmax / h) is below image width + 4.
    const std::int64_t length = std::max(fh * w, (w * hmax + c.h - 1) / c.h);
    for (std::int64_t x = 0; x < length; ++x) out[x] = src[std::min(x * c.h / hmax, w - 1)];
    return out;
  }

  // Triangle filter: 3/4 of the nearer and 1/4 of the farther sample, first
  // down the columns into t (scaled by 4), then along the row.
  if (fv == 2) {
    const std::int64_t nearRow = y / 2;
    const std::int64_t farRow =
        std::clamp(y % 2 == 0 ? nearRow - 1 : nearRow + 1, std::int64_t{0}, c.height - 1);
    const std::uint8_t* n = c.plane + nearRow * c.stride;
    const std::uint8_t* f = c.plane + farRow * c.stride;
    for (std::int64_t i = 0; i < w; ++i) t[i] = 3 * n[i] + f[i];
  } else {
    const std::uint8_t* n = c.plane + y * c.stride;
    for (std::int64_t i = 0; i < w; ++i) t[i] = 4 * n[i];
  }
  if (fh == 1) {
    for (std::int64_t i = 0; i < w; ++i) out[i] = static_cast<std::uint8_t>((t[i] + 2) >> 2);
    return out;
  }
  if (w == 1) {
    out[0] = out[1] = static_cast<std::uint8_t>((t[0] + 2) >> 2);
    return out;
  }
  out[0] = static_cast<std::uint8_t>((4 * t[0] + 8) >> 4);
  out[1] = static_cast<std::uint8_t>((3 * t[0] + t[1] + 7) >> 4);
  for (std::int64_t j = 1; j < w - 1; ++j) {
    out[2 * j] = static_cast<std::uint8_t>((3 * t[j] + t[j - 1] + 8) >> 4);
    out[2 * j + 1] = static_cast<std::uint8_t>((3 * t[j] + t[j + 1] + 7) >> 4);
  }
  out[2 * w - 2] = static_cast<std::uint8_t>((3 * t[w - 1] + t[w - 2] + 8) >> 4);
  out[2 * w - 1] = static_cast<std::uint8_t>((4 * t[w - 1] + 7) >> 4);
  return out;
}

ImagePtr convertJpegRows(const std::vector<JpegPlane>& planes, const JpegColourInputs& inputs,
                         std::int64_t width, std::int64_t height, const ProgressFn& progress,
                         std::int64_t& lastProgress) {
  const ColourModel model = chooseColourModel(planes, inputs);
  ImagePtr image = newImage(width, height, 4);

  std::int64_t maxStride = 0;
  for (const auto& p : planes) maxStride = std::max(maxStride, p.stride);
  std::vector<std::int32_t> columnSums(static_cast<std::size_t>(maxStride + 2));
  std::vector<Bytes> rowBuffers;
  for (const auto& p : planes) {
    std::int64_t length = std::max(inputs.hmax / p.h * p.width, width) + 16;
    rowBuffers.emplace_back(static_cast<std::size_t>(length));
  }

  const std::uint8_t* rows[4] = {nullptr, nullptr, nullptr, nullptr};
  std::uint8_t* out = image->pixels.data();
  for (std::int64_t y = 0; y < height; ++y, out += width * 4) {
    for (std::size_t i = 0; i < planes.size(); ++i) {
      rows[i] = upsampleRow(planes[i], y, inputs.hmax, inputs.vmax, columnSums.data(),
                            rowBuffers[i].data());
    }
    convertRow(model, rows, width, out);
    if (progress && y % 64 == 0) {
      std::int64_t done = 800 + y * 200 / height;
      if (done != lastProgress) {
        lastProgress = done;
        progress(done, 1000);
      }
    }
  }
  return image;
}

}  // namespace torlen
