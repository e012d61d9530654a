#pragma once

// Printing: the desktop's print dialog (the portal's) makes a job on a CUPS printer with the
// pages to print; each page is handed over as an RGB picture with its paper size and goes out
// as one page of a PWG Raster document; the job is then finished or cancelled.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace torlen {

struct PrintJob {
  std::string printer;  // the CUPS queue; empty when none
  int cupsJob = 0;      // the job's id on the print server; 0 when none
  bool documentStarted = false;
  bool ready = false;      // pages may be printed
  bool cancelled = false;  // the user cancelled
  std::string error;       // why the job did not start or a page failed; empty when nothing did
  std::vector<int> pages;  // page indexes from 0, in printing order, copies repeated
  int dpi = 0;             // the job's resolution, at least 72
  double paperWidthMm = 0, paperHeightMm = 0;
};

// Whether the desktop's print dialog can be shown: the session bus has, or can start, the
// desktop portal, and its Print interface answers for its version.
bool printPortalAvailable();
// Shows the print dialog for a document of count pages. Without the portal the error is
// "printing needs the desktop's print dialog (xdg-desktop-portal), which is not running".
PrintJob openPrintDialog(OsWindow& w, std::string_view name, int count);
// Prints one page of RGB bytes (3 a pixel, rows from the top), its size in millimetres; false
// with the error set when the page did not go out whole.
bool printPage(PrintJob& job, std::span<const std::uint8_t> rgb, int width, int height,
               double pageWidthMm, double pageHeightMm);
// Finishes the document, or cancels the job when abort is set.
void endPrintJob(PrintJob& job, bool abort);

}  // namespace torlen
