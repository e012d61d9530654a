#include <string>
#include <string_view>

#include "panels/machine/machine.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/dock/section_registry.h"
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
    {"mcconn", connectionSection}, {"mcstatus", statusSection}, {"mcjog", jogSection},
    {"mcprobe", probeSection},     {"mcspindle", spindleSection}, {"mcov", overridesSection},
    {"mcmacros", macrosSection},   {"runjob", jobSection},        {"runrun", runSection},
};

void drawMachineSection(AppState& app, std::string_view key) {
  for (const MachineSection& section : kMachineSections)
    if (section.key == key) {
      section.draw(app);
      return;
    }
  if (sectionHeader(app, sectionTitle(key), key, icNone, true))
    label(*app.ui, "Torlen has no such section", 0, 0, true, false, {});
}

}  // namespace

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
