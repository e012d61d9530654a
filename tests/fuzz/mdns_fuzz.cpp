// Multicast DNS answers never raise: any packet, however hostile, gives answers or none.
// Nothing is caught here, so any exception is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/discovery/discovery_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> packet(data, size);
  torlen::parseMdnsResponse(packet, "192.0.2.7");
  for (std::size_t at = 0; at < size && at < 64; ++at) torlen::readDnsName(packet, at);
  return 0;
}
