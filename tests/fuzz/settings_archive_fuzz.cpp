/*
 * Aborts when the settings archive check reports a broken rule.
 */
#include <cstdlib>

#include "fuzz/settings_archive_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!torlen::fuzz::settingsArchiveHolds({data, size})) std::abort();
  return 0;
}
