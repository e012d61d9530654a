/*
 * Draws the rows that show which vectors a modeling tool has picked, and the warnings under them.
 * The picks themselves live in the application state: the caller passes their ids, and clicks are
 * handed to assignSelection and removePick. A role that takes several vectors gets a count and one
 * row each, another role a single row.
 */
#include <string>
#include <string_view>
#include <vector>

#include "commands/components/build/build.h"
#include "document/object_query.h"
#include "panels/modeling/modeling_forms.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

bool severalList(std::int64_t role) { return role == prDriveCurve || role == prCrossSections; }

// The object's name, or empty when no object has the id any more.
std::string pickedName(const AppState& app, std::int64_t id, bool& gone) {
  // Without a document the object counts as gone too; either way the text is "(deleted)" and gone
  // is set, which the callers use to change the label's look.
  const DocObjectPtr object = app.doc ? objectById(*app.doc, id) : nullptr;
  gone = object == nullptr;
  return gone ? std::string("(deleted)") : object->name;
}

bool removeButton(UiContext& ui, std::string_view label, const std::string& name) {
  const bool clicked = iconButton(ui, icClose, "Remove from " + std::string(label), rowPx(ui));
  // Has to follow the button directly, because the next widget drawn would replace lastRect.
  reportLabel(ui, name, ui.lastRect);
  return clicked;
}

}  // namespace

void curvePickList(AppState& app, std::string_view label, std::int64_t role,
                   std::span<const std::int64_t> ids) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const bool several = severalList(role);
  // Lists on one form have buttons with the same text, and the list's label keeps their ids apart.
  // Each way out of this function has to pop it again.
  pushId(ui, label);
  row(ui, rowPx(ui), {104 * s, 104 * s, -1, rowPx(ui)});
  ::torlen::label(ui, label, 0, 0, false, false, {});
  const bool take = button(ui, several ? "Add selection" : "Use selection");
  reportLabel(ui, "Pick " + std::string(label), ui.lastRect);
  if (take) assignSelection(app, role);
  if (ids.empty()) {
    ::torlen::label(ui, "(none)", 0, 0, true, false, {});
    endRow(ui);
    popId(ui);
    return;
  }
  if (!several) {
    const std::int64_t id = ids[0];
    bool gone = false;
    ::torlen::label(ui, pickedName(app, id, gone), 0, 0, gone, false, {});
    const bool remove = removeButton(ui, label, "Remove " + std::string(label));
    endRow(ui);
    popId(ui);
    if (remove) removePick(app, role, id);
    return;
  }
  ::torlen::label(
      ui, ids.size() == 1 ? std::string("1 vector") : std::to_string(ids.size()) + " vectors", 0, 0,
      true, false, {});
  endRow(ui);
  // The ids are copied: a remove acts only after every row is drawn, on the last one clicked.
  const std::vector<std::int64_t> rows(ids.begin(), ids.end());
  std::int64_t removeId = 0;
  bool removeClicked = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Identified by position, so the remove buttons stay distinct even if one id is listed twice.
    pushIdNum(ui, static_cast<std::int64_t>(i));
    row(ui, rowPx(ui), {104 * s, -1, rowPx(ui)});
    ::torlen::label(ui, "", 0, 0, false, false, {});
    bool gone = false;
    std::string name = pickedName(app, rows[i], gone);
    if (rows.size() > 1) name = std::to_string(i + 1) + ". " + name;
    ::torlen::label(ui, name, 0, 0, gone, false, {});
    if (removeButton(ui, label, "Remove " + std::string(label) + " " + std::to_string(i + 1))) {
      // Kept apart from removeId, so no id value has to stand for "nothing clicked".
      removeClicked = true;
      removeId = rows[i];
    }
    endRow(ui);
    popId(ui);
  }
  popId(ui);
  if (removeClicked) removePick(app, role, removeId);
}

void pickNotes(AppState& app, std::span<const std::string> extra) {
  UiContext& ui = *app.ui;
  const SweepPicks& picks = app.sweepPicks;
  // A message is shown under the feature it was made for, so it does not turn up in another tool's
  // form.
  if (!picks.message.empty() && picks.messageOwner == app.dock.activeFeature) {
    const std::string& note = picks.message;
    std::size_t begin = 0;
    // Draws one warning per line and skips blank ones. For "A\r\n\r\nB" it draws A from 0 to 1,
    // goes on at 3, finds an empty line there, goes on at 5 and draws B. Text without a line end
    // is drawn whole, and the break ends the loop.
    while (begin <= note.size()) {
      std::size_t end = note.find_first_of("\r\n", begin);
      if (end == std::string::npos) end = note.size();
      if (end > begin)
        iconParagraph(ui, std::string_view(note).substr(begin, end - begin), icWarning);
      if (end >= note.size()) break;
      // "\r\n" is one line end.
      begin = end + (note[end] == '\r' && end + 1 < note.size() && note[end + 1] == '\n' ? 2 : 1);
    }
  }
  for (const std::string& warning : extra) iconParagraph(ui, warning, icWarning);
}

}  // namespace torlen
