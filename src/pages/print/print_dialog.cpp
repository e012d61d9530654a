/*
 * Draws the program's own Print dialog and turns its choices into a CUPS job. On each frame
 * printDialog shows the choices held in app.print and checks the page ranges as they are typed,
 * then acts on the buttons after the window has ended. Print leads to startCupsPrint, which parses
 * the ranges again, fills in jobPrinter and jobOptions and calls printViaCups. The chosen printer
 * is an index into a list that Refresh replaces, so chosenPrinter clamps it at each use and
 * refreshPrinters finds the printer again by name.
 */
#include <algorithm>
#include <cstdint>

#include "pages/print/cups_steps.h"
#include "pages/print/print.h"
#include "pages/print/print_steps.h"
#include "ui/core/context.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr const char* kSpace = " \t\n\r\v\f";

// The result is a view into the same text, not a copy; text of blanks alone gives an empty view.
std::string_view strip(std::string_view text) {
  const std::size_t a = text.find_first_not_of(kSpace);
  if (a == std::string_view::npos) return {};
  return text.substr(a, text.find_last_not_of(kSpace) - a + 1);
}

// A whole number of digits only. One longer than the page count's digits is never a page, so
// it is refused before it could overflow.
bool pageNumber(std::string_view text, int pageCount, std::int64_t& value) {
  // With 12 pages the limit is two digits: "12" passes, "99" passes here and fails the caller's
  // range check, and "007" is refused for its length although its value is 7.
  const std::size_t digits = std::to_string(std::max(pageCount, 0)).size();
  if (text.empty() || text.size() > digits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

const CupsPrinter* chosenPrinter(PrintState& print) {
  // Tested first because with an empty list the upper bound below would be -1, under the lower
  // bound, which clamp does not allow.
  if (print.printers.empty()) return nullptr;
  // The clamped index is written back to the state. The pointer returned points into
  // print.printers and is good only until that list is replaced.
  print.printerIndex =
      std::clamp<std::int64_t>(print.printerIndex, 0, std::int64_t(print.printers.size()) - 1);
  return &print.printers[static_cast<std::size_t>(print.printerIndex)];
}

}  // namespace

std::string printDialogTitle(const AppState& app) {
  const PrintState& print = app.print;
  if (print.kind == pkManual) return "Print Manual";
  if (print.kind == pkQuote)
    return print.doc && print.doc->subject == "Invoice" ? "Print Invoice" : "Print Quote";
  return "Print Sheets";
}

PageRangeResult parsePageRanges(std::string_view text, int pageCount) {
  text = strip(text);
  // Blank text is valid and means the whole document: normalised stays empty and startCupsPrint
  // then leaves out page-ranges.
  if (text.empty()) return {true, ""};
  std::string normalised;
  bool any = false;
  while (true) {
    // With 8 pages, "1-3; 5," splits into "1-3", "5" and an empty piece, which is skipped, and
    // comes out as "1-3,5".
    const std::size_t cut = text.find_first_of(",;");
    const std::string_view piece = strip(text.substr(0, cut));
    if (!piece.empty()) {
      std::int64_t a = 0, b = 0;
      const std::size_t dash = piece.find('-');
      if (dash == std::string_view::npos) {
        if (!pageNumber(piece, pageCount, a)) return {};
        b = a;
      } else {
        const std::string_view before = strip(piece.substr(0, dash));
        const std::string_view after = strip(piece.substr(dash + 1));
        // A missing end takes the document's own: of 8 pages, "3-" is 3 to 8, "-4" is 1 to 4 and
        // "-" alone is 1 to 8. In "1-2-3" the first dash splits, and "2-3" then fails as a number.
        a = 1;
        b = pageCount;
        if (!before.empty() && !pageNumber(before, pageCount, a)) return {};
        if (!after.empty() && !pageNumber(after, pageCount, b)) return {};
      }
      // This refuses page 0, pages past the end and reversed ranges such as "5-3". With no pages
      // at all, even "-" fails, as 1 is greater than 0.
      if (a < 1 || b > pageCount || a > b) return {};
      if (any) normalised += ",";
      // A range of one page is written as a single number, so "4-4" becomes "4".
      normalised += a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b);
      any = true;
    }
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  // Text made of separators alone, such as ",", names no page and is refused rather than read as
  // every page.
  if (!any) return {};
  return {true, normalised};
}

void refreshPrinters(AppState& app) {
  PrintState& print = app.print;
  const CupsPrinter* chosen = chosenPrinter(print);
  // The name is copied because the next line replaces the list that chosen points into.
  const std::string remembered = chosen ? chosen->name : "";
  print.printers = listPrinters();
  // Index 0 stands when the remembered printer is gone; listPrinters puts the default printer
  // there if there is one.
  print.printerIndex = 0;
  for (std::size_t i = 0; i < print.printers.size(); ++i)
    if (print.printers[i].name == remembered) print.printerIndex = static_cast<std::int64_t>(i);
}

void startCupsPrint(AppState& app) {
  PrintState& print = app.print;
  // Past this test the list is not empty, so chosenPrinter below cannot return null.
  if (print.printers.empty() || print.busy) return;
  // The ranges are parsed again from the stored text. With "All pages" chosen, an empty string is
  // passed, so text left in the field has no effect.
  const PageRangeResult ranges =
      parsePageRanges(print.pagesMode == 1 ? print.pageRanges : "", print.pageCount);
  if (!ranges.valid) return;
  const CupsPrinter* printer = chosenPrinter(print);
  // jobPrinter is what sendPdfToPrinter reads later, so a manual that is still being prepared
  // keeps the printer chosen now.
  print.printerName = print.jobPrinter = printer->name;
  const std::int64_t copies = std::max<std::int64_t>(1, print.copies);
  print.jobOptions = {{"copies", std::to_string(copies)},
                      {"sides", print.bothSides ? "two-sided-long-edge" : "one-sided"}};
  if (!ranges.normalised.empty()) print.jobOptions.emplace_back("page-ranges", ranges.normalised);
  // One media name covers the whole job and comes from the first page, even when later pages
  // differ in size.
  if (print.doc && !print.doc->pages.empty())
    print.jobOptions.emplace_back("media", printMediaName(*print.doc));
  if (copies > 1) print.jobOptions.emplace_back("collate", "true");
  // Closed before printing: except for a manual, printViaCups runs to its end inside the call, and
  // success or failure is told in the status line.
  if (print.printDialog) print.printDialog->open = false;
  printViaCups(app);
}

void printDialog(AppState& app) {
  PrintState& print = app.print;
  if (!app.ui || !print.printDialog || !print.printDialog->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "print", printDialogTitle(app), print.printDialog, kPrintDialogWidth * s,
                   kPrintDialogHeight * s, false, true, false, false))
    return;
  // An empty list has two causes, told apart by hasCups(): CUPS is there but has no printer, or
  // the library could not be loaded.
  if (!print.printers.empty()) {
    std::vector<std::string> labels;
    for (const CupsPrinter& printer : print.printers)
      labels.push_back(printerLabel(printer) + (printer.isDefault ? " (default)" : ""));
    comboRow(ui, "Printer", print.printerIndex, labels, static_cast<int>(labels.size()), 90 * s);
    if (const CupsPrinter* printer = chosenPrinter(print); printer && !printer->location.empty())
      label(ui, printer->location, 0, 0, true, false, {});
  } else {
    label(ui, "No printers found", 0, 0, false, false, {});
    paragraph(ui,
              hasCups() ? "Add a printer in the system's printer settings, then click Refresh."
                        : "The printing system (CUPS) is not installed. Save PDF... keeps the "
                          "pages to print elsewhere.",
              false, 0, {});
  }
  row(ui, rowPx(ui), {90 * s, 80 * s});
  label(ui, "Copies", 0, 0, false, false, {});
  intField(ui, "printcopies", print.copies, 1, 999);
  reportLabel(ui, "Copies", ui.lastRect);
  endRow(ui);
  choice(ui, "All pages (" + std::to_string(print.pageCount) + ")", print.pagesMode, 0);
  row(ui, rowPx(ui), {90 * s, -1});
  choice(ui, "Pages", print.pagesMode, 1);
  const WidgetId rangesId = widgetId(ui, "printpages");
  const TextFieldResult typed = textField(
      ui, rangesId, print.pageRanges, nextRect(ui, rowPx(ui), 0), "1-3, 5", print.pagesMode != 1);
  // Typing in the field selects "Pages", so the ranges typed are not ignored because "All pages"
  // was still chosen.
  if (typed == tfChanged || typed == tfEnter) print.pagesMode = 1;
  endRow(ui);
  // Checked as it is typed: the field's live text while it is being edited.
  std::string ranges = print.pageRanges;
  // During editing the newest text is in the field's buffer, so the check reads it from there
  // instead of from print.pageRanges.
  if (const auto state = textFieldState(ui, rangesId); state && state->editing)
    ranges = state->buffer;
  // Ranges are checked in "Pages" mode alone; bad text left in the field does not disable Print
  // while "All pages" is chosen.
  const PageRangeResult checked =
      parsePageRanges(print.pagesMode == 1 ? ranges : "", print.pageCount);
  if (!checked.valid)
    label(ui, "Pages from 1 to " + std::to_string(print.pageCount) + ", like 1-3, 5", 0, 0, true,
          false, {});
  tickBox(ui, "Print on both sides", print.bothSides);
  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 90 * s, 90 * s, 90 * s});
  // The clicks are only noted here and acted on after endWindow, so the printer list and the
  // window's open flag do not change while the dialog is still being drawn.
  const bool refresh = button(ui, "Refresh", bkNormal, icReset);
  label(ui, "", 0, 0, false, false, {});
  // Print is disabled in the same cases in which startCupsPrint would return without doing
  // anything.
  const bool printNow = button(ui, "Print", bkPrimary, icPrint, 0,
                               print.printers.empty() || !checked.valid || print.busy);
  const bool cancel = button(ui, "Cancel");
  endRow(ui);
  endWindow(ui);
  if (refresh) refreshPrinters(app);
  if (cancel) print.printDialog->open = false;
  if (printNow) startCupsPrint(app);
}

}  // namespace torlen
