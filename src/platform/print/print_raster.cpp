/*
 * Works out what a print job sends, without touching the printer or the bus: the page order, the
 * place of a page on the paper, its quarter turn and the PWG raster bytes. The functions share no
 * state. A document is the file header once, then for each page a page header followed by rows
 * from appendPwgRows, whose repeats have to add up to the paper height given in that header.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/print/print_steps.h"

namespace torlen {

namespace {

constexpr int kMaxCopies = 999;
constexpr std::size_t kPwgHeaderSize = 1796;
constexpr unsigned kPwgSrgb = 19;  // cupsColorSpace of 8-bit sRGB

// Writes the high byte first whatever the host's byte order; the four bytes must lie within the
// header.
void putUint32(std::string& header, std::size_t offset, std::uint32_t v) {
  header[offset] = static_cast<char>(v >> 24);
  header[offset + 1] = static_cast<char>(v >> 16);
  header[offset + 2] = static_cast<char>(v >> 8);
  header[offset + 3] = static_cast<char>(v);
}

void putFloat(std::string& header, std::size_t offset, float v) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  putUint32(header, offset, bits);
}

// Copies at most 63 bytes, so the header's zero fill still ends the text in a 64-byte field.
void putText(std::string& header, std::size_t offset, std::string_view text) {
  std::memcpy(header.data() + offset, text.data(), std::min<std::size_t>(text.size(), 63));
}

bool samePixel(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

// Ranges count pages from 1, may run backwards and include both ends; the result counts from 0.
// Range 2-3 with two copies gives 1, 2, 1, 2 collated and 1, 1, 2, 2 otherwise. Overlapping ranges
// repeat their pages.
std::vector<int> printPageList(const std::vector<std::pair<int, int>>& ranges, int count,
                               int copies, bool collate) {
  std::vector<int> list;
  if (ranges.empty()) {
    for (int page = 0; page < count; ++page) list.push_back(page);
  } else {
    for (auto [a, b] : ranges) {
      // Only the pages of the document: a range far outside it adds nothing.
      int low = std::max(std::min(a, b), 1), high = std::min(std::max(a, b), count);
      for (int page = low; page <= high; ++page) list.push_back(page - 1);
    }
  }
  int n = std::clamp(copies, 1, kMaxCopies);
  std::vector<int> out;
  out.reserve(list.size() * static_cast<std::size_t>(n));
  if (collate || n < 2) {
    for (int copy = 0; copy < n; ++copy) out.insert(out.end(), list.begin(), list.end());
  } else {
    for (int page : list) out.insert(out.end(), static_cast<std::size_t>(n), page);
  }
  return out;
}

// "1-3, 7" gives the pairs 1-3 and 7-7. A piece that does not parse, such as "3-" or "x", is left
// out and the others still count.
std::vector<std::pair<int, int>> parsePortalPageRanges(std::string_view text) {
  std::vector<std::pair<int, int>> ranges;
  auto number = [](std::string_view s, int& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // Nine digits at most keep v within an int: 999999999 fits, while ten digits might not.
    if (s.empty() || s.size() > 9) return false;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out = v;
    return true;
  };
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    std::size_t dash = piece.find('-');
    int a = 0, b = 0;
    if (dash == std::string_view::npos) {
      if (number(piece, a)) ranges.emplace_back(a, a);
    } else if (number(piece.substr(0, dash), a) && number(piece.substr(dash + 1), b)) {
      ranges.emplace_back(a, b);
    }
  }
  return ranges;
}

// Gives the place in paper pixels. When rotated is set, w and h already describe the turned
// picture, so the caller must turn its pixels to match. A 297 by 210 mm page on paper of 2480 by
// 3508 pixels is turned, then shrunk very slightly from 2480.3 pixels wide to 2480.
PagePlacement placePage(double pageWidthMm, double pageHeightMm, int dpi, int paperW, int paperH) {
  PagePlacement out;
  if (pageWidthMm != pageHeightMm && (pageWidthMm > pageHeightMm) != (paperW > paperH)) {
    out.rotated = true;
    std::swap(pageWidthMm, pageHeightMm);
  }
  double perMm = (dpi < 2 ? 1 : dpi) / 25.4;
  double tW = pageWidthMm * perMm, tH = pageHeightMm * perMm;
  // A side of one pixel or less is not divided by, which keeps a zero size from dividing by zero.
  double fitW = tW > 1 ? paperW / tW : paperW, fitH = tH > 1 ? paperH / tH : paperH;
  double fit = std::min(fitW, fitH);
  // A page is never enlarged.
  if (fit < 1) {
    tW *= fit;
    tH *= fit;
  }
  out.w = tW;
  out.h = tH;
  // Half of the space left over goes on each side, which centres the page.
  out.x = (paperW - tW) / 2;
  out.y = (paperH - tH) / 2;
  return out;
}

std::vector<std::uint8_t> turnQuarterClockwise(std::span<const std::uint8_t> rgb, int width,
                                               int height) {
  std::vector<std::uint8_t> out(rgb.size());
  // The new picture is height wide and width tall.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* from = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      // Source row y becomes column height - 1 - y, and column x becomes row x: in a picture 3
      // wide and 2 high, the top-left pixel lands at the top right of one 2 wide and 3 high.
      std::uint8_t* to = out.data() + (static_cast<std::size_t>(x) * height + (height - 1 - y)) * 3;
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  return out;
}

// The sync word that opens the document; it is sent once, before the first page, not with each
// page.
std::string pwgRasterFileHeader() { return "RaS2"; }

std::string pwgRasterPageHeader(const PwgPage& page) {
  // PWG 5102.4, 4.3: the page header, big-endian, at the offsets of its fields.
  std::string h(kPwgHeaderSize, '\0');
  putText(h, 0, "PwgRaster");
  putUint32(h, 276, static_cast<std::uint32_t>(page.dpi));
  putUint32(h, 280, static_cast<std::uint32_t>(page.dpi));
  putUint32(h, 340, 1);  // NumCopies
  // Pixels to points of 1/72 inch: 2480 pixels at 300 dpi are 595.2, stored as 595. The dpi must
  // not be zero.
  auto points = [&](int pixels) {
    return static_cast<std::uint32_t>(std::lround(pixels * 72.0 / page.dpi));
  };
  putUint32(h, 352, points(page.paperW));
  putUint32(h, 356, points(page.paperH));
  putUint32(h, 372, static_cast<std::uint32_t>(page.paperW));
  putUint32(h, 376, static_cast<std::uint32_t>(page.paperH));
  putUint32(h, 384, 8);   // bits per colour
  putUint32(h, 388, 24);  // bits per pixel
  // Bytes in a row before compression, three for each pixel.
  putUint32(h, 392, static_cast<std::uint32_t>(page.paperW) * 3);
  putUint32(h, 396, 0);  // chunky pixels
  putUint32(h, 400, kPwgSrgb);
  putUint32(h, 420, 3);  // colours
  putUint32(h, 452, static_cast<std::uint32_t>(page.totalPages));
  putUint32(h, 456, 1);  // CrossFeedTransform
  putUint32(h, 460, 1);  // FeedTransform
  putFloat(h, 428, static_cast<float>(points(page.paperW)));
  putFloat(h, 432, static_cast<float>(points(page.paperH)));
  putText(h, 1668, "");
  putText(h, 1732, page.sizeName);
  return h;
}

// repeat must be 1 to 256 to fit its byte. The pixels A A A B become 2, A, 0, B after that byte,
// and A B C C become 255, A, B, 1, C.
void appendPwgRows(std::string& out, std::span<const std::uint8_t> row, int repeat) {
  // One byte of line repeats, then runs: 0 to 127 repeat the next pixel that many times plus
  // one, 129 to 255 are followed by 257 minus it literal pixels.
  out += static_cast<char>(repeat - 1);
  std::size_t pixels = row.size() / 3;
  std::size_t at = 0;
  while (at < pixels) {
    const std::uint8_t* p = row.data() + at * 3;
    std::size_t same = 1;
    while (at + same < pixels && same < 128 && samePixel(p, p + same * 3)) ++same;
    // A last pixel on its own is written as a run of one.
    if (same > 1 || at + 1 == pixels) {
      out += static_cast<char>(same - 1);
      out.append(reinterpret_cast<const char*>(p), 3);
      at += same;
      continue;
    }
    // Literals stop before a pixel that equals the one after it, so that the pair starts a run on
    // the next pass.
    std::size_t literal = 1;
    while (at + literal < pixels && literal < 128 &&
           !(at + literal + 1 < pixels &&
             samePixel(row.data() + (at + literal) * 3, row.data() + (at + literal + 1) * 3)))
      ++literal;
    // 257 - 1 would not fit in a byte, so a single literal is written as a run of one.
    if (literal == 1) {
      out += '\0';
    } else {
      out += static_cast<char>(257 - literal);
    }
    out.append(reinterpret_cast<const char*>(p), literal * 3);
    at += literal;
  }
}

}  // namespace torlen
