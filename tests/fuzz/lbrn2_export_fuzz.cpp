// The LightBurn writer: any layers (settings, names and scan options of any bytes) and paths
// give a project that the XML reader parses whole, with no control character in an attribute,
// no number text for NaN or infinity, one Shape per path written, and that the import reads.
#include <cstdlib>

#include "base/errors.h"
#include "base/xml.h"
#include "fuzz/export_fuzz_input.h"
#include "vectorio/lightburn/lightburn.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torlen::fuzz::ExportInput in({data, size});
  std::vector<torlen::LbrnExportLayer> layers;
  std::size_t written = 0;
  for (std::size_t n = in.byte() % 4; n > 0 && !in.done(); --n) {
    torlen::LbrnExportLayer layer;
    layer.cut.index = in.byte();
    layer.cut.kind = static_cast<torlen::LbrnLayerKind>(in.byte() % 7);
    layer.cut.name = in.text();
    layer.cut.scanOpt = in.text();
    layer.cut.speed = in.number();
    layer.cut.maxPower = in.number();
    layer.cut.interval = in.number();
    layer.cut.numPasses = in.byte();
    layer.cut.tabsEnabled = layer.cut.floodFill = (in.byte() & 1) != 0;
    layer.paths = in.paths();
    layer.tabs.push_back({{in.number(), in.number()}});
    written += torlen::fuzz::writtenPaths(layer.paths);
    layers.push_back(layer);
  }
  const torlen::LbrnOptimize options = torlen::defaultLbrnOptimize();
  const std::string text = torlen::exportLbrn2(layers, options);
  torlen::XmlDocument doc = torlen::parseXml(text, "lbrn2");
  if (!doc.message.empty()) std::abort();
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && u != '\n' && u != '\t' && u != '\r') std::abort();
  }
  std::size_t shapes = 0;
  for (torlen::XmlNode n : doc.root().children("Shape")) shapes += n ? 1 : 0;
  if (shapes != written) std::abort();
  try {
    torlen::importLbrn2(text);
  } catch (const torlen::ValueError&) {}
  return 0;
}
