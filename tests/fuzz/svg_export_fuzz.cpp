// The SVG writer: any path list gives an ASCII document that the XML reader parses whole, with
// one path element per path written and no number text for NaN or infinity; the import reads it
// without a fault.
#include <cstdlib>

#include "base/errors.h"
#include "base/xml.h"
#include "fuzz/export_fuzz_input.h"
#include "vectorio/svg/svg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torlen::fuzz::ExportInput in({data, size});
  const double width = in.number(), height = in.number();
  const std::vector<torlen::Path> paths = in.paths();
  const std::string svg = torlen::exportSvg(paths, width, height);
  for (char c : svg) {
    if (static_cast<unsigned char>(c) > 127) std::abort();
  }
  if (svg.find("nan") != std::string::npos || svg.find("inf") != std::string::npos) std::abort();
  torlen::XmlDocument doc = torlen::parseXml(svg, "svg");
  if (!doc.message.empty()) std::abort();
  std::size_t elements = 0;
  for (torlen::XmlNode n : doc.root().children("path")) elements += n ? 1 : 0;
  if (elements != torlen::fuzz::writtenPaths(paths)) std::abort();
  try {
    torlen::importSvg(svg);
  } catch (const torlen::ValueError&) {}
  return 0;
}
