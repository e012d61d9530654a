// The hand-off record comes over a socket from another process of the same user. Any bytes give
// a record, and the record written back out reads as the same files and token.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/singlecopy/singlecopy_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const torlen::HandedFiles record = torlen::readHandoffRecord(text);
  const torlen::HandedFiles again =
      torlen::readHandoffRecord(torlen::handoffRecordText(record.files, record.token));
  if (again.files != record.files || again.token != record.token) __builtin_trap();
  return 0;
}
