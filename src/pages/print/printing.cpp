/*
 * Runs print jobs across frames so that the program stays responsive. startPrinting either opens
 * the program's own CUPS dialog or, with the print portal, opens the desktop's dialog and stores
 * the job in app.print. printNextPage then rasterises and sends one page per call, closes the job
 * after the last one, and also passes a finished manual PDF to CUPS. print.busy ties this
 * together: it blocks a new job until endJob or the manual's hand-off clears it.
 * finishPrintingForQuit drives the same steps in a loop up to a deadline and then cancels what is
 * left.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <thread>

#include "document/document.h"
#include "pages/print/cups_steps.h"
#include "pages/print/print.h"
#include "pages/raster/raster.h"
#include "platform/platform.h"
#include "platform/print/print.h"
#include "state/app/app.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

// The resolution asked for by the job is held between 72 and this: 600 becomes 300, and 0 becomes
// 72.
constexpr int kMaxPrintDpi = 300;

// This resets the program's own state and does not close the platform's job. Callers call
// endPrintJob first where it is needed, and copy what they still want from print.job or jobDoc,
// because both are lost here.
void endJob(AppState& app) {
  PrintState& print = app.print;
  print.jobDoc.reset();
  print.job = PrintJob{};
  print.nextPage = 0;
  print.busy = false;
}

// The manual's PDF, made by the manual worker, goes to CUPS once it is complete.
void finishManualHandOff(AppState& app) {
  PrintState& print = app.print;
  // An empty path means no manual is waiting for CUPS. A path with neither the ready flag nor an
  // error means its PDF is still being made, so this returns and looks again at the next call.
  if (print.manualPdfPath.empty() || (!print.manualReady && print.manualError.empty())) return;
  const std::string path = std::move(print.manualPdfPath);
  // A moved-from string has no promised content, so it is cleared explicitly; the empty path is
  // what stops a second hand-off.
  print.manualPdfPath.clear();
  if (print.manualError.empty()) {
    sendPdfToPrinter(app, path);
  } else {
    // printTempPath created the file before the PDF was made, so it has to be removed on failure
    // too. On success sendPdfToPrinter does that.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    showStatus(app, "Printing failed: " + print.manualError);
  }
  print.manualReady = false;
  print.manualError.clear();
  print.busy = false;
}

}  // namespace

bool isPrinting(const AppState& app) { return app.print.busy; }

std::string printJobTitle(const AppState& app, PrintKind kind) {
  if (kind == pkManual) return "Torlen User Manual";
  if (kind == pkQuote) {
    // A running portal job's own document comes first; print.doc serves while the dialog is open
    // or the job goes through CUPS.
    const PageDocPtr& doc = app.print.jobDoc ? app.print.jobDoc : app.print.doc;
    return doc && !doc->title.empty() ? doc->title : "Quote";
  }
  std::string name;
  if (app.doc)
    name = app.doc->filePath.empty() ? app.doc->job.name
                                     : std::filesystem::path(app.doc->filePath).stem().string();
  return name.empty() ? "Setup and Tool Sheets" : name + " - Setup and Tool Sheets";
}

std::string printMediaName(const PageDoc& doc) {
  if (doc.pages.empty()) return "";
  const DocPage& page = doc.pages.front();
  // Sizes are in millimetres and may be off by 1 on each side, so a page of 216 x 279 still counts
  // as Letter.
  auto is = [&](double w, double h) {
    return std::abs(page.width - w) <= 1 && std::abs(page.height - h) <= 1;
  };
  return is(215.9, 279.4) || is(279.4, 215.9) ? "Letter" : "A4";
}

std::string printHint() { return ""; }

void startPrinting(AppState& app, PrintKind kind, PageDocPtr doc) {
  PrintState& print = app.print;
  if (print.busy || !doc || doc->pages.empty()) return;
  print.kind = kind;
  print.pageCount = static_cast<int>(doc->pages.size());
  // A Print button of an extra window: its dialog belongs over that window, not the main one.
  const OsWindowRef opener = app.drawingOwnWindow && !app.drawingOwnWindow->closing
                                 ? app.drawingOwnWindow->window
                                 : nullptr;
  print.dialogOpener = opener;
  if (!printPortalAvailable()) {
    // The program's own dialog over CUPS.
    print.doc = std::move(doc);
    // The printers are listed here only when none are known yet; otherwise the earlier list and
    // choice are kept until Refresh.
    if (print.printers.empty()) refreshPrinters(app);
    if (!print.printDialog) print.printDialog = newUiWindow();
    print.printDialog->open = true;
    print.printDialog->sized = false;
    return;
  }
  // Copied, not moved: printJobTitle on the next line reads print.doc, and doc itself goes to
  // jobDoc further down.
  print.doc = doc;
  const std::string title = printJobTitle(app, kind);
  OsWindow detached;
  // The dialog's parent is the window that asked, else the main window, else an empty one, so
  // there is always an object to refer to.
  OsWindow& parent = opener ? *opener : app.window ? *app.window : detached;
  PrintJob job = openPrintDialog(parent, title, print.pageCount);
  // A dialog the user cancelled is no failure, so nothing is shown. busy has not been set yet, so
  // both early exits leave printing available.
  if (job.cancelled) return;
  if (!job.ready) {
    showStatus(app, "Printing failed: " + job.error);
    return;
  }
  print.job = std::move(job);
  print.jobDoc = std::move(doc);
  print.busy = true;
  print.nextPage = 0;
  showStatus(app, "Printing...");
}

void printNextPage(AppState& app) {
  PrintState& print = app.print;
  // For a manual on its way to CUPS busy is set but jobDoc is null, so this part is skipped and
  // the hand-off at the end does the work.
  if (print.busy && print.jobDoc) {
    // job.pages holds zero-based indexes into the document. After the last one, the next call
    // finds nextPage equal to total and closes the job.
    const int total = static_cast<int>(print.job.pages.size());
    if (print.nextPage < total) {
      // Asks for another frame, since the next page is sent only by the next call.
      app.redrawRequest = true;
      const int page = print.job.pages[static_cast<std::size_t>(print.nextPage)];
      const DocPage& sheet = print.jobDoc->pages[static_cast<std::size_t>(page)];
      bool sent = false;
      {
        // Dropped as soon as the page is out: an A4 page at 300 dpi is 26 MB.
        ImagePtr image =
            rasterizePage(*print.jobDoc, page, std::min(kMaxPrintDpi, std::max(72, print.job.dpi)));
        sent = printPage(print.job, image->pixels, static_cast<int>(image->width),
                         static_cast<int>(image->height), sheet.width, sheet.height);
      }
      if (!sent) {
        // The error is read before endJob replaces print.job with an empty one. The true passed
        // below ends the job as cancelled.
        showStatus(app, "Printing failed: " + print.job.error);
        endPrintJob(print.job, true);
        endJob(app);
      } else {
        print.nextPage += 1;
        showStatus(app, "Printing page " + std::to_string(print.nextPage) + " of " +
                            std::to_string(total) + "...");
      }
    } else {
      endPrintJob(print.job, false);
      // Read after endPrintJob, because finishing the job can fail too, and copied before endJob
      // clears it.
      const std::string failure = print.job.error;
      showStatus(app, failure.empty()
                          ? "Sent " + printJobTitle(app, print.kind) + " to the printer (" +
                                std::to_string(total) + " page(s))"
                          : "Printing failed: " + failure);
      endJob(app);
    }
  }
  finishManualHandOff(app);
}

void finishPrintingForQuit(AppState& app, double seconds) {
  using Clock = std::chrono::steady_clock;
  // Negative seconds count as 0, so the loop is skipped and a running job is cancelled at once.
  // The steady clock is not moved by changes to the system time.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(std::max(0.0, seconds)));
  PrintState& print = app.print;
  // A manual PDF never taken by the manual worker will not come: there is nothing to wait for.
  while (print.busy && !print.manualPending && Clock::now() < deadline) {
    printNextPage(app);
    if (print.busy) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!print.busy) return;
  // The title is taken before endJob, which drops the jobDoc it may come from.
  const std::string title = printJobTitle(app, print.kind);
  // The platform is told to cancel only if a document was started or a CUPS job number exists;
  // otherwise there is nothing on its side to end.
  if (print.job.documentStarted || print.job.cupsJob > 0) endPrintJob(print.job, true);
  if (!print.manualPdfPath.empty()) {
    std::error_code ignored;
    std::filesystem::remove(print.manualPdfPath, ignored);
    print.manualPdfPath.clear();
  }
  print.manualPending = print.manualReady = false;
  print.manualError.clear();
  endJob(app);
  std::cerr << "Torlen: shutdown: printing was cancelled: " << title << "\n";
}

}  // namespace torlen
