#include "settingsfile/settingsfile.h"

namespace torlen {

SettingsSection newSettingsSection(SettingsSectionKind kind) {
  SettingsSection section;
  section.kind = kind;
  section.version = 1;  // every section is at its first content version
  section.minReader = 1;
  section.modified = 0;
  return section;
}

}  // namespace torlen
