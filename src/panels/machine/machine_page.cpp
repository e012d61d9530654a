/*
 * Lays out the Machine and Run tabs and the button rows that their sections share. Both pages draw
 * either the one section the dock names or, in registry order, the sections whose default panel is
 * their own; each key is looked up in one table of draw procedures. The fitted rows measure labels
 * against the width of a cell before drawing, so callers hand over label variants and get back an
 * index. Nothing is kept between frames.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "panels/machine/machine.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/dock/section_registry.h"
#include "ui/widgets/text.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

using SectionProc = void (*)(AppState&);

struct MachineSection {
  std::string_view key;
  SectionProc draw;
};

// The sections of the Machine and Run tabs.
constexpr MachineSection kMachineSections[] = {
    {"mcconn", connectionSection}, {"mcstatus", statusSection},   {"mcjog", jogSection},
    {"mcprobe", probeSection},     {"mcspindle", spindleSection}, {"mcov", overridesSection},
    {"mcmacros", macrosSection},   {"runjob", jobSection},        {"runrun", runSection},
};

// The order of the table does not matter, as the caller's key picks the entry. A key that is not
// in it falls through to a header with a note, so a registry entry without a draw procedure still
// shows up.
void drawMachineSection(AppState& app, std::string_view key) {
  for (const MachineSection& section : kMachineSections)
    if (section.key == key) {
      section.draw(app);
      return;
    }
  if (sectionHeader(app, sectionTitle(key), key, icNone, true))
    label(*app.ui, "Torlen has no such section", 0, 0, true, false, {});
}

// The width a button needs for the label, with or without its icon.
double buttonNeed(UiContext& ui, std::string_view text, bool icon) {
  // Label width plus padding, all scaled; the icon adds its own size and a gap. Underestimating
  // here would let a label be cut.
  const double s = ui.scale;
  return 8 * s + textWidth(ui, text, 0, false) + (icon ? ui.theme.iconSize * s + 4 * s : 0) + 2 * s;
}

enum class LabelFit : std::uint8_t { wholeWithIcon, whole, shortText };

bool allFit(UiContext& ui, const FittedButton* buttons, std::size_t count, double cell,
            LabelFit fit) {
  for (std::size_t i = 0; i < count; ++i) {
    const FittedButton& b = buttons[i];
    const std::string_view text =
        fit == LabelFit::shortText && !b.shortText.empty() ? b.shortText : b.text;
    const bool icon = fit == LabelFit::wholeWithIcon && b.icon != icNone;
    if (buttonNeed(ui, text, icon) > cell) return false;
  }
  return true;
}

// The gaps between the cells come off first: 320 wide with 3 columns and a gap of 4 gives (320 -
// 8) / 3 = 104. columns must be at least 1.
double cellWidth(UiContext& ui, double width, std::size_t columns) {
  return (width - static_cast<double>(columns - 1) * gapPx(ui)) / static_cast<double>(columns);
}

}  // namespace

bool fittedButtonsFitWhole(UiContext& ui, const FittedButton* buttons, std::size_t count,
                           double width) {
  // The count test also keeps cellWidth from dividing by zero. Icons are not measured, so a caller
  // that draws them needs more room than this promises.
  return count > 0 && allFit(ui, buttons, count, cellWidth(ui, width, count), LabelFit::whole);
}

std::int64_t fittedButtons(UiContext& ui, const FittedButton* buttons, std::size_t count,
                           bool disabled) {
  if (count == 0) return -1;
  const double width = availableWidth(ui);
  std::size_t columns = count;
  LabelFit fit = LabelFit::shortText;
  // The most columns win over the fullest labels: five buttons whose short labels fit on one row
  // stay there, even if whole labels would fit at three to a row. If nothing fits even alone, the
  // loop ends with one column and short labels.
  for (std::size_t n = count; n >= 1; --n) {
    const double cell = cellWidth(ui, width, n);
    columns = n;
    if (allFit(ui, buttons, count, cell, LabelFit::wholeWithIcon)) {
      fit = LabelFit::wholeWithIcon;
      break;
    }
    if (allFit(ui, buttons, count, cell, LabelFit::whole)) {
      fit = LabelFit::whole;
      break;
    }
    if (allFit(ui, buttons, count, cell, LabelFit::shortText)) {
      fit = LabelFit::shortText;
      break;
    }
  }
  std::int64_t clicked = -1;
  for (std::size_t first = 0; first < count; first += columns) {
    // The last row gets the full number of cells too, so its buttons keep the width of those
    // above: five buttons in three columns leave the sixth cell empty.
    std::vector<double> widths(columns, -1);
    row(ui, rowPx(ui), widths.data(), widths.size());
    for (std::size_t i = first; i < std::min(first + columns, count); ++i) {
      const FittedButton& b = buttons[i];
      const bool shortened = fit == LabelFit::shortText && !b.shortText.empty();
      const std::string_view text = shortened ? b.shortText : b.text;
      const UiRect rect = nextRect(ui, rowPx(ui), 0);
      if (buttonAt(ui, widgetId(ui, b.id), text, rect, bkNormal,
                   fit == LabelFit::wholeWithIcon ? b.icon : icNone, disabled, b.selected))
        clicked = static_cast<std::int64_t>(i);
      if (shortened) tooltipRegion(ui, b.text, rect);
      reportLabel(ui, b.report.empty() ? b.text : b.report, rect);
    }
    endRow(ui);
  }
  return clicked;
}

void machinePage(AppState& app) {
  if (!app.ui) return;
  if (!app.dock.soloSection.empty()) {
    drawMachineSection(app, app.dock.soloSection);
    return;
  }
  for (const SectionInfo& section : sectionRegistry())
    if (section.defaultPanel == kMachinePanelId) drawMachineSection(app, section.key);
}

void runPage(AppState& app) {
  if (!app.ui) return;
  if (!app.dock.soloSection.empty()) {
    drawMachineSection(app, app.dock.soloSection);
    return;
  }
  for (const SectionInfo& section : sectionRegistry())
    if (section.defaultPanel == kRunPanelId) drawMachineSection(app, section.key);
}

}  // namespace torlen
