/*
 * Restores PNG rows in place by adding back the prediction that each filter type subtracted.
 * unfilterRow picks the routine; a byte's left neighbour must already be restored when it is used,
 * so the bytes are taken in ascending order. The row above must be restored as well, so a caller
 * works from the top row down. No state is kept between calls.
 */
#include <cstdlib>

#include "imaging/png/png_steps.h"

namespace torlen {
namespace {

// PNG row filters (PNG standard, ISO/IEC 15948, section 9.2). The bytes of the first
// pixel have no left neighbour; they count as 0. Arithmetic is modulo 256.

void unfilterSub(std::uint8_t* row, std::size_t length, std::size_t bpp) {
  // Starts one pixel in, since adding a left neighbour of 0 changes nothing; a row no longer than
  // bpp stays as it is.
  for (std::size_t i = bpp; i < length; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
}

void unfilterUp(std::uint8_t* row, const std::uint8_t* above, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
}

void unfilterAverage(std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                     std::size_t bpp) {
  std::size_t head = bpp < length ? bpp : length;
  for (std::size_t i = 0; i < head; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + (above[i] >> 1));
  for (std::size_t i = bpp; i < length; ++i) {
    // The sum is formed as int, so its ninth bit survives until the shift: 200 and 100 give 150.
    row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + above[i]) >> 1));
  }
}

inline std::uint8_t paeth(int a, int b, int c) {
  // With the estimate p = a + b - c, these are the distances from p to a, b and c. Ties must go to
  // a, then b, then c. For a = 100, b = 50, c = 60 they are 10, 40 and 30, so a is chosen.
  int pa = std::abs(b - c);
  int pb = std::abs(a - c);
  int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The pixel width as a constant lets the compiler keep a whole pixel's
// neighbours in registers.
template <std::size_t Bpp>
void unfilterPaethFixed(std::uint8_t* row, const std::uint8_t* above, std::size_t length) {
  std::size_t head = Bpp < length ? Bpp : length;
  // With a and c both 0, paeth gives b, so the first pixel simply adds the byte above.
  for (std::size_t i = 0; i < head; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
  for (std::size_t i = Bpp; i < length; i += Bpp) {
    // The test on i + k ends the last group early when length is not a multiple of Bpp.
    for (std::size_t k = 0; k < Bpp && i + k < length; ++k) {
      std::size_t j = i + k;
      row[j] = static_cast<std::uint8_t>(row[j] + paeth(row[j - Bpp], above[j], above[j - Bpp]));
    }
  }
}

void unfilterPaeth(std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                   std::size_t bpp) {
  switch (bpp) {
    case 1:
      return unfilterPaethFixed<1>(row, above, length);
    case 2:
      return unfilterPaethFixed<2>(row, above, length);
    case 3:
      return unfilterPaethFixed<3>(row, above, length);
    case 4:
      return unfilterPaethFixed<4>(row, above, length);
    case 6:
      return unfilterPaethFixed<6>(row, above, length);
    case 8:
      return unfilterPaethFixed<8>(row, above, length);
    default:
      break;
  }
  std::size_t head = bpp < length ? bpp : length;
  for (std::size_t i = 0; i < head; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
  for (std::size_t i = bpp; i < length; ++i) {
    row[i] = static_cast<std::uint8_t>(row[i] + paeth(row[i - bpp], above[i], above[i - bpp]));
  }
}

}  // namespace

void unfilterRow(int filterType, std::uint8_t* row, const std::uint8_t* previousRow,
                 std::size_t length, std::size_t bytesPerPixel) {
  switch (filterType) {
    case 0:
      return;
    case 1:
      return unfilterSub(row, length, bytesPerPixel);
    case 2:
      return unfilterUp(row, previousRow, length);
    case 3:
      return unfilterAverage(row, previousRow, length, bytesPerPixel);
    case 4:
      return unfilterPaeth(row, previousRow, length, bytesPerPixel);
    default:
      pngFail("bad PNG filter");
  }
}

}  // namespace torlen
