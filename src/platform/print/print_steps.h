#pragma once

// Steps of printing that its tests call.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/print/print.h"

namespace torlen {

// The page list: each range from its smaller to its larger end, pages outside 1 to count
// dropped, as indexes from 0 (all pages when ranges is empty); copies held to 1 to 999 and
// repeated as whole lists when collated, else page by page.
std::vector<int> printPageList(const std::vector<std::pair<int, int>>& ranges, int count,
                               int copies, bool collate);

// Page ranges as the print dialog writes them ("1-3,5", "3-1"); pieces that are not numbers
// are skipped.
std::vector<std::pair<int, int>> parsePortalPageRanges(std::string_view text);

// One page laid out on the paper: the picture (turned a quarter clockwise when its page and
// the paper differ in orientation) at x, y with size w x h in device pixels of the paper.
struct PagePlacement {
  bool rotated = false;
  double x = 0, y = 0, w = 0, h = 0;
};
PagePlacement placePage(double pageWidthMm, double pageHeightMm, int dpi, int paperW, int paperH);

// An RGB picture turned a quarter turn clockwise (source row y, column x goes to row x,
// column height - 1 - y).
std::vector<std::uint8_t> turnQuarterClockwise(std::span<const std::uint8_t> rgb, int width,
                                               int height);

// The file header of a PWG Raster document ("RaS2").
std::string pwgRasterFileHeader();
// One PWG Raster page: the header for a paper of paperW x paperH pixels at dpi (8-bit sRGB)
// and the rows made by row(y, out), compressed; written out through sink in pieces of
// rowsPerBand rows. False when sink refuses a piece.
struct PwgPage {
  int paperW = 0, paperH = 0, dpi = 0;
  int totalPages = 0;
  std::string sizeName;  // the PWG media name, for the header
};
std::string pwgRasterPageHeader(const PwgPage& page);
// PWG Raster's run-length form of consecutive equal rows of 3-byte pixels.
void appendPwgRows(std::string& out, std::span<const std::uint8_t> row, int repeat);

}  // namespace torlen

namespace torlen {

// Makes the print server's job for job.printer (filled as the dialog fills it) and opens its
// PWG Raster document; false with the error set when the printer refuses.
bool startCupsJob(PrintJob& job, std::string_view documentName);

}  // namespace torlen

namespace torlen {

// Fills the page list, resolution and paper of a job from the dialog's answers (copies held to
// 1 to 999, resolution raised to 72).
void fillPrintJob(PrintJob& job, int count, const std::vector<std::pair<int, int>>& ranges,
                  long copies, bool collate, int dpi, double paperWidthMm, double paperHeightMm);

}  // namespace torlen
