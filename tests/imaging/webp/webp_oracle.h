#pragma once

// Test pictures and libwebp as the oracle of the WebP tests: cwebp makes the
// files, libwebp's decoder gives the reference pixels.

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "support/test_support.h"

namespace torlen::test {

struct Rgba {
  int width = 0;
  int height = 0;
  Bytes pixels;  // R, G, B, A per pixel, rows from the top
};

// A deterministic pseudo-random sequence.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

 private:
  std::uint32_t state_;
};

// Smooth colour ramps with noise, so that the encoder picks predictors and
// colour transforms; alpha varies when asked.
inline Rgba makePhoto(int w, int h, std::uint32_t seed, bool alpha) {
  Rgba img{w, h, Bytes(static_cast<std::size_t>(w) * h * 4)};
  Lcg rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      const int n = static_cast<int>(rng.next() % 9) - 4;
      p[0] = static_cast<std::uint8_t>((x * 255 / w + n) & 0xFF);
      p[1] = static_cast<std::uint8_t>((y * 200 / h + x + n) & 0xFF);
      p[2] = static_cast<std::uint8_t>(((x + y) * 3 + 2 * n) & 0xFF);
      p[3] = alpha ? static_cast<std::uint8_t>((x * y + n) & 0xFF) : 255;
    }
  }
  return img;
}

// Blocks and runs of `colours` distinct colours: a palette picture.
inline Rgba makePalette(int w, int h, int colours, std::uint32_t seed) {
  Rgba img{w, h, Bytes(static_cast<std::size_t>(w) * h * 4)};
  Lcg rng(seed);
  std::uint32_t palette[256];
  for (int i = 0; i < colours; ++i)
    palette[i] = rng.next() * 2654435761u + static_cast<std::uint32_t>(i);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int index = (rng.next() % 4 == 0) ? static_cast<int>(rng.next() % colours)
                                              : ((x / 3 + y / 2) % colours);
      std::memcpy(&img.pixels[(static_cast<std::size_t>(y) * w + x) * 4], &palette[index], 4);
    }
  }
  return img;
}

struct CwebpJob {
  const Rgba* picture;
  std::string options;  // for example "-lossless -z 9" or "-q 80 -alpha_filter best"
};

// The files that cwebp makes of the pictures, all from one shell command
// that runs four cwebp at a time.
inline std::vector<Bytes> cwebpAll(const std::vector<CwebpJob>& jobs) {
  TempDir dir;
  std::map<const Rgba*, std::string> inputs;
  std::string command;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Rgba& img = *jobs[i].picture;
    auto [input, added] =
        inputs.emplace(&img, (dir / ("in" + std::to_string(inputs.size()) + ".pam")).string());
    if (added) {
      const std::string header = "P7\nWIDTH " + std::to_string(img.width) + "\nHEIGHT " +
                                 std::to_string(img.height) +
                                 "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
      Bytes pam(header.begin(), header.end());
      pam.insert(pam.end(), img.pixels.begin(), img.pixels.end());
      writeFile(input->second, pam);
    }
    command += "cwebp -quiet " + jobs[i].options + " " + shellQuote(input->second) + " -o " +
               shellQuote((dir / (std::to_string(i) + ".webp")).string()) + " & ";
    if (i % 4 == 3) command += "wait; ";
  }
  runOrFail(command + "wait");
  std::vector<Bytes> files;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    files.push_back(readFile(dir / (std::to_string(i) + ".webp")));
    EXPECT_FALSE(files.back().empty()) << "cwebp " << jobs[i].options << " made no file";
  }
  return files;
}

inline Bytes cwebp(const Rgba& img, const std::string& options) {
  return cwebpAll({{&img, options}})[0];
}

// libwebp's own decoding of a file: the reference pixels.
inline Rgba decodeWithLibwebp(const Bytes& file) {
  Rgba img;
  std::uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &img.width, &img.height);
  EXPECT_NE(rgba, nullptr) << "libwebp refused the file";
  if (rgba != nullptr) {
    img.pixels.assign(rgba, rgba + static_cast<std::size_t>(img.width) * img.height * 4);
    WebPFree(rgba);
  }
  return img;
}

// The payload of the first chunk with this tag, found by a plain walk.
inline Bytes chunkPayload(const Bytes& file, const std::string& tag) {
  std::size_t pos = 12;
  while (pos + 8 <= file.size()) {
    std::uint32_t size;
    std::memcpy(&size, &file[pos + 4], 4);
    if (std::memcmp(&file[pos], tag.data(), 4) == 0) {
      return Bytes(file.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                   file.begin() + static_cast<std::ptrdiff_t>(pos + 8 + size));
    }
    pos += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no " << tag << " chunk";
  return {};
}

}  // namespace torlen::test
