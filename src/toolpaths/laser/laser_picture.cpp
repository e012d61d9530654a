/*
 * Scans a picture into laser moves, one grid row at a time. The row loop asks cellPower for each
 * cell's power, gathers equal neighbours into a run, and hands each finished run to flush, which
 * adds a travel and one powered feed. The cell loop and flush share the direction flag, so it may
 * change only after a row's last flush. pictureDarkness answers for a single point through the
 * same pixel lookup and darkness formula.
 */
#include "toolpaths/laser/laser_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "toolpaths/laser/laser_chains.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

constexpr const char* kPictureOp = "Laser Picture";
// Cells between two tests of the stop request.
constexpr std::int64_t kCellsPerStopTest = 4096;
// More cells across or up than this could never be burnt within the move bound.
constexpr double kMaxPictureCells = 9007199254740992.0;  // 2^53

// The pixel (column, row) under the point, or -1 off the picture.
std::int64_t pixelIndexAt(const PictureSource& src, Vec2 p) {
  double u = (p.x - src.origin.x) / src.size.x;
  double v = (p.y - src.origin.y) / src.size.y;
  // Written as a negated test so that NaN also counts as off the picture. The right and top edges,
  // where u or v is exactly 1, are outside.
  if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) return -1;
  auto col = std::clamp<std::int64_t>(static_cast<std::int64_t>(u * static_cast<double>(src.width)),
                                      0, src.width - 1);
  // Pixel rows count down from the top while v grows upwards, hence 1 - v. At v = 0 a picture 4
  // pixels high gives 4, which the clamp brings back to row 3.
  auto row = std::clamp<std::int64_t>(
      static_cast<std::int64_t>((1 - v) * static_cast<double>(src.height)), 0, src.height - 1);
  return row * src.width + col;
}

double pixelDarkness(const std::uint8_t* px, bool invert) {
  double lum = (0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2]) / 255;
  double a = px[3] / 255.0;
  // Blends the pixel over white: at alpha 0 the brightness is 1 whatever the colour bytes hold.
  double brightness = lum * a + (1 - a);
  return invert ? brightness : 1 - brightness;
}

bool pictureReadable(const PictureSource& src) {
  return src.size.x > 0 && src.size.y > 0 && picturePixelsComplete(src);
}

}  // namespace

double pictureDarkness(const PictureSource& picture, Vec2 point, bool invert) {
  if (!pictureReadable(picture)) return 0;
  std::int64_t i = pixelIndexAt(picture, point);
  if (i < 0) return 0;
  return pixelDarkness(picture.pixels->data() + 4 * i, invert);
}

ToolpathPtr laserPictureToolpath(const PictureSource& src, const std::shared_ptr<Tool>& tool,
                                 const LaserPictureParams& params, const CutSetup& setup,
                                 const std::string& name) {
  ToolpathPtr tp = newOperationToolpath(name, kPictureOp, tool, setup);
  double w = tool->stepover > 0.01 ? tool->stepover : 0.01;
  double z = setup.topZ + tool->focalLength + params.zOffset;
  double lo = std::clamp(std::min(params.minPower, params.maxPower), 0.0, 100.0);
  double hi = std::clamp(std::max(params.minPower, params.maxPower), 0.0, 100.0);
  double g = params.gamma > 0 ? params.gamma : 1;

  double width = src.size.x, height = src.size.y;
  double cols = std::round(width / w), rows = std::round(height / w);
  // Tested before the pixel check, so a picture without a usable size gives an empty toolpath and
  // not an error.
  if (!(width > 0 && height > 0 && std::isfinite(cols) && std::isfinite(rows) &&
        std::isfinite(src.origin.x) && std::isfinite(src.origin.y)))
    return tp;
  checkPicturePixels(src, kPictureOp);
  // Must come before the casts below, which are undefined for a double beyond the 64-bit range.
  if (cols > kMaxPictureCells || rows > kMaxPictureCells)
    failOperationMoves(kPictureOp, "the line interval");
  // Rounding can give 0: a width of 0.04 at an interval of 0.1 still gets one cell.
  auto C = std::max<std::int64_t>(1, static_cast<std::int64_t>(cols));
  auto R = std::max<std::int64_t>(1, static_cast<std::int64_t>(rows));

  // Rounded the same way as the cell powers, so flush can compare them exactly: with lo at 10.4
  // both come to 10.
  double white = std::round(lo);
  bool readable = pictureReadable(src);
  // Each pixel's power is worked out the first time a cell falls on it; 255 marks one not yet
  // worked out (powers are whole numbers from 0 to 100).
  std::vector<std::uint8_t> pixelPower;
  bool powersKnown = !std::isnan(lo) && !std::isnan(hi);
  if (readable && powersKnown)
    pixelPower.assign(static_cast<std::size_t>(src.width * src.height), 255);
  auto cellPower = [&](Vec2 p) -> double {
    if (!powersKnown) return std::nan("");
    std::int64_t i = readable ? pixelIndexAt(src, p) : -1;
    if (i < 0) return white;
    std::uint8_t& known = pixelPower[static_cast<std::size_t>(i)];
    if (known == 255) {
      double k = std::clamp(pixelDarkness(src.pixels->data() + 4 * i, params.invert), 0.0, 1.0);
      // With lo 10, hi 60, gamma 2 and darkness 0.5 this is 50 * 0.25 + 10 = 22.5, stored as 23.
      known = static_cast<std::uint8_t>(std::round((hi - lo) * std::pow(k, g) + lo));
    }
    return known;
  };

  // The cells fill the width exactly, so they can differ from the interval: 10 wide at 0.3 gives
  // 33 cells of about 0.303.
  double colWidth = width / static_cast<double>(C);
  bool forward = true;
  std::int64_t sinceStopTest = 0;
  std::vector<Move>& moves = tp->moves;
  for (std::int64_t r = 0; r < R; ++r) {
    double y = src.origin.y + (static_cast<double>(r) + 0.5) * height / static_cast<double>(R);
    bool burnt = false;
    std::int64_t runStart = 0;
    double runPower = 0;
    auto flush = [&](std::int64_t first, std::int64_t last) {
      if (!(runPower > 0) || (params.skipWhite && !(runPower > white))) return;
      // A run burns from outer edge to outer edge of its cells. Going backwards over cells 5 to 3,
      // it starts at edge 6 and ends at edge 3.
      double from = forward ? static_cast<double>(first) : static_cast<double>(first + 1);
      double to = forward ? static_cast<double>(last + 1) : static_cast<double>(last);
      travelTo(*tp, {src.origin.x + from * colWidth, y}, z);
      addFeed(*tp, src.origin.x + to * colWidth, y, z, 0);
      moves.back().power = runPower;
      if (moves.size() > static_cast<std::size_t>(kMaxOperationMoves))
        failOperationMoves(kPictureOp, "the line interval");
      burnt = true;
    };
    for (std::int64_t n = 0; n < C; ++n) {
      // The count carries over from row to row, so narrow pictures reach the test too.
      if (++sinceStopTest == kCellsPerStopTest) {
        sinceStopTest = 0;
        checkOpStopRequest();
      }
      std::int64_t i = forward ? n : C - 1 - n;
      double x = src.origin.x + (static_cast<double>(i) + 0.5) * width / static_cast<double>(C);
      double power = cellPower({x, y});
      if (n == 0) {
        runStart = i;
        runPower = power;
      } else if (power != runPower) {
        // The run ended on the cell visited just before i, which lies to its right when scanning
        // backwards.
        flush(runStart, forward ? i - 1 : i + 1);
        runStart = i;
        runPower = power;
      }
    }
    // No later cell closes the row's last run, so it is flushed here, before the direction can
    // turn.
    flush(runStart, forward ? C - 1 : 0);
    // Only a row with something burnt turns the direction; NaN powers burn nothing.
    if (burnt && params.bidirectional) forward = !forward;
  }

  tp->burnDepth = params.simDepth;
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

}  // namespace torlen
