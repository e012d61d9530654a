/*
 * Builds a new project and gives out its ids, layers and display texts. Objects and layers share
 * one id sequence held in the document, so an id names one or the other. Enum texts come from
 * tables indexed by the enum value, so each table must keep the order of its enum. Adding a layer
 * here leaves the unsaved-changes flag as it was.
 */
#include "document/document.h"

#include <limits>

#include "base/errors.h"

namespace torlen {
namespace {

// Colour of a new layer by the number of layers before it, modulo 8.
constexpr Rgb kLayerPalette[8] = {
    {0.1f, 0.1f, 0.1f}, {0.85f, 0.1f, 0.1f}, {0.1f, 0.5f, 0.9f}, {0.1f, 0.6f, 0.2f},
    {0.9f, 0.5f, 0.1f}, {0.6f, 0.2f, 0.8f},  {0.0f, 0.6f, 0.6f}, {0.8f, 0.1f, 0.5f},
};

// N is deduced from the table, so the bound follows its length. The returned views outlive the
// call because the callers' tables are static.
template <std::size_t N>
std::string_view nameOf(const std::string_view (&names)[N], std::uint8_t value) {
  return value < N ? names[value] : std::string_view{};
}

}  // namespace

JobSetup defaultJobSetup() {
  JobSetup job;
  job.name = "Untitled";
  job.width = 300;
  job.height = 200;
  job.thickness = 18;
  return job;
}

DocumentPtr newDocument() {
  auto doc = std::make_shared<Document>();
  doc->job = defaultJobSetup();
  doc->sheetNames = {"Sheet 1"};
  // The stock is held twice, in job for the active sheet and as the base that sheet records
  // override; with no overrides yet the two must agree.
  doc->baseThickness = doc->job.thickness;
  doc->baseWidth = doc->job.width;
  doc->baseHeight = doc->job.height;
  doc->baseOrigin = doc->job.origin;
  doc->baseZZero = doc->job.zZero;
  doc->activeLayer = addLayer(*doc, "Layer 1")->id;
  return doc;
}

std::int64_t newObjectId(Document& doc) {
  // Tested before the increment, since overflowing a signed integer is undefined; the limit itself
  // is never given out.
  if (doc.nextId == std::numeric_limits<std::int64_t>::max()) {
    throw OverflowError("too many ids");
  }
  return doc.nextId++;
}

LayerPtr addLayer(Document& doc, std::string name) {
  auto layer = std::make_shared<Layer>();
  layer->id = newObjectId(doc);
  layer->name = std::move(name);
  // Read before the push, so the count leaves this layer out: the first layer gets entry 0, and so
  // does the ninth.
  layer->color = kLayerPalette[doc.layers.size() % 8];
  doc.layers.push_back(layer);
  return layer;
}

LayerPtr layerById(const Document& doc, std::int64_t id) {
  // Each entry is dereferenced unchecked, so the list must hold no null.
  for (const LayerPtr& layer : doc.layers) {
    if (layer->id == id) return layer;
  }
  return doc.layers.empty() ? nullptr : doc.layers.front();
}

std::int64_t resolutionCells(std::uint8_t resolution) {
  switch (resolution) {
    case rsStandard:
      return 1000;
    case rsHigh:
      return 1600;
    case rsVeryHigh:
      return 2400;
    case rsLow:
      return 600;
  }
  return 0;
}

std::int64_t jobResolutionCells(const JobSetup& job) { return resolutionCells(job.resolution); }

std::vector<std::string> resolutionChoices() {
  // The chooser lists them from the lowest; "Very high" differs from the
  // project file's "Very High".
  struct Choice {
    const char* label;
    Resolution resolution;
  };
  // The row order is not the enum order, so a row index is no Resolution value: row 0 is rsLow,
  // which is 3.
  const Choice choices[] = {
      {"Low", rsLow}, {"Standard", rsStandard}, {"High", rsHigh}, {"Very high", rsVeryHigh}};
  std::vector<std::string> texts;
  for (const Choice& c : choices) {
    texts.push_back(std::string(c.label) + " (" + std::to_string(resolutionCells(c.resolution)) +
                    ")");
  }
  return texts;
}

std::string_view unitsName(std::uint8_t units) {
  static constexpr std::string_view kNames[] = {"mm", "inches"};
  return nameOf(kNames, units);
}

std::string_view originName(std::uint8_t origin) {
  static constexpr std::string_view kNames[] = {"Bottom Left", "Bottom Right", "Top Right",
                                                "Top Left", "Center"};
  return nameOf(kNames, origin);
}

std::string_view zZeroName(std::uint8_t zZero) {
  static constexpr std::string_view kNames[] = {"Material Surface", "Machine Bed"};
  return nameOf(kNames, zZero);
}

std::string_view resolutionName(std::uint8_t resolution) {
  static constexpr std::string_view kNames[] = {"Standard", "High", "Very High", "Low"};
  return nameOf(kNames, resolution);
}

std::string_view objectKindName(std::uint8_t kind) {
  static constexpr std::string_view kNames[] = {"path", "text", "group", "bitmap"};
  return nameOf(kNames, kind);
}

std::string_view alignName(std::uint8_t align) {
  static constexpr std::string_view kNames[] = {"Left", "Center", "Right"};
  return nameOf(kNames, align);
}

}  // namespace torlen
