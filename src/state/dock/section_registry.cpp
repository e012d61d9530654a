/*
 * Holds the fixed list of dock sections and built-in panel names and answers lookups by section
 * key. Both key lookups go through registryEntry and differ only in what they give for an unlisted
 * key. The tables are constants, so the spans and the listed titles stay valid for the whole run.
 */
#include "state/dock/section_registry.h"

#include <array>

namespace torlen {
namespace {

// The last number of a row is an index into kDefaultPanelNames: 4 puts "tplist" on "Toolpaths".
// The array size must follow the rows, since a size too large would leave entries with empty keys
// at the end.
constexpr std::array<SectionInfo, 31> kSectionTable = {{
    {"file", "File Operations", 0},
    {"view", "2D View Control", 0},
    {"create", "Create Vectors", 0},
    {"transform", "Transform Vectors", 0},
    {"edit", "Edit Objects", 0},
    {"vecprops", "Vector Properties", 0},
    {"components", "Component Tree", 1},
    {"modeltools", "Create Components", 1},
    {"comptransform", "Transform Components", 1},
    {"comporganise", "Organise Components", 1},
    {"compprops", "Component Properties", 1},
    {"modelpos", "Model", 1},
    {"sheets", "Sheets", 2},
    {"layers", "Layers", 2},
    {"layerprops", "Layer Properties", 2},
    {"clipsearch", "Search Clipart", 3},
    {"clipfolders", "Folders", 3},
    {"clipitems", "Clipart", 3},
    {"material", "Material Setup", 4},
    {"tpops", "Toolpath Operations", 4},
    {"tplist", "Toolpath List", 4},
    {"mcconn", "Connection", 5},
    {"mcstatus", "Status", 5},
    {"mcjog", "Jog", 5},
    {"mcspindle", "Spindle", 5},
    {"mcov", "Overrides", 5},
    {"mcprobe", "Probe", 5},
    {"mcmacros", "Macros", 5},
    {"runjob", "Job", 6},
    {"runrun", "Run", 6},
    {"console", "Console", 7},
}};

constexpr std::array<std::string_view, 8> kDefaultPanelNames = {
    "Drawing", "Modeling", "Layers", "Clipart", "Toolpaths", "Machine", "Run", "Console"};

const SectionInfo* registryEntry(std::string_view key) {
  for (const SectionInfo& info : kSectionTable) {
    if (info.key == key) return &info;
  }
  return nullptr;
}

}  // namespace

std::span<const SectionInfo> sectionRegistry() { return kSectionTable; }

std::span<const std::string_view> defaultPanelNames() { return kDefaultPanelNames; }

std::int64_t sectionDefaultPanel(std::string_view key) {
  const SectionInfo* info = registryEntry(key);
  return info ? info->defaultPanel : -1;
}

// For an unlisted key the result is the caller's own view, so it lives only as long as the
// caller's string.
std::string_view sectionTitle(std::string_view key) {
  const SectionInfo* info = registryEntry(key);
  return info ? info->title : key;
}

}  // namespace torlen
