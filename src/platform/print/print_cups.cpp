/*
 * Streams a print job to a CUPS queue as one PWG raster document. startCupsJob creates the job and
 * opens the document, printPage scales a picture onto the paper and sends it in bands, and
 * endPrintJob closes the document and resets the job. PrintJob carries the state between them:
 * cupsJob and documentStarted decide whether a later call does anything. The calls share
 * CUPS_HTTP_DEFAULT, which libcups keeps per thread, so one job's calls belong on one thread.
 */
#include <cups/cups.h>

#include <algorithm>
#include <cmath>

#include "platform/print/print_steps.h"
#include "platform/system_library.h"

namespace torlen {

namespace {

// clang-format off
#define TORLEN_CUPS_FUNCTIONS(F)                                                               \
  F(cupsCreateJob) F(cupsStartDocument) F(cupsWriteRequestData) F(cupsFinishDocument)          \
  F(cupsCancelJob2) F(cupsLastErrorString)
// clang-format on

#define TORLEN_CUPS_SLOT(name) decltype(&::name) name = nullptr;
// One pointer per listed function, typed from the CUPS header, so a name is added in the list
// alone and its slot and loader entry follow.
struct CupsFunctions {
  TORLEN_CUPS_FUNCTIONS(TORLEN_CUPS_SLOT)
};
#undef TORLEN_CUPS_SLOT

CupsFunctions gCups;

// The static makes the load happen once, on the first call; a failure is kept too, so libcups
// installed later is not found until the program restarts.
const CupsFunctions* cups() {
  static const bool loaded = [] {
#define TORLEN_CUPS_ENTRY(name) FunctionSlot{#name, reinterpret_cast<void**>(&gCups.name)},
    return loadOptionalLibrary({"libcups.so.2", {TORLEN_CUPS_FUNCTIONS(TORLEN_CUPS_ENTRY)}});
#undef TORLEN_CUPS_ENTRY
  }();
  return loaded ? &gCups : nullptr;
}

// Rows gathered before they are sent, which bounds the memory a page's encoded data takes.
constexpr int kBandRows = 256;

std::string lastCupsError(const CupsFunctions& f) {
  const char* text = f.cupsLastErrorString();
  return text && *text ? text : "no reason given";
}

// 210 mm at 300 dpi is 210 / 25.4 * 300 = 2480.3, so 2480 pixels; never less than 1.
int paperPixels(double mm, int dpi) {
  return std::max(1, static_cast<int>(std::lround(mm / 25.4 * dpi)));
}

// The source spans of a box filter from n source pixels to m target pixels.
std::vector<std::pair<int, int>> boxSpans(int n, int m) {
  std::vector<std::pair<int, int>> spans(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    // The start rounds down and the end up, so neighbours may share a source pixel: 10 to 4 gives
    // 0-3, 2-5, 5-8 and 7-10, ends excluded. The 64-bit product keeps i * n from overflowing.
    int from = static_cast<int>(static_cast<std::int64_t>(i) * n / m);
    int to = static_cast<int>((static_cast<std::int64_t>(i + 1) * n + m - 1) / m);
    spans[static_cast<std::size_t>(i)] = {from, std::max(to, from + 1)};
  }
  return spans;
}

// Empty data counts as sent, which lets printPage call this for a last band that holds nothing.
bool writeData(const CupsFunctions& f, PrintJob& job, const std::string& data) {
  if (data.empty()) return true;
  if (f.cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.data(), data.size()) == HTTP_STATUS_CONTINUE)
    return true;
  job.error = "the printer stopped taking pages";
  return false;
}

}  // namespace

// Leaves the job either ready for printPage or with error set and cupsJob 0, so that endPrintJob
// then has nothing to do.
bool startCupsJob(PrintJob& job, std::string_view documentName) {
  const CupsFunctions* f = cups();
  if (!f) {
    job.error = "printing needs libcups (libcups2), which is not installed";
    return false;
  }
  std::string printer = job.printer, name(documentName);
  int id = f->cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), name.c_str(), 0, nullptr);
  if (id <= 0) {
    job.error = "the printer did not take the document (" + lastCupsError(*f) + ")";
    return false;
  }
  job.cupsJob = id;
  if (f->cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), id, name.c_str(), "image/pwg-raster",
                           1) != HTTP_STATUS_CONTINUE ||
      !writeData(*f, job, pwgRasterFileHeader())) {
    // The reason is read before the cancel, as that request replaces the last error of libcups. It
    // also overwrites the text writeData may have set.
    job.error = "the printer did not take the document (" + lastCupsError(*f) + ")";
    f->cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), id, 1);
    job.cupsJob = 0;
    return false;
  }
  job.documentStarted = true;
  job.ready = true;
  return true;
}

bool printPage(PrintJob& job, std::span<const std::uint8_t> rgb, int width, int height,
               double pageWidthMm, double pageHeightMm) {
  const CupsFunctions* f = cups();
  if (!f || !job.documentStarted || job.cupsJob <= 0) return false;
  if (width < 1 || height < 1 ||
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    job.error = "the printer did not take a page";
    return false;
  }
  int dpi = std::max(job.dpi, 72);
  int paperW = paperPixels(job.paperWidthMm, dpi), paperH = paperPixels(job.paperHeightMm, dpi);
  PagePlacement place = placePage(pageWidthMm, pageHeightMm, dpi, paperW, paperH);
  std::vector<std::uint8_t> turned;
  if (place.rotated) {
    // rgb becomes a view of turned, which therefore has to live until the last row is read.
    turned = turnQuarterClockwise(rgb, width, height);
    rgb = turned;
    std::swap(width, height);
  }
  int x0 = static_cast<int>(std::lround(place.x)), y0 = static_cast<int>(std::lround(place.y));
  int w = std::max(1, static_cast<int>(std::lround(place.w)));
  int h = std::max(1, static_cast<int>(std::lround(place.h)));
  std::vector<std::pair<int, int>> columns = boxSpans(width, w), rows = boxSpans(height, h);

  PwgPage page{paperW, paperH, dpi, static_cast<int>(job.pages.size()), ""};
  std::string out = pwgRasterPageHeader(page);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(paperW) * 3, 255), previous;
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(w) * 3);
  int repeat = 0, banded = 0;
  // Encodes the pending run of equal rows; with repeat at 0 it adds nothing, so it can be called
  // at each boundary.
  auto flush = [&] {
    if (repeat > 0) appendPwgRows(out, previous, repeat);
    repeat = 0;
  };
  for (int y = 0; y < paperH; ++y) {
    std::fill(row.begin(), row.end(), 255);
    // r is the row within the placed picture; outside it the paper row stays white.
    int r = y - y0;
    if (r >= 0 && r < h) {
      auto [from, to] = rows[static_cast<std::size_t>(r)];
      std::fill(sums.begin(), sums.end(), 0);
      for (int sy = from; sy < to && sy < height; ++sy) {
        const std::uint8_t* src = rgb.data() + static_cast<std::size_t>(sy) * width * 3;
        for (int c = 0; c < w; ++c) {
          auto [cx0, cx1] = columns[static_cast<std::size_t>(c)];
          for (int sx = cx0; sx < cx1 && sx < width; ++sx)
            for (int k = 0; k < 3; ++k)
              sums[static_cast<std::size_t>(c) * 3 + k] += src[sx * 3 + k];
        }
      }
      for (int c = 0; c < w; ++c) {
        int dx = x0 + c;
        if (dx < 0 || dx >= paperW) continue;
        auto [cx0, cx1] = columns[static_cast<std::size_t>(c)];
        // The number of source pixels summed for this target pixel, with both spans cut at the
        // picture's edges as in the loops above. Adding half of it rounds to the nearest: a sum of
        // 7 over 2 pixels gives 4, not 3.
        auto count = static_cast<std::uint32_t>((std::min(cx1, width) - cx0) *
                                                (std::min(to, height) - from));
        for (int k = 0; k < 3; ++k)
          row[static_cast<std::size_t>(dx) * 3 + k] = static_cast<std::uint8_t>(
              (sums[static_cast<std::size_t>(c) * 3 + k] + count / 2) / std::max(count, 1u));
      }
    }
    // Equal neighbouring rows (the white margins) share one line-repeat entry.
    if (repeat > 0 && repeat < 256 && row == previous) {
      // 256 is the most one entry can hold, since its byte stores the count less one.
      ++repeat;
    } else {
      flush();
      previous = row;
      repeat = 1;
    }
    if (++banded == kBandRows) {
      banded = 0;
      // The pending rows must be in out before it is sent and cleared. A run of equal rows is
      // split here and goes on as a new entry in the next band.
      flush();
      if (!writeData(*f, job, out)) return false;
      out.clear();
    }
  }
  flush();
  return writeData(*f, job, out);
}

void endPrintJob(PrintJob& job, bool abort) {
  const CupsFunctions* f = cups();
  if (!f || job.cupsJob <= 0) return;
  // The document's stream holds the connection: it ends first, also when the job is dropped.
  if (job.documentStarted) {
    ipp_status_t status = f->cupsFinishDocument(CUPS_HTTP_DEFAULT, job.printer.c_str());
    // An earlier error is kept, being nearer the cause, and an aborted job reports none.
    if (!abort && status > IPP_STATUS_OK_EVENTS_COMPLETE && job.error.empty())
      job.error = "the printer did not take the document (" + lastCupsError(*f) + ")";
  }
  if (abort) f->cupsCancelJob2(CUPS_HTTP_DEFAULT, job.printer.c_str(), job.cupsJob, 1);
  job.cupsJob = 0;
  job.documentStarted = false;
  job.ready = false;
}

}  // namespace torlen
