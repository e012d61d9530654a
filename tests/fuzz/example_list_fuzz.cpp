// The example service's list and a downloaded file from outside: any bytes looked up for each of
// the ten examples and checked as a download. A found entry always has a size within the bound,
// a lower-case checksum of 128 characters and an address that stays with the service or is
// https.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "service/examples/examples.h"
#include "service/examples/examples_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torlen;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const ExampleProject& example : exampleProjects()) {
    const ExampleEntry entry = findExampleEntry(text, example.file);
    if (!entry.found) {
      if (entry.error.empty()) std::abort();
      continue;
    }
    if (entry.size <= 0 || entry.size > kMaxExampleSize || entry.sha512.size() != 128) std::abort();
    for (const char c : entry.sha512)
      if (c >= 'A' && c <= 'Z') std::abort();
    const std::string url = exampleFileUrl(entry, "https://svc.test", example.file);
    if (url.rfind("https://", 0) != 0) std::abort();
    if (entry.url.rfind("https://", 0) != 0 && url.rfind("https://svc.test/", 0) != 0) std::abort();
    (void)checkExampleDownload(std::span(data, size), entry.size, entry.sha512);
  }
  (void)checkExampleDownload(std::span(data, size), static_cast<std::int64_t>(size), "");
  return 0;
}
