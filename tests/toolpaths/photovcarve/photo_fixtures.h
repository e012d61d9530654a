#pragma once

// Shared by the Photo V-Carve tests: pictures made and decoded by Pillow, and a numpy and scipy
// reference of the tone map.

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "toolpaths/laser/laser_fixtures.h"
#include "toolpaths/picture_source.h"

namespace torlen::test {

// Python: pictures(), a dict of name to RGBA Pillow images (written as PNG and read back), and
// tone(img, smoothing, auto, brightness, contrast, gamma, invert), the darkness grid (rows from
// the top) as float32. BT.601 grey over white; the blur is scipy's uniform filter of the values
// over that of ones (mode 'constant'), twice; then auto levels, brightness, contrast, gamma and
// invert.
inline constexpr const char* kPhotoPython = R"(
import io, sys
import numpy as np
from scipy import ndimage
from PIL import Image

def png_round_trip(img):
    buf = io.BytesIO()
    img.save(buf, 'PNG')
    buf.seek(0)
    return Image.open(buf).convert('RGBA')

def pictures():
    ramp = Image.new('RGB', (256, 3))
    for x in range(256):
        for y in range(3):
            ramp.putpixel((x, y), (x, (x * 7 + y * 40) % 256, 255 - x))
    check = Image.new('L', (12, 10))
    for x in range(12):
        for y in range(10):
            check.putpixel((x, y), 255 if (x // 2 + y // 2) % 2 else 0)
    alpha = Image.new('RGBA', (9, 7))
    for x in range(9):
        for y in range(7):
            alpha.putpixel((x, y), (20 * x, 200 - 25 * y, 90, (x * 30 + y * 17) % 256))
    blob = Image.new('L', (40, 30), 255)
    for x in range(40):
        for y in range(30):
            d = ((x - 20) ** 2 / 200.0 + (y - 15) ** 2 / 90.0)
            blob.putpixel((x, y), int(max(0, min(255, 255 * d))))
    white = Image.new('RGB', (8, 6), (255, 255, 255))
    return {n: png_round_trip(i) for n, i in
            [('ramp', ramp), ('check', check), ('alpha', alpha), ('blob', blob), ('white', white)]}

def grey(img):
    a = np.asarray(img, dtype=np.float64)
    al = a[..., 3] / 255.0
    lum = (0.299 * a[..., 0] + 0.587 * a[..., 1] + 0.114 * a[..., 2]) / 255
    return (lum * al + (1 - al)).astype(np.float32)

def tone(img, smoothing, auto, brightness, contrast, gamma, invert):
    v = grey(img)
    if smoothing > 0:
        r = int(np.floor(smoothing + 0.5))
        if r > 0:
            size = 2 * r + 1
            ones = np.ones(v.shape)
            for _ in range(2):
                # Across, then down, the grid held as float32 between the passes as ours is.
                for axis in (1, 0):
                    v = (ndimage.uniform_filter1d(v.astype(np.float64), size, axis, mode='constant') /
                         ndimage.uniform_filter1d(ones, size, axis, mode='constant')).astype(np.float32)
    lo, rng = 0.0, 1.0
    if auto:
        bins = np.bincount(np.clip(np.trunc(255 * v.astype(np.float64)), 0, 255)
                           .astype(int).ravel(), minlength=256)
        t = 1 if v.size < 200 else v.size // 100
        up = np.cumsum(bins) >= t
        down = np.cumsum(bins[::-1]) >= t
        low = np.argmax(up) / 255 if up.any() else 0.0
        high = (255 - np.argmax(down) + 1) / 255 if down.any() else 1.0
        lo, rng = low, high - low
        if rng < 0.02:
            lo, rng = 0.0, 1.0
    b = np.clip(brightness, -100, 100) / 100
    c = np.clip(contrast, -99, 99)
    k = (c + 100) / (100 - c)
    g = gamma if gamma > 0 else 1
    x = np.clip((v.astype(np.float64) - lo) / rng + b, 0, 1)
    x = np.clip(k * (x - 0.5) + 0.5, 0, 1)
    d = (1 - x) ** g
    if invert:
        d = 1 - d
    return d.astype(np.float32)

def emit_pictures(pics):
    for name, img in pics.items():
        print('image', name, img.width, img.height, img.tobytes().hex())
)";

inline std::vector<std::uint8_t> bytesFromHex(const std::string& hex) {
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return out;
}

inline PictureSource pictureOfBytes(std::int64_t w, std::int64_t h, std::vector<std::uint8_t> px,
                                    Vec2 origin, Vec2 size) {
  PictureSource s;
  s.width = w;
  s.height = h;
  s.pixels = std::make_shared<const Bytes>(std::move(px));
  s.origin = origin;
  s.size = size;
  return s;
}

// The "image name w h hex" lines of the output as pictures placed at origin with size.
inline std::map<std::string, PictureSource> picturesFromOracle(const std::string& out, Vec2 origin,
                                                               Vec2 size) {
  std::map<std::string, PictureSource> pics;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string word, name, hex;
    std::int64_t w = 0, h = 0;
    in >> word;
    if (word != "image") continue;
    in >> name >> w >> h >> hex;
    pics[name] = pictureOfBytes(w, h, bytesFromHex(hex), origin, size);
  }
  return pics;
}

}  // namespace torlen::test
