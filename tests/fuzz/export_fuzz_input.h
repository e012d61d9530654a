/*
 * A cursor hands out the input in order, so the sequence of calls decides what each byte becomes.
 * Counts are read first, and their loops also stop when the data ends. Reads past the end give
 * zero, so a value begun on the last bytes is still completed.
 */
#pragma once

// Turns fuzzer bytes into what the exporters take: paths whose numbers are any float64 bit
// patterns (NaN and infinities included), segment kinds, closed flags, texts of any bytes.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "vectorio/imported_shape.h"

namespace torlen::fuzz {

class ExportInput {
 public:
  explicit ExportInput(std::span<const std::uint8_t> data) : data_(data) {}
  bool done() const { return pos_ >= data_.size(); }
  std::uint8_t byte() { return pos_ < data_.size() ? data_[pos_++] : 0; }
  // Eight bytes, first one highest: 00 00 00 00 10 00 00 01 has low bits 01, so bits 16 to 47
  // (4096) give 1.0.
  double number() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
    // Most numbers small and plain, some any bit pattern.
    if ((bits & 3) != 0) return static_cast<double>(static_cast<std::int32_t>(bits >> 16)) / 4096;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  std::string text() {
    std::string out;
    for (std::size_t n = byte() % 24; n > 0 && !done(); --n) out += static_cast<char>(byte());
    return out;
  }
  Path path() {
    Path p = newPath((byte() & 1) != 0);
    for (std::size_t n = byte() % 9; n > 0 && !done(); --n) {
      Vertex v;
      // Braces fix the evaluation order, so x is read before y.
      v.p = {number(), number()};
      const std::uint8_t kind = byte() % 3;
      v.kind = kind == 0 ? skLine : kind == 1 ? skArc : skBezier;
      if (v.kind == skArc) v.bulge = number();
      if (v.kind == skBezier) v.c1 = {number(), number()}, v.c2 = {number(), number()};
      p.verts.push_back(v);
    }
    return p;
  }
  std::vector<Path> paths() {
    std::vector<Path> out;
    for (std::size_t n = byte() % 16; n > 0 && !done(); --n) out.push_back(path());
    return out;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Paths with under two vertices or a non-finite number don't count; targets compare this with the
// exported entities or shapes.
inline std::size_t writtenPaths(const std::vector<Path>& paths) {
  std::size_t n = 0;
  for (const Path& p : paths) n += p.verts.size() >= 2 && isFinitePath(p) ? 1 : 0;
  return n;
}

// Overlapping matches count: "aa" occurs twice in "aaa".
inline std::size_t countText(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

}  // namespace torlen::fuzz
