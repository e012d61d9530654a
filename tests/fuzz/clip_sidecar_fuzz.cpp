/*
 * Hands each fuzz input to the clip side-file reader through feed.
 */
#include "fuzz/clipart_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return torlen::fuzz::feed(torlen::fuzz::readClipSidecarBytes, data, size);
}
