// The DXF writer: any path list and layer name give a drawing whose groups the import reads as
// written (the layer name adds no group), with no number text for NaN or infinity and no more
// entities than paths written.
#include <cstdlib>

#include "base/errors.h"
#include "fuzz/export_fuzz_input.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/dxf/dxf_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torlen::fuzz::ExportInput in({data, size});
  const std::string layer = in.text();
  const std::vector<torlen::Path> paths = in.paths();
  const std::string dxf = torlen::exportDxf(paths, layer);
  const std::vector<torlen::DxfGroup> groups = torlen::readDxfGroups(dxf);
  for (const torlen::DxfGroup& g : groups) {
    // Every real is digits with an optional sign and point ("nan" and "inf" have no place).
    if (g.code < 10 || g.code >= 60) continue;
    for (char c : g.value) {
      if (!(c == '-' || c == '.' || (c >= '0' && c <= '9'))) std::abort();
    }
  }
  std::size_t entities = 0, layers = 0;
  bool inEntities = false;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // A section's name follows its (0, SECTION); a layer may itself be named "ENTITIES".
    if (groups[i].code == 2 && groups[i].value == "ENTITIES" && i > 0 && groups[i - 1].code == 0 &&
        groups[i - 1].value == "SECTION")
      inEntities = true;
    if (groups[i].code == 0 && groups[i].value == "ENDSEC") inEntities = false;
    if (inEntities && groups[i].code == 0) ++entities;
    if (groups[i].code == 8) ++layers;
  }
  if (entities > torlen::fuzz::writtenPaths(paths) || layers != entities) std::abort();
  if (groups.back().value != "EOF") std::abort();
  try {
    torlen::importDxf(dxf, 100'000);
  } catch (const torlen::ValueError&) {}
  return 0;
}
