// Dropped file lists and the display's resource text come from other programs; neither reader
// raises: every text gives paths (maybe none) and a scale. Nothing is caught here, so any
// exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/uri_list.h"
#include "platform/x11/x11_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& path : torlen::filePathsFromUriList(text))
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) __builtin_trap();
  double scale = torlen::scaleFromResources(text);
  if (!(scale >= 0.25 && scale <= 25)) __builtin_trap();
  return 0;
}
