#pragma once

// Merging an archive's machine profiles, tools and materials into lists of this installation.

#include <string>
#include <vector>

#include "document/material.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "settingsfile/settingsfile.h"
#include "tools/tool.h"

namespace torlen {

// An item's content text to remember once the merged list is taken.
struct RememberedHash {
  std::string word, uid, text;
};

// Each merges file into here (matched by uid, then name; the newer wins, the file in replace
// mode) and adds the texts of the items the file brought to hashes. The items of here are
// never changed in place: a list shared with the program stays as it was.
MergeCounts mergeMachines(std::vector<MachineProfile>& here,
                          const std::vector<MachineProfile>& file, ImportMode mode,
                          std::vector<RememberedHash>& hashes);
MergeCounts mergeTools(std::vector<ToolPtr>& here, const std::vector<ToolPtr>& file,
                       ImportMode mode, std::vector<RememberedHash>& hashes);
MergeCounts mergeMaterials(std::vector<MaterialPtr>& here, const std::vector<MaterialPtr>& file,
                           ImportMode mode, std::vector<RememberedHash>& hashes);

}  // namespace torlen
