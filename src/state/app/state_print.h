#pragma once

// Printing.

#include "state/app/state_base.h"

namespace torlen {

// What is printed: the setup and tool sheets, the manual, or a quote or invoice.
enum PrintKind : std::uint8_t { pkSheets = 0, pkManual = 1, pkQuote = 2 };

// A CUPS destination as the Print dialog lists it. An instance ("office/duplex") is a set of
// options the client keeps for a queue: jobs go to the queue with those options first.
struct CupsPrinter {
  std::string name;  // the queue, then "/" and the instance when it has one
  std::string info, location;
  bool isDefault = false;
  std::string queue;                                         // the queue alone
  std::vector<std::pair<std::string, std::string>> options;  // the instance's own options
};

// The print job and the program's own Print dialog. A job runs (busy) from the Print button
// until its last page was sent or its PDF was handed to CUPS.
struct PrintState {
  std::shared_ptr<UiWindow> printDialog;  // made with the state
  // The extra window whose Print button opened the dialog: the dialog opens over it, in an OS
  // window of its own. None when the main window opened it.
  std::weak_ptr<OsWindow> dialogOpener;
  PrintKind kind = pkSheets;
  int pageCount = 0;
  std::shared_ptr<PageDoc> doc;       // the document the dialog offers
  std::vector<CupsPrinter> printers;  // default first
  std::int64_t printerIndex = 0;
  std::string printerName;
  std::int64_t copies = 1;
  std::int64_t pagesMode = 0;  // 0 all pages, 1 the ranges typed
  std::string pageRanges;
  bool bothSides = false;
  // The manual's PDF for CUPS, laid out by the manual worker into manualPdfPath.
  std::string manualPdfPath;
  bool manualPending = false, manualReady = false;
  std::string manualError;
  std::string jobPrinter;
  std::vector<std::pair<std::string, std::string>> jobOptions;
  bool busy = false;
  PrintJob job;                     // the desktop's print dialog's job while pages are sent
  std::shared_ptr<PageDoc> jobDoc;  // the document whose pages are sent
  int nextPage = 0;                 // into job.pages
};

}  // namespace torlen
