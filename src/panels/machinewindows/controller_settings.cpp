/*
 * Lets the user view, search, edit, import and export the controller's numbered settings. Edits
 * typed in the window or read from a file gather in pendingSettingEdits, and applySettingEdits
 * sends them together and then asks for a fresh read. Once a newer read has been seen,
 * checkAppliedSettings compares it with what was sent and lists the values that did not take. The
 * edits never touch controllerSettings here, so it stays the record of what the controller last
 * reported.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"
#include "base/utf8.h"
#include "dialogs/common/common.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "panels/machine/machine.h"
#include "panels/machinewindows/machinewindows.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// This is 1048576 bytes, tested on the file's size before it is loaded and again on the text.
constexpr std::size_t kMostImportBytes = 1 << 20;
constexpr std::size_t kMostImportLines = 10000;
// A setting line's value may stand between spaces and tabs.
constexpr std::string_view kSettingBlanks = " \t";

// The whole text read as a decimal number.
std::optional<double> wholeNumber(std::string_view text) {
  // Returns nothing for empty text, trailing characters or a value that is not finite. The plus
  // sign is removed by hand because from_chars does not accept one. Fixed format stops at an
  // exponent, so "1e3" leaves "e3" unread and is no number, while " +250.0 " gives 250.
  text = trimAsciiSpace(text, kSettingBlanks);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

bool hasControlByte(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    // Without the cast, bytes of UTF-8 text from 0x80 up would be negative where char is signed
    // and would wrongly count as below 0x20.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

SettingInfo infoOf(const AppState& app, std::int64_t number) {
  return settingInfo(app.machine.controllerSettingInfo, number);
}

std::string lowered(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned char because tolower is undefined for negative values other than
  // EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool sameSettingValue(std::string_view a, std::string_view b) {
  a = trimAsciiSpace(a, kSettingBlanks);
  b = trimAsciiSpace(b, kSettingBlanks);
  // Equal text settles it first, which covers values that are not numbers. Otherwise both must
  // read as numbers: "250" and "250.000" are the same, "abc" and "ABC" are not.
  if (a == b) return true;
  const std::optional<double> x = wholeNumber(a), y = wholeNumber(b);
  return x && y && *x == *y;
}

std::string settingValueRefusal(const SettingInfo& info, std::string_view value) {
  // The check comes before any trimming. A line break inside a value would start a second command
  // when applySettingEdits joins the edits with line breaks.
  if (hasControlByte(value)) return "A setting value is one line";
  const std::optional<double> number = wholeNumber(value);
  const std::optional<double> low = wholeNumber(info.minimum), high = wholeNumber(info.maximum);
  // The range applies only where the value and the bound both read as numbers, so an empty bound
  // leaves that side open and a text value passes. The bounds themselves are allowed: with 0 ..
  // 10, the value 10 is accepted and 10.5 refused.
  if (number && ((low && *number < *low) || (high && *number > *high)))
    return "Out of range: " + info.minimum + " .. " + info.maximum;
  return "";
}

SettingsFile readSettingsFile(std::string_view text) {
  SettingsFile file;
  if (text.size() > kMostImportBytes) {
    file.error = "the file is too large for a settings file";
    return file;
  }
  std::size_t lines = 0;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    // The last line may lack its line break; it then runs to the end of the text, and the next
    // step moves past the end and stops the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    from = end + 1;
    if (++lines > kMostImportLines) {
      // Entries already gathered are dropped, so a caller gets either a full list or an error, not
      // part of a file.
      file = {};
      file.error = "the file is too large for a settings file";
      return file;
    }
    // Files with CRLF line ends leave a carriage return here, which would otherwise become part of
    // the value and be refused as a control byte.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trimAsciiSpace(line, kSettingBlanks);
    // Lines that are not settings are passed over without an error, so comments and G-code may
    // stand in the file. The shortest line accepted is of the form "$1=", with an empty value.
    if (line.size() < 3 || line.front() != '$') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || equals < 2) continue;
    const std::string_view digits = line.substr(1, equals - 1);
    // Nine digits fit an int64 with room to spare, so the from_chars below cannot fail and its
    // result is not looked at. A line such as "$100=250.0" gives the number 100 and the value
    // "250.0".
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        digits.size() > 9)
      continue;
    std::int64_t number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    file.entries.push_back({number, std::string(line.substr(equals + 1))});
  }
  return file;
}

bool stageSettingEdit(AppState& app, std::int64_t number, const std::string& value) {
  MachineSideState& m = app.machine;
  // A refused value returns before the pending edits are touched, so an earlier accepted edit of
  // the same setting stays.
  const std::string refusal = settingValueRefusal(infoOf(app, number), value);
  if (!refusal.empty()) {
    m.settingsFieldError = "$" + std::to_string(number) + ": " + refusal;
    showStatus(app, refusal);
    return false;
  }
  m.settingsFieldError.clear();
  const auto current = m.controllerSettings.find(number);
  // Typing the controller's own value back withdraws the edit: with 500 on the controller and 600
  // pending, entering "500.0" leaves nothing to write.
  if (current != m.controllerSettings.end() && sameSettingValue(current->second, value))
    m.pendingSettingEdits.erase(number);
  else
    m.pendingSettingEdits[number] = std::string(trimAsciiSpace(value, kSettingBlanks));
  return true;
}

bool applySettingEdits(AppState& app) {
  MachineSideState& m = app.machine;
  if (m.pendingSettingEdits.empty()) return false;
  if (!isConnected(app)) {
    showStatus(app, "Not written: not connected");
    return false;
  }
  if (jobActive(app)) {
    showStatus(app, "Not written: a job is running");
    return false;
  }
  const MachineState state = machineState(app);
  // Idle and alarm are the states in which GRBL takes setting commands; in any other the edits
  // stay pending and can be applied later.
  if (state != msIdle && state != msAlarm) {
    showStatus(app, "Not written: the machine is " + machineStateText(app));
    return false;
  }
  std::string text;
  for (const auto& [number, value] : m.pendingSettingEdits) {
    // Checked again: an edit may have been staged before the controller described the setting.
    if (hasControlByte(value)) continue;
    // Commands are joined by line breaks, with none after the last one.
    text += (text.empty() ? "" : "\n") + settingCommand(number, value);
  }
  // The copy and the version must be taken before the read is requested: the check waits for a
  // version above this one, and the pending map is emptied below.
  m.appliedSettings = m.pendingSettingEdits;
  m.appliedSettingsVersion = m.controller.settingsVersion;
  m.settingsNotTaken.clear();
  sendGcode(app, text);
  // The read is requested after the commands are sent, so that its answer can show their effect.
  postReadSettings(machineLink(app));
  // Counted before the clear, or the status would report 0.
  const auto count = static_cast<std::int64_t>(m.pendingSettingEdits.size());
  m.pendingSettingEdits.clear();
  showStatus(app, "Writing " + std::to_string(count) + " setting(s)");
  return true;
}

void checkAppliedSettings(AppState& app) {
  MachineSideState& m = app.machine;
  // A negative version means no write is waiting to be checked. After applying at version 4, a
  // seen version of 4 is still the old read; 5 is the first that can be compared.
  if (m.appliedSettingsVersion < 0 || m.settingsSeen <= m.appliedSettingsVersion) return;
  m.settingsNotTaken.clear();
  for (const auto& [number, value] : m.appliedSettings) {
    const auto now = m.controllerSettings.find(number);
    const std::string shown = now == m.controllerSettings.end() ? "unset" : now->second;
    // A setting absent from the new read counts as not taken and is shown as "unset". Numbers are
    // compared by value, so a controller that answers "250.000" to a written "250" raises no note.
    if (now == m.controllerSettings.end() || !sameSettingValue(now->second, value))
      m.settingsNotTaken.push_back("$" + std::to_string(number) + " is still " + shown +
                                   " (the controller refused " + value + ": see the Console)");
  }
  m.appliedSettings.clear();
  // Ends the wait, so later calls return at the top until the next apply, while the notes stay for
  // the window to show.
  m.appliedSettingsVersion = -1;
  app.redrawRequest = true;
}

void exportControllerSettings(AppState& app, const std::string& path) {
  const GrblSettings& values = app.machine.controllerSettings;
  std::string text;
  // Each line has the "$number=value" form that readSettingsFile takes back in. Pending edits are
  // not exported, since the values come from controllerSettings.
  for (const std::int64_t number : sortedSettingNumbers(values))
    text += "$" + std::to_string(number) + "=" + values.at(number) + "\n";
  try {
    writeFileAtomic(path, text);
  } catch (const std::exception& e) {
    showStatus(app, std::string("Save failed: ") + e.what());
    return;
  }
  showStatus(app,
             "Saved controller settings to " + std::filesystem::path(path).filename().string());
}

void importControllerSettings(AppState& app, const std::string& path) {
  std::string text;
  {
    std::error_code code;
    // The error_code overload reports a missing or unreadable path as a status message instead of
    // throwing. The size is tested before reading, so a huge file is not loaded first.
    const auto size = std::filesystem::file_size(path, code);
    if (code) {
      showStatus(app, "Import failed: " + code.message());
      return;
    }
    if (size > kMostImportBytes) {
      showStatus(app, "Import failed: the file is too large for a settings file");
      return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      showStatus(app, "Import failed: the file cannot be read");
      return;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const SettingsFile file = readSettingsFile(text);
  if (!file.error.empty()) {
    showStatus(app, "Import failed: " + file.error);
    return;
  }
  MachineSideState& m = app.machine;
  std::int64_t differ = 0, missing = 0, refused = 0;
  for (const SettingsFile::Entry& entry : file.entries) {
    const auto current = m.controllerSettings.find(entry.number);
    // A setting this controller does not report is counted and not staged; the window shows the
    // count from importedMissing.
    if (current == m.controllerSettings.end()) {
      ++missing;
      continue;
    }
    if (sameSettingValue(current->second, entry.value)) continue;
    if (!settingValueRefusal(infoOf(app, entry.number), entry.value).empty()) {
      ++refused;
      // Each refusal replaces the one before, so the window names the last refused setting of the
      // file.
      m.settingsFieldError = "$" + std::to_string(entry.number) + ": " +
                             settingValueRefusal(infoOf(app, entry.number), entry.value);
      continue;
    }
    // Import only stages. Edits pending for settings the file does not name are kept, and nothing
    // is sent until the user applies them.
    m.pendingSettingEdits[entry.number] = std::string(trimAsciiSpace(entry.value, kSettingBlanks));
    ++differ;
  }
  m.importedMissing = missing;
  // Clears an older message only when this file had no refusals, or it would erase the one just
  // set.
  if (refused == 0) m.settingsFieldError.clear();
  showStatus(app, std::to_string(differ) +
                      " setting(s) differ from the controller: review and apply them");
}

void openControllerSettings(AppState& app) {
  if (!isConnected(app)) {
    showStatus(app, "Connect to the machine to see its settings");
    return;
  }
  UiWindowRef& window = app.machine.settingsWindow;
  if (!window) window = newUiWindow();
  window->open = true;
  // Placed anew where it shows: in the main window, or in a window of its own over it.
  window->sized = false;
  window->userMoved = false;
  app.machine.importedMissing = 0;
  app.redrawRequest = true;
}

std::vector<std::int64_t> shownSettingNumbers(const AppState& app, std::string_view search) {
  const std::string needle = lowered(trimAsciiSpace(search, kSettingBlanks));
  std::vector<std::int64_t> shown;
  for (const std::int64_t number : sortedSettingNumbers(app.machine.controllerSettings)) {
    if (!needle.empty()) {
      const SettingInfo info = infoOf(app, number);
      const std::string key = std::to_string(number);
      // The key needs no lowering as it holds only "$" and digits. Searching "$13" finds 13 and
      // 130, while "13" also finds 113. An empty search shows all settings.
      if (("$" + key).find(needle) == std::string::npos &&
          lowered(info.name).find(needle) == std::string::npos &&
          lowered(info.unit).find(needle) == std::string::npos)
        continue;
    }
    shown.push_back(number);
  }
  return shown;
}

namespace {

// shownSettingNumbers, made again only when the settings were read again or the search changed.
const std::vector<std::int64_t>& cachedSettingNumbers(AppState& app) {
  MachineSideState& m = app.machine;
  // The size of the info map is part of the key because names and units are searched too, and they
  // may arrive after the values. Any new input to shownSettingNumbers must be added here, or the
  // list goes stale.
  if (m.shownSettingsSeen != m.settingsSeen ||
      m.shownSettingsCount != m.controllerSettings.size() ||
      m.shownSettingsInfoCount != m.controllerSettingInfo.size() ||
      m.shownSettingsSearch != m.settingsSearch) {
    m.shownSettings = shownSettingNumbers(app, m.settingsSearch);
    m.shownSettingsSeen = m.settingsSeen;
    m.shownSettingsCount = m.controllerSettings.size();
    m.shownSettingsInfoCount = m.controllerSettingInfo.size();
    m.shownSettingsSearch = m.settingsSearch;
  }
  return m.shownSettings;
}

}  // namespace

void controllerSettingsWindow(AppState& app) {
  // Runs ahead of the open test, so a write is still checked after the window has been closed.
  checkAppliedSettings(app);
  MachineSideState& m = app.machine;
  const UiWindowRef& window = m.settingsWindow;
  if (!app.ui || !window || !window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "ctrlsettings", "Controller Settings", window, 680 * s, 620 * s, false, true,
                   true, false))
    return;
  // Saved here and put back just before endWindow. A return added between the two would leave this
  // window's context on labels drawn afterwards.
  std::string context = std::move(ui.labelContext);
  ui.labelContext = "ctrlsettings";
  const ControllerState& c = m.controller;

  row(ui, rowPx(ui), {-1, 110 * s});
  label(ui, firmwareVersionText(c.firmware, c.version), 0, 0, false, true, {});
  if (button(ui, "Read again", bkNormal, icReset, 0, !isConnected(app)))
    postReadSettings(machineLink(app));
  endRow(ui);
  row(ui, rowPx(ui), {-1});
  textInput(ui, "ctrlsearch", m.settingsSearch, "Search number, name or unit");
  endRow(ui);
  const auto note = [&](const std::string& text, Icon icon) {
    iconParagraph(ui, text, icon);
    reportLabel(ui, text, ui.lastRect);
  };
  if (!m.settingsFieldError.empty()) note(m.settingsFieldError, icWarning);
  if (m.importedMissing > 0)
    note(std::to_string(m.importedMissing) + " setting(s) of the file are not on this controller",
         icInfo);
  for (const std::string& line : m.settingsNotTaken) note(line, icWarning);

  // Rows outside the visible part of the window take their height and build nothing.
  const std::vector<std::int64_t>& numbers = cachedSettingNumbers(app);
  const UiRect view = windowContentRect(ui);
  // Used both for the rows drawn and for the space left by skipped ones; if the two differed, rows
  // would shift while scrolling.
  const double h = rowPx(ui) + 2 * s;
  if (numbers.empty())
    label(ui, c.settingsVersion > 0 ? "No setting matches" : "No settings read yet", 0, 0, true,
          false, {});
  for (const std::int64_t number : numbers) {
    const double y = cursorY(ui);
    // With the view starting at 100 and h at 30, a row at 60 ends at 90 and is skipped, while one
    // at 80 ends at 110 and is drawn.
    if (y + h < view.y || y > view.y + view.h) {
      space(ui, h);
      continue;
    }
    const SettingInfo info = infoOf(app, number);
    const auto pending = m.pendingSettingEdits.find(number);
    const bool edited = pending != m.pendingSettingEdits.end();
    // The field edits a copy, which starts from the pending text if there is one. at() throws on
    // an unknown number, so the cached list must name only settings still in the map.
    std::string value = edited ? pending->second : m.controllerSettings.at(number);
    row(ui, h, {60 * s, -1, 150 * s, 80 * s});
    label(ui, "$" + std::to_string(number), 0, 0, false, edited, {});
    label(ui, info.name, 0, 0, false, false, {});
    if (!info.description.empty()) tooltipLast(ui, info.description);
    // The id carries the setting's number rather than its row, so a field keeps its identity when
    // the search changes the list.
    const TextFieldResult result =
        textInput(ui, "ctrlval" + std::to_string(number), value, {}, 0, !isConnected(app));
    if (edited) tooltipLast(ui, "Pending: not written yet");
    if (result == tfChanged || result == tfEnter) stageSettingEdit(app, number, value);
    label(ui, info.unit, 0, 0, true, false, {});
    endRow(ui);
  }

  windowFooter(ui);
  // Taken after the rows, so an edit staged in this same call already counts on the Apply button.
  const auto count = static_cast<std::int64_t>(m.pendingSettingEdits.size());
  row(ui, rowPx(ui), {-1, -1, -1, -1, 80 * s});
  if (button(ui, "Apply " + std::to_string(count) + " change(s)", bkPrimary, icNone, 0, count == 0))
    applySettingEdits(app);
  if (button(ui, "Discard changes", bkNormal, icNone, 0, count == 0)) {
    m.pendingSettingEdits.clear();
    m.settingsFieldError.clear();
  }
  if (button(ui, "Export...", bkNormal, icExport, 0, c.settingsVersion <= 0)) {
    static const std::vector<std::string> kTypes{".txt"};
    chooseSaveFile(app, foExportControllerSettings, kTypes, "controller-settings.txt", "");
  }
  if (button(ui, "Import...", bkNormal, icImport)) {
    static const std::vector<std::string> kTypes{".txt", ".nc", ".gcode"};
    chooseSaveFile(app, foImportControllerSettings, kTypes, "", "");
  }
  if (button(ui, "Close")) window->open = false;
  endRow(ui);
  ui.labelContext = std::move(context);
  endWindow(ui);
}

}  // namespace torlen
