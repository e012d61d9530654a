#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "dialogs/common/common.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "panels/machinewindows/machinewindows.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/links/links.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kSetupLabelWidth = 190;
constexpr double kListWidth = 200;
constexpr double kGap = 12;
constexpr double kNarrowBelow = 520;
constexpr double kMaxLength = 100000;  // mm
constexpr double kMaxFeed = 1000000;   // mm/min

constexpr std::int64_t kSetupBauds[] = {9600,   19200,  38400,  57600, 115200,
                                        230400, 250000, 460800, 921600};

// A paragraph or heading whose text is reported as a label's is, for tests and the help hover.
void noteLine(UiContext& ui, const std::string& text, bool muted) {
  paragraph(ui, text, muted, 0, {});
  reportLabel(ui, text, ui.lastRect);
}

void sectionHeading(UiContext& ui, const std::string& text) {
  heading(ui, text);
  reportLabel(ui, text, ui.lastRect);
}

bool nameTaken(const AppState& app, std::string_view name, std::int64_t except) {
  for (std::size_t i = 0; i < app.machines.size(); ++i)
    if (static_cast<std::int64_t>(i) != except && app.machines[i].name == name) return true;
  return false;
}

// The first of base, "base 2", "base 3"... that no profile carries; firstNumber 2 skips base.
std::string freeName(const AppState& app, const std::string& base, int firstNumber) {
  if (firstNumber < 2 && !nameTaken(app, base, -1)) return base;
  for (int n = 2;; ++n) {
    const std::string name = base + " " + std::to_string(n);
    if (!nameTaken(app, name, -1)) return name;
  }
}

std::int64_t editedIndex(AppState& app) {
  const auto count = static_cast<std::int64_t>(app.machines.size());
  std::int64_t& index = app.machine.setupIndex;
  index = std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(0, count - 1));
  return count == 0 ? -1 : index;
}

bool connectedProfile(const AppState& app, std::int64_t index) {
  return app.machine.controller.conn != csDisconnected && index == app.machine.selectedMachine;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type from = 0;
  while (from <= text.size() && !text.empty()) {
    const auto end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

// One field per line, a line emptied is taken out, and "Add line" adds an empty one to type in.
bool lineList(UiContext& ui, std::string_view id, std::vector<std::string>& lines,
              std::string_view hint) {
  bool changed = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    const std::string name = std::string(id) + std::to_string(i);
    const TextFieldResult result = textInput(ui, name, line, hint);
    if (result == tfChanged || result == tfEnter) {
      line = std::string(trimAsciiSpace(line, kFieldBlanks));
      if (line.empty()) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        break;
      }
      if (line != lines[i]) {
        lines[i] = line;
        changed = true;
      }
    }
  }
  pushId(ui, id);
  if (button(ui, "Add line")) lines.emplace_back();
  popId(ui);
  return changed;
}

bool intRow(UiContext& ui, std::string_view label, std::int64_t& value, std::int64_t min,
            std::int64_t max) {
  row(ui, rowPx(ui), {kSetupLabelWidth * ui.scale, -1});
  torlen::label(ui, label, 0, 0, false, false, {});
  const bool changed = intField(ui, std::string("int") + std::string(label), value, min, max);
  endRow(ui);
  return changed;
}

bool connectionFields(AppState& app, UiContext& ui, MachineProfile& p) {
  const double lw = kSetupLabelWidth * ui.scale;
  bool changed = false;
  std::vector<std::string> kinds;
  for (ConnectionKind kind : {ckSerial, ckNetwork, ckDemo})
    kinds.emplace_back(connectionKindName(kind));
  std::int64_t kind = p.conn;
  if (comboRow(ui, "Connects by", kind, kinds, 3, lw)) {
    p.conn = static_cast<ConnectionKind>(kind);
    changed = true;
  }
  if (p.conn == ckSerial) {
    std::string port = p.port;
    if (labelledTextRow(ui, "Serial port", "setupport", port,
                        "/dev/ttyUSB0 or /dev/serial/by-id/...", kSetupLabelWidth) &&
        std::string(trimAsciiSpace(port, kFieldBlanks)) != p.port) {
      p.port = std::string(trimAsciiSpace(port, kFieldBlanks));
      changed = true;
    }
    std::vector<std::string> bauds;
    for (std::int64_t rate : kSetupBauds) bauds.push_back(std::to_string(rate));
    const auto found = std::find(std::begin(kSetupBauds), std::end(kSetupBauds), p.baud);
    std::int64_t index = found - std::begin(kSetupBauds);
    if (found == std::end(kSetupBauds))
      bauds.push_back(std::to_string(p.baud) + " (not supported)");
    if (comboRow(ui, "Baud rate", index, bauds, static_cast<int>(bauds.size()), lw) && index >= 0 &&
        index < static_cast<std::int64_t>(std::size(kSetupBauds))) {
      p.baud = kSetupBauds[index];
      changed = true;
    }
  } else if (p.conn == ckNetwork) {
    std::string host = p.host;
    if (labelledTextRow(ui, "Network host", "setuphost", host, "192.168.1.50 or cnc.local",
                        kSetupLabelWidth) &&
        std::string(trimAsciiSpace(host, kFieldBlanks)) != p.host) {
      p.host = std::string(trimAsciiSpace(host, kFieldBlanks));
      changed = true;
    }
    changed |= intRow(ui, "TCP port", p.tcpPort, 1, 65535);
    if (button(ui, "Find on the network...")) openScanDialog(app, 1, app.machine.setupIndex);
  }
  std::vector<std::string> firmwares;
  for (FirmwareChoice choice : {fcDetect, fcGrbl, fcGrblHal})
    firmwares.emplace_back(firmwareChoiceName(choice));
  std::int64_t firmware = p.firmware;
  if (comboRow(ui, "Controller firmware", firmware, firmwares, 3, lw)) {
    p.firmware = static_cast<FirmwareChoice>(firmware);
    changed = true;
  }
  changed |= intRow(ui, "Receive buffer (0 = auto)", p.rxBuffer, 0, 1 << 20);
  changed |= intRow(ui, "Status poll (ms)", p.pollMs, 50, 2000);
  changed |= tickBox(ui, "Reset the controller when connecting", p.resetOnConnect);
  if (connectedProfile(app, app.machine.setupIndex) && connectionFieldsChanged(app))
    noteLine(ui, "The changed connection applies at the next connect", true);
  return changed;
}

bool travelFields(AppState& app, UiContext& ui, MachineProfile& p) {
  const double lw = kSetupLabelWidth * ui.scale;
  bool changed = false;
  changed |= lengthField(app, "Travel X", p.travel[0], 0, kMaxLength, 2, lw);
  changed |= lengthField(app, "Travel Y", p.travel[1], 0, kMaxLength, 2, lw);
  changed |= lengthField(app, "Travel Z", p.travel[2], 0, kMaxLength, 2, lw);
  std::string steps = jogStepsText(app, p);
  if (labelledTextRow(ui, "Jog steps", "setupjogsteps", steps, "0.1, 1, 10, 100",
                      kSetupLabelWidth)) {
    const std::vector<double> parsed = parseJogStepsText(app, steps);
    if (parsed != p.jogSteps) {
      p.jogSteps = parsed;
      changed = true;
    }
  }
  changed |= feedRateField(app, "Jog feed X and Y", p.jogFeedXY, 1, kMaxFeed, lw);
  changed |= feedRateField(app, "Jog feed Z", p.jogFeedZ, 1, kMaxFeed, lw);
  changed |= lengthField(app, "Safe Z for moves", p.safeZ, -kMaxLength, kMaxLength, 2, lw);
  std::vector<std::string> offsets;
  for (std::int64_t i = 0; i < 6; ++i) offsets.emplace_back(workOffsetName(i));
  std::int64_t wcs = p.wcs;
  if (comboRow(ui, "Work coordinate system", wcs, offsets, 6, lw)) {
    p.wcs = wcs;
    changed = true;
  }
  changed |= tickBox(ui, "Stop jogs and jobs at the end of the travel", p.softLimits);
  changed |= tickBox(ui, "Keep moves out of avoid areas", p.keepOutAvoid);
  changed |= tickBox(ui, "Keyboard jogging in the Machine view", p.keyboardJog);
  return changed;
}

bool spindleFields(UiContext& ui, MachineProfile& p) {
  const double lw = kSetupLabelWidth * ui.scale;
  bool changed = tickBox(ui, "Laser machine (S is the power)", p.laser);
  changed |= numberRow(ui, p.laser ? "Default S power" : "Default spindle speed (rpm)",
                       p.spindleRpm, 0, 1000000, 100, 0, {}, lw);
  changed |= numberRow(ui, p.laser ? "Maximum S value" : "Maximum spindle speed (rpm)",
                       p.spindleMax, 0, 1000000, 100, 0, {}, lw);
  return changed;
}

bool plateFields(AppState& app, UiContext& ui, MachineProfile& p) {
  const double lw = kSetupLabelWidth * ui.scale;
  bool changed = false;
  changed |= lengthField(app, "Plate thickness", p.probeThickness, 0, 1000, 3, lw);
  changed |= feedRateField(app, "Probing feed", p.probeFeed, 1, kMaxFeed, lw);
  changed |= lengthField(app, "Probing distance", p.probeDistance, 0.1, 1000, 2, lw);
  changed |= lengthField(app, "Retract after a touch", p.probeRetract, 0, 1000, 2, lw);
  changed |= lengthField(app, "Plate lip in X", p.probeLipX, 0, 1000, 2, lw);
  changed |= lengthField(app, "Plate lip in Y", p.probeLipY, 0, 1000, 2, lw);
  changed |= lengthField(app, "Plate size", p.probePlateSize, 0, 1000, 2, lw);
  changed |= lengthField(app, "Lip drop", p.probeLipDrop, 0, 1000, 2, lw);
  return changed;
}

bool macroFields(UiContext& ui, MachineProfile& p) {
  const double s = ui.scale;
  bool changed = false;
  std::int64_t removed = -1, up = -1, down = -1;
  for (std::size_t i = 0; i < p.macros.size(); ++i) {
    MachineMacro& macro = p.macros[i];
    const std::string n = std::to_string(i);
    pushIdNum(ui, static_cast<std::int64_t>(i));
    row(ui, rowPx(ui), {-1, 70 * s, 50 * s, 60 * s});
    std::string name = macro.name;
    const TextFieldResult result = textInput(ui, "macroname" + n, name, "Macro name");
    if ((result == tfChanged || result == tfEnter) &&
        std::string(trimAsciiSpace(name, kFieldBlanks)) != macro.name &&
        !std::string(trimAsciiSpace(name, kFieldBlanks)).empty()) {
      macro.name = std::string(trimAsciiSpace(name, kFieldBlanks));
      changed = true;
    }
    if (button(ui, "Remove")) removed = static_cast<std::int64_t>(i);
    if (button(ui, "Up", bkNormal, icNone, 0, i == 0)) up = static_cast<std::int64_t>(i);
    if (button(ui, "Down", bkNormal, icNone, 0, i + 1 == p.macros.size()))
      down = static_cast<std::int64_t>(i);
    endRow(ui);
    popId(ui);
    std::vector<std::string> lines = splitLines(macro.gcode);
    if (lineList(ui, "macroline" + n + "_", lines, "G-code")) {
      macro.gcode = joinLines(lines);
      changed = true;
    }
    space(ui, 6 * s);
  }
  if (removed >= 0) {
    p.macros.erase(p.macros.begin() + removed);
    changed = true;
  } else if (up > 0) {
    std::swap(p.macros[static_cast<std::size_t>(up)], p.macros[static_cast<std::size_t>(up - 1)]);
    changed = true;
  } else if (down >= 0) {
    std::swap(p.macros[static_cast<std::size_t>(down)],
              p.macros[static_cast<std::size_t>(down + 1)]);
    changed = true;
  }
  if (button(ui, "Add macro")) {
    p.macros.push_back({"Macro " + std::to_string(p.macros.size() + 1), ""});
    changed = true;
  }
  return changed;
}

void motionLines(UiContext& ui, const MachineProfile& p) {
  if (p.motionSaved.empty() || p.motion.empty()) {
    noteLine(ui, "None read yet: connect once", true);
    return;
  }
  noteLine(ui, "Read from the controller on " + p.motionSaved, true);
  for (const MotionSetting& setting : p.motion) {
    const BuiltinSetting info = builtinSetting(setting.number);
    std::string text = settingCommand(setting.number, setting.value);
    if (info.found) text += "  " + info.name;
    if (!info.unit.empty()) text += " (" + info.unit + ")";
    label(ui, text, 0, 0, false, false, {});
  }
}

void profileDetail(AppState& app, const UiRect& pane) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  beginScroll(ui, "setupdetail", pane, transparentColor, false);
  currentArea(ui).w = std::max(0.0, currentArea(ui).w - 12 * s);
  const std::int64_t index = editedIndex(app);
  if (index >= 0) {
    MachineProfile& p = app.machines[static_cast<std::size_t>(index)];
    std::string name = p.name;
    if (labelledTextRow(ui, "Name", "setupname", name, "Machine name", kSetupLabelWidth) &&
        name != p.name)
      renameMachineProfile(app, index, name);
    // A rename commits on its own; the fields below edit the same profile.
    MachineProfile& edited = app.machines[static_cast<std::size_t>(index)];
    bool changed = false;
    sectionHeading(ui, "Connection");
    changed |= connectionFields(app, ui, edited);
    sectionHeading(ui, "Travel and jogging");
    changed |= travelFields(app, ui, edited);
    sectionHeading(ui, "Spindle or laser");
    changed |= spindleFields(ui, edited);
    sectionHeading(ui, "Touch plate");
    changed |= plateFields(app, ui, edited);
    sectionHeading(ui, "Streaming");
    changed |= tickBox(ui, "Strip comments from streamed lines", edited.stripComments);
    changed |= tickBox(ui, "Hold before every tool change", edited.pauseOnToolChange);
    sectionHeading(ui, "Machine view");
    changed |= tickBox(ui, "Draw the travel box", edited.showEnvelope);
    changed |= tickBox(ui, "Draw the machine bed under the stock", edited.showBed);
    sectionHeading(ui, "After connecting");
    changed |= lineList(ui, "startup", edited.startup, "A command sent after connecting");
    sectionHeading(ui, "Macros");
    changed |= macroFields(ui, edited);
    sectionHeading(ui, "Motion settings");
    motionLines(ui, edited);
    if (changed) commitMachines(app);
  }
  endScroll(ui, "setupdetail");
}

void profileList(AppState& app, const UiRect& pane, bool narrow) {
  UiContext& ui = *app.ui;
  MachineSideState& m = app.machine;
  const double s = ui.scale, gap = 6 * s;
  beginArea(ui, pane);
  const double buttonsTop = pane.y + pane.h - 2 * rowPx(ui) - 3 * gap;
  const UiRect inside = beginScroll(
      ui, "setuplist", UiRect{pane.x, pane.y, pane.w, std::max(0.0, buttonsTop - pane.y)},
      transparentColor, false);
  LayoutArea& list = currentArea(ui);
  list.x = inside.x + 4 * s;
  list.w = std::max(0.0, inside.w - 12 * s);
  const std::int64_t edited = editedIndex(app);
  for (std::size_t i = 0; i < app.machines.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    std::string text = app.machines[i].name;
    if (index == m.selectedMachine) text += "  (in use)";
    const bool clicked =
        listItem(ui, "setupmachine" + std::to_string(i), text, index == edited, icMachine).clicked;
    reportLabel(ui, text, ui.lastRect);
    if (clicked) {
      m.setupIndex = index;
      m.setupDetailOpen = narrow;
    }
  }
  endScroll(ui, "setuplist");
  setCursorY(ui, buttonsTop + gap);
  const double half = (pane.w - gapPx(ui)) / 2;
  row(ui, rowPx(ui), {half, half});
  const bool add = button(ui, "New");
  const bool duplicate = button(ui, "Duplicate", bkNormal, icNone, 0, edited < 0);
  endRow(ui);
  row(ui, rowPx(ui), {-1});
  const bool remove = button(ui, "Delete", bkDanger, icNone, 0, edited < 0);
  endRow(ui);
  popArea(ui);
  if (add) addMachineProfile(app);
  if (duplicate) duplicateMachineProfile(app);
  if (remove) askDeleteMachineProfile(app, edited);
}

}  // namespace

void openMachineSetup(AppState& app) {
  UiWindowRef& window = app.machine.setupWindow;
  if (!window) window = newUiWindow();
  if (!window->open) {
    window->open = true;
    window->sized = false;
    app.machine.setupIndex = app.machine.selectedMachine;
  }
  app.redrawRequest = true;
}

void addMachineProfile(AppState& app) {
  app.machines.push_back(newMachineProfile(freeName(app, "My machine", 1)));
  app.machine.setupIndex = static_cast<std::int64_t>(app.machines.size()) - 1;
  commitMachines(app);
}

void duplicateMachineProfile(AppState& app) {
  const std::int64_t index = editedIndex(app);
  if (index < 0) return;
  MachineProfile copy = app.machines[static_cast<std::size_t>(index)];
  copy.name = freeName(app, copy.name + " copy", 1);
  copy.uid.clear();
  copy.modified = 0;
  app.machines.insert(app.machines.begin() + index + 1, std::move(copy));
  if (app.machine.selectedMachine > index) ++app.machine.selectedMachine;
  app.machine.setupIndex = index + 1;
  commitMachines(app);
}

bool renameMachineProfile(AppState& app, std::int64_t index, std::string_view typed) {
  if (index < 0 || index >= static_cast<std::int64_t>(app.machines.size())) return false;
  const std::string name = std::string(trimAsciiSpace(typed, kFieldBlanks));
  if (name.empty()) {
    showStatus(app, "A machine needs a name");
    return false;
  }
  if (name == app.machines[static_cast<std::size_t>(index)].name) return false;
  if (nameTaken(app, name, index)) {
    showStatus(app, "A machine of that name exists");
    return false;
  }
  app.machines[static_cast<std::size_t>(index)].name = name;
  commitMachines(app);
  return true;
}

void askDeleteMachineProfile(AppState& app, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(app.machines.size())) return;
  if (connectedProfile(app, index)) {
    showStatus(app, kDisconnectFirst);
    return;
  }
  const std::string& name = app.machines[static_cast<std::size_t>(index)].name;
  askConfirm(app, "Delete machine", "Delete the machine " + name + "?",
             std::string(kDeleteMachineAction) + name, "Delete", "Cancel", "");
}

void deleteMachineProfile(AppState& app, const std::string& name) {
  const auto found = std::find_if(app.machines.begin(), app.machines.end(),
                                  [&](const MachineProfile& p) { return p.name == name; });
  if (found == app.machines.end()) return;
  const auto index = static_cast<std::int64_t>(found - app.machines.begin());
  // The answer may come after a connect.
  if (connectedProfile(app, index)) {
    showStatus(app, kDisconnectFirst);
    return;
  }
  MachineSideState& m = app.machine;
  app.machines.erase(found);
  const auto count = static_cast<std::int64_t>(app.machines.size());
  if (m.selectedMachine > index) --m.selectedMachine;
  m.selectedMachine =
      std::clamp<std::int64_t>(m.selectedMachine, 0, std::max<std::int64_t>(0, count - 1));
  if (m.setupIndex > index) --m.setupIndex;
  m.setupIndex = std::clamp<std::int64_t>(m.setupIndex, 0, std::max<std::int64_t>(0, count - 1));
  // An empty list is written as such; the next use of the profile makes "My machine".
  if (app.machines.empty()) {
    writeMachineProfiles(app);
  } else {
    commitMachines(app);
  }
  showStatus(app, "Machine " + name + " deleted");
}

void machineSetupWindow(AppState& app) {
  MachineSideState& m = app.machine;
  if (!app.ui || !m.setupWindow || !m.setupWindow->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "machinesetup", "Machine Setup", m.setupWindow, 820 * s, 640 * s, false,
                   true, true, false))
    return;
  std::string context = std::move(ui.labelContext);
  ui.labelContext = "machinesetup";
  const UiRect c = windowContentRect(ui);
  const bool narrow = c.w < kNarrowBelow * s;
  const SidePanelSplit split = splitSidePanel(ui, c, kListWidth * s, kGap * s, kNarrowBelow * s,
                                              m.setupDetailOpen, "Machines");
  if (split.showPanel) profileList(app, split.panel, narrow);
  if (split.showMain) profileDetail(app, split.main);
  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 150 * s, 90 * s});
  const std::int64_t edited = editedIndex(app);
  if (narrow)
    label(ui, "", 0, 0, false, false, {});
  else
    linkLabel(app, "Machines are saved to " + machinesFile(app));
  if (button(ui, "Use this machine", bkNormal, icNone, 0,
             edited < 0 || edited == m.selectedMachine))
    selectMachine(app, edited);
  if (button(ui, "Close", bkPrimary)) m.setupWindow->open = false;
  endRow(ui);
  ui.labelContext = std::move(context);
  endWindow(ui);
}

}  // namespace torlen
