/*
 * Runs the project notes window: openNotesWindow creates and shows it, and notesWindow draws it
 * once a frame. Each strip is placed by hand at a running top, and the editor takes the height
 * that remains. Clicks from the toolbar and table tools are gathered as codes and applied before
 * the editor is drawn, after which commitNotes runs. Moving the keyboard focus back to the text is
 * requested through st.focusRequest.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/sheets.h"
#include "paperwork/notes/notes.h"
#include "state/app/app.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Strips spaces, tabs and line breaks from both ends. A blank link address becomes empty, so Apply
// then makes the same call as Remove.
std::string trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

// The window object is created on first use and kept, so reopening only sets its flag.
void openNotesWindow(AppState& app) {
  ensureNotesDoc(app);
  std::shared_ptr<UiWindow>& window = app.notesWindow.window;
  if (!window) window = newUiWindow();
  window->open = true;
  app.projectNotes.focusRequest = true;
}

void notesWindow(AppState& app) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  ProjectNotesState& st = app.projectNotes;
  const std::shared_ptr<UiWindow>& window = app.notesWindow.window;
  if (!window || !window->open) {
    // A closed window must not keep the keyboard, so the focus is released if the notes editor
    // still holds it.
    if (st.editorId != 0 && hasFocus(ui, st.editorId)) setFocus(ui, 0);
    st.focusRequest = false;
    return;
  }
  ensureNotesDoc(app);
  const double s = ui.scale;
  if (window->footerHeight <= 0) window->footerHeight = rowPx(ui) + 2 * gapPx(ui);
  if (!beginWindow(ui, "notes", "Project Notes", window, 820 * s, 640 * s, false, true, true,
                   false))
    return;
  ui.labelContext = "notes";
  const UiRect content = windowContentRect(ui);
  double top = cursorY(ui);
  const double x = content.x, w = content.w;
  const double bottom = content.y + content.h;

  const std::int64_t sheets = app.doc ? static_cast<std::int64_t>(app.doc->sheetNames.size()) : 0;
  if (sheets > 1) {
    row(ui, rowPx(ui), {80 * s, std::min(w - 80 * s, 280 * s)});
    label(ui, "Notes for", 0, 0, false, false, {});
    // Item 0 stands for all sheets and item i + 1 for sheet i; st.target uses the same numbering.
    std::vector<std::string> items{"All sheets"};
    for (std::int64_t i = 0; i < sheets; ++i) items.push_back(sheetName(*app.doc, i));
    std::int64_t chosen = st.target;
    if (comboBox(ui, "Notes for", chosen, items, static_cast<int>(items.size())))
      selectNotesTarget(app, chosen);
    endRow(ui);
    top += rowPx(ui) + 6 * s;
  }

  const int toolbarCode = notesToolbar(app, UiRect{x, top, w, 34 * s});
  // toolbarHeight is set by the call above, so the content below moves down in the same frame in
  // which the tools wrap.
  top += std::max(34 * s, st.toolbarHeight) + 4 * s;
  const bool formatted = st.markdownView == nullptr;
  int tableCode = 0;
  if (formatted && st.editor && richTableAtCaret(*st.editor)) {
    tableCode = notesTableTools(app, UiRect{x, top, w, 26 * s});
    top += 30 * s;
  }
  if (st.linkRowOpen && formatted && st.editor) {
    // The toolbar was drawn at explicit rectangles, which leaves the layout cursor behind; row
    // needs it moved here.
    setCursorY(ui, top);
    row(ui, rowPx(ui), {90 * s, -1, 70 * s, 80 * s});
    label(ui, "Link address", 0, 0, false, false, {});
    const UiRect field = nextRect(ui, rowPx(ui), 0);
    const TextFieldResult result = textField(ui, widgetIdFrom(0, "noteslinkurl"), st.linkText,
                                             field, "https://... or a file next to the project");
    const bool apply = button(ui, "Apply");
    const bool remove = button(ui, "Remove");
    endRow(ui);
    // Enter acts like Apply, while Escape closes the row and leaves the link as it was.
    if (result == tfEnter || apply) {
      setRichLink(*st.editor, trimmed(st.linkText), "");
      st.linkRowOpen = false;
      st.focusRequest = true;
    } else if (remove) {
      setRichLink(*st.editor, "", "");
      st.linkRowOpen = false;
      st.focusRequest = true;
    } else if (result == tfEscape) {
      st.linkRowOpen = false;
      st.focusRequest = true;
    }
    top += rowPx(ui) + 6 * s;
  }

  // One action is applied per frame, and the toolbar wins over the table tools.
  const int code = toolbarCode != 0 ? toolbarCode : tableCode;
  // The style box has already changed the document, so only the focus has to go back.
  if (code == naBlockStyle) {
    st.focusRequest = true;
  } else if (code != 0) {
    applyNotesAction(app, code);
    // When the action leaves the link row open, the editor doesn't ask for the focus.
    if (!st.linkRowOpen) st.focusRequest = true;
  }

  const UiRect editorRect{x, top, w, std::max(60 * s, bottom - top - 2)};
  notesEditor(app, editorRect);
  commitNotes(app);
  setCursorY(ui, editorRect.y + editorRect.h);
  noteContentBottom(ui, editorRect.y + editorRect.h);

  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 90 * s});
  label(ui, "Saved with the project as Markdown. Printed with the setup and tool sheets.", 0, 0,
        true, false, {});
  const bool close = button(ui, "Close");
  endRow(ui);
  endWindow(ui);
  // Takes effect in the next frame, when the branch at the top releases the focus.
  if (close) window->open = false;
}

}  // namespace torlen
