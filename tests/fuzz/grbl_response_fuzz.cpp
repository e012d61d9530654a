// Controller lines never raise: every line, however hostile, gives a record.
// Nothing is caught here, so any exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/grblprotocol/grblprotocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  torlen::MachineStatus previous;
  for (;;) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    torlen::ControllerResponse r = torlen::parseResponseLine(line);
    if (r.kind == torlen::rkStatus) {
      torlen::MachineStatus inches = torlen::parseStatusReport(line, true);
      torlen::fillFromLastWco(inches, previous.workOffset);
      torlen::keepLastOverrides(inches, previous);
      previous = inches;
    }
    torlen::parseGreeting(line);
    torlen::parseNumberList(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return 0;
}
